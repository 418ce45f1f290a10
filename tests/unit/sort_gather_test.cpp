// The gathering of a column's keys (gather.cpp): the forms it gives each
// key, the texts it makes for numbers, and the whole choice of sort on keys
// as it leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "functions/sort/order.h"
#include "functions/sort/proven.h"
#include "functions/sort/quicksort.h"
#include "refhost/refhost.h"
#include "support/sort_keys.h"

namespace {

// ---------------------------------------------------------------------------
// The whole choice of sort, classification included, on keys as the
// gathering makes them from random columns of elements of every kind.

// Elements that give keys of one kind, or none; a column draws on a few.
enum class Element {
    SmallInteger, ExtremeInteger, KeylessInteger, Fraction, SpecialDouble, WholeDouble,
    IntegerText, FloatText, OutOfRangeText, Word, LowWord, AgreeingForms, DisagreeingForms,
    DoubleWithText, FlaggedText, WideText, IntegerAndDouble, Empty,
};
constexpr int ELEMENT_KINDS = static_cast<int>(Element::Empty) + 1;

class ElementMaker {
public:
    explicit ElementMaker(std::uint32_t nSeed) : rng(nSeed) {}

    refhost::Value Make(Element kind)
    {
        using refhost::Value;
        switch (kind) {
        case Element::SmallInteger: return Value(Pick(-3, 3));
        case Element::ExtremeInteger: return Value(rng() % 2 ? INT32_MIN : INT32_MAX);
        case Element::KeylessInteger:
            return Flagged(Value(Pick(-3, 3)), OneOf({WV_NOKEY_INT, WV_NOKEY_INT2}));
        case Element::Fraction: return Value(Pick(-6, 6) / 2.0);
        case Element::SpecialDouble: return Value(OneOf({NAN_VALUE, INF, -INF, 5e-324, -0.0, 0.0}));
        case Element::WholeDouble: return Value(static_cast<double>(Pick(-3, 3)));
        case Element::IntegerText:
            return Value(OneOf({"5", " 7 ", "-0", "05", "2147483648", "+3", "-3", "10"}));
        case Element::FloatText:
            return Value(OneOf({"2.5", "1e3", "-0.0", "0.5", ".5", "-1.5", "1e", "1E5", "2E1"}));
        case Element::OutOfRangeText: return Value(OneOf({"1e309", "0e500", "1e-308"}));
        case Element::Word:
            return Value(OneOf({"abc", "ABC", "5x", "", "\xE9", "\xC9", "_", "1_", "+\xFF", "\xFF", "-\x01",
                                "Z", "x", "zz", "!", "#a"}));
        // Before every number's text but ' 7 ', and '!' equal to one.
        case Element::LowWord: return Value(OneOf({"!", "", "#a"}));
        case Element::AgreeingForms: {
            const LONG l = Pick(-3, 3);
            return Forms(Value(std::to_string(l)), WV_INT | WV_FLOAT, l, l);
        }
        case Element::DisagreeingForms:
            return Forms(Value(OneOf({"zz", "2", ""})), WV_INT | WV_FLOAT, Pick(-3, 3), Pick(-6, 6) / 4.0);
        case Element::DoubleWithText:
            return Forms(Value(OneOf({"2.5", "x", "0.0", "-1", "!"})), WV_FLOAT, 0, Pick(-6, 6) / 2.0);
        case Element::FlaggedText:
            return Flagged(Value(OneOf({"5", "2.5", "ab"})), OneOf({WV_NOKEY_INT, WV_NOKEY_INT2}));
        case Element::WideText:
            return Flagged(Value(rng() % 2 ? u"5" : u"ab"), rng() % 2 ? DWORD{WV_STRING} : DWORD{0});
        case Element::IntegerAndDouble: {
            const LONG l = Pick(-3, 3);
            return Forms(Value(l), WV_FLOAT, l, rng() % 2 ? l : l + 0.5);
        }
        case Element::Empty: break;
        }
        return Value();
    }

    // The kind of each row: a few kinds mixed evenly, or one kind with a
    // few rows of others sprinkled in (exactly two numbers among words,
    // say), so that many columns come out total and many do not.
    std::vector<Element> Column(DWORD dwRows)
    {
        std::vector<Element> palette;
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
            palette.push_back(static_cast<Element>(rng() % ELEMENT_KINDS));
        std::vector<Element> kinds(dwRows, palette[0]);
        if (rng() % 3) {
            for (Element &kind : kinds) kind = palette[rng() % palette.size()];
        } else {
            for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
                kinds[rng() % dwRows] = palette[rng() % palette.size()];
        }
        return kinds;
    }
    // Mostly short columns, some past the radix sort's threshold.
    DWORD Size() { return rng() % 8 ? 2 + rng() % 40 : RADIX_MIN_KEYS + rng() % 400; }

private:
    LONG Pick(LONG nLow, LONG nHigh) { return nLow + static_cast<LONG>(rng() % (nHigh - nLow + 1)); }
    template <typename T>
    T OneOf(std::initializer_list<T> choices)
    {
        return choices.begin()[rng() % choices.size()];
    }
    static refhost::Value Flagged(refhost::Value value, DWORD fExtra)
    {
        value.fType |= fExtra;
        return value;
    }
    static refhost::Value Forms(refhost::Value value, DWORD fExtra, LONG l, double d)
    {
        value.fType |= fExtra;
        value.lValue = l;
        value.dValue = d;
        return value;
    }

