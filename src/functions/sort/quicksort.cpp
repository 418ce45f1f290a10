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
// Keys drawn evenly from a subrange and classified first: a subrange
// whose sample may be cyclic is cyclic, so most cyclic subranges cost
// this many keys' test instead of a pass over all of them.
constexpr LONG HANDOFF_SAMPLE_KEYS = 8;

// The order of a subrange of at least HANDOFF_MIN_KEYS keys. Every class
// but ORDER_MAY_BE_CYCLIC demands of its keys what it demands of each part
// of them (a form every key has, at most one key of a kind, no two groups
// overlapping), so a sample that fails every class proves the whole fails.
KeyOrder ClassifySubrange(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    SortKey sample[HANDOFF_SAMPLE_KEYS];
    for (LONG n = 0; n < HANDOFF_SAMPLE_KEYS; ++n)
        sample[n] = lpKeys[n * (nKeys - 1) / (HANDOFF_SAMPLE_KEYS - 1)];
    if (ClassifyKeys(sample, HANDOFF_SAMPLE_KEYS, bCaseBlind) == ORDER_MAY_BE_CYCLIC)
        return ORDER_MAY_BE_CYCLIC;
    return ClassifyKeys(lpKeys, nKeys, bCaseBlind);
}

}  // namespace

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
// reaches in place, taking no memory.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind)
{
    while (nLow < nHigh) {
        const LONG nKeys = nHigh - nLow + 1;
        if (nKeys >= HANDOFF_MIN_KEYS) {
            const KeyOrder order = ClassifySubrange(lpKeys + nLow, nKeys, bCaseBlind);
            if (order != ORDER_MAY_BE_CYCLIC) {
                SortByProvenOrder(nullptr, lpKeys + nLow, nKeys, order, bCaseBlind);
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
            QuickSort(lpKeys, nLow, j, bCaseBlind);
            nLow = i;
        } else {
            QuickSort(lpKeys, i, nHigh, bCaseBlind);
            nHigh = j;
        }
    }
}


void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (nKeys < 2) return;
    const KeyOrder order = ClassifyKeys(lpKeys, nKeys, bCaseBlind);
    if (order == ORDER_MAY_BE_CYCLIC)
        QuickSort(lpKeys, 0, nKeys - 1, bCaseBlind);
    else
        SortByProvenOrder(lpContext, lpKeys, nKeys, order, bCaseBlind);
}
