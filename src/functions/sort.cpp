// ArraySort and ArraySortNC: a copy of an array whose rows, over a range,
// are ordered by one key element each. Only the small key records move
// while sorting; every row is copied once, straight into its final place.
#include "functions/sort.h"

#include <algorithm>
#include <cstring>

#include "convert/convert.h"
#include "core/messages.h"
#include "functions/functions.h"
#include "functions/range.h"
#include "host/host.h"

namespace {

// An element offering one of these forms can serve as a key.
constexpr DWORD KEY_FORMS = WV_INT | WV_FLOAT | WV_STRING;
// Host flags that, beside WV_INT, make an element keyless.
constexpr DWORD NOKEY_FLAGS = WV_NOKEY_INT | WV_NOKEY_INT2;
// Texts made from numbers are packed into call blocks of this size, so a
// column of numbers costs a few allocations rather than one per key.
constexpr LONG TEXT_BLOCK_SIZE = 1024;
// Each packed text takes its characters, its NUL and one byte to spare.
constexpr LONG TEXT_SLACK = 2;
// Room for a number's text, whichever conversion writes it.
constexpr int NUMBER_TEXT_SIZE = std::max(LONG_TEXT_SIZE, DOUBLE_TEXT_SIZE);
// The radix sort moves records by one byte of their key at a time.
constexpr int RADIX_BITS = 8;
constexpr int RADIX_BUCKETS = 1 << RADIX_BITS;
// Sets the top bit of an unsigned image: negative numbers below positive.
constexpr std::uint64_t FLOAT_SIGN = 0x8000000000000000ull;
constexpr DWORD INTEGER_SIGN = 0x80000000u;

}  // namespace

// The form is chosen per pair: the richest one both keys share. A NaN is
// unordered against everything and so falls to the row.
LONG Key1GreaterThanKey2(const SortKey *lpKey1, const SortKey *lpKey2, LONG bCaseBlind)
{
    const DWORD dwCommon = lpKey1->fType & lpKey2->fType;
    if (dwCommon & WV_INT) {
        if (lpKey1->lValue != lpKey2->lValue) return lpKey1->lValue > lpKey2->lValue;
    } else if (dwCommon & WV_FLOAT) {
        if (lpKey1->dValue > lpKey2->dValue) return 1;
        if (lpKey1->dValue < lpKey2->dValue) return 0;
    } else {
        const LONG nOrder = CompareStrings(lpKey1->lpString, lpKey2->lpString, bCaseBlind);
        if (nOrder != 0) return nOrder > 0;
    }
    return lpKey1->dwRow > lpKey2->dwRow;
}

// Invariant of the partition: records before i do not sort after the
// pivot, records after j do not sort before it. Both scans are bounded by
// the range itself, so even a cyclic order cannot walk them off the block,
// and every pass leaves two parts strictly smaller than the range. The
// smaller part is sorted by recursion and the larger by the loop, which
// holds the depth to log2 of the range; the parts are disjoint, so the
// order in which they are finished changes nothing.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind)
{
    while (nLow < nHigh) {
        const SortKey pivot = lpKeys[nLow + (nHigh - nLow) / 2];
        LONG i = nLow;
        LONG j = nHigh;
        while (i <= j) {
            while (i < nHigh && Key1GreaterThanKey2(&pivot, &lpKeys[i], bCaseBlind)) ++i;
            while (j > nLow && Key1GreaterThanKey2(&lpKeys[j], &pivot, bCaseBlind)) --j;
            if (i <= j) {
                std::swap(lpKeys[i], lpKeys[j]);
                ++i;
                --j;
            }
        }
        if (j - nLow < nHigh - i) {
            QuickSort(lpKeys, nLow, j, bCaseBlind);
            nLow = i;
        } else {
            QuickSort(lpKeys, i, nHigh, bCaseBlind);
            nHigh = j;
        }
    }
}