    std::mt19937 rng;
};

// The text a key made from its number must carry: the integer form's when
// it has one, else the floating form's, as the conversions write them.
std::string NumberText(const SortKey &key)
{
    CHAR szText[std::max(LONG_TEXT_SIZE, DOUBLE_TEXT_SIZE)];
    if (key.fType & WV_INT)
        LongToString(key.lValue, szText);
    else
        DoubleToString(key.dValue, szText);
    return szText;
}

// Sorted the extender's way and by the plain quicksort, the usable keys
// of every column must come out record for record alike. The gathering
// gives the keys their forms, so parsed texts, passes that stopped early,
// keyless rows and wide texts take part as a real call makes them. Both
// sorts take the gathered keys as they are, so the texts made for numbers
// are checked on their own: each must read as its number, whole, however
// many share a text block.
TEST_F(GatheredKeysTest, SortGivesThePlainQuickSortsArrangementOnRandomColumns)
{
    constexpr int TRIALS = 3000;
    ElementMaker maker(20240611);
    int nSeen[ORDER_DIGITS_AND_WORDS + 1] = {};  // every class, the last one included
    long nNumberTexts = 0;
    for (int nTrial = 0; nTrial < TRIALS; ++nTrial) {
        const DWORD dwRows = maker.Size();
        std::vector<refhost::Value> elements;
        for (Element kind : maker.Column(dwRows)) elements.push_back(maker.Make(kind));
        const LONG bCaseBlind = nTrial % 2;
        const std::vector<SortKey> keys = Gather(elements, bCaseBlind);
        ASSERT_EQ(Context()->nError, 0) << "trial " << nTrial;
        const LONG nUsable = static_cast<LONG>(keys.size());
        for (const SortKey &key : keys) {
            if (key.fType & WV_STRING) {
                ASSERT_EQ(key.uPrefix, ExpectedPrefix(key.lpString, bCaseBlind))
                    << "trial " << nTrial << ", row " << key.dwRow << (bCaseBlind ? ", case-blind" : "");
            }
            if (!(key.fType & WV_STRING) || (elements[key.dwRow].fType & WV_STRING)) continue;
            ASSERT_STREQ(key.lpString, NumberText(key).c_str())
                << "trial " << nTrial << ", row " << key.dwRow;
            ++nNumberTexts;
        }
        if (nUsable >= 2) ++nSeen[ClassifyKeys(keys.data(), nUsable, bCaseBlind)];

        ASSERT_TRUE(SortsAsThePlainQuickSort(keys, bCaseBlind, ByClassifyAndSort(Context(), bCaseBlind)))
            << "trial " << nTrial << ": class " << ClassifyKeys(keys.data(), nUsable, bCaseBlind)
            << (bCaseBlind ? ", case-blind" : "");
        ASSERT_EQ(Context()->nError, 0) << "trial " << nTrial;
        ReleaseGathered();
    }
    // Every way of sorting was taken, so every one was compared; integers
    // of one length among words are rare in these columns and have
    // columns of their own in the hand-off tests.
    for (int order = ORDER_MAY_BE_CYCLIC; order <= ORDER_WORDS_FIRST; ++order)
        EXPECT_GT(nSeen[order], 0) << "class " << order << " never came up";
    EXPECT_GT(nNumberTexts, 0) << "no key needed a text made from its number";
}

// The number parses are skipped only for texts whose first byte no number
// begins with; every text that may begin one is still read, in both case
// modes. The column's word keeps the passes from stopping early.
TEST_F(GatheredKeysTest, TextsThatMayStartANumberAreParsed)
{
    struct Case {
        const char *lpszText;
        DWORD fForms;  // beside WV_STRING
        double dValue;
    };
    const Case cases[] = {
        {"word", 0, 0},       {"7", WV_INT | WV_FLOAT, 7},   {" 7", WV_INT | WV_FLOAT, 7},
        {"+3", WV_INT | WV_FLOAT, 3}, {"-3", WV_INT | WV_FLOAT, -3}, {".5", WV_FLOAT, 0.5},
        {"-.5", WV_FLOAT, -0.5}, {"1e3", WV_FLOAT, 1000}, {"         9", WV_INT | WV_FLOAT, 9},
        {"e3", 0, 0},         {"", 0, 0},                    {" ", 0, 0},
        {"x1", 0, 0},         {"\xB2", 0, 0},                {"I", 0, 0},
    };
    std::vector<refhost::Value> elements;
    for (const Case &c : cases) elements.push_back(refhost::Value(c.lpszText));
    for (LONG bCaseBlind : {0, 1}) {
        const std::vector<SortKey> keys = Gather(elements, bCaseBlind);
        ASSERT_EQ(Context()->nError, 0);
        ASSERT_EQ(keys.size(), elements.size());
        for (const SortKey &key : keys) {
            const Case &c = cases[key.dwRow];
            EXPECT_EQ(key.fType, WV_STRING | c.fForms) << "'" << c.lpszText << "'" << bCaseBlind;
            if (c.fForms & WV_FLOAT) {
                EXPECT_EQ(key.dValue, c.dValue) << "'" << c.lpszText << "'";
            }
            if (c.fForms & WV_INT) {
                EXPECT_EQ(key.lValue, c.dValue) << "'" << c.lpszText << "'";
            }
        }
        ReleaseGathered();
    }
}

}  // namespace
