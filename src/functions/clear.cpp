// ArrayClear: clears elements of the argument array in place through the
// host's clear request and counts them.
#include "core/messages.h"
#include "functions/functions.h"
#include "host/host.h"

// ArrayClear(array [, index1 ... index5]): the given indices fix the leading
// positions (0 included), every later dimension is cleared over its whole
// range; returns the count of cleared elements. Raises the describe message
// (2200 family), 119 for a given index other than 0 outside the array (all
// are tested before the first clear) and the clear message (2300 family),
// after which the elements cleared before stay cleared.
void ArrayClear(ExtenderContext *lpContext, WilValue *lpvvArray, LONG nIndices, LONG nIndex1,
                LONG nIndex2, LONG nIndex3, LONG nIndex4, LONG nIndex5)
{
    SetInteger(&lpContext->vvResult, 0);
    ArrayInfo info;
    GetArrayInfo(lpContext, lpvvArray, &info);
    if (lpContext->nError != 0) return;

    const LONG nIndex[MAX_DIMS] = {nIndex1, nIndex2, nIndex3, nIndex4, nIndex5};
    LONG nFirst[MAX_DIMS], nEnd[MAX_DIMS];
    for (int p = 0; p < MAX_DIMS; ++p) {
        const bool bGiven = p < nIndices;
        // A size right after the dimensions in use is the host's report; a
        // given 0 is taken without any test.
        if (bGiven && nIndex[p] != 0 &&
            (p > info.nDims || static_cast<DWORD>(nIndex[p]) >= info.dwDim[p])) {
            SetError(lpContext, MSG_CLEAR_INDEX);
            return;
        }
        nFirst[p] = bGiven ? nIndex[p] : 0;
        // The end is one past a given index, in 32-bit arithmetic that wraps.
        nEnd[p] = bGiven          ? static_cast<LONG>(static_cast<DWORD>(nIndex[p]) + 1)
                  : p < info.nDims ? static_cast<LONG>(info.dwDim[p])
                                   : 1;
    }

    // The last index moves fastest; the count is the product of the ranges.
    for (LONG i0 = nFirst[0]; i0 < nEnd[0]; ++i0)
        for (LONG i1 = nFirst[1]; i1 < nEnd[1]; ++i1)
            for (LONG i2 = nFirst[2]; i2 < nEnd[2]; ++i2)
                for (LONG i3 = nFirst[3]; i3 < nEnd[3]; ++i3)
                    for (LONG i4 = nFirst[4]; i4 < nEnd[4]; ++i4) {
                        ClearArrayItem(lpContext, lpvvArray, static_cast<DWORD>(i0),
                                       static_cast<DWORD>(i1), static_cast<DWORD>(i2),
                                       static_cast<DWORD>(i3), static_cast<DWORD>(i4));
                        if (lpContext->nError != 0) return;
                        ++lpContext->vvResult.lValue;
                    }
}