namespace {

// A key's numeric forms, as far as the order between two keys goes.
bool IsNumber(const SortKey &key) { return (key.fType & WV_FLOAT) != 0; }
bool IsWord(const SortKey &key) { return (key.fType & (WV_INT | WV_FLOAT)) == 0; }

// What one pass over the keys finds out about their forms.
struct FormSurvey {
    LONG nInt;
    LONG nFloat;
    LONG nWords;        // keys with neither numeric form
    bool bFloatsTotal;  // no NaN, and every integer form equals its double
    bool bAllTexts;
};

FormSurvey SurveyForms(const SortKey *lpKeys, LONG nKeys)
{
    FormSurvey survey = {0, 0, 0, true, true};
    for (LONG n = 0; n < nKeys; ++n) {
        const SortKey &key = lpKeys[n];
        if (key.fType & WV_INT) ++survey.nInt;
        if (IsWord(key)) ++survey.nWords;
        if (key.fType & WV_FLOAT) {
            ++survey.nFloat;
            if (key.dValue != key.dValue) survey.bFloatsTotal = false;
            if ((key.fType & WV_INT) && static_cast<double>(key.lValue) != key.dValue)
                survey.bFloatsTotal = false;
        }
        if (!(key.fType & WV_STRING)) survey.bAllTexts = false;
    }
    return survey;
}

// Where the texts of the numbers stand against the texts of the words:
// ORDER_NUMBERS_FIRST when every number's text sorts before every word,
// ORDER_WORDS_FIRST when after, ORDER_MIXED when they interleave.
template <bool bFold>
KeyOrder SeparateTexts(const SortKey *lpKeys, LONG nKeys)
{
    LPCSTR lpszNumberLow = nullptr, lpszNumberHigh = nullptr;
    LPCSTR lpszWordLow = nullptr, lpszWordHigh = nullptr;
    for (LONG n = 0; n < nKeys; ++n) {
        LPCSTR lpsz = lpKeys[n].lpString;
        LPCSTR &lpszLow = IsWord(lpKeys[n]) ? lpszWordLow : lpszNumberLow;
        LPCSTR &lpszHigh = IsWord(lpKeys[n]) ? lpszWordHigh : lpszNumberHigh;
        if (!lpszLow || CompareStringsAs<bFold>(lpsz, lpszLow) < 0) lpszLow = lpsz;
        if (!lpszHigh || CompareStringsAs<bFold>(lpsz, lpszHigh) > 0) lpszHigh = lpsz;
    }
    if (CompareStringsAs<bFold>(lpszNumberHigh, lpszWordLow) < 0) return ORDER_NUMBERS_FIRST;
    if (CompareStringsAs<bFold>(lpszWordHigh, lpszNumberLow) < 0) return ORDER_WORDS_FIRST;
    return ORDER_MIXED;
}

}  // namespace

// Exact, not heuristic: a class other than ORDER_MIXED is returned only
// when every pair of keys provably compares the way the class says, so
// the order is total and equal to Key1GreaterThanKey2's. Doubles also need
// their integer forms, where present, to equal them: pairs of such keys
// compare as integers, the rest as doubles, and the two orders agree.
// Numbers among words compare with them as texts; when all numbers' texts
// fall on one side of all words, numbers and words form two blocks.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    const FormSurvey survey = SurveyForms(lpKeys, nKeys);
    if (survey.nInt == nKeys) return ORDER_INTEGER;
    if (survey.nFloat == nKeys && survey.bFloatsTotal) return ORDER_FLOAT;
    if (!survey.bAllTexts) return ORDER_MIXED;
    if (survey.nInt <= 1 && survey.nFloat <= 1) return ORDER_TEXT;
    // Every key a number (a double) or a word; a key with an integer form
    // but no double could compare as an integer with a word.
    if (!survey.bFloatsTotal || survey.nFloat + survey.nWords != nKeys || survey.nWords == 0)
        return ORDER_MIXED;
    return bCaseBlind ? SeparateTexts<true>(lpKeys, nKeys) : SeparateTexts<false>(lpKeys, nKeys);
}

namespace {

// "Sorts before" for each total order: the value, then the row.
struct IntegerBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        return a.lValue != b.lValue ? a.lValue < b.lValue : a.dwRow < b.dwRow;
    }
};

// Negative zero equals zero here, as in Key1GreaterThanKey2: the row decides.
struct FloatBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        if (a.dValue < b.dValue) return true;
        if (b.dValue < a.dValue) return false;
        return a.dwRow < b.dwRow;
    }
};

