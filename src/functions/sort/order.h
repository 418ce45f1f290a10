// The order of sort keys and what can be proved of it from their forms:
// the comparison every sort of the column agrees with, and the classes in
// which that comparison is provably a total order.
#pragma once

#include "convert/convert.h"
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

// 1 when k1 sorts after k2, by the richest form both keys share, chosen
// per pair. Ties of value go by row, so no two distinct records ever
// compare equal; a NaN is unordered against everything and so falls to
// the row. Texts compare by their abbreviations first, which the
// gathering made in this case mode. Inline, since the QuickSort's scans
// call it at every step.
inline LONG Key1GreaterThanKey2(const SortKey *lpKey1, const SortKey *lpKey2, LONG bCaseBlind)
{
    const DWORD dwCommon = lpKey1->fType & lpKey2->fType;
    if (dwCommon & WV_INT) {
        if (lpKey1->lValue != lpKey2->lValue) return lpKey1->lValue > lpKey2->lValue;
    } else if (dwCommon & WV_FLOAT) {
        if (lpKey1->dValue > lpKey2->dValue) return 1;
        if (lpKey1->dValue < lpKey2->dValue) return 0;
    } else {
        const LONG nOrder = bCaseBlind ? CompareTextKeys<true>(*lpKey1, *lpKey2)
                                       : CompareTextKeys<false>(*lpKey1, *lpKey2);
        if (nOrder != 0) return nOrder > 0;
    }
    return lpKey1->dwRow > lpKey2->dwRow;
}

// Numbers and words meet as texts, so the case switch takes part. One
// walk over the keys, which stops at the first key after which no class
// but ORDER_MAY_BE_CYCLIC is left.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind);
