// The QuickSort's hand-off on columns that may be cyclic: the class of
// integers of one length among words, which sorts as texts, and the spare
// block the hand-offs sort through. Wherever they act, the arrangement
// must be the one the plain middle-pivot QuickSort's steps give.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "functions/functions.h"
#include "functions/sort/gather.h"
#include "functions/sort/order.h"
#include "functions/sort/proven.h"
#include "functions/sort/quicksort.h"
#include "refhost/refhost.h"
#include "support/context_test.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

namespace {

using refhost::Value;

// Keys as the gathering leaves them, texts abbreviated for one case mode;
// the texts live as long as the factory.
class KeyFactory {
public:
    explicit KeyFactory(LONG bCaseBlind) : bCaseBlind(bCaseBlind) {}

    // An integer element after the gathering: its double and its text too.
    SortKey Number(DWORD dwRow, LONG l) { return Forms(Text(dwRow, std::to_string(l)), l, l); }
    // A text the host gave with the integer form l and the double d.
    SortKey Parsed(DWORD dwRow, const std::string &s, LONG l, double d) { return Forms(Text(dwRow, s), l, d); }
    // A text that read as a double only.
    SortKey Floating(DWORD dwRow, const std::string &s, double d)
    {
        SortKey k = Text(dwRow, s);
        k.fType |= WV_FLOAT;
        k.dValue = d;
        return k;
    }
    SortKey Text(DWORD dwRow, const std::string &s)
    {
        texts.push_back(s);
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_STRING;
        k.lpString = texts.back().data();
        k.uPrefix = TextPrefix(k.lpString, bCaseBlind);
        return k;
    }
    // An integer with no text, as an all-integer column keeps it.
    static SortKey Bare(DWORD dwRow, LONG l)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_INT;
        k.lValue = l;
        return k;
    }

private:
    static SortKey Forms(SortKey k, LONG l, double d)
    {
        k.fType |= WV_INT | WV_FLOAT;
        k.lValue = l;
        k.dValue = d;
        return k;
    }

    LONG bCaseBlind;
    std::deque<std::string> texts;
};

// The middle-pivot QuickSort in its plain form, with no hand-off: the
// arrangement every sort of the column must reproduce.
void PlainQuickSort(SortKey *lpKeys, LONG lo, LONG hi, LONG bCaseBlind)
{
    if (hi <= lo) return;
    const SortKey pivot = lpKeys[(lo + hi) / 2];
    LONG i = lo, j = hi;
    while (i <= j) {
        while (i < hi && Key1GreaterThanKey2(&pivot, &lpKeys[i], bCaseBlind)) ++i;
        while (j > lo && Key1GreaterThanKey2(&lpKeys[j], &pivot, bCaseBlind)) --j;
        if (i <= j) std::swap(lpKeys[i++], lpKeys[j--]);
    }
    if (lo < j) PlainQuickSort(lpKeys, lo, j, bCaseBlind);
    if (i < hi) PlainQuickSort(lpKeys, i, hi, bCaseBlind);
}

// Records are moved whole: every field must travel with its row.
bool SameRecords(const SortKey *lpA, const SortKey *lpB, LONG nKeys)
{
    for (LONG n = 0; n < nKeys; ++n)
        if (lpA[n].dwRow != lpB[n].dwRow || lpA[n].fType != lpB[n].fType || lpA[n].lValue != lpB[n].lValue ||
            std::memcmp(&lpA[n].dValue, &lpB[n].dValue, sizeof(double)) != 0 ||
            lpA[n].lpString != lpB[n].lpString || lpA[n].uPrefix != lpB[n].uPrefix)
            return false;
    return true;
}

using SortHandOffTest = ContextTest;

// ---------------------------------------------------------------------------
// Integers of one length among words: claimed only where every integer's
// text is exactly its value's digits and all have one length.