template <bool bFold>
struct TextBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        const LONG nOrder = CompareStringsAs<bFold>(a.lpString, b.lpString);
        return nOrder != 0 ? nOrder < 0 : a.dwRow < b.dwRow;
    }
};

// Numbers and words in two blocks, each in its own order.
template <bool bFold, bool bNumbersFirst>
struct GroupedBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        const bool bNumberA = IsNumber(a);
        if (bNumberA != IsNumber(b)) return bNumberA == bNumbersFirst;
        return bNumberA ? FloatBefore{}(a, b) : TextBefore<bFold>{}(a, b);
    }
};

// Unsigned images of the numeric forms with the same order, so that the
// radix sort can take them a byte at a time.
struct IntegerImage {
    static constexpr int DIGITS = 4;
    static std::uint64_t Of(const SortKey &key) { return static_cast<DWORD>(key.lValue) ^ INTEGER_SIGN; }
};

// Negative zero is made zero first: the two are equal and tie by row.
struct FloatImage {
    static constexpr int DIGITS = 8;
    static std::uint64_t Of(const SortKey &key)
    {
        const double d = key.dValue == 0.0 ? 0.0 : key.dValue;
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        return (u & FLOAT_SIGN) ? ~u : u | FLOAT_SIGN;
    }
};

// A stable least-significant-digit radix sort. The usable keys stand in
// row order when it starts, so stability is exactly the tie-break by row,
// and the result is the one arrangement the total order allows. A digit
// that every key shares is skipped: its pass would move nothing.
template <typename Image>
void RadixSort(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    auto *lpSpare = static_cast<SortKey *>(AllocateCounted(
        lpContext, static_cast<std::int64_t>(nKeys) * static_cast<std::int64_t>(sizeof(SortKey)),
        ALLOC_CALL));
    if (!lpSpare) return;
    DWORD dwCount[Image::DIGITS][RADIX_BUCKETS] = {};
    for (LONG n = 0; n < nKeys; ++n) {
        const std::uint64_t u = Image::Of(lpKeys[n]);
        for (int d = 0; d < Image::DIGITS; ++d) ++dwCount[d][(u >> (d * RADIX_BITS)) & (RADIX_BUCKETS - 1)];
    }
    const std::uint64_t uFirst = Image::Of(lpKeys[0]);
    SortKey *lpFrom = lpKeys;
    SortKey *lpTo = lpSpare;
    for (int d = 0; d < Image::DIGITS; ++d) {
        const int nShift = d * RADIX_BITS;
        DWORD *lpCount = dwCount[d];
        if (lpCount[(uFirst >> nShift) & (RADIX_BUCKETS - 1)] == static_cast<DWORD>(nKeys)) continue;
        DWORD dwStart = 0;
        for (int b = 0; b < RADIX_BUCKETS; ++b) {
            const DWORD dwHere = lpCount[b];
            lpCount[b] = dwStart;
            dwStart += dwHere;
        }
        for (LONG n = 0; n < nKeys; ++n)
            lpTo[lpCount[(Image::Of(lpFrom[n]) >> nShift) & (RADIX_BUCKETS - 1)]++] = lpFrom[n];
        std::swap(lpFrom, lpTo);
    }
    if (lpFrom != lpKeys) std::memcpy(lpKeys, lpFrom, static_cast<std::size_t>(nKeys) * sizeof(SortKey));
}

// Keys already in order need nothing, keys in the reverse order of
// distinct values only their reversal: one pass tells, and it stops at the
// first pair out of place. A run of equal values is not reversed, since
// its rows must stay ascending. True when the keys are in order now.
template <typename Before>
bool PlaceOrderedKeys(SortKey *lpKeys, LONG nKeys, Before before)
{
    if (std::is_sorted(lpKeys, lpKeys + nKeys, before)) return true;
    const auto after = [&before](const SortKey &a, const SortKey &b) { return before(b, a); };
    if (!std::is_sorted(lpKeys, lpKeys + nKeys, after)) return false;
    std::reverse(lpKeys, lpKeys + nKeys);
    return true;
}

