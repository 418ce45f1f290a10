// ArrayToList: one column of an array, over a range of rows, joined into a
// text with a one-character delimiter. The list is measured first and then
// built into one block of exactly that size, appending from its end and
// never past the block, whatever the host answers the second time.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "core/float_guard.h"
#include "core/messages.h"
#include "functions/functions.h"
#include "functions/range.h"
#include "host/host.h"

namespace {

// The list as a whole counts these bytes beside its elements: the last
// element's NUL, written past its delimiter, and a byte to spare.
constexpr std::int64_t LIST_BYTES = 2;
// Bytes counted for an element without a text: a round size above the
// room of the longest integer or floating text with its NUL, where the
// delimiter later takes the NUL's place.
constexpr std::int64_t NUMBER_BYTES = 32;
static_assert(NUMBER_BYTES >= std::max(LONG_TEXT_SIZE, DOUBLE_TEXT_SIZE),
              "a number is written in place into the bytes counted for it");

// The result of a range without rows; static, so never released.
CHAR EmptyString[] = "";

// The elements a list joins: nCount rows from dwFirst in one column. The
// walk that measures the list and the walk that builds it read the same.
struct ListColumn {
    WilValue *lpvvArray;
    DWORD dwFirst;
    LONG nCount;
    DWORD dwColumn;
};

// The list's element n, counted from 0.
void FetchListElement(ExtenderContext *lpContext, const ListColumn &column, LONG n, WilValue *lpvvValue)
{
    const Subscript sub = {{column.dwFirst + static_cast<DWORD>(n), column.dwColumn, 0, 0, 0}};
    FetchArrayValue(lpContext, column.lpvvArray, &sub, lpvvValue);
}

// Bytes the element takes in the list with its delimiter.
std::int64_t ElementBytes(const WilValue *lpvv)
{
    if (!(lpvv->fType & WV_STRING)) return NUMBER_BYTES;
    return static_cast<std::int64_t>(std::strlen(lpvv->lpString)) + 1;
}

// An element without a text of its own that is written from its floating
// form: the list's only floating-point work.
bool WrittenAsDouble(const WilValue *lpvv) { return (lpvv->fType & (WV_STRING | WV_FLOAT)) == WV_FLOAT; }

// Appends the element's text: its own text when it has one, else the text
// of its floating form, else of its integer form, then the delimiter (none
// for 0) and a NUL. Returns the new end, or null when they would not fit
// before lpszLimit, the end of the measured block: the host answered this
// element longer than when the list was measured. Nothing is written at or
// past lpszLimit. A number is written in place only where the NUMBER_BYTES
// counted for any number remain, as they always do when the host answers
// alike. The NUL at lpszEnd lies in the block, so the room is at least one
// byte.
LPSTR AppendElementWithin(LPSTR lpszEnd, LPCSTR lpszLimit, const WilValue *lpvv, CHAR chDelimiter)
{
    const std::ptrdiff_t nDelimiter = chDelimiter != '\0' ? 1 : 0;
    if (lpvv->fType & WV_STRING) {
        // The text's last byte goes before the delimiter's and the NUL's.
        const LPCSTR lpszStop = lpszLimit - nDelimiter - 1;
        for (LPCSTR lpsz = lpvv->lpString; *lpsz != '\0'; ++lpsz) {
            if (lpszEnd >= lpszStop) return nullptr;
            *lpszEnd++ = *lpsz;
        }
        if (lpszEnd > lpszStop) return nullptr;
    } else {
        if (lpszLimit - lpszEnd < NUMBER_BYTES) return nullptr;
        lpszEnd = WrittenAsDouble(lpvv) ? DoubleToString(lpvv->dValue, lpszEnd)
                                        : LongToString(lpvv->lValue, lpszEnd);
    }
    if (nDelimiter) *lpszEnd++ = chDelimiter;
    *lpszEnd = '\0';
    return lpszEnd;
}

// The bytes of the list's block: LIST_BYTES and each element's. Counted
// in 64 bits, so that a list too long for one request fails as 913. After
// a failed fetch the context holds its message and the count means nothing.
std::int64_t MeasureList(ExtenderContext *lpContext, const ListColumn &column)
{
    std::int64_t llBytes = LIST_BYTES;
    WilValue vv{};
    for (LONG n = 0; n < column.nCount; ++n) {
        FetchListElement(lpContext, column, n, &vv);
        if (lpContext->nError) return llBytes;
        llBytes += ElementBytes(&vv);
    }
    return llBytes;
}

// Writes the list of a column of one row at least into lpszList, the block
// of llBytes it was measured for, which holds an empty text. An element
// that no longer fits fails the call as a lack of memory: the block cannot
// hold it.
void BuildList(ExtenderContext *lpContext, const ListColumn &column, CHAR chDelimiter, LPSTR lpszList,
               std::int64_t llBytes)
{
    LPSTR lpszEnd = lpszList;
    const LPCSTR lpszLimit = lpszList + llBytes;
    WilValue vv{};
    for (LONG n = 0; n < column.nCount; ++n) {
        FetchListElement(lpContext, column, n, &vv);
        if (lpContext->nError) return;
        if (WrittenAsDouble(&vv)) BeginFloatWork(lpContext);
        lpszEnd = AppendElementWithin(lpszEnd, lpszLimit, &vv, chDelimiter);
        if (!lpszEnd) {
            SetErrorOfKind(lpContext, MSG_NO_MEMORY, KIND_FAILURE);
            return;
        }
    }
    // The last element is followed by nothing. Every element appended was
    // followed by the delimiter, and there was at least one.
    if (chDelimiter != '\0') lpszEnd[-1] = '\0';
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
    DescribeArrayColumn(lpContext, lpvvArray, nColumn, MSG_LIST_COLUMN, &info);
    if (lpContext->nError) return;

    // Unlike the sort and the search, a first row past the end means the
    // last row.
    const RowRange range = SettleRowRange(&info, nFirstRow, nLastRow, FIRST_ROW_TO_LAST);
    const ListColumn column = {lpvvArray, static_cast<DWORD>(range.nFirst), RowCount(range),
                               static_cast<DWORD>(nColumn)};
    if (column.nCount < 1) {
        lpContext->vvResult.fType = WV_STRING;
        lpContext->vvResult.lpString = EmptyString;
        return;
    }

    const std::int64_t llBytes = MeasureList(lpContext, column);
    if (lpContext->nError) return;
    auto lpszList = static_cast<LPSTR>(AllocateCounted(lpContext, llBytes, ALLOC_CALL));
    if (!lpszList) return;
    lpszList[0] = '\0';
    lpContext->vvResult.fType = WV_STRING;
    lpContext->vvResult.lpString = lpszList;
    BuildList(lpContext, column, static_cast<CHAR>(chDelimiter), lpszList, llBytes);
}
