// The sort of a column's usable keys: classified first, then sorted by the
// fastest sort its proven order allows, or by the middle-pivot QuickSort's
// own steps where the order may be cyclic.
#pragma once

#include "core/context.h"
#include "functions/sort/key.h"

// The middle-pivot quicksort over records nLow to nHigh
// inclusive; its steps settle the arrangement of a cyclic order. A
// subrange of a provably total order is finished by the fast sort in
// place, which gives the same arrangement.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind);

// Classifies the usable keys 0 to nKeys - 1, then sorts them: the fast
// sort for a total order, the middle-pivot quicksort otherwise. Failure
// (memory) in the context.
void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);
