// ArrayToList: one column of an array, over a range of rows, joined into a
// text with a one-character delimiter. The list is measured first and then
// built into one block of exactly that size, appending from its end.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "core/messages.h"
#include "functions/functions.h"
#include "functions/range.h"
#include "host/host.h"

namespace {

// The list as a whole counts these bytes beside its elements.
constexpr std::int64_t LIST_BYTES = 2;
// Bytes counted for an element without a text: a round size above the
// room of the longest integer or floating text with its NUL, where the
// delimiter later takes the NUL's place.
constexpr std::int64_t NUMBER_BYTES = 32;
static_assert(NUMBER_BYTES >= std::max(LONG_TEXT_SIZE, DOUBLE_TEXT_SIZE),
              "a number is written in place into the bytes counted for it");

// The result of a range without rows; static, so never released.
CHAR EmptyString[] = "";

// The element of row r in the list's column.
void FetchListElement(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwRow, DWORD dwColumn,
                      WilValue *lpvvValue)
{
    const Subscript sub = {{dwRow, dwColumn, 0, 0, 0}};
    FetchArrayValue(lpContext, lpvvArray, &sub, lpvvValue);
}

// Bytes the element takes in the list with its delimiter.
std::int64_t ElementBytes(const WilValue *lpvv)
{
    if (!(lpvv->fType & WV_STRING)) return NUMBER_BYTES;
    return static_cast<std::int64_t>(std::strlen(lpvv->lpString)) + 1;
}

// Appends the element's text: its own text when it has one, else the text
// of its floating form, else of its integer form. A number is written in
// place: the NUMBER_BYTES counted for it hold any number's text and more.
LPSTR AppendElement(LPSTR lpszEnd, const WilValue *lpvv)
{
    if (lpvv->fType & WV_STRING) return AppendToString(lpszEnd, lpvv->lpString);
    if (lpvv->fType & WV_FLOAT) return DoubleToString(lpvv->dValue, lpszEnd);
    return LongToString(lpvv->lValue, lpszEnd);
}

}  // namespace

// ArrayToList(array [, delimiter [, column [, first [, last]]]]): vvResult
// gets the texts of the elements (r, nColumn, 0, 0, 0) for r from first to
// last, each followed by the delimiter except the last; numbers are
// written as text. The low byte of chDelimiter is the delimiter, none when
// it is 0. Raises 115 for a column past the array, 913 for memory, and the
// host's messages for a failed fetch.
void ArrayToList(ExtenderContext *lpContext, WilValue *lpvvArray, LONG chDelimiter, LONG nColumn,
                 LONG nFirstRow, LONG nLastRow)
{
    ArrayInfo info;
    GetArrayInfo(lpContext, lpvvArray, &info);
    if (lpContext->nError) return;
    if (ColumnOutside(&info, nColumn)) {
        SetError(lpContext, MSG_LIST_COLUMN);
        return;
    }
    const CHAR chListDelimiter = static_cast<CHAR>(chDelimiter);

    // Unlike the sort and the search, a first row past the end means the
    // last row.
    const RowRange range = SettleRowRange(&info, nFirstRow, nLastRow, FIRST_ROW_TO_LAST);
    const LONG nCount = RowCount(range);
    if (nCount < 1) {
        lpContext->vvResult.fType = WV_STRING;
        lpContext->vvResult.lpString = EmptyString;
        return;
    }
    const DWORD dwFirst = static_cast<DWORD>(range.nFirst);
    const DWORD dwColumn = static_cast<DWORD>(nColumn);

    // Counted in 64 bits: a list too long for one request fails as 913.
    std::int64_t llBytes = LIST_BYTES;
    WilValue vv{};
    for (LONG n = 0; n < nCount; ++n) {
        FetchListElement(lpContext, lpvvArray, dwFirst + static_cast<DWORD>(n), dwColumn, &vv);
        if (lpContext->nError) return;
        llBytes += ElementBytes(&vv);
    }
    auto lpszList = static_cast<LPSTR>(AllocateCounted(lpContext, llBytes, ALLOC_CALL));
    if (!lpszList) return;
    lpszList[0] = '\0';
    lpContext->vvResult.fType = WV_STRING;
    lpContext->vvResult.lpString = lpszList;

    // The delimiter is one byte, or none: it is put in place, not appended.
    LPSTR lpszEnd = lpszList;
    for (LONG n = 0; n < nCount; ++n) {
        FetchListElement(lpContext, lpvvArray, dwFirst + static_cast<DWORD>(n), dwColumn, &vv);
        if (lpContext->nError) return;
        lpszEnd = AppendElement(lpszEnd, &vv);
        if (chListDelimiter != '\0') *lpszEnd++ = chListDelimiter;
        *lpszEnd = '\0';
    }
    // The last element is followed by nothing.
    if (chListDelimiter != '\0' && lpszEnd > lpszList && lpszEnd[-1] == chListDelimiter) lpszEnd[-1] = '\0';
}
