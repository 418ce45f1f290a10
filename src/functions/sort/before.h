// "Sorts before" for each order the classifier proves total: the value in
// the form that order compares by, then the row. The fast sorts of every
// kind order by these, so they agree with Key1GreaterThanKey2 there.
#pragma once

#include "convert/convert.h"
#include "functions/sort/key.h"

// Integers by value, then row.
struct IntegerBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        return a.lValue != b.lValue ? a.lValue < b.lValue : a.dwRow < b.dwRow;
    }
};

// Negative zero equals zero here, as in Key1GreaterThanKey2: the row decides.
struct FloatBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        if (a.dValue < b.dValue) return true;
        if (b.dValue < a.dValue) return false;
        return a.dwRow < b.dwRow;
    }
};

// Texts in the byte order of the case switch bFold, then row; the
// abbreviations, made in that order, decide most pairs.
template <bool bFold>
struct TextBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        const LONG nOrder = CompareTextKeys<bFold>(a, b);
        return nOrder != 0 ? nOrder < 0 : a.dwRow < b.dwRow;
    }
};

// Numbers and words in two blocks, each in its own order.
template <bool bFold, bool bNumbersFirst>
struct GroupedBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        const bool bNumberA = HasFloatingForm(a);
        if (bNumberA != HasFloatingForm(b)) return bNumberA == bNumbersFirst;
        return bNumberA ? FloatBefore{}(a, b) : TextBefore<bFold>{}(a, b);
    }
};

