// The radix sort of numbers and texts: a plain block of keys put in order
// of value, then row, in place, with a spare block of keys as its only
// scratch. It takes no memory and needs no context; the caller sizes the
// spare block.
#pragma once

#include "functions/sort/key.h"

// Sorts dwKeys keys, every one with an integer form, by integer and then
// row. Runs that fit the dwSpare keys at lpSpare go through them; with no
// spare block (dwSpare 0) every run is split in place.
void RadixSortIntegers(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare);

// Sorts dwKeys keys, every one with a floating form and none a NaN, by
// value (negative zero equal to zero) and then row, as RadixSortIntegers.
void RadixSortFloats(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare);

// Sorts dwKeys keys, every one with a text abbreviated in the byte order
// of the case switch, by text and then row, as RadixSortIntegers. Runs
// that share an abbreviation and go on past it are abbreviated again,
// further on, and sorted by that; the records keep their first ones.
void RadixSortTexts(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare, LONG bCaseBlind);
