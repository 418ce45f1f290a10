// The order of sort keys and its proof: Key1GreaterThanKey2, which compares
// two keys by the richest form they share, and ClassifyKeys, which proves
// from the keys' forms where that order is total.
#include "functions/sort/order.h"

#include "convert/convert.h"

// The form is chosen per pair: the richest one both keys share. A NaN is
// unordered against everything and so falls to the row. Texts compare by
// their abbreviations first, which the gathering made in this case mode.
LONG Key1GreaterThanKey2(const SortKey *lpKey1, const SortKey *lpKey2, LONG bCaseBlind)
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

namespace {

// What one pass over the keys finds out about their forms. The pass stops
// at the first key after which no total order is possible any more, so
// that a QuickSort testing each subrange of a cyclic column pays for a
// few keys of it, not all of them.
struct FormSurvey {
    LONG nInt;
    LONG nFloat;
    LONG nWords;        // keys with neither numeric form
    bool bFloatsTotal;  // no NaN, and every integer form equals its double
    bool bAllTexts;
};

// The total orders ClassifyKeys proves that nSeen keys, as surveyed, still
// allow. Each, once failed, fails for every longer run of keys: counts
// only grow and the flags only fall. So a survey that stopped early, its
// counts short of the keys, allows none of them.
struct TotalOrders {
    bool bIntegers;
    bool bFloats;
    bool bTexts;
    // Every key a text, and a double (none a NaN) or a word: a key with an
    // integer form but no double could compare as an integer with a word.
    bool bGrouped;

    bool Any() const { return bIntegers || bFloats || bTexts || bGrouped; }
};

TotalOrders TotalOrdersOf(const FormSurvey &survey, LONG nSeen)
{
    return {survey.nInt == nSeen, survey.nFloat == nSeen && survey.bFloatsTotal,
            survey.bAllTexts && survey.nInt <= 1 && survey.nFloat <= 1,
            survey.bAllTexts && survey.bFloatsTotal && survey.nFloat + survey.nWords == nSeen};
}

FormSurvey SurveyForms(const SortKey *lpKeys, LONG nKeys)
{
    FormSurvey survey = {0, 0, 0, true, true};
    for (LONG n = 0; n < nKeys; ++n) {
        const SortKey &key = lpKeys[n];
        if (key.fType & WV_INT) ++survey.nInt;
        if (IsWord(key)) ++survey.nWords;
        if (key.fType & WV_FLOAT) {
            ++survey.nFloat;
            if (key.dValue != key.dValue) survey.bFloatsTotal = false;
            if ((key.fType & WV_INT) && static_cast<double>(key.lValue) != key.dValue)
                survey.bFloatsTotal = false;
        }
        if (!(key.fType & WV_STRING)) survey.bAllTexts = false;
        if (!TotalOrdersOf(survey, n + 1).Any()) break;
    }
    return survey;
}

// Where the texts of the numbers stand against the texts of the words,
// both groups holding keys: ORDER_NUMBERS_FIRST when every number's text
// sorts before every word, ORDER_WORDS_FIRST when after,
// ORDER_MAY_BE_CYCLIC when they interleave. The least and greatest texts
// only widen, so once the two groups overlap both ways they overlap for
// good and the pass stops.
template <bool bFold>
KeyOrder SeparateTexts(const SortKey *lpKeys, LONG nKeys)
{
    LPCSTR lpszNumberLow = nullptr, lpszNumberHigh = nullptr;
    LPCSTR lpszWordLow = nullptr, lpszWordHigh = nullptr;
    const auto interleaved = [&] {
        return lpszNumberLow && lpszWordLow && CompareStringsAs<bFold>(lpszNumberHigh, lpszWordLow) >= 0 &&
               CompareStringsAs<bFold>(lpszWordHigh, lpszNumberLow) >= 0;
    };
    for (LONG n = 0; n < nKeys; ++n) {
        LPCSTR lpsz = lpKeys[n].lpString;
        LPCSTR &lpszLow = IsWord(lpKeys[n]) ? lpszWordLow : lpszNumberLow;
        LPCSTR &lpszHigh = IsWord(lpKeys[n]) ? lpszWordHigh : lpszNumberHigh;
        bool bWidened = false;
        if (!lpszLow || CompareStringsAs<bFold>(lpsz, lpszLow) < 0) {
            lpszLow = lpsz;
            bWidened = true;
        }
        if (!lpszHigh || CompareStringsAs<bFold>(lpsz, lpszHigh) > 0) {
            lpszHigh = lpsz;
            bWidened = true;
        }
        if (bWidened && interleaved()) return ORDER_MAY_BE_CYCLIC;
    }
    // Every widening was tested, so the groups do not overlap both ways:
    // if the numbers do not end before the words, the words end before them.
    return CompareStringsAs<bFold>(lpszNumberHigh, lpszWordLow) < 0 ? ORDER_NUMBERS_FIRST : ORDER_WORDS_FIRST;
}

}  // namespace

// Exact, not heuristic: a class other than ORDER_MAY_BE_CYCLIC is
// returned only when every pair of keys provably compares the way the
// class says, so the order is total and equal to Key1GreaterThanKey2's. Doubles also need
// their integer forms, where present, to equal them: pairs of such keys
// compare as integers, the rest as doubles, and the two orders agree.
// Numbers among words compare with them as texts; when all numbers' texts
// fall on one side of all words, numbers and words form two blocks.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    const TotalOrders orders = TotalOrdersOf(SurveyForms(lpKeys, nKeys), nKeys);
    if (orders.bIntegers) return ORDER_INTEGER;
    if (orders.bFloats) return ORDER_FLOAT;
    if (orders.bTexts) return ORDER_TEXT;
    if (!orders.bGrouped) return ORDER_MAY_BE_CYCLIC;
    // Not all doubles, so a word among them; not texts, so two numbers.
    return bCaseBlind ? SeparateTexts<true>(lpKeys, nKeys) : SeparateTexts<false>(lpKeys, nKeys);
}
