// The middle-pivot QuickSort (quicksort.cpp): its own steps, which decide a
// cyclic order's arrangement, its bounded depth, and its hand-off of
// provably total subranges to the fast sort, which must leave exactly what
// the steps would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "functions/sort/order.h"
#include "functions/sort/quicksort.h"
#include "refhost/refhost.h"
#include "support/arrangements.h"
#include "support/sort_keys.h"

namespace {

std::vector<DWORD> RowsOf(const std::vector<SortKey> &keys)
{
    std::vector<DWORD> rows;
    for (const SortKey &k : keys) rows.push_back(k.dwRow);
    return rows;
}

// The extender's QuickSort over all the keys, as SortsAsThePlainQuickSort
// calls a sort.
auto ByQuickSort(LONG bCaseBlind)
{
    return [bCaseBlind](SortKey *lpKeys, LONG nKeys) { QuickSort(lpKeys, 0, nKeys - 1, bCaseBlind); };
}

// ---------------------------------------------------------------------------
// QuickSort: the quicksort's own steps, which decide a cyclic order's outcome.

// The integers 10 and 9 and the text '5x' compare in a cycle (10 > 9 as
// integers, '5x' > '10' and '9' > '5x' as texts); the arrangement that
// comes out depends on where each starts. Traced by hand from the steps.
TEST_F(SortKeysTest, CyclicColumnComesOutAsTheStepsMakeIt)
{
    struct Case {
        std::vector<int> start;  // per row: the number, or -1 for '5x'
        std::vector<DWORD> rows;
    };
    const Case cases[] = {
        {{10, -1, 9}, {0, 1, 2}},
        {{-1, 10, 9}, {2, 1, 0}},
        {{9, -1, 10}, {2, 1, 0}},
    };
    for (const Case &c : cases) {
        std::vector<SortKey> keys;
        for (DWORD r = 0; r < c.start.size(); ++r)
            keys.push_back(c.start[r] < 0 ? Text(r, "5x") : Number(r, c.start[r]));
        keys = Abbreviated(keys, 0);
        ASSERT_EQ(ClassifyKeys(keys.data(), static_cast<LONG>(keys.size()), 0), ORDER_MAY_BE_CYCLIC);
        ClassifyAndSortKeys(Context(), keys.data(), static_cast<LONG>(keys.size()), 0);
        EXPECT_EQ(RowsOf(keys), c.rows);
    }
}

// Every arrangement of six keys of mixed kinds, with cycles among them.
TEST_F(SortKeysTest, QuickSortMatchesTheStepsOnEveryArrangementOfMixedKeys)
{
    const std::vector<SortKey> pool = {Number(0, 9),         Number(0, 10),           Text(0, "5x"),
                                       ParsedText(0, "10", 10), Floating(0, 2.5, "2.5"), Text(0, "Abc")};
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    int nPermutations = 0;
    do {
        std::vector<SortKey> keys;
        for (DWORD r = 0; r < order.size(); ++r) {
            keys.push_back(pool[order[r]]);
            keys.back().dwRow = r;
        }
        for (LONG bCaseBlind : {0, 1})
            ASSERT_TRUE(SortsAsThePlainQuickSort(Abbreviated(keys, bCaseBlind), bCaseBlind,
                                                 ByClassifyAndSort(Context(), bCaseBlind)))
                << "permutation " << nPermutations;
        ++nPermutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(nPermutations, 720);
}

// Random mixed columns, longer than a permutation sweep can reach.
TEST_F(SortKeysTest, QuickSortMatchesTheStepsOnRandomMixedColumns)
{
    std::mt19937 rng(7);
    const char *lpszWords[] = {"5x", "abc", "ABC", "", "1e", "10", "-3"};
    for (int nTrial = 0; nTrial < 300; ++nTrial) {
        const DWORD nKeys = 2 + rng() % 200;
        std::vector<SortKey> keys;
        for (DWORD r = 0; r < nKeys; ++r) {
            switch (rng() % 3) {
            case 0: keys.push_back(Number(r, static_cast<LONG>(rng() % 40) - 20)); break;
            case 1: keys.push_back(Floating(r, (static_cast<int>(rng() % 80) - 40) / 4.0, "x")); break;
            default: keys.push_back(Text(r, lpszWords[rng() % 7])); break;
            }
        }
        const LONG bCaseBlind = nTrial % 2;
        ASSERT_TRUE(SortsAsThePlainQuickSort(Abbreviated(keys, bCaseBlind), bCaseBlind, ByQuickSort(bCaseBlind)))
            << "trial " << nTrial;
    }
}

// On the arrangement that makes every middle pivot the greatest key, the
// steps peel one record per partition. Recursing into the left part would
// go as deep as there are keys; the extender recurses into the smaller
// part only, so the sort fits a stack far smaller than that depth needs.
// The keys compare in the order of their ranks, but their forms (integers
// whose doubles are not their values, among plain doubles) leave every
// subrange that holds both unproved, so the steps run to the end rather
// than handing subranges to the fast sort.
TEST_F(SortKeysTest, QuickSortDepthStaysBoundedOnAMiddlePivotKiller)
{
    // 6000 frames of even 48 bytes would need 288 KB; the thread gets 64.
    constexpr DWORD KEYS = 6000;
    constexpr size_t STACK_BYTES = 64 * 1024;
    const std::vector<std::uint32_t> ranks = arrangements::MiddleKillerRanks(KEYS);
    std::vector<SortKey> keys;
    for (DWORD r = 0; r < KEYS; ++r) {
        const LONG nRank = static_cast<LONG>(ranks[r]);
        keys.push_back(r % 2 ? Floating(r, nRank) : Integer(r, nRank, WV_FLOAT));
        keys.back().dValue = nRank + (r % 2 ? 0.0 : 0.25);
    }
    ASSERT_EQ(ClassifyKeys(keys.data(), KEYS, 0), ORDER_MAY_BE_CYCLIC);

    // The arrangement really is the bad case: the plain quicksort's steps, with
    // recursion into both parts, go nearly as deep as there are keys.
    std::vector<SortKey> plain = keys;
    int nDepth = 0;
    PlainQuickSort(plain.data(), 0, KEYS - 1, 0, 1, &nDepth);
    EXPECT_GE(nDepth, static_cast<int>(KEYS) - 2);

    RunOnAStackOf(STACK_BYTES, [&] { ByQuickSort(0)(keys.data(), KEYS); });
    for (DWORD n = 0; n < KEYS; ++n) ASSERT_EQ(keys[n].dValue, n + (keys[n].fType & WV_INT ? 0.25 : 0.0));
}

TEST(ArrangementsTest, MiddleKillerPutsTheGreatestKeyInTheMiddle)
{
    const std::vector<std::uint32_t> ranks = arrangements::MiddleKillerRanks(9);
    EXPECT_EQ(ranks[4], 8u);
    std::vector<std::uint32_t> sorted = ranks;
    std::sort(sorted.begin(), sorted.end());
    for (std::uint32_t n = 0; n < 9; ++n) EXPECT_EQ(sorted[n], n);
}

// Columns as scripts hold them, whose order is cyclic as a whole but
// whose subranges mostly fall into one provable class: the QuickSort hands
// those to the fast sort, which must leave exactly what its own steps
// would. Sizes around the hand-off threshold of 16 keys, and far past it.
TEST_F(GatheredKeysTest, RealisticCyclicColumnsGiveThePlainQuickSortsArrangement)
{
    using refhost::Value;
    std::mt19937 rng(20261220);
    const auto pick = [&rng](std::initializer_list<const char *> texts) {
        return Value(texts.begin()[rng() % texts.size()]);
    };
    const auto integer = [&rng] { return Value(static_cast<LONG>(rng() % 2000) - 500); };
    struct Kind {
        const char *lpszName;
        std::function<Value(DWORD)> make;
    };
    const Kind kinds[] = {
        {"integers with 'n/a', 'none' and ''",
         [&](DWORD) { return rng() % 20 ? integer() : pick({"n/a", "none", ""}); }},
        {"integers with numeric texts and a few words",
         [&](DWORD) {
             const DWORD d = rng() % 20;
             if (d < 14) return integer();
             return d < 19 ? pick({"10", " 7", "3.5", "-2", "1e3"}) : pick({"abc", "-", "1,200"});
         }},
        {"words with a few numbers",
         [&](DWORD) {
             const DWORD d = rng() % 20;
             if (d == 0) return integer();
             if (d == 1) return Value(std::to_string(rng() % 50).append("th"));
             return Value(std::string("w").append(std::to_string(rng() % 5000)));
         }},
        {"quantities, a tenth with a unit",
         [&](DWORD) {
             return rng() % 10 ? integer() : Value(std::to_string(rng() % 500).append("kg"));
         }},
        {"integers alternating with '123x'", [&](DWORD r) { return r % 2 ? Value("123x") : integer(); }},
    };
    for (const Kind &kind : kinds) {
        for (DWORD dwRows : {15u, 16u, 17u, 18u, 33u, 100u, 1000u, 5000u}) {
            for (LONG bCaseBlind : {0, 1}) {
                std::vector<Value> elements;
                for (DWORD r = 0; r < dwRows; ++r) elements.push_back(kind.make(r));
                const std::vector<SortKey> keys = Gather(elements, bCaseBlind);
                ASSERT_EQ(Context()->nError, 0);
                const LONG nUsable = static_cast<LONG>(keys.size());
                // Long columns are cyclic as a whole, so their subranges meet the hand-off.
                if (dwRows >= 1000) {
                    ASSERT_EQ(ClassifyKeys(keys.data(), nUsable, bCaseBlind), ORDER_MAY_BE_CYCLIC)
                        << kind.lpszName;
                }
                ASSERT_TRUE(SortsAsThePlainQuickSort(keys, bCaseBlind, ByClassifyAndSort(Context(), bCaseBlind)))
                    << kind.lpszName << ", " << dwRows << " rows" << (bCaseBlind ? ", case-blind" : "");
                ASSERT_EQ(Context()->nError, 0);
                ReleaseGathered();
            }
        }
    }
}

// Called directly, the QuickSort hands a whole range of one provable class
// to the fast sort from 16 keys up and sorts 15 by its own steps; either
// way the arrangement is the plain steps' one.
TEST_F(SortKeysTest, QuickSortAroundTheHandOffThresholdKeepsTheStepsArrangement)
{
    std::mt19937 rng(16);
    for (LONG nKeys : {15, 16, 17}) {
        for (int nTrial = 0; nTrial < 50; ++nTrial) {
            std::vector<SortKey> ints, words;
            for (DWORD r = 0; r < static_cast<DWORD>(nKeys); ++r) {
                ints.push_back(Integer(r, static_cast<LONG>(rng() % 6)));
                words.push_back(Text(r, std::string(1 + rng() % 2, static_cast<char>("aAbB"[rng() % 4]))));
            }
            for (const std::vector<SortKey> *lpColumn : {&ints, &words}) {
                const LONG bCaseBlind = nTrial % 2;
                ASSERT_TRUE(SortsAsThePlainQuickSort(Abbreviated(*lpColumn, bCaseBlind), bCaseBlind,
                                                     ByQuickSort(bCaseBlind)))
                    << nKeys << " keys, trial " << nTrial;
            }
            Clear();
        }
    }
}

}  // namespace
