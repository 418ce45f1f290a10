// The choice of fast path: each order the classifier proves total has one
// arrangement only, reached by whichever sort is fastest for it (the radix
// sort for many numbers, with the spare block taken here; an introsort
// for few, and for texts); an order that may be cyclic keeps QuickSort.
#include <algorithm>
#include <cstdint>

#include "functions/sort/before.h"
#include "functions/sort/radix.h"
#include "functions/sort/sort.h"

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

// Numbers: radix for many keys, with a fifth of the key block as spare
// space (all of it, for a small block); an introsort, which takes no
// memory, for few. Without a context
// to take the spare block from, the radix sort splits every run in place.
template <typename Before, RadixSorter RadixSort>
void SortNumbers(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    if (PlaceOrderedKeys(lpKeys, nKeys, Before{})) return;
    if (nKeys < RADIX_MIN_KEYS) {
        std::sort(lpKeys, lpKeys + nKeys, Before{});
        return;
    }
    const DWORD dwKeys = static_cast<DWORD>(nKeys);
    if (!lpContext) {
        RadixSort(lpKeys, dwKeys, nullptr, 0);
        return;
    }
    const DWORD dwSpare = dwKeys <= RADIX_WHOLE_SPARE_MAX_KEYS ? dwKeys : dwKeys / RADIX_SPARE_SHARE;
    const std::int64_t llSpareSize = std::int64_t{dwSpare} * static_cast<std::int64_t>(sizeof(SortKey));
    auto *lpSpare = static_cast<SortKey *>(AllocateCounted(lpContext, llSpareSize, ALLOC_CALL));
    if (!lpSpare) return;
    RadixSort(lpKeys, dwKeys, lpSpare, dwSpare);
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
// unguarded scans could leave the block. ORDER_MAY_BE_CYCLIC keeps the
// quicksort's steps, which are then part of the result.
void SortByProvenOrder(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                       LONG bCaseBlind)
{
    switch (order) {  // GCOVR_EXCL_BR_LINE: each KeyOrder has its case, so none passes them all
    case ORDER_INTEGER:
        SortNumbers<IntegerBefore, RadixSortIntegers>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_FLOAT:
        SortNumbers<FloatBefore, RadixSortFloats>(lpContext, lpKeys, nKeys);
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
    case ORDER_MAY_BE_CYCLIC:
        QuickSort(lpKeys, 0, nKeys - 1, bCaseBlind);
        break;
    }
}

void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (nKeys < 2) return;
    SortByProvenOrder(lpContext, lpKeys, nKeys, ClassifyKeys(lpKeys, nKeys, bCaseBlind), bCaseBlind);
}

