// The sort's internals: the key records, their order, the middle-pivot
// quicksort and the faster sorts used where the order is provably total.
// ArraySorter (functions.h) is the only caller outside the tests.
#pragma once

#include <cstdint>

#include "core/context.h"

// One row's key: the forms of its key element that the comparisons need.
// A keyless row's record has only dwRow set.
struct SortKey {
    DWORD dwRow;      // the source row; also the final tie-break
    DWORD fType;      // the element's flags, plus the forms added since
    LONG lValue;      // integer form, with WV_INT
    double dValue;    // floating form, with WV_FLOAT
    LPSTR lpString;   // text form, with WV_STRING: the host's or a text block's
};

// How every pair of usable keys in a range compares, as far as can be
// proved from their forms. Only ORDER_MIXED can be cyclic.
enum KeyOrder : LONG {
    ORDER_MIXED,          // some pairs may compare by different forms
    ORDER_INTEGER,        // every key has an integer form
    ORDER_FLOAT,          // every key has a floating form, none a NaN, integers agree
    ORDER_TEXT,           // at most one integer and one floating form: all texts
    ORDER_NUMBERS_FIRST,  // doubles as ORDER_FLOAT, and words (no numeric form)
                          // whose texts all sort after every number's text
    ORDER_WORDS_FIRST,    // the same with the words' texts all before
};

// 1 when k1 sorts after k2. Ties of value go by row, so no two distinct
// records ever compare equal.
LONG Key1GreaterThanKey2(const SortKey *lpKey1, const SortKey *lpKey2, LONG bCaseBlind);

// The middle-pivot quicksort over records nLow to nHigh
// inclusive; its steps settle the arrangement of a cyclic order.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind);

// Numbers and words meet as texts, so the case switch takes part.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);

// Below this many keys a comparison sort costs less than the radix sort's
// fixed work (measuring the keys, the counts of each split).
constexpr LONG RADIX_MIN_KEYS = 256;

// The radix sort's spare space is the key block's size over this: with it
// the sort holds 1.2 times the key block, and the runs that fit it are
// copied through it, which is faster than exchanging them in place.
constexpr DWORD RADIX_SPARE_SHARE = 5;

// Sorts keys into the order of Key1GreaterThanKey2, classified as order.
// A total order has one arrangement only, reached in n log n at worst; for
// numbers of many keys by a radix sort of value and row, with one call
// block of a fifth of the key block's size. ORDER_MIXED takes QuickSort.
void SortConsistentKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                        LONG bCaseBlind);

// Sorts the usable keys 0 to nKeys - 1: the fast sort for a total order,
// the middle-pivot quicksort otherwise. Failure (memory) in the context.
void SortUsableKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);

// Reads the key element of llRows rows from dwFirstRow on into a new key
// block of call memory: usable keys from the front in row order, keyless
// rows from the back. Gives each usable key the forms the comparisons need.
void ArraySortGetKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow,
                      std::int64_t llRows, DWORD dwColumn, SortKey **lplpKeys, LONG *lpnUsable);
