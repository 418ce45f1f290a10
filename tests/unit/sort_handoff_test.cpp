// The QuickSort's hand-off on columns that may be cyclic (quicksort.cpp):
// subranges of a proven order, integers of one length among words among
// them, sorted through the one spare block the QuickSort takes. Wherever
// the hand-off acts, the arrangement must be the one the plain
// middle-pivot QuickSort's steps give.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "functions/functions.h"
#include "functions/sort/order.h"
#include "functions/sort/quicksort.h"
#include "refhost/refhost.h"
#include "support/sort_keys.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

namespace {

using refhost::Value;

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

class GatheredColumnTest : public SortKeysTest {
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
            for (LONG nRange : {static_cast<LONG>(dwRows / 8 + 1), LONG{1000000}}) {
                for (LONG bCaseBlind : {0, 1}) {
                    const std::vector<SortKey> keys = Gather(MakeCells(kind, dwRows, nRange, rng), bCaseBlind);
                    ASSERT_EQ(Context()->nError, 0);
                    nDigitColumns += ClassifyKeys(keys.data(), static_cast<LONG>(keys.size()), bCaseBlind) ==
                                     ORDER_DIGITS_AND_WORDS;
                    ASSERT_TRUE(SortsAsThePlainQuickSort(keys, bCaseBlind, ByClassifyAndSort(Context(), bCaseBlind)))
                        << kind.lpszName << ", " << dwRows << " rows of " << nRange << " values"
                        << (bCaseBlind ? ", case-blind" : "");
                    ASSERT_EQ(Context()->nError, 0);
                    ReleaseGathered();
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
                std::vector<SortKey> keys = Gather(cells, bCaseBlind);
                ASSERT_EQ(keys.size(), dwRows);
                PlainQuickSort(keys.data(), 0, static_cast<LONG>(dwRows) - 1, bCaseBlind);
                std::vector<LONG> expected;
                for (const SortKey &key : keys) expected.push_back(static_cast<LONG>(key.dwRow));
                ReleaseGathered();
                const refhost::ArrayHandle hArray = MakeArray(cells);
                WilValue vvArray = ToRecord(Value(hArray));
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
std::vector<SortKey> QuantityKeys(KeyFactory &factory, LONG nKeys, LONG bCaseBlind)
{
    std::vector<SortKey> keys;
    for (DWORD r = 0; r < static_cast<DWORD>(nKeys); ++r) {
        const LONG l = static_cast<LONG>((r * 7919) % 9000) + (r % 2 ? 1000 : 10);
        keys.push_back(r % 10 ? factory.Number(r, l) : factory.Text(r, std::to_string(l) + "kg"));
    }
    return Abbreviated(keys, bCaseBlind);
}

TEST_F(SortKeysTest, ACyclicColumnTakesOneSpareBlockOfTheKeyBlockOrOfItsShare)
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
        std::vector<SortKey> keys = QuantityKeys(*this, c.nKeys, 0);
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
        EXPECT_TRUE(SameRecords(keys, expected)) << c.nKeys << " keys";
        FreeMemChain(Context());
    }
}

// Refused, the spare block fails the sort with 913 as the radix sorts'
// does, before any key has moved.
TEST_F(SortKeysTest, ARefusedSpareBlockFailsWith913AndLeavesTheKeys)
{
    constexpr LONG KEYS = 1000;
    const std::vector<SortKey> column = QuantityKeys(*this, KEYS, 1);
    std::vector<SortKey> keys = column;
    Context()->nError = 0;
    Context()->nErrorKind = -1;
    platform::ResetAllocations();
    platform::FailAllocationAt(1);
    ClassifyAndSortKeys(Context(), keys.data(), KEYS, 1);
    platform::FailAllocationAt(0);
    EXPECT_EQ(Context()->nError, 913);
    EXPECT_EQ(Context()->nErrorKind, -3);
    EXPECT_TRUE(SameRecords(keys, column));
}
#endif

}  // namespace
