// The part of an array a sort, a search or a list works on: one column,
// checked against the array's shape, and a run of rows settled from the
// script's first and last row.
#pragma once

#include <utility>

#include "host/arrays.h"
#include "host/host.h"

// Describes the array into *lpInfo and checks the column the function
// reads: the host's message for a failed description, nColumnMessage (the
// function's own) for a column past the array. A column of 0 or below is
// not tested, since every array has a first column and the host answers
// for the rest; any other needs a second dimension wider than it.
inline void DescribeArrayColumn(ExtenderContext *lpContext, WilValue *lpvvArray, LONG nColumn,
                                LONG nColumnMessage, ArrayInfo *lpInfo)
{
    GetArrayInfo(lpContext, lpvvArray, lpInfo);
    if (lpContext->nError) return;
    if (nColumn > 0 && (lpInfo->nDims < 2 || static_cast<DWORD>(nColumn) >= lpInfo->dwDim[1]))
        SetError(lpContext, nColumnMessage);
}

// First to last inclusive; first is not limited to the array unless asked.
struct RowRange {
    LONG nFirst;
    LONG nLast;
};

// What a first row at or past the row count means: kept as it is (the
// fetch beyond the array then fails) or taken as the last row.
enum FirstRowPastEnd : bool {
    KEEP_FIRST_ROW = false,
    FIRST_ROW_TO_LAST = true,
};

// A negative first row means row 0; a negative last row, or one at or past
// the row count (compared unsigned), the last row; a reversed pair is
// exchanged (compared signed). All in 32-bit arithmetic, so an array of no
// rows has the last row 4294967295 as an index.
inline RowRange SettleRowRange(const ArrayInfo *lpInfo, LONG nFirstRow, LONG nLastRow,
                               FirstRowPastEnd firstPastEnd)
{
    const DWORD dwRows = lpInfo->dwDim[0];
    const LONG nLastOfArray = static_cast<LONG>(dwRows - 1);
    RowRange range = {nFirstRow < 0 ? 0 : nFirstRow, nLastRow};
    if (firstPastEnd == FIRST_ROW_TO_LAST && static_cast<DWORD>(range.nFirst) >= dwRows)
        range.nFirst = nLastOfArray;
    if (nLastRow < 0 || static_cast<DWORD>(nLastRow) >= dwRows) range.nLast = nLastOfArray;
    if (range.nLast < range.nFirst) std::swap(range.nFirst, range.nLast);
    return range;
}

// The rows in the range as a signed 32-bit count, which wraps: a range of
// 2^31 rows or more counts below 1 and is handled as one without rows.
inline LONG RowCount(RowRange range)
{
    return static_cast<LONG>(static_cast<DWORD>(range.nLast) - static_cast<DWORD>(range.nFirst) + 1u);
}