TEST_F(SortHandOffTest, ClaimsIntegersOfOneLengthAmongWordsOnlyWhereTheirTextsAreTheirDigits)
{
    struct Case {
        const char *lpszWhat;
        std::function<std::vector<SortKey>(KeyFactory &)> keys;
        KeyOrder order;
    };
    // The words '' and 'zz' stand on both sides of every number's text and
    // '25kg' among them, so numbers and words never form two blocks.
    const auto among = [](KeyFactory &f, std::vector<SortKey> keys) {
        for (const char *lpsz : {"", "25kg", "zz"}) keys.push_back(f.Text(static_cast<DWORD>(keys.size()), lpsz));
        return keys;
    };
    const Case cases[] = {
        {"four-digit integers", [&](KeyFactory &f) { return among(f, {f.Number(10, 2500), f.Number(11, 1000)}); },
         ORDER_DIGITS_AND_WORDS},
        {"single digits, zero among them",
         [&](KeyFactory &f) { return among(f, {f.Number(10, 0), f.Number(11, 9), f.Number(12, 0)}); },
         ORDER_DIGITS_AND_WORDS},
        {"ten digits, read past the abbreviation",
         [&](KeyFactory &f) { return among(f, {f.Number(10, 2147483647), f.Number(11, 1000000000)}); },
         ORDER_DIGITS_AND_WORDS},
        {"a host's text of the integer's digits",
         [&](KeyFactory &f) { return among(f, {f.Parsed(10, "12", 12, 12), f.Number(11, 34)}); },
         ORDER_DIGITS_AND_WORDS},
        {"a double that is not the integer never decides",
         [&](KeyFactory &f) { return among(f, {f.Parsed(10, "12", 12, 99.5), f.Number(11, 34)}); },
         ORDER_DIGITS_AND_WORDS},
        {"two lengths", [&](KeyFactory &f) { return among(f, {f.Number(10, 9), f.Number(11, 10)}); },
         ORDER_MAY_BE_CYCLIC},
        {"negative integers", [&](KeyFactory &f) { return among(f, {f.Number(10, -12), f.Number(11, -34)}); },
         ORDER_MAY_BE_CYCLIC},
        {"a leading zero", [&](KeyFactory &f) { return among(f, {f.Parsed(10, "05", 5, 5), f.Number(11, 12)}); },
         ORDER_MAY_BE_CYCLIC},
        {"a plus sign", [&](KeyFactory &f) { return among(f, {f.Parsed(10, "+12", 12, 12), f.Number(11, 345)}); },
         ORDER_MAY_BE_CYCLIC},
        {"a leading blank",
         [&](KeyFactory &f) { return among(f, {f.Parsed(10, " 12", 12, 12), f.Number(11, 345)}); },
         ORDER_MAY_BE_CYCLIC},
        {"a trailing blank",
         [&](KeyFactory &f) { return among(f, {f.Parsed(10, "12 ", 12, 12), f.Number(11, 345)}); },
         ORDER_MAY_BE_CYCLIC},
        {"a text that is another integer's digits",
         [&](KeyFactory &f) { return among(f, {f.Parsed(10, "21", 12, 12), f.Number(11, 34)}); },
         ORDER_MAY_BE_CYCLIC},
        {"eight digits and more text past the abbreviation",
         [&](KeyFactory &f) {
             return among(f, {f.Parsed(10, "12345678x", 12345678, 0), f.Number(11, 87654321)});
         },
         ORDER_MAY_BE_CYCLIC},
        {"a tenth digit that is not the integer's",
         [&](KeyFactory &f) {
             return among(f, {f.Parsed(10, "2147483640", 2147483647, 0), f.Number(11, 1000000000)});
         },
         ORDER_MAY_BE_CYCLIC},
        {"a double among them",
         [&](KeyFactory &f) { return among(f, {f.Number(10, 12), f.Number(11, 34), f.Floating(12, "15", 15)}); },
         ORDER_MAY_BE_CYCLIC},
        {"an integer with no text",
         [&](KeyFactory &f) { return among(f, {f.Number(10, 12), f.Number(11, 34), KeyFactory::Bare(12, 56)}); },
         ORDER_MAY_BE_CYCLIC},
        // The cheaper classes come first where they also hold.
        {"one integer among words", [&](KeyFactory &f) { return among(f, {f.Number(10, 12)}); }, ORDER_TEXT},
        {"integers alone", [](KeyFactory &f) { return std::vector<SortKey>{f.Number(0, 12), f.Number(1, 34)}; },
         ORDER_INTEGER},
        {"words after the integers' texts",
         [](KeyFactory &f) { return std::vector<SortKey>{f.Number(0, 12), f.Number(1, 34), f.Text(2, "kg")}; },
         ORDER_NUMBERS_FIRST},
    };
    for (const Case &c : cases) {
        for (LONG bCaseBlind : {0, 1}) {
            KeyFactory factory(bCaseBlind);
            const std::vector<SortKey> keys = c.keys(factory);
            EXPECT_EQ(ClassifyKeys(keys.data(), static_cast<LONG>(keys.size()), bCaseBlind), c.order)
                << c.lpszWhat << (bCaseBlind ? ", case-blind" : "");
        }
    }
}

