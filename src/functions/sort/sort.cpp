// ArraySort and ArraySortNC: a copy of an array whose rows, over a range,
// are ordered by one key element each. Only the small key records move
// while sorting; every row is copied once, straight into its final place.
// Here: the call and the row copy, around gathering and sorting the keys.
#include "functions/sort/gather.h"
#include "functions/sort/quicksort.h"

#include "core/float_guard.h"
#include "core/messages.h"
#include "functions/functions.h"
#include "functions/range.h"
#include "host/host.h"

namespace {

// Both arrays have the source's shape, so the fill value is never stored.
// Returns false when the copy failed and the call must end.
bool CopyRow(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpInfo,
             DWORD dwSourceRow, DWORD dwDestRow)
{
    CopyArrayRow(lpContext, lpvvSource, lpInfo, dwSourceRow, &lpContext->vvResult, lpInfo, dwDestRow,
                 &lpContext->vvZero);
    return lpContext->nError == 0;
}

// A range of one row: the result is a plain copy. Every row is attempted
// even after a failure; the error standing at the end is the call's.
void CopyAllRows(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpInfo)
{
    for (DWORD dwRow = 0; dwRow < lpInfo->dwDim[0]; ++dwRow)
        CopyArrayRow(lpContext, lpvvSource, lpInfo, dwRow, &lpContext->vvResult, lpInfo, dwRow,
                     &lpContext->vvZero);
}

// Fills the result row by row: the rows before the range, the sorted keys
// (reversed for a descending sort), the keyless rows in source order (the
// back of the block holds them last first), then the rows after the range.
// Stops at the first row that fails.
void CopySortedRows(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpInfo,
                    DWORD dwFirstRow, LONG nRows, const SortKey *lpKeys, LONG nUsable,
                    LONG bDescending)
{
    DWORD dwDest = 0;
    for (; dwDest < dwFirstRow; ++dwDest)
        if (!CopyRow(lpContext, lpvvSource, lpInfo, dwDest, dwDest)) return;
    for (LONG n = 0; n < nUsable; ++n) {
        const SortKey &key = lpKeys[bDescending ? nUsable - 1 - n : n];
        if (!CopyRow(lpContext, lpvvSource, lpInfo, key.dwRow, dwDest++)) return;
    }
    for (LONG n = nRows - 1; n >= nUsable; --n)
        if (!CopyRow(lpContext, lpvvSource, lpInfo, lpKeys[n].dwRow, dwDest++)) return;
    for (; dwDest < lpInfo->dwDim[0]; ++dwDest)
        if (!CopyRow(lpContext, lpvvSource, lpInfo, dwDest, dwDest)) return;
}

}  // namespace

// ArraySort(array [, descending [, column [, first [, last]]]]), and
// ArraySortNC with bCaseBlind: vvResult gets a new array of the source's
// shape whose rows first to last stand in the order of their element
// (row, nColumn, 0, 0, 0); rows outside the range keep their places and
// keyless rows follow the sorted ones in source order. Raises 111 for a
// key column past the array, 913 for memory, and the host's messages.
void ArraySorter(ExtenderContext *lpContext, WilValue *lpvvArray, LONG bDescending, LONG bCaseBlind,
                 LONG nColumn, LONG nFirstRow, LONG nLastRow)
{
    ArrayInfo info;
    DescribeArrayColumn(lpContext, lpvvArray, nColumn, MSG_SORT_COLUMN, &info);
    if (lpContext->nError) return;
    CreateArray(lpContext, &lpContext->vvResult, &info);
    if (lpContext->nError) return;

    // A first row past the array is kept: the fetch beyond it fails. Rows
    // 0 to 2^31 - 1 wrap the count negative, and such a range takes the
    // short path.
    const RowRange range = SettleRowRange(&info, nFirstRow, nLastRow, KEEP_FIRST_ROW);
    const DWORD dwFirst = static_cast<DWORD>(range.nFirst);
    const LONG nCount = RowCount(range);
    if (nCount < 2) {
        CopyAllRows(lpContext, lpvvArray, &info);
        return;
    }

    Allocate(lpContext, ROW_COPY_WORK_SPACE, ALLOC_WORK);
    if (lpContext->nError) return;
    SortKey *lpKeys = nullptr;
    LONG nUsable = 0;
    ArraySortGetKeys(lpContext, lpvvArray, dwFirst, nCount, static_cast<DWORD>(nColumn), bCaseBlind,
                     &lpKeys, &nUsable);
    if (lpContext->nError) return;
    // Classifying and sorting compare doubles.
    BeginFloatWork(lpContext);
    ClassifyAndSortKeys(lpContext, lpKeys, nUsable, bCaseBlind);
    if (lpContext->nError) return;
    CopySortedRows(lpContext, lpvvArray, &info, dwFirst, nCount, lpKeys, nUsable,
                   bDescending);
}
