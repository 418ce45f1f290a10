// The per-load state every internal function receives first, and the memory
// that lives for one call.
#pragma once

#include <cstdint>

#include "core/records.h"

// Room for the text that replaces "%s" in a message: 47 characters and NUL.
constexpr int ERROR_PARAM_SIZE = 48;

class FloatGuard;

struct ExtenderContext {
    LONG nError;       // string id of the current call's error, 0 for none
    LONG nErrorKind;   // the kind handed to the host with that error
    void *lpMemChain;  // newest call block, or null
    WilValue vvZero;   // the integer 0: the fill value of row copies
    WilValue vvResult; // the current call's result
    LPVOID hHost;
    HostArrayValue lpfnArrayValue;
    HostArrayControl lpfnArrayControl;
    LONG nWorkSize;    // capacity of the work space, 0 when there is none
    void *lpWork;      // the work space, or null
    CHAR szErrorParam[ERROR_PARAM_SIZE];
    FloatGuard *lpFloatGuard;  // the running call's, or null between calls
};

// What a block is for, and so who releases it.
enum AllocMode : LONG {
    ALLOC_PLAIN = 0,  // released by its owner with Free
    ALLOC_CALL = 1,   // chained on lpMemChain, released at the end of the call
    ALLOC_WORK = 2,   // the context's single work space, reused while larger
};

// The module handle every text of the string table is loaded from.
extern HINSTANCE hinstDLL;

// Byte value to its lower-case form in the system's ANSI code page.
extern BYTE LowerTable[256];

void *Allocate(ExtenderContext *lpContext, LONG nSize, AllocMode nMode);
// A call block or work space whose size was counted in 64 bits: a size that
// a signed 32-bit request cannot hold fails like a lack of memory (913,
// kind -3) instead of wrapping round to a small block that is then overrun.
void *AllocateCounted(ExtenderContext *lpContext, std::int64_t llSize, AllocMode nMode);
// Makes the pages of a block present by writing a byte of each. A large
// block comes as fresh pages that fault on their first write; a block that
// will be written through is faulted in faster by this one tight walk than
// by the same faults taken one by one among the host requests that fill it
// (a sort of 10^5 integers under wine: 3-8% of the call). A block written
// only in part is better left alone: its untouched pages cost nothing.
void TouchPages(void *lpBlock, SIZE_T nBytes);
void Free(void *lpBlock);
void FreeMemChain(ExtenderContext *lpContext);
void FreeWorkSpace(ExtenderContext *lpContext);

// Records an error of the usual kind; the caller returns at once after it.
inline void SetError(ExtenderContext *lpContext, LONG nError) { lpContext->nError = nError; }

// Records an error with the kind it reaches the host with, where that is
// not the usual one (a failure of memory or of the host, a VARIANT value).
inline void SetErrorOfKind(ExtenderContext *lpContext, LONG nError, LONG nKind)
{
    lpContext->nError = nError;
    lpContext->nErrorKind = nKind;
}

// Sets a value to the plain integer n, leaving its other fields alone.
inline void SetInteger(WilValue *lpvv, LONG n)
{
    lpvv->fType = WV_INT;
    lpvv->lValue = n;
}
