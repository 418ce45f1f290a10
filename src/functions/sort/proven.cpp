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

// The records of a spare block for dwKeys keys at dwShare: all of them for
// a small key block.
DWORD SpareKeysFor(DWORD dwKeys, DWORD dwShare)
{
    return dwKeys <= RADIX_WHOLE_SPARE_MAX_KEYS ? dwKeys : dwKeys / dwShare;
}

// A call block of dwSpareKeys records into *lpSpare; false, with 913 in
// the context, when refused.
bool TakeSpareBlock(ExtenderContext *lpContext, DWORD dwSpareKeys, SpareBlock *lpSpare)
{
    const std::int64_t llSpareSize = std::int64_t{dwSpareKeys} * static_cast<std::int64_t>(sizeof(SortKey));
    auto *lpBlock = static_cast<SortKey *>(AllocateCounted(lpContext, llSpareSize, ALLOC_CALL));
    *lpSpare = {lpBlock, lpBlock ? dwSpareKeys : 0};
    return lpBlock != nullptr;
}

// Where a sort finds its spare block once it knows it needs one: a call
// block of a share of the keys it sorts, or the block its caller holds.
class SpareSource {
public:
    SpareSource(ExtenderContext *lpContext, DWORD dwShare) : lpContext(lpContext), dwShare(dwShare) {}
    explicit SpareSource(const SpareBlock &held) : held(held) {}

    // The spare block of a radix sort of dwKeys keys; false, with 913 in
    // the context, when refused. The keys are not touched before it.
    bool Take(DWORD dwKeys, SpareBlock *lpSpare) const
    {
        if (!lpContext) {
            *lpSpare = held;
            return true;
        }
        return TakeSpareBlock(lpContext, SpareKeysFor(dwKeys, dwShare), lpSpare);
    }

private:
    ExtenderContext *lpContext = nullptr;
    DWORD dwShare = 0;
    SpareBlock held = {nullptr, 0};
};

// A block of keys of one order, given a spare block: by radix when it has
// many keys, by an introsort, which takes no memory, when few.
template <typename Before, RadixSorter RadixSort>
void SortBlock(SortKey *lpKeys, LONG nKeys, const SpareBlock &spare)
{
    if (nKeys < RADIX_MIN_KEYS)
        std::sort(lpKeys, lpKeys + nKeys, Before{});
    else
        RadixSort(lpKeys, static_cast<DWORD>(nKeys), spare.lpKeys, spare.dwKeys);
}

// The radix sort of texts in one case mode, as a RadixSorter.
template <bool bFold>
void RadixSortTextsAs(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare)
{
    RadixSortTexts(lpKeys, dwKeys, lpSpare, dwSpare, bFold);
}

// What every sort of a proven order does first: keys already in order, or
// in reverse, need no more; few go to the introsort; many get the source's
// spare block for the radix sort. True, with the block in *lpSpare, when
// the radix sort is still to run; false when the keys are done or the
// block was refused, which fails the call.
template <typename Before>
bool PrepareRadixSort(const SpareSource &source, SortKey *lpKeys, LONG nKeys, SpareBlock *lpSpare)
{
    if (PlaceOrderedKeys(lpKeys, nKeys, Before{})) return false;
    if (nKeys < RADIX_MIN_KEYS) {
        std::sort(lpKeys, lpKeys + nKeys, Before{});
        return false;
    }
    return source.Take(static_cast<DWORD>(nKeys), lpSpare);
}

// Numbers, or texts by their abbreviations: radix for many keys, through
// the source's spare block; an introsort for few.
template <typename Before, RadixSorter RadixSort>
void SortOneOrder(const SpareSource &source, SortKey *lpKeys, LONG nKeys)
{
    SpareBlock spare;
    if (!PrepareRadixSort<Before>(source, lpKeys, nKeys, &spare)) return;
    RadixSort(lpKeys, static_cast<DWORD>(nKeys), spare.lpKeys, spare.dwKeys);
}

