// Call memory: plain blocks, call blocks chained for release at the end of
// the call, and one reusable work space per context.
#include "core/context.h"
#include "core/messages.h"

#include <limits>

namespace {

// A call block starts with the link to the next older call block; the
// caller's area begins this far into it, 8-byte aligned for the doubles it
// may hold, and the block is this much longer than asked for: those 8
// bytes and 4 to spare past the area.
constexpr LONG CALL_BLOCK_AREA_OFFSET = 8;
constexpr LONG CALL_BLOCK_EXTRA = 12;
static_assert(sizeof(void *) <= CALL_BLOCK_AREA_OFFSET, "the link fits before the area");

// Takes a fixed, uncleared block from the system allocator.
void *TakeBlock(SIZE_T nBytes) { return GlobalAlloc(GMEM_FIXED, nBytes); }

// Marks the call as out of memory. A failed work-space request leaves no
// work space, whether its block or only its size was refused.
void *FailAllocation(ExtenderContext *lpContext, AllocMode nMode)
{
    if (nMode == ALLOC_WORK) FreeWorkSpace(lpContext);
    SetErrorOfKind(lpContext, MSG_NO_MEMORY, KIND_FAILURE);
    return nullptr;
}

}  // namespace

// Mode 0 reports nothing on failure (it serves the context itself); modes 1
// and 2 set 913 with kind -3. A negative size is a failed request in every
// mode, so that no caller gets a null area without an error.
void *Allocate(ExtenderContext *lpContext, LONG nSize, AllocMode nMode)
{
    switch (nMode) {
    case ALLOC_PLAIN:
        return nSize < 0 ? nullptr : TakeBlock(static_cast<SIZE_T>(nSize));
    case ALLOC_CALL: {
        if (nSize < 0 || nSize > std::numeric_limits<LONG>::max() - CALL_BLOCK_EXTRA) return FailAllocation(lpContext, nMode);
        char *lpBlock = static_cast<char *>(TakeBlock(static_cast<SIZE_T>(nSize) + CALL_BLOCK_EXTRA));
        if (!lpBlock) return FailAllocation(lpContext, nMode);
        *reinterpret_cast<void **>(lpBlock) = lpContext->lpMemChain;
        lpContext->lpMemChain = lpBlock;
        return lpBlock + CALL_BLOCK_AREA_OFFSET;
    }
    case ALLOC_WORK:
        if (nSize < 0) return FailAllocation(lpContext, nMode);
        // Strictly greater: a request for exactly the current size replaces it.
        if (lpContext->nWorkSize > nSize) return lpContext->lpWork;
        FreeWorkSpace(lpContext);
        lpContext->lpWork = TakeBlock(static_cast<SIZE_T>(nSize));
        if (!lpContext->lpWork) return FailAllocation(lpContext, nMode);
        lpContext->nWorkSize = nSize;
        return lpContext->lpWork;
    }
    return FailAllocation(lpContext, nMode);
}

// Only modes 1 and 2: mode 0 has no context to report to.
void *AllocateCounted(ExtenderContext *lpContext, std::int64_t llSize, AllocMode nMode)
{
    if (llSize < 0 || llSize > INT32_MAX) return FailAllocation(lpContext, nMode);
    return Allocate(lpContext, static_cast<LONG>(llSize), nMode);
}

// A failed release is not reported: there is nobody to tell.
void Free(void *lpBlock)
{
    if (lpBlock) GlobalFree(lpBlock);
}

// Releases every call block, newest first, leaving the chain empty.
void FreeMemChain(ExtenderContext *lpContext)
{
    while (lpContext->lpMemChain) {
        void *lpBlock = lpContext->lpMemChain;
        lpContext->lpMemChain = *static_cast<void **>(lpBlock);
        Free(lpBlock);
    }
}

void FreeWorkSpace(ExtenderContext *lpContext)
{
    if (!lpContext->lpWork) return;
    Free(lpContext->lpWork);
    lpContext->lpWork = nullptr;
    lpContext->nWorkSize = 0;
}
