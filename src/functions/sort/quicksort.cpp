// The middle-pivot QuickSort, whose steps settle the arrangement where the
// order of the keys may be cyclic, and its hand-off: a subrange the
// classifier proves totally ordered has one arrangement only, which the
// sorts of a proven order reach faster.
#include "functions/sort/quicksort.h"

#include <utility>

#include "functions/sort/order.h"
#include "functions/sort/proven.h"

namespace {

// A subrange of at least this many keys is classified before it is
// partitioned, and one of a provably total order is handed to the fast
// sort; below it, the class test would cost about what it saves.
constexpr LONG HANDOFF_MIN_KEYS = 16;

// Invariant of the partition: records before i do not sort after the
// pivot, records after j do not sort before it. Both scans are bounded by
// the range itself, so even a cyclic order cannot walk them off the block,
// and every pass leaves two parts strictly smaller than the range. The
// smaller part is sorted by recursion and the larger by the loop, which
// holds the depth to log2 of the range; the parts are disjoint, so the
// order in which they are finished changes nothing.
//
// The hand-off keeps the steps' outcome: from here on the keys of a
// subrange are compared only with one another and never leave it. When
// the classifier proves their order total (and ties go by row, so no two
// keys are equal), the steps over them, whatever they would be, end in
// the one ascending arrangement of that order, which the fast sort
// reaches in place through the spare block, taking no memory of its own.
// The class test is one walk that stops at the first key proving the
// subrange may be cyclic, so a cyclic subrange costs a few keys of it.
void QuickSortThrough(const SpareBlock &spare, SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind)
{
    while (nLow < nHigh) {
        const LONG nKeys = nHigh - nLow + 1;
        if (nKeys >= HANDOFF_MIN_KEYS) {
            const KeyOrder order = ClassifyKeys(lpKeys + nLow, nKeys, bCaseBlind);
            if (order != ORDER_MAY_BE_CYCLIC) {
                SortByProvenOrderThrough(spare, lpKeys + nLow, nKeys, order, bCaseBlind);
                return;
            }
        }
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
            QuickSortThrough(spare, lpKeys, nLow, j, bCaseBlind);
            nLow = i;
        } else {
            QuickSortThrough(spare, lpKeys, i, nHigh, bCaseBlind);
            nHigh = j;
        }
    }
}

}  // namespace

// Without a spare block the hand-off's radix sorts split every run in place.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind)
{
    QuickSortThrough(SpareBlock{nullptr, 0}, lpKeys, nLow, nHigh, bCaseBlind);
}

// A cyclic column takes the hand-off's spare block before its QuickSort
// starts, so that a refusal fails the call with the keys as they were.
void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (nKeys < 2) return;
    const KeyOrder order = ClassifyKeys(lpKeys, nKeys, bCaseBlind);
    if (order != ORDER_MAY_BE_CYCLIC) {
        SortByProvenOrder(lpContext, lpKeys, nKeys, order, bCaseBlind);
        return;
    }
    SpareBlock spare;
    if (!TakeHandOffSpare(lpContext, static_cast<DWORD>(nKeys), &spare)) return;
    QuickSortThrough(spare, lpKeys, 0, nKeys - 1, bCaseBlind);
}
