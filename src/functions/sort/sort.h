// The sort's internals, as its parts offer them to one another: the order
// of keys and its proof (order.cpp), the sorts that follow a proven order
// (fast.cpp), the gathering of keys (gather.cpp). ArraySorter (functions.h)
// is the only caller outside the tests.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "functions/sort/key.h"

// How every pair of usable keys in a range compares, as far as can be
// proved from their forms. Only under ORDER_MAY_BE_CYCLIC can it be cyclic.
enum KeyOrder : LONG {
    ORDER_MAY_BE_CYCLIC,  // some pairs may compare by different forms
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
// inclusive; its steps settle the arrangement of a cyclic order. A
// subrange of a provably total order is finished by the fast sort in
// place, which gives the same arrangement.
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

// A key block of at most this many keys (two megabytes in the Win32 build)
// is small beside what a process holds, so its radix sort takes a spare
// block as large as itself and sorts through it without splitting in
// place: at ten thousand keys that halves the sort's time.
constexpr DWORD RADIX_WHOLE_SPARE_MAX_KEYS = 65536;

// Sorts keys that ClassifyKeys found to be of order into the order of
// Key1GreaterThanKey2, trusting that proof. A total order has one
// arrangement only, reached in n log n at worst; for many keys by a radix
// sort of value (for texts, of their abbreviations) and row, with one call
// block of a fifth of the key block's size (as large as the key block when
// that is small). ORDER_MAY_BE_CYCLIC takes QuickSort. With no context the
// sort takes no memory and cannot fail: QuickSort hands its totally
// ordered subranges over so. Texts carry abbreviations made in the mode
// of bCaseBlind.
void SortByProvenOrder(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                       LONG bCaseBlind);

// Classifies the usable keys 0 to nKeys - 1, then sorts them: the fast
// sort for a total order, the middle-pivot quicksort otherwise. Failure
// (memory) in the context.
void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);

// Reads the key element of llRows rows from dwFirstRow on into a new key
// block of call memory: usable keys from the front in row order, keyless
// rows from the back. Gives each usable key the forms the comparisons need,
// its text abbreviated in the byte order of the case switch the keys will
// be sorted with.
void ArraySortGetKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow,
                      std::int64_t llRows, DWORD dwColumn, LONG bCaseBlind, SortKey **lplpKeys,
                      LONG *lpnUsable);
