// One row's sort key: the record the sort moves in place of the row, and
// the tests of its forms that every part of the sort shares.
#pragma once

#include "core/value.h"

// One row's key: the forms of its key element that the comparisons need.
// A keyless row's record has only dwRow set.
struct SortKey {
    DWORD dwRow;      // the source row; also the final tie-break
    DWORD fType;      // the element's flags, plus the forms added since
    LONG lValue;      // integer form, with WV_INT
    double dValue;    // floating form, with WV_FLOAT
    LPSTR lpString;   // text form, with WV_STRING: the host's or a text block's
};

// A key with a floating form: where numbers and words sort in two blocks,
// every number has one and no word does.
inline bool HasFloatingForm(const SortKey &key) { return (key.fType & WV_FLOAT) != 0; }

// A key with neither numeric form, which compares with every key as text.
inline bool IsWord(const SortKey &key) { return (key.fType & (WV_INT | WV_FLOAT)) == 0; }
