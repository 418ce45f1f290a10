// The native stand-in for the Win32 calls the extender makes: the global
// allocator, narrow and UTF-16 string copies, the module string table,
// single-character lower-casing in code page 1252, the "%s" formatting the
// messages need, and the release of a VARIANT.
#include "platform/platform.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/faults.h"

namespace {

// Each block carries its size ahead of the caller's area, on a boundary
// that keeps the area aligned for any type.
constexpr std::size_t BLOCK_HEADER = 16;

// The sanitized builds hand out every block filled with this byte: the
// system's GlobalAlloc clears nothing, and its reused memory holds what it
// held, so a read of a field the extender never wrote shows in the tests'
// outcomes instead of passing on a zero the C library happened to give.
#if defined(__SANITIZE_ADDRESS__)
#define TESSERA_FILL_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSERA_FILL_BLOCKS 1
#endif
#endif
#ifdef TESSERA_FILL_BLOCKS
constexpr unsigned char FRESH_BLOCK_BYTE = 0xA5;
#endif

long nAllocations;
long nFailAt;
long nLiveBlocks;
std::size_t nAllocatedBytes;
std::size_t nLiveBytes;
std::size_t nPeakBytes;
long nVariantClears;

struct StringEntry {
    UINT uId;
    LPCSTR lpszText;
};

// The same texts the DLL carries in its string table resource.
constexpr StringEntry StringTable[] = {
#define TESSERA_NAMED(name, id, text) {id, text},
#define TESSERA_TEXT(id, text) {id, text},
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
};

template <typename Char>
int Length(const Char *lpsz)
{
    int n = 0;
    while (lpsz[n]) ++n;
    return n;
}

template <typename Char>
Char *Copy(Char *lpDest, const Char *lpSource)
{
    Char *lp = lpDest;
    while ((*lp++ = *lpSource++) != 0) {
    }
    return lpDest;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, SIZE_T dwBytes)
{
    ++nAllocations;
    if (nFailAt != 0 && nAllocations == nFailAt) return nullptr;
    auto *lpBlock = static_cast<unsigned char *>(std::malloc(BLOCK_HEADER + dwBytes));
    if (!lpBlock) return nullptr;
    *reinterpret_cast<std::size_t *>(lpBlock) = dwBytes;
#ifdef TESSERA_FILL_BLOCKS
    std::memset(lpBlock + BLOCK_HEADER, FRESH_BLOCK_BYTE, dwBytes);
#endif
    ++nLiveBlocks;
    nAllocatedBytes += dwBytes;
    nLiveBytes += dwBytes;
    if (nLiveBytes > nPeakBytes) nPeakBytes = nLiveBytes;
    return lpBlock + BLOCK_HEADER;
}

// Like the system's, returns null on success.
HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem) return nullptr;
    auto *lpBlock = static_cast<unsigned char *>(hMem) - BLOCK_HEADER;
    --nLiveBlocks;
    nLiveBytes -= *reinterpret_cast<std::size_t *>(lpBlock);
    std::free(lpBlock);
    return nullptr;
}

int lstrlenA(LPCSTR lpString) { return lpString ? Length(lpString) : 0; }
int lstrlenW(LPCWSTR lpString) { return lpString ? Length(lpString) : 0; }
LPSTR lstrcpyA(LPSTR lpDest, LPCSTR lpSource) { return Copy(lpDest, lpSource); }
LPWSTR lstrcpyW(LPWSTR lpDest, LPCWSTR lpSource) { return Copy(lpDest, lpSource); }

// Copies at most nMax - 1 characters and always ends the copy with a NUL.
// A negative size is taken by Windows as an unbounded one; a test that
// passes one stops here instead of writing past its buffer.
LPSTR lstrcpynA(LPSTR lpDest, LPCSTR lpSource, int nMax)
{
    if (nMax < 0) std::abort();
    if (nMax == 0) return lpDest;
    int n = 0;
    for (; n < nMax - 1 && lpSource[n]; ++n) lpDest[n] = lpSource[n];
    lpDest[n] = '\0';
    return lpDest;
}

// Returns the characters copied, 0 (and an empty buffer) for an unknown id.
// Windows writes through a null buffer and past one of no size or less, so
// a call with either stops the test.
int LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0) std::abort();
    lpBuffer[0] = '\0';
    for (const StringEntry &entry : StringTable)
        if (entry.uId == uID) return Length(lstrcpynA(lpBuffer, entry.lpszText, cchBufferMax));
    return 0;
}

// Only the single-character form: the character travels in the low word of
// the address and comes back there, lower-cased as code page 1252 does.
LPSTR CharLowerA(LPSTR lpsz)
{
    auto uValue = reinterpret_cast<UINT_PTR>(lpsz);
    if (uValue >> 16 != 0) return lpsz;
    BYTE b = static_cast<BYTE>(uValue);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) b += 0x20;
    else if (b == 0x8A || b == 0x8C || b == 0x8E) b += 0x10;
    else if (b == 0x9F) b = 0xFF;
    return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(b));
}

// "%s" takes the next text argument and "%%" is a percent sign; everything
// else is copied as it stands. Returns the characters written.
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...)
{
    va_list args;
    va_start(args, lpFmt);
    LPSTR lp = lpOut;
    for (LPCSTR lpf = lpFmt; *lpf; ++lpf) {
        if (lpf[0] == '%' && lpf[1] == 's') {
            for (LPCSTR lpArg = va_arg(args, LPCSTR); lpArg && *lpArg; ++lpArg) *lp++ = *lpArg;
            ++lpf;
        } else if (lpf[0] == '%' && lpf[1] == '%') {
            *lp++ = '%';
            ++lpf;
        } else {
            *lp++ = *lpf;
        }
    }
    *lp = '\0';
    va_end(args);
    return static_cast<int>(lp - lpOut);
}

// Releases what the VARIANT holds: an interface gets its Release call.
HRESULT VariantClear(VARIANTARG *lpvarg)
{
    ++nVariantClears;
    if (lpvarg->vt == VT_UNKNOWN && lpvarg->punkVal) lpvarg->punkVal->lpVtbl->Release(lpvarg->punkVal);
    lpvarg->vt = VT_EMPTY;
    lpvarg->ullPayload = 0;
    return S_OK;
}

namespace platform {

void ResetAllocations()
{
    nAllocations = 0;
    nAllocatedBytes = 0;
    nFailAt = 0;
    nPeakBytes = nLiveBytes;
    nVariantClears = 0;
}

void FailAllocationAt(long nAllocation) { nFailAt = nAllocation == 0 ? 0 : nAllocations + nAllocation; }
long AllocationCount() { return nAllocations; }
std::size_t AllocatedBytes() { return nAllocatedBytes; }
long LiveBlocks() { return nLiveBlocks; }
std::size_t LiveBytes() { return nLiveBytes; }
std::size_t PeakBytes() { return nPeakBytes; }
long VariantClears() { return nVariantClears; }

}  // namespace platform