// Numbers and words in two blocks: every number sorts before every word
// (or after, for bNumbersFirst false), so the keys are parted into the two
// blocks and each is sorted in its own order, the numbers as doubles and
// the words as texts, through one spare block.
template <bool bFold, bool bNumbersFirst>
void SortNumbersAndWords(const SpareSource &source, SortKey *lpKeys, LONG nKeys)
{
    SpareBlock spare;
    if (!PrepareRadixSort<GroupedBefore<bFold, bNumbersFirst>>(source, lpKeys, nKeys, &spare)) return;
    SortKey *lpEnd = lpKeys + nKeys;
    SortKey *lpSecond =
        std::partition(lpKeys, lpEnd, [](const SortKey &key) { return HasFloatingForm(key) == bNumbersFirst; });
    const LONG nFirst = static_cast<LONG>(lpSecond - lpKeys);
    SortKey *lpNumbers = bNumbersFirst ? lpKeys : lpSecond;
    SortKey *lpWords = bNumbersFirst ? lpSecond : lpKeys;
    const LONG nNumbers = bNumbersFirst ? nFirst : nKeys - nFirst;
    // Numbers of a total order have integer forms equal to their doubles,
    // so numbers that all have one order as their integers do; the radix
    // sort of 32-bit integers needs fewer passes than that of doubles.
    if (std::all_of(lpNumbers, lpNumbers + nNumbers, [](const SortKey &key) { return (key.fType & WV_INT) != 0; }))
        SortBlock<IntegerBefore, RadixSortIntegers>(lpNumbers, nNumbers, spare);
    else
        SortBlock<FloatBefore, RadixSortFloats>(lpNumbers, nNumbers, spare);
    SortBlock<TextBefore<bFold>, RadixSortTextsAs<bFold>>(lpWords, nKeys - nNumbers, spare);
}

// The case switch chosen once, for the whole sort.
template <template <bool> typename Sorter>
void SortInCaseMode(const SpareSource &source, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (bCaseBlind)
        Sorter<true>::Sort(source, lpKeys, nKeys);
    else
        Sorter<false>::Sort(source, lpKeys, nKeys);
}

template <bool bFold>
struct TextSorter {
    static void Sort(const SpareSource &source, SortKey *lpKeys, LONG nKeys)
    {
        SortOneOrder<TextBefore<bFold>, RadixSortTextsAs<bFold>>(source, lpKeys, nKeys);
    }
};

template <bool bFold>
struct NumbersFirstSorter {
    static void Sort(const SpareSource &source, SortKey *lpKeys, LONG nKeys)
    {
        SortNumbersAndWords<bFold, true>(source, lpKeys, nKeys);
    }
};

template <bool bFold>
struct WordsFirstSorter {
    static void Sort(const SpareSource &source, SortKey *lpKeys, LONG nKeys)
    {
        SortNumbersAndWords<bFold, false>(source, lpKeys, nKeys);
    }
};

// Only a total order may be handed here: with a cyclic one the unguarded
// scans of std::sort could leave the block. A cyclic order keeps the
// QuickSort's steps, which are then part of the result, and its caller
// never passes one on. Integers among words of ORDER_DIGITS_AND_WORDS
// compare as their texts do, so they sort as texts.
void SortProven(const SpareSource &source, SortKey *lpKeys, LONG nKeys, KeyOrder order, LONG bCaseBlind)
{
    switch (order) {  // GCOVR_EXCL_BR_LINE: each total KeyOrder has its case, and the cyclic one never comes
    case ORDER_MAY_BE_CYCLIC:
        break;
    case ORDER_INTEGER:
        SortOneOrder<IntegerBefore, RadixSortIntegers>(source, lpKeys, nKeys);
        break;
    case ORDER_FLOAT:
        SortOneOrder<FloatBefore, RadixSortFloats>(source, lpKeys, nKeys);
        break;
    case ORDER_TEXT:
    case ORDER_DIGITS_AND_WORDS:
        SortInCaseMode<TextSorter>(source, lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_NUMBERS_FIRST:
        SortInCaseMode<NumbersFirstSorter>(source, lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_WORDS_FIRST:
        SortInCaseMode<WordsFirstSorter>(source, lpKeys, nKeys, bCaseBlind);
        break;
    }
}

// The share of the key block a sort's spare block takes: a smaller one
// where the numbers carry texts made for them.
DWORD SpareShareOf(KeyOrder order)
{
    switch (order) {
    case ORDER_DIGITS_AND_WORDS:
    case ORDER_NUMBERS_FIRST:
    case ORDER_WORDS_FIRST:
        return RADIX_GROUPED_SPARE_SHARE;
    default:
        return RADIX_SPARE_SHARE;
    }
}

}  // namespace

void SortByProvenOrder(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                       LONG bCaseBlind)
{
    SortProven(SpareSource(lpContext, SpareShareOf(order)), lpKeys, nKeys, order, bCaseBlind);
}

void SortByProvenOrderThrough(const SpareBlock &spare, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                              LONG bCaseBlind)
{
    SortProven(SpareSource(spare), lpKeys, nKeys, order, bCaseBlind);
}

// A column of at most RADIX_MIN_KEYS keys that may be cyclic hands over
// only subranges shorter than that, which the introsort takes.
bool TakeHandOffSpare(ExtenderContext *lpContext, DWORD dwKeys, SpareBlock *lpSpare)
{
    *lpSpare = {nullptr, 0};
    if (dwKeys <= static_cast<DWORD>(RADIX_MIN_KEYS)) return true;
    return TakeSpareBlock(lpContext, SpareKeysFor(dwKeys, HANDOFF_SPARE_SHARE), lpSpare);
}
