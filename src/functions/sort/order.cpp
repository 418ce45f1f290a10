// The proof of the order of sort keys: ClassifyKeys, which proves from the
// keys' forms where Key1GreaterThanKey2's order is total.
#include "functions/sort/order.h"

#include "convert/convert.h"

namespace {

// True when the key's text, through LowerTable when bFold, is lpszDigits
// (nLength bytes) itself. The abbreviations hold the first PREFIX_BYTES
// bytes, so only a text that runs past them is read, and only while its
// bytes match: a NUL past the abbreviation stops the walk.
template <bool bFold>
bool FoldedTextIs(const SortKey &key, const CHAR *lpszDigits, int nLength)
{
    if (key.uPrefix != TextPrefix<false>(lpszDigits)) return false;
    const BYTE *lpb = reinterpret_cast<const BYTE *>(key.lpString);
    for (int n = PREFIX_BYTES; n <= nLength; ++n)
        if ((bFold ? LowerTable[lpb[n]] : lpb[n]) != static_cast<BYTE>(lpszDigits[n])) return false;
    return true;
}

// The byte order of two keys' texts: by their abbreviations where they
// differ, else by the texts from their first byte. Ties cost a few bytes
// more than walking on past the abbreviations would, and a key built
// with no abbreviation (0) is still placed by its text.
template <bool bFold>
LONG CompareKeyTexts(const SortKey &a, const SortKey &b)
{
    if (a.uPrefix != b.uPrefix) return a.uPrefix < b.uPrefix ? -1 : 1;
    return CompareStringsAs<bFold>(a.lpString, b.lpString);
}

// One walk over a range's keys that keeps, key by key, which total orders
// the keys seen so far still allow. Each, once failed, fails for every
// longer run of keys: counts only grow, flags only fall, and the texts'
// least and greatest only widen. So the walk stops at the first key after
// which none is left, and a QuickSort testing each subrange of a cyclic
// column pays for a few keys of it, not all of them.
template <bool bFold>
class OrderWalk {
public:
    // Takes the next key; false when no total order is left.
    bool Take(const SortKey &key)
    {
        const DWORD fType = key.fType;
        if (fType & WV_INT)
            ++nInt;
        else
            bIntegers = false;
        if (fType & WV_FLOAT) {
            ++nFloat;
            if (key.dValue != key.dValue) bFloatsTotal = false;
            if ((fType & WV_INT) && static_cast<double>(key.lValue) != key.dValue) bFloatsTotal = false;
        } else {
            bFloats = false;
        }
        if (!(fType & WV_STRING)) bTexts = false;
        if (bGrouped) bGrouped = bTexts && bFloatsTotal && (IsWord(key) || (fType & WV_FLOAT)) && Separate(key);
        if (bDigits) bDigits = IsDigitsOrWord(key);
        return bIntegers || (bFloats && bFloatsTotal) || Texts() || bGrouped || bDigits;
    }

    // The order the keys taken allow, the cheapest sort's first. Called
    // once every key was taken, so some order holds; the two tests that
    // then cannot fail still test, so that no order is claimed unproved.
    KeyOrder Result() const
    {
        if (bIntegers) return ORDER_INTEGER;
        if (bFloats && bFloatsTotal) return ORDER_FLOAT;  // GCOVR_EXCL_BR_LINE: floats not total, all keys floats, leave no class to take
        if (Texts()) return ORDER_TEXT;
        // Not all doubles, so a word among them; not texts, so two numbers.
        if (bGrouped)
            return CompareKeyTexts<bFold>(*lpNumberHigh, *lpWordLow) < 0 ? ORDER_NUMBERS_FIRST : ORDER_WORDS_FIRST;
        return bDigits ? ORDER_DIGITS_AND_WORDS : ORDER_MAY_BE_CYCLIC;  // GCOVR_EXCL_BR_LINE: the only order left
    }

private:
    bool Texts() const { return bTexts && nInt <= 1 && nFloat <= 1; }

