// The sorts of a proven order: each order the classifier proves total has
// one arrangement only, reached by whichever sort is fastest for it (the
// radix sort for many keys, numbers by value and texts by their
// abbreviations, with the spare block taken here; an introsort for few).
#include "functions/sort/proven.h"

#include <algorithm>
#include <cstdint>

#include "functions/sort/before.h"
#include "functions/sort/radix.h"

namespace {

// One of the radix sorts: keys, their count, the spare block, its size.
using RadixSorter = void (*)(SortKey *, DWORD, SortKey *, DWORD);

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

// The spare block of a radix sort of dwKeys keys: the key block's size
// over dwShare, or all of it for a small block. Its size in *lpdwSpare;
// null, with 913 in the context, when refused. Without a context there is
// none, and no failure: the radix sort then splits every run in place.
SortKey *TakeSpareBlock(ExtenderContext *lpContext, DWORD dwKeys, DWORD dwShare, DWORD *lpdwSpare)
{
    *lpdwSpare = 0;
    if (!lpContext) return nullptr;
    const DWORD dwSpare = dwKeys <= RADIX_WHOLE_SPARE_MAX_KEYS ? dwKeys : dwKeys / dwShare;
    const std::int64_t llSpareSize = std::int64_t{dwSpare} * static_cast<std::int64_t>(sizeof(SortKey));
    auto *lpSpare = static_cast<SortKey *>(AllocateCounted(lpContext, llSpareSize, ALLOC_CALL));
    if (lpSpare) *lpdwSpare = dwSpare;
    return lpSpare;
}

// A block of keys of one order, given a spare block: by radix when it has
// many keys, by an introsort, which takes no memory, when few.
template <typename Before, RadixSorter RadixSort>
void SortBlock(SortKey *lpKeys, LONG nKeys, SortKey *lpSpare, DWORD dwSpare)
{
    if (nKeys < RADIX_MIN_KEYS)
        std::sort(lpKeys, lpKeys + nKeys, Before{});
    else
        RadixSort(lpKeys, static_cast<DWORD>(nKeys), lpSpare, dwSpare);
}

// The radix sort of texts in one case mode, as a RadixSorter.
template <bool bFold>
void RadixSortTextsAs(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare)
{
    RadixSortTexts(lpKeys, dwKeys, lpSpare, dwSpare, bFold);
}

// Numbers, or texts by their abbreviations: radix for many keys, with a
// spare block where there is a context; an introsort for few. A refused
// spare block fails the call.
template <typename Before, RadixSorter RadixSort>
void SortOneOrder(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    if (PlaceOrderedKeys(lpKeys, nKeys, Before{})) return;
    if (nKeys < RADIX_MIN_KEYS) {
        std::sort(lpKeys, lpKeys + nKeys, Before{});
        return;
    }
    const DWORD dwKeys = static_cast<DWORD>(nKeys);
    DWORD dwSpare;
    SortKey *lpSpare = TakeSpareBlock(lpContext, dwKeys, RADIX_SPARE_SHARE, &dwSpare);
    if (lpContext && !lpSpare) return;
    RadixSort(lpKeys, dwKeys, lpSpare, dwSpare);
}

// Numbers and words in two blocks: every number sorts before every word
// (or after, for bNumbersFirst false), so the keys are parted into the two
// blocks and each is sorted in its own order, the numbers as doubles and
// the words as texts, through one spare block.
template <bool bFold, bool bNumbersFirst>
void SortNumbersAndWords(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    using Before = GroupedBefore<bFold, bNumbersFirst>;
    if (PlaceOrderedKeys(lpKeys, nKeys, Before{})) return;
    if (nKeys < RADIX_MIN_KEYS) {
        std::sort(lpKeys, lpKeys + nKeys, Before{});
        return;
    }
    DWORD dwSpare;
    SortKey *lpSpare =
        TakeSpareBlock(lpContext, static_cast<DWORD>(nKeys), RADIX_GROUPED_SPARE_SHARE, &dwSpare);
    if (lpContext && !lpSpare) return;
    SortKey *lpEnd = lpKeys + nKeys;
    SortKey *lpSecond =
        std::partition(lpKeys, lpEnd, [](const SortKey &key) { return HasFloatingForm(key) == bNumbersFirst; });
    const LONG nFirst = static_cast<LONG>(lpSecond - lpKeys);
    SortKey *lpNumbers = bNumbersFirst ? lpKeys : lpSecond;
    SortKey *lpWords = bNumbersFirst ? lpSecond : lpKeys;
    const LONG nNumbers = bNumbersFirst ? nFirst : nKeys - nFirst;
    SortBlock<FloatBefore, RadixSortFloats>(lpNumbers, nNumbers, lpSpare, dwSpare);
    SortBlock<TextBefore<bFold>, RadixSortTextsAs<bFold>>(lpWords, nKeys - nNumbers, lpSpare, dwSpare);
}

// The case switch chosen once, for the whole sort.
template <template <bool> typename Sorter>
void SortInCaseMode(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (bCaseBlind)
        Sorter<true>::Sort(lpContext, lpKeys, nKeys);
    else
        Sorter<false>::Sort(lpContext, lpKeys, nKeys);
}

template <bool bFold>
struct TextSorter {
    static void Sort(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
    {
        SortOneOrder<TextBefore<bFold>, RadixSortTextsAs<bFold>>(lpContext, lpKeys, nKeys);
    }
};

template <bool bFold>
struct NumbersFirstSorter {
    static void Sort(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
    {
        SortNumbersAndWords<bFold, true>(lpContext, lpKeys, nKeys);
    }
};

template <bool bFold>
struct WordsFirstSorter {
    static void Sort(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
    {
        SortNumbersAndWords<bFold, false>(lpContext, lpKeys, nKeys);
    }
};

}  // namespace

// Only a total order may be handed here: with a cyclic one the unguarded
// scans of std::sort could leave the block. A cyclic order keeps the
// QuickSort's steps, which are then part of the result, and its caller
// never passes one on.
void SortByProvenOrder(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                       LONG bCaseBlind)
{
    switch (order) {  // GCOVR_EXCL_BR_LINE: each total KeyOrder has its case, and the cyclic one never comes
    case ORDER_MAY_BE_CYCLIC:
        break;
    case ORDER_INTEGER:
        SortOneOrder<IntegerBefore, RadixSortIntegers>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_FLOAT:
        SortOneOrder<FloatBefore, RadixSortFloats>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_TEXT:
        SortInCaseMode<TextSorter>(lpContext, lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_NUMBERS_FIRST:
        SortInCaseMode<NumbersFirstSorter>(lpContext, lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_WORDS_FIRST:
        SortInCaseMode<WordsFirstSorter>(lpContext, lpKeys, nKeys, bCaseBlind);
        break;
    }
}