// Numbers: radix for many keys, an introsort (n log n, no memory) for few.
template <typename Image, typename Before>
void SortNumbers(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    if (PlaceOrderedKeys(lpKeys, nKeys, Before{})) return;
    if (nKeys >= RADIX_MIN_KEYS)
        RadixSort<Image>(lpContext, lpKeys, nKeys);
    else
        std::sort(lpKeys, lpKeys + nKeys, Before{});
}

// Orders that compare texts: an introsort, n log n and no memory, with the
// comparison for the case switch chosen once.
template <typename Before>
void SortByComparison(SortKey *lpKeys, LONG nKeys)
{
    if (!PlaceOrderedKeys(lpKeys, nKeys, Before{})) std::sort(lpKeys, lpKeys + nKeys, Before{});
}

template <typename BeforeFolded, typename BeforeExact>
void SortTexts(SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (bCaseBlind)
        SortByComparison<BeforeFolded>(lpKeys, nKeys);
    else
        SortByComparison<BeforeExact>(lpKeys, nKeys);
}

}  // namespace

// Only a total order may be handed to std::sort: with a cyclic one its
// unguarded scans could leave the block. ORDER_MIXED keeps the quicksort's
// steps, which are then part of the result.
void SortConsistentKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                        LONG bCaseBlind)
{
    switch (order) {
    case ORDER_INTEGER:
        SortNumbers<IntegerImage, IntegerBefore>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_FLOAT:
        SortNumbers<FloatImage, FloatBefore>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_TEXT:
        SortTexts<TextBefore<true>, TextBefore<false>>(lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_NUMBERS_FIRST:
        SortTexts<GroupedBefore<true, true>, GroupedBefore<false, true>>(lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_WORDS_FIRST:
        SortTexts<GroupedBefore<true, false>, GroupedBefore<false, false>>(lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_MIXED:
        QuickSort(lpKeys, 0, nKeys - 1, bCaseBlind);
        break;
    }
}

void SortUsableKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (nKeys < 2) return;
    SortConsistentKeys(lpContext, lpKeys, nKeys, ClassifyKeys(lpKeys, nKeys, bCaseBlind), bCaseBlind);
}

namespace {

// An integer the host marks with either no-key flag is keyless too.
bool IsUsableKey(DWORD fType)
{
    if (!(fType & KEY_FORMS)) return false;
    return !((fType & WV_INT) && (fType & NOKEY_FLAGS));
}

// What the elements themselves brought: the stops of the gathering
// depend on these counts.
struct FormCounts {
    LONG nInt;
    LONG nFloat;
    LONG nString;
};

// Pass 1: one fetch per row. Usable keys fill the block from the front in
// row order, keyless rows from the back. Returns the number of usable keys.
LONG ReadKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow, LONG nRows,
              DWORD dwColumn, SortKey *lpKeys, FormCounts *lpCounts)
{
    LONG nUsable = 0;
    LONG nBack = nRows;
    Subscript sub = {{dwFirstRow, dwColumn, 0, 0, 0}};
    for (LONG n = 0; n < nRows; ++n, ++sub.dwIndex[0]) {
        WilValue vv;
        FetchArrayValue(lpContext, lpvvArray, &sub, &vv);
        if (lpContext->nError) return nUsable;
        if (!IsUsableKey(vv.fType)) {
            lpKeys[--nBack].dwRow = sub.dwIndex[0];
            continue;
        }
        SortKey &key = lpKeys[nUsable++];
        key.dwRow = sub.dwIndex[0];
        key.fType = vv.fType;
        if (vv.fType & WV_INT) {
            key.lValue = vv.lValue;
            ++lpCounts->nInt;
        }
        if (vv.fType & WV_FLOAT) {
            key.dValue = vv.dValue;
            ++lpCounts->nFloat;
        }
        if (vv.fType & WV_STRING) {
            key.lpString = vv.lpString;
            ++lpCounts->nString;
        }
    }
    return nUsable;
}

// Pass 2: plain texts that read as integers. Returns the keys now holding
// an integer form.
LONG AddIntegerForms(SortKey *lpKeys, LONG nKeys, LONG nInt)
{
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if (key.fType == WV_STRING && StringToLong(key.lpString, &key.lValue)) {
            key.fType |= WV_INT;
            ++nInt;
        }
    }
    return nInt;
}

// A floating form from the integer form (exact) or from a text that reads
// as a number; false when the key has neither.
bool MakeFloatingForm(SortKey *lpKey)
{
    if (lpKey->fType & WV_INT) {
        lpKey->dValue = static_cast<double>(lpKey->lValue);
        return true;
    }
    return (lpKey->fType & WV_STRING) && StringToDouble(lpKey->lpString, &lpKey->dValue);
}

// Pass 3: floating forms for the keys without one. Returns the keys now
// holding a floating form.
LONG AddFloatingForms(SortKey *lpKeys, LONG nKeys, LONG nFloat)
{
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if ((key.fType & WV_FLOAT) || !MakeFloatingForm(&key)) continue;
        key.fType |= WV_FLOAT;
        ++nFloat;
    }
    return nFloat;
}