    // Widens the key's group, numbers or words, by its text; false once
    // the two groups overlap both ways, which they then do for good. Every
    // widening is tested, so at the end the groups do not overlap both
    // ways: if the numbers do not end before the words, the words end
    // before them.
    bool Separate(const SortKey &key)
    {
        const SortKey *&lpLow = IsWord(key) ? lpWordLow : lpNumberLow;
        const SortKey *&lpHigh = IsWord(key) ? lpWordHigh : lpNumberHigh;
        bool bWidened = false;
        if (!lpLow || CompareKeyTexts<bFold>(key, *lpLow) < 0) {
            lpLow = &key;
            bWidened = true;
        }
        if (!lpHigh || CompareKeyTexts<bFold>(key, *lpHigh) > 0) {
            lpHigh = &key;
            bWidened = true;
        }
        return !(bWidened && lpNumberLow && lpWordLow && CompareKeyTexts<bFold>(*lpNumberHigh, *lpWordLow) >= 0 &&
                 CompareKeyTexts<bFold>(*lpWordHigh, *lpNumberLow) >= 0);
    }

    // A word, or an integer of 0 or more whose text in the sort's byte
    // order is its decimal digits exactly, as many as every such integer
    // taken before it has.
    bool IsDigitsOrWord(const SortKey &key)
    {
        if (!(key.fType & WV_STRING)) return false;
        if (IsWord(key)) return true;
        if (!(key.fType & WV_INT) || key.lValue < 0) return false;
        CHAR szDigits[LONG_TEXT_SIZE];
        const int nLength = static_cast<int>(LongToString(key.lValue, szDigits) - szDigits);
        if (nDigits == 0) nDigits = nLength;
        return nLength == nDigits && FoldedTextIs<bFold>(key, szDigits, nLength);
    }

    LONG nInt = 0;
    LONG nFloat = 0;
    bool bIntegers = true;     // every key has an integer form
    bool bFloats = true;       // every key has a floating form
    bool bFloatsTotal = true;  // no NaN, and every integer form equals its double
    bool bTexts = true;        // every key has a text
    // Every key has a text, and a double (none a NaN) or no numeric form:
    // a key with an integer form but no double could compare as an
    // integer with a word. And the groups' texts do not interleave.
    bool bGrouped = true;
    bool bDigits = true;  // every key a word or an integer of nDigits digits
    int nDigits = 0;      // 0 until the first such integer
    const SortKey *lpNumberLow = nullptr;
    const SortKey *lpNumberHigh = nullptr;
    const SortKey *lpWordLow = nullptr;
    const SortKey *lpWordHigh = nullptr;
};

template <bool bFold>
KeyOrder ClassifyKeysAs(const SortKey *lpKeys, LONG nKeys)
{
    OrderWalk<bFold> walk;
    for (LONG n = 0; n < nKeys; ++n)
        if (!walk.Take(lpKeys[n])) return ORDER_MAY_BE_CYCLIC;
    return walk.Result();
}

}  // namespace

// Exact, not heuristic: a class other than ORDER_MAY_BE_CYCLIC is
// returned only when every pair of keys provably compares the way the
// class says, so the order is total and equal to Key1GreaterThanKey2's.
// Doubles also need their integer forms, where present, to equal them:
// pairs of such keys compare as integers, the rest as doubles, and the
// two orders agree. Numbers among words compare with them as texts; when
// all numbers' texts fall on one side of all words, numbers and words
// form two blocks.
//
// Integers among words, ORDER_DIGITS_AND_WORDS: a word has no numeric
// form, so it shares none with any key and compares with every key by
// text. Two integers compare by value; their texts take part in no
// comparison between them. Where every integer's text, as the comparison
// reads it (through LowerTable when case-blind), is exactly the decimal
// digits of its value (0 or more: no sign, no blank, no leading zero, no
// '+', so each text is what LongToString writes) and all those texts
// have one length, two texts of n digits order as their values do: the
// first differing byte is the first differing digit, and '0' to '9' stand
// in that order among the bytes; equal values have equal texts. So every
// pair compares as its texts do, ties going by row in both, and the range
// sorts as texts. A key with a floating form but no integer form, a
// negative integer ('-12' before '-5' as texts), or integers of two
// lengths ('10' before '9') are not in the class; nor is an integer whose
// text is not its value's digits, since its value decides against other
// integers and its text against words. The doubles of the integers never
// decide: two integers share the integer form, and a word shares none.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    return bCaseBlind ? ClassifyKeysAs<true>(lpKeys, nKeys) : ClassifyKeysAs<false>(lpKeys, nKeys);
}
