// ArrayDuplicate and ArrayResize: a new array filled row by row from the
// argument array, which is never changed.
#include "core/messages.h"
#include "functions/functions.h"
#include "host/host.h"

namespace {

// The new shape from five sizes taken as unsigned: a size of 0 after the
// first ends the dimensions in use, and no other size may follow it (113).
void BuildShape(ExtenderContext *lpContext, const LONG nSize[MAX_DIMS], ArrayInfo *lpInfo)
{
    *lpInfo = ArrayInfo{};
    lpInfo->nDims = 1;
    for (int k = 0; k < MAX_DIMS; ++k) lpInfo->dwDim[k] = static_cast<DWORD>(nSize[k]);
    for (int k = 1; k < MAX_DIMS; ++k) {
        if (nSize[k] == 0) continue;
        if (nSize[k - 1] == 0) {
            SetError(lpContext, MSG_ZERO_THEN_NONZERO);
            return;
        }
        ++lpInfo->nDims;
    }
}

}  // namespace

// ArrayDuplicate(array): a copy with the same shape and element values.
// Raises the describe and create messages (2200 family), and those of the
// element copies (2000 and 2100 families, 2000 with kind 0x200 for a
// VARIANT, 913). Every row is handed to the row copy even after a failure:
// each later row copy then only reads its first element, and a failure of
// that read is the one reported.
void ArrayDuplicate(ExtenderContext *lpContext, WilValue *lpvvArray)
{
    Allocate(lpContext, ROW_COPY_WORK_SPACE, ALLOC_WORK);
    if (lpContext->nError != 0) return;
    ArrayInfo info;
    GetArrayInfo(lpContext, lpvvArray, &info);
    if (lpContext->nError != 0) return;
    CreateArray(lpContext, &lpContext->vvResult, &info);
    if (lpContext->nError != 0) return;
    // Both shapes are the source's, so the fill value is never stored.
    for (DWORD dwRow = 0; dwRow < info.dwDim[0]; ++dwRow)
        CopyArrayRow(lpContext, lpvvArray, &info, dwRow, &lpContext->vvResult, &info, dwRow,
                     &lpContext->vvZero);
}

// ArrayResize(array, value, size1 [, size2 ... size5]): a new array of the
// given sizes; elements whose indices exist in the argument array copy it,
// the others get the initial value. Raises 112 (an array as initial value,
// before any host request), 113 (a size other than 0 after a 0), 913, and
// the host and element messages of ArrayDuplicate; stops at the first row
// whose copy fails.
void ArrayResize(ExtenderContext *lpContext, WilValue *lpvvArray, const WilValue *lpvvInitial,
                 LONG nSize1, LONG nSize2, LONG nSize3, LONG nSize4, LONG nSize5)
{
    if (lpvvInitial->fType == WV_ARRAY) {
        SetErrorOfKind(lpContext, MSG_FILL_IS_ARRAY, KIND_FAILURE);
        return;
    }
    // The fill's text lives in a call block: the row copies reuse the work
    // space for their own texts, and the host's argument stays untouched.
    WilValue vvFill = *lpvvInitial;
    DedEzovaStringToLocal(lpContext, &vvFill, ALLOC_CALL);
    if (lpContext->nError != 0) return;
    ArrayInfo source;
    GetArrayInfo(lpContext, lpvvArray, &source);
    if (lpContext->nError != 0) return;
    const LONG nSize[MAX_DIMS] = {nSize1, nSize2, nSize3, nSize4, nSize5};
    ArrayInfo target;
    BuildShape(lpContext, nSize, &target);
    if (lpContext->nError != 0) return;
    CreateArray(lpContext, &lpContext->vvResult, &target);
    if (lpContext->nError != 0) return;
    Allocate(lpContext, ROW_COPY_WORK_SPACE, ALLOC_WORK);
    if (lpContext->nError != 0) return;
    for (DWORD dwRow = 0; dwRow < target.dwDim[0]; ++dwRow) {
        CopyArrayRow(lpContext, lpvvArray, &source, dwRow, &lpContext->vvResult, &target, dwRow,
                     &vvFill);
        if (lpContext->nError != 0) return;
    }
}