// Every arrangement of integers of one length among words, some of them
// equal to an integer's text or a prefix of one, in both case modes: the
// class holds for each, and its sort gives the steps' arrangement.
TEST_F(SortHandOffTest, IntegersOfOneLengthAmongWordsSortAsTheStepsOnEveryArrangement)
{
    for (LONG bCaseBlind : {0, 1}) {
        KeyFactory f(bCaseBlind);
        std::vector<SortKey> keys = {f.Number(0, 42), f.Text(1, "42"), f.Number(2, 17), f.Text(3, "4"),
                                     f.Number(4, 42), f.Text(5, "N/A"), f.Text(6, "n/a")};
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
        do {
            std::vector<SortKey> column;
            for (int n : order) column.push_back(keys[n]);
            const LONG nKeys = static_cast<LONG>(column.size());
            ASSERT_EQ(ClassifyKeys(column.data(), nKeys, bCaseBlind), ORDER_DIGITS_AND_WORDS);
            std::vector<SortKey> expected = column;
            PlainQuickSort(expected.data(), 0, nKeys - 1, bCaseBlind);
            ClassifyAndSortKeys(Context(), column.data(), nKeys, bCaseBlind);
            ASSERT_EQ(Context()->nError, 0);
            ASSERT_TRUE(SameRecords(column.data(), expected.data(), nKeys)) << (bCaseBlind ? "case-blind" : "");
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// ---------------------------------------------------------------------------
// Gathered columns of every kind, sorted the extender's way and by the
// plain steps.

// The column kinds scripts hold, and ones made to sit on the edges of the
// new class: integers of one length with texts that look like them.
// Each cell from a random number; few distinct values make ties.
struct ColumnKind {
    const char *lpszName;
    std::function<Value(std::mt19937 &, LONG)> cell;  // the value range
};

Value PickOf(std::mt19937 &rng, std::initializer_list<const char *> texts)
{
    return Value(texts.begin()[rng() % texts.size()]);
}

// A value of nRange distinct ones from nBase on.
LONG Draw(std::mt19937 &rng, LONG nBase, LONG nRange) { return nBase + static_cast<LONG>(rng() % nRange); }

const ColumnKind COLUMN_KINDS[] = {
    {"quantities, a tenth with a unit",
     [](std::mt19937 &rng, LONG nRange) {
         const LONG l = Draw(rng, 0, nRange);
         return rng() % 10 ? Value(l) : Value(std::to_string(l) + (rng() % 2 ? "kg" : "KG"));
     }},
    {"integers with blanks",
     [](std::mt19937 &rng, LONG nRange) {
         return rng() % 20 ? Value(Draw(rng, -nRange / 2, nRange)) : PickOf(rng, {"n/a", "N/A", "none", ""});
     }},
    {"integers with numeric texts and words",
     [](std::mt19937 &rng, LONG nRange) {
         const LONG l = Draw(rng, -nRange / 2, nRange);
         switch (rng() % 10) {
         case 0: return Value(std::to_string(l));
         case 1: return Value(" " + std::to_string(l));
         case 2: return Value(std::to_string(l) + ".5");
         case 3: return rng() % 2 ? PickOf(rng, {"n/a", "-", "TBD", "tbd"}) : Value(l);
         default: return Value(l);
         }
     }},
    {"words with integers and ordinals",
     [](std::mt19937 &rng, LONG nRange) {
         const LONG l = Draw(rng, 0, nRange);
         switch (rng() % 20) {
         case 0: return Value(l);
         case 1: return Value(std::to_string(l % 100) + "th");
         default: return Value(std::string(1, static_cast<char>("aAbBzZ"[rng() % 6])) + std::to_string(l));
         }
     }},
    {"codes of four digits with words and units",
     [](std::mt19937 &rng, LONG nRange) {
         const LONG l = Draw(rng, 1000, std::min<LONG>(nRange, 9000));
         switch (rng() % 10) {
         case 0: return PickOf(rng, {"n/a", "N/A", "", "12th", "1000", "999", "10000"});
         case 1: return Value(std::to_string(l) + "kg");
         case 2: return Value(std::to_string(l));
         default: return Value(l);
         }
     }},
    {"codes of four digits with texts that defeat the class",
     [](std::mt19937 &rng, LONG nRange) {
         const LONG l = Draw(rng, 1000, std::min<LONG>(nRange, 9000));
         if (rng() % 40) return rng() % 10 ? Value(l) : PickOf(rng, {"n/a", "x", ""});
         return PickOf(rng, {"0042", "+123", " 1234", "1234 ", "-1234", "12.5", "1e3", "100"});
     }},
    {"ten-digit integers with words and units",
     [](std::mt19937 &rng, LONG nRange) {
         const LONG l = Draw(rng, 2147483647 - nRange, nRange);
         switch (rng() % 10) {
         case 0: return PickOf(rng, {"n/a", "", "2147483647kg", "214748364", "21474836470"});
         case 1: return Value(std::to_string(l));
         case 2: {
             // The host's integer form beside a text whose last digit is not its own.
             Value value(std::to_string(l / 10 * 10 + (l + 1) % 10));
             value.fType |= WV_INT;
             value.lValue = l;
             return value;
         }
         default: return Value(l);
         }
     }},
    {"single digits with words",
     [](std::mt19937 &rng, LONG nRange) {
         return rng() % 4 ? Value(Draw(rng, 0, std::min<LONG>(nRange, 10))) : PickOf(rng, {"5x", "", "Z", "z", "0"});
     }},
};

class GatheredColumnTest : public ContextTest {
protected:
    // The array of the column's cells in column 0 and each row's number
    // in column 1.
    refhost::ArrayHandle MakeArray(const std::vector<Value> &cells)
    {
        return host.NewArray({static_cast<DWORD>(cells.size()), 2}, [&](const refhost::Subscript &s) {
            return s.dwIndex[1] == 0 ? cells[s.dwIndex[0]] : Value(static_cast<LONG>(s.dwIndex[0]));
        });
    }

    static std::vector<Value> MakeCells(const ColumnKind &kind, DWORD dwRows, LONG nRange, std::mt19937 &rng)
    {
        std::vector<Value> cells;
        for (DWORD r = 0; r < dwRows; ++r) cells.push_back(kind.cell(rng, nRange));
        return cells;
    }
};

// Sizes around the hand-off threshold (16) and the radix sort's (256),
// and far past them; values of few distinct ones (ties) and of many.
constexpr DWORD COLUMN_SIZES[] = {2, 3, 5, 15, 16, 17, 40, 255, 256, 257, 1000, 4000, 30000};

TEST_F(GatheredColumnTest, EveryKindAndSizeGivesThePlainStepsArrangement)
{
    std::mt19937 rng(20261221);
    int nDigitColumns = 0;
    for (const ColumnKind &kind : COLUMN_KINDS) {
        for (DWORD dwRows : COLUMN_SIZES) {
            for (LONG nRange : {static_cast<LONG>(dwRows / 8 + 1), 1000000}) {
                for (LONG bCaseBlind : {0, 1}) {
                    const std::vector<Value> cells = MakeCells(kind, dwRows, nRange, rng);
                    const refhost::ArrayHandle hArray = MakeArray(cells);
                    WilValue vvArray = ToRecord(Value(hArray));
                    SortKey *lpKeys = nullptr;
                    LONG nUsable = 0;
                    ArraySortGetKeys(Context(), &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
                    ASSERT_EQ(Context()->nError, 0);
                    nDigitColumns += ClassifyKeys(lpKeys, nUsable, bCaseBlind) == ORDER_DIGITS_AND_WORDS;
                    std::vector<SortKey> expected(lpKeys, lpKeys + nUsable);
                    PlainQuickSort(expected.data(), 0, nUsable - 1, bCaseBlind);
                    ClassifyAndSortKeys(Context(), lpKeys, nUsable, bCaseBlind);
                    ASSERT_EQ(Context()->nError, 0);
                    ASSERT_TRUE(SameRecords(lpKeys, expected.data(), nUsable))
                        << kind.lpszName << ", " << dwRows << " rows of " << nRange << " values"
                        << (bCaseBlind ? ", case-blind" : "");
                    FreeMemChain(Context());
                    host.ReleaseStringSpace();
                    host.FreeArray(hArray);
                }
            }
        }
    }
    // Whole columns took the new class too, not only subranges.
    EXPECT_GT(nDigitColumns, 0);
}

// The whole call, in both directions: the rows stand in the order of the
// plain steps' arrangement, reversed for a descending sort.
TEST_F(GatheredColumnTest, TheCallPutsTheRowsInTheStepsOrderBothWays)
{
    std::mt19937 rng(7);
    for (const ColumnKind &kind : COLUMN_KINDS) {
        for (DWORD dwRows : {17u, 300u, 5000u}) {
            for (LONG bCaseBlind : {0, 1}) {
                const std::vector<Value> cells = MakeCells(kind, dwRows, static_cast<LONG>(dwRows / 4), rng);
                const refhost::ArrayHandle hArray = MakeArray(cells);
                WilValue vvArray = ToRecord(Value(hArray));
                SortKey *lpKeys = nullptr;
                LONG nUsable = 0;
                ArraySortGetKeys(Context(), &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
                ASSERT_EQ(Context()->nError, 0);
                ASSERT_EQ(nUsable, static_cast<LONG>(dwRows));
                PlainQuickSort(lpKeys, 0, nUsable - 1, bCaseBlind);
                std::vector<LONG> expected;
                for (LONG n = 0; n < nUsable; ++n) expected.push_back(static_cast<LONG>(lpKeys[n].dwRow));
                FreeMemChain(Context());
                for (LONG bDescending : {0, 1}) {
                    ArraySorter(Context(), &vvArray, bDescending, bCaseBlind, 0, 0, -1);
                    ASSERT_EQ(Context()->nError, 0);
                    const refhost::ArrayHandle hResult =
                        refhost::Host::HandleOf(refhost::Across<refhost::WilValue>(Context()->vvResult));
                    const refhost::ArrayContents result = host.Contents(hResult);
                    for (DWORD r = 0; r < dwRows; ++r) {
                        const LONG nWanted = expected[bDescending ? dwRows - 1 - r : r];
                        ASSERT_EQ(result.At({r, 1}).lValue, nWanted)
                            << kind.lpszName << ", " << dwRows << " rows, row " << r
                            << (bDescending ? ", descending" : "") << (bCaseBlind ? ", case-blind" : "");
                    }
                    host.FreeArray(hResult);
                    FreeMemChain(Context());
                    FreeWorkSpace(Context());
                    host.ReleaseStringSpace();
                    PrepareContextFor(Context(), host);
                }
                host.FreeArray(hArray);
            }
        }
    }
}

#ifndef _WIN32
// ---------------------------------------------------------------------------
// The hand-off's spare block: one call block, taken before the QuickSort
// starts, or none where no subrange can reach the radix sort.

// A cyclic column of nKeys keys as a script holds quantities: integers of
// one length, every tenth a text with a unit, which sorts among them.
std::vector<SortKey> QuantityKeys(KeyFactory &f, LONG nKeys)
{
    std::vector<SortKey> keys;
    for (DWORD r = 0; r < static_cast<DWORD>(nKeys); ++r) {
        const LONG l = static_cast<LONG>((r * 7919) % 9000) + (r % 2 ? 1000 : 10);
        keys.push_back(r % 10 ? f.Number(r, l) : f.Text(r, std::to_string(l) + "kg"));
    }
    return keys;
}

TEST_F(SortHandOffTest, ACyclicColumnTakesOneSpareBlockOfTheKeyBlockOrOfItsShare)
{
    struct Case {
        LONG nKeys;
        size_t nAllocations;
        size_t nSpareKeys;
    };
    // All of the key block up to 65536 keys, a sixty-fourth of it above;
    // none up to 256 keys, whose subranges the introsort takes.
    const Case cases[] = {{100, 0, 0},          {256, 0, 0},          {257, 1, 257},
                          {1000, 1, 1000},      {65536, 1, 65536},    {65537, 1, 1024},
                          {100000, 1, 1562}};
    for (const Case &c : cases) {
        KeyFactory f(0);
        std::vector<SortKey> keys = QuantityKeys(f, c.nKeys);
        ASSERT_EQ(ClassifyKeys(keys.data(), c.nKeys, 0), ORDER_MAY_BE_CYCLIC);
        std::vector<SortKey> expected = keys;
        PlainQuickSort(expected.data(), 0, c.nKeys - 1, 0);
        platform::ResetAllocations();
        const size_t nBefore = platform::LiveBytes();
        ClassifyAndSortKeys(Context(), keys.data(), c.nKeys, 0);
        EXPECT_EQ(Context()->nError, 0);
        EXPECT_EQ(platform::AllocationCount(), c.nAllocations) << c.nKeys << " keys";
        EXPECT_GE(platform::PeakBytes() - nBefore, c.nSpareKeys * sizeof(SortKey)) << c.nKeys << " keys";
        EXPECT_LE(platform::PeakBytes() - nBefore, c.nSpareKeys * sizeof(SortKey) + 64) << c.nKeys << " keys";
        EXPECT_TRUE(SameRecords(keys.data(), expected.data(), c.nKeys)) << c.nKeys << " keys";
        FreeMemChain(Context());
    }
}

// Integers of one length among words sort as texts beside the texts made
// for the integers, so their radix sort's block is a twentieth of the key
// block: 5000 keys of 100000.
TEST_F(SortHandOffTest, IntegersOfOneLengthAmongWordsTakeATwentiethOfTheKeyBlock)
{
    constexpr LONG KEYS = 100000;
    KeyFactory f(0);
    std::vector<SortKey> keys;
    for (DWORD r = 0; r < static_cast<DWORD>(KEYS); ++r) {
        const LONG l = 1000 + static_cast<LONG>((r * 7919) % 9000);
        keys.push_back(r % 10 ? f.Number(r, l) : f.Text(r, std::to_string(l) + "kg"));
    }
    ASSERT_EQ(ClassifyKeys(keys.data(), KEYS, 0), ORDER_DIGITS_AND_WORDS);
    platform::ResetAllocations();
    const size_t nBefore = platform::LiveBytes();
    ClassifyAndSortKeys(Context(), keys.data(), KEYS, 0);
    EXPECT_EQ(Context()->nError, 0);
    EXPECT_EQ(platform::AllocationCount(), 1);
    EXPECT_LE(platform::PeakBytes() - nBefore, 5000 * sizeof(SortKey) + 64);
    for (LONG n = 1; n < KEYS; ++n) ASSERT_TRUE(Key1GreaterThanKey2(&keys[n], &keys[n - 1], 0)) << n;
}

// Refused, the spare block fails the sort with 913 as the radix sorts'
// does, before any key has moved.
TEST_F(SortHandOffTest, ARefusedSpareBlockFailsWith913AndLeavesTheKeys)
{
    constexpr LONG KEYS = 1000;
    KeyFactory f(1);
    const std::vector<SortKey> column = QuantityKeys(f, KEYS);
    std::vector<SortKey> keys = column;
    Context()->nError = 0;
    Context()->nErrorKind = -1;
    platform::ResetAllocations();
    platform::FailAllocationAt(1);
    ClassifyAndSortKeys(Context(), keys.data(), KEYS, 1);
    platform::FailAllocationAt(0);
    EXPECT_EQ(Context()->nError, 913);
    EXPECT_EQ(Context()->nErrorKind, -3);
    EXPECT_TRUE(SameRecords(keys.data(), column.data(), KEYS));
}
#endif

}  // namespace