// Pass 4: a text for every number, packed into text blocks. A key without
// a text has a floating form by now, an integer one perhaps as well.
void AddTexts(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    LPSTR lpNext = nullptr;
    LONG nLeft = 0;
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if (key.fType & WV_STRING) continue;
        key.fType |= WV_STRING;
        CHAR szText[NUMBER_TEXT_SIZE];
        const LPSTR lpszEnd = key.fType & WV_INT ? LongToString(key.lValue, szText)
                                                 : DoubleToString(key.dValue, szText);
        const LONG nLength = static_cast<LONG>(lpszEnd - szText);
        if (nLength + TEXT_SLACK > nLeft) {
            lpNext = static_cast<LPSTR>(Allocate(lpContext, TEXT_BLOCK_SIZE, ALLOC_CALL));
            if (!lpNext) return;
            nLeft = TEXT_BLOCK_SIZE;
        }
        lstrcpyA(lpNext, szText);
        key.lpString = lpNext;
        lpNext += nLength + TEXT_SLACK;
        nLeft -= nLength + TEXT_SLACK;
    }
}

}  // namespace

// Each stop skips only work no comparison would use: after it every pair
// of keys shares an integer or a floating form, or every key has a text.
void ArraySortGetKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow,
                      std::int64_t llRows, DWORD dwColumn, SortKey **lplpKeys, LONG *lpnUsable)
{
    *lpnUsable = 0;
    auto *lpKeys = static_cast<SortKey *>(AllocateCounted(
        lpContext, llRows * static_cast<std::int64_t>(sizeof(SortKey)), ALLOC_CALL));
    if (!lpKeys) return;
    // The block was granted, so its record count fits a signed 32-bit count.
    const LONG nRows = static_cast<LONG>(llRows);
    std::memset(static_cast<void *>(lpKeys), 0, static_cast<std::size_t>(nRows) * sizeof(SortKey));
    *lplpKeys = lpKeys;

    FormCounts counts = {0, 0, 0};
    const LONG nUsable = ReadKeys(lpContext, lpvvArray, dwFirstRow, nRows, dwColumn, lpKeys, &counts);
    if (lpContext->nError) return;
    *lpnUsable = nUsable;
    if (counts.nInt == nUsable) return;
    if (AddIntegerForms(lpKeys, nUsable, counts.nInt) == nUsable) return;
    if (counts.nFloat == nUsable) return;
    if (AddFloatingForms(lpKeys, nUsable, counts.nFloat) == nUsable) return;
    if (counts.nString == nUsable) return;
    AddTexts(lpContext, lpKeys, nUsable);
}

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
    GetArrayInfo(lpContext, lpvvArray, &info);
    if (lpContext->nError) return;
    if (ColumnOutside(&info, nColumn)) {
        SetError(lpContext, MSG_SORT_COLUMN);
        return;
    }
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
    ArraySortGetKeys(lpContext, lpvvArray, dwFirst, nCount,
                     static_cast<DWORD>(nColumn), &lpKeys, &nUsable);
    if (lpContext->nError) return;
    SortUsableKeys(lpContext, lpKeys, nUsable, bCaseBlind);
    if (lpContext->nError) return;
    CopySortedRows(lpContext, lpvvArray, &info, dwFirst, nCount, lpKeys, nUsable,
                   bDescending);
}
