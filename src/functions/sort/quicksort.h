// The sort of a column's usable keys: classified first, then sorted by the
// fastest sort its proven order allows, or by the middle-pivot QuickSort's
// own steps where the order may be cyclic.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "functions/sort/key.h"

// The budget of keys the plain steps may read in lopsided partitions over
// n keys before the scan tree is built: this many times n log2 n. Random
// keys read some 0.2 n log2 n so. Columns whose cycles break a killer
// arrangement (int+123x) read some 0.002 n^2, which passes 8 n log2 n at
// 10^5 keys, where building the tree (ranking the keys costs about a sort)
// made them twice as slow as their plain steps; at 16 they stay plain
// there. The killer passes it within some 200 partitions and the tree
// does the rest.
constexpr std::int64_t TREE_BUDGET_FACTOR = 16;

// The middle-pivot quicksort over records nLow to nHigh
// inclusive; its steps settle the arrangement of a cyclic order. A
// subrange of a provably total order is finished by the fast sort in
// place, which gives the same arrangement. Plain steps only: with no
// context it takes no memory, on any arrangement.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind);

// TREE_BUDGET_FACTOR n log2 n, log2 n rounded up.
std::int64_t TreeReadBudget(LONG nKeys);

// The same steps over records 0 to nKeys - 1, which switch their scans to
// the scan tree once their partitions have read llBudget keys: the same
// arrangement, in n log^2 n at worst. The tree's block is a plain block of
// the context's allocator, given back before the sort returns; when it is
// refused the steps stay plain, and nothing is reported.
void QuickSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind, std::int64_t llBudget);

// Classifies the usable keys 0 to nKeys - 1, then sorts them: the fast
// sort for a total order, the middle-pivot quicksort otherwise. Failure
// (memory) in the context.
void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);
