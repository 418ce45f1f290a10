// The order of sort keys and what can be proved of it from their forms:
// the comparison every sort of the column agrees with, and the classes in
// which that comparison is provably a total order.
#pragma once

#include "core/value.h"
#include "functions/sort/key.h"

// How every pair of usable keys in a range compares, as far as can be
// proved from their forms. Only under ORDER_MAY_BE_CYCLIC can it be cyclic.
enum KeyOrder : LONG {
    ORDER_MAY_BE_CYCLIC,     // some pairs may compare by different forms
    ORDER_INTEGER,           // every key has an integer form
    ORDER_FLOAT,             // every key has a floating form, none a NaN, integers agree
    ORDER_TEXT,              // at most one integer and one floating form: all texts
    ORDER_NUMBERS_FIRST,     // doubles as ORDER_FLOAT, and words whose texts all
                             // sort after every number's text
    ORDER_WORDS_FIRST,       // the same with the words' texts all before
    ORDER_DIGITS_AND_WORDS,  // words (no numeric form), and integers whose texts are
                             // their decimal digits, all of one length: all texts
};

// 1 when k1 sorts after k2. Ties of value go by row, so no two distinct
// records ever compare equal.
LONG Key1GreaterThanKey2(const SortKey *lpKey1, const SortKey *lpKey2, LONG bCaseBlind);

// Numbers and words meet as texts, so the case switch takes part. One
// walk over the keys, which stops at the first key after which no class
// but ORDER_MAY_BE_CYCLIC is left.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);
