// The scan tree and the QuickSort that switches to it: every scan the tree
// answers must stop where the plain scan stops, so that the sort's
// arrangement is exactly the plain steps' on every column, ties by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "functions/sort/order.h"
#include "functions/sort/quicksort.h"
#include "functions/sort/scan_tree.h"
#include "support/arrangements.h"
#include "support/context_test.h"
#include "support/sort_keys.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

namespace {

// A budget no partition reaches: the plain steps to the end.
constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max();
// Ten-digit numbers, the part numbers of a store.
constexpr LONG PART_BASE = 1000000000;

// The column mixes: each a set of forms whose comparisons the classifier
// cannot prove total, so that the QuickSort's steps decide.
enum class Mix {
    PartNumbers,   // integers and the same ten digits with a letter
    Decimals,      // integers, decimal texts and lettered part numbers
    OffDoubles,    // integers whose doubles are off a quarter, among doubles
    NaNs,          // integers and doubles with NaNs among them
    ShortNumbers,  // integers of mixed sign and length, number texts, words
    AnyForms,      // every combination of forms, NaNs in integers too
};

const Mix MIXES[] = {Mix::PartNumbers, Mix::Decimals,     Mix::OffDoubles,
                     Mix::NaNs,        Mix::ShortNumbers, Mix::AnyForms};

const char *NameOf(Mix mix)
{
    switch (mix) {
    case Mix::PartNumbers: return "part numbers";
    case Mix::Decimals: return "decimals";
    case Mix::OffDoubles: return "off doubles";
    case Mix::NaNs: return "NaNs";
    case Mix::ShortNumbers: return "short numbers";
    case Mix::AnyForms: return "any forms";
    }
    return "?";
}

// Keys as the gathering leaves them, each text with its abbreviation in
// the sort's case mode; a value of rank v compares with the others by v
// where the mix allows it, so that a killer arrangement of ranks attacks
// the middle pivot. Texts live as long as the maker.
class KeyMaker : public KeyFactory {
public:
    KeyMaker(LONG bCaseBlind, std::uint32_t nSeed) : bCaseBlind(bCaseBlind), rng(nSeed) {}

    SortKey Make(Mix mix, DWORD dwRow, std::uint32_t nRank)
    {
        const LONG lRank = static_cast<LONG>(nRank);
        const std::uint32_t uPick = rng();
        switch (mix) {
        case Mix::PartNumbers:
            if (uPick % 2) return Number(dwRow, PART_BASE + lRank);
            return Text(dwRow, std::to_string(PART_BASE + lRank) + (uPick % 4 ? "x" : "X"));
        case Mix::Decimals:
            if (uPick % 3 == 0) return Number(dwRow, PART_BASE + lRank);
            if (uPick % 3 == 1) {
                SortKey key = Text(dwRow, std::to_string(PART_BASE + lRank) + ".5", WV_FLOAT);
                key.dValue = PART_BASE + lRank + 0.5;
                return key;
            }
            return Text(dwRow, std::to_string(PART_BASE + lRank) + "b");
        case Mix::OffDoubles:
            if (uPick % 2) return Floating(dwRow, lRank);
            return Integer(dwRow, lRank, lRank + 0.25);
        case Mix::NaNs:
            if (uPick % 7 == 0) return Floating(dwRow, NAN_VALUE);
            if (uPick % 2) return Floating(dwRow, lRank);
            return Integer(dwRow, lRank, lRank + 0.25);
        case Mix::ShortNumbers: {
            const LONG lValue = lRank * (uPick % 2 ? 1 : -1);
            if (uPick % 5 == 0) return Text(dwRow, std::to_string(nRank % 50) + (uPick % 3 ? "th" : "TH"));
            if (uPick % 5 == 1) return Parsed(dwRow, std::to_string(lValue), lValue);
            return Number(dwRow, lValue);
        }
        case Mix::AnyForms: {
            SortKey key = {};
            key.dwRow = dwRow;
            key.fType = uPick % 8;
            key.fType = (key.fType & 1 ? DWORD{WV_INT} : 0) | (key.fType & 2 ? DWORD{WV_FLOAT} : 0) |
                        (key.fType & 4 ? DWORD{WV_STRING} : 0);
            key.lValue = lRank;
            key.dValue = uPick % 11 == 0 ? NAN_VALUE : lRank + (uPick % 3) * 0.5;
            if (key.fType & WV_STRING) key.lpString = Keep(std::to_string(nRank % 100) + (uPick % 2 ? "a" : "A"));
            return Abbreviate(key);
        }
        }
        return {};
    }

    SortKey Number(DWORD dwRow, LONG l) { return Abbreviate(KeyFactory::Number(dwRow, l)); }

    std::vector<SortKey> Column(Mix mix, const std::vector<std::uint32_t> &ranks)
    {
        std::vector<SortKey> keys;
        for (DWORD r = 0; r < ranks.size(); ++r) keys.push_back(Make(mix, r, ranks[r]));
        return keys;
    }

private:
    SortKey Abbreviate(SortKey key)
    {
        if (key.fType & WV_STRING) key.uPrefix = ExpectedPrefix(key.lpString, bCaseBlind);
        return key;
    }
    // An integer whose double is d, which need not be its value.
    SortKey Integer(DWORD dwRow, LONG l, double d)
    {
        SortKey key = KeyFactory::Integer(dwRow, l, WV_FLOAT);
        key.dValue = d;
        return key;
    }
    SortKey Text(DWORD dwRow, const std::string &s, DWORD fExtra = 0)
    {
        return Abbreviate(KeyFactory::Text(dwRow, s, fExtra));
    }
    SortKey Parsed(DWORD dwRow, const std::string &s, LONG l) { return Abbreviate(ParsedText(dwRow, s, l)); }

    LONG bCaseBlind;
    std::mt19937 rng;
};

// The ranks of a column: random with few values, or an arrangement.
std::vector<std::uint32_t> RanksOf(const char *lpszArrangement, std::uint32_t n, std::uint32_t nSeed)
{
    const std::string s = lpszArrangement;
    if (s == "killer") return arrangements::MiddleKillerRanks(n);
    std::vector<std::uint32_t> ranks = arrangements::Ranks(arrangements::Arrangement::Random, n, nSeed);
    if (s == "duplicates")
        for (std::uint32_t &r : ranks) r %= 7;
    return ranks;
}

class ScanTreeTest : public ContextTest {};

// Every scan the tree answers, against the plain scan on the same keys,
// for random ranges and pivots, with exchanges between the scans so that
// the leaves and nodes they touch must be brought up to date.
TEST_F(ScanTreeTest, ScansStopWhereThePlainScansStop)
{
    for (const Mix mix : MIXES)
        for (LONG bCaseBlind : {0, 1})
            for (std::uint32_t nKeys : {1u, 31u, 32u, 33u, 200u, 1500u}) {
                KeyMaker maker(bCaseBlind, nKeys);
                const std::vector<std::uint32_t> ranks = RanksOf(nKeys % 2 ? "duplicates" : "random", nKeys, 3);
                std::vector<SortKey> keys = maker.Column(mix, ranks);
                ScanTree tree;
                ASSERT_TRUE(tree.Build(Context(), keys.data(), static_cast<LONG>(nKeys), bCaseBlind));
                std::mt19937 rng(nKeys + static_cast<std::uint32_t>(mix));
                for (int nTrial = 0; nTrial < 400; ++nTrial) {
                    LONG lo = static_cast<LONG>(rng() % nKeys), hi = static_cast<LONG>(rng() % nKeys);
                    if (lo > hi) std::swap(lo, hi);
                    const LONG nPivot = lo + static_cast<LONG>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
                    tree.ChoosePivot(nPivot);
                    const SortKey pivot = keys[nPivot];
                    const LONG nFrom = lo + static_cast<LONG>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
                    LONG i = nFrom, j = nFrom;
                    while (i < hi && Key1GreaterThanKey2(&pivot, &keys[i], bCaseBlind)) ++i;
                    while (j > lo && Key1GreaterThanKey2(&keys[j], &pivot, bCaseBlind)) --j;
                    ASSERT_EQ(tree.ScanUp(nFrom, hi), i)
                        << NameOf(mix) << ", " << nKeys << " keys, trial " << nTrial << ", case-blind " << bCaseBlind;
                    ASSERT_EQ(tree.ScanDown(nFrom, lo), j)
                        << NameOf(mix) << ", " << nKeys << " keys, trial " << nTrial << ", case-blind " << bCaseBlind;
                    const LONG a = static_cast<LONG>(rng() % nKeys), b = static_cast<LONG>(rng() % nKeys);
                    std::vector<SortKey> expected = keys;
                    std::swap(expected[a], expected[b]);
                    tree.Exchange(a, b);
                    ASSERT_TRUE(SameRecords(keys, expected)) << NameOf(mix) << ", trial " << nTrial;
                }
                tree.Release();
            }
}

struct SortCase {
    Mix mix;
    const char *lpszArrangement;
    std::uint32_t nKeys;
};

void PrintTo(const SortCase &c, std::ostream *lpOut)
{
    *lpOut << NameOf(c.mix) << ", " << c.lpszArrangement << ", " << c.nKeys << " keys";
}

class TreeSortTest : public ContextTest, public testing::WithParamInterface<SortCase> {};

// The sort with the tree built at once, built after a few partitions,
// built where the budget puts it, and never: four times the plain steps'
// arrangement, in both case modes. Sizes sit around a leaf, around the
// least range the tree partitions, and well past both.
TEST_P(TreeSortTest, GivesThePlainStepsArrangement)
{
    const SortCase &c = GetParam();
    for (LONG bCaseBlind : {0, 1}) {
        KeyMaker maker(bCaseBlind, c.nKeys);
        const std::vector<SortKey> column = maker.Column(c.mix, RanksOf(c.lpszArrangement, c.nKeys, 5));
        std::vector<SortKey> expected = column;
        PlainQuickSort(expected.data(), 0, static_cast<LONG>(c.nKeys) - 1, bCaseBlind);
        for (std::int64_t llBudget : {std::int64_t{0}, std::int64_t{c.nKeys} * 3, TreeReadBudget(c.nKeys), NEVER}) {
            std::vector<SortKey> keys = column;
            QuickSortKeys(Context(), keys.data(), static_cast<LONG>(c.nKeys), bCaseBlind, llBudget);
            EXPECT_EQ(Context()->nError, 0);
            ASSERT_TRUE(SameRecords(keys, expected))
                << NameOf(c.mix) << ", " << c.lpszArrangement << ", " << c.nKeys << " keys, budget " << llBudget
                << ", case-blind " << bCaseBlind;
        }
    }
}

std::vector<SortCase> AllSortCases()
{
    std::vector<SortCase> cases;
    for (const Mix mix : MIXES)
        for (const char *lpszArrangement : {"random", "duplicates", "killer"})
            for (std::uint32_t nKeys : {33u, 127u, 128u, 129u, 1000u, 4000u}) cases.push_back({mix, lpszArrangement, nKeys});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Columns, TreeSortTest, testing::ValuesIn(AllSortCases()),
                         [](const testing::TestParamInfo<SortCase> &info) {
                             std::string s = std::string(NameOf(info.param.mix)) + "_" +
                                             info.param.lpszArrangement + "_" + std::to_string(info.param.nKeys);
                             for (char &ch : s)
                                 if (ch == ' ') ch = '_';
                             return s;
                         });

#ifndef _WIN32
// The tree's block is taken where the killer passes the budget and never
// for random keys; refused, it leaves the steps plain with no error; taken,
// it stays within half a 32-bit key block (16 bytes a key) and is given
// back before the sort returns.
TEST_F(ScanTreeTest, BlockIsTakenOnlyPastTheBudgetAndItsRefusalChangesNothing)
{
    constexpr std::uint32_t KEYS = 8000;
    constexpr std::size_t MOST_BYTES = 128000;  // 16 bytes a key
    const long nBlocksBefore = platform::LiveBlocks();
    // The mixes whose killer arrangement makes the plain steps quadratic.
    // Part numbers alone are integers of one length among words, which the
    // classifier proves an order of texts before any step is taken.
    for (const Mix mix : {Mix::Decimals, Mix::OffDoubles}) {
        KeyMaker maker(0, 9);
        const std::vector<SortKey> killer = maker.Column(mix, RanksOf("killer", KEYS, 1));
        std::vector<SortKey> expected = killer;
        PlainQuickSort(expected.data(), 0, KEYS - 1, 0);

        std::vector<SortKey> keys = killer;
        platform::ResetAllocations();
        QuickSortKeys(Context(), keys.data(), KEYS, 0, TreeReadBudget(KEYS));
        EXPECT_EQ(platform::AllocationCount(), 1) << NameOf(mix) << ": the killer builds the tree";
        EXPECT_LE(platform::PeakBytes(), MOST_BYTES) << NameOf(mix);
        EXPECT_EQ(platform::LiveBlocks(), nBlocksBefore) << NameOf(mix);
        EXPECT_TRUE(SameRecords(keys, expected)) << NameOf(mix);

        keys = killer;
        platform::ResetAllocations();
        platform::FailAllocationAt(1);
        QuickSortKeys(Context(), keys.data(), KEYS, 0, TreeReadBudget(KEYS));
        EXPECT_EQ(platform::AllocationCount(), 1) << NameOf(mix) << ": the tree was asked for";
        EXPECT_EQ(Context()->nError, 0) << NameOf(mix);
        EXPECT_EQ(platform::LiveBlocks(), nBlocksBefore) << NameOf(mix);
        EXPECT_TRUE(SameRecords(keys, expected)) << NameOf(mix) << ", the tree refused";

        keys = maker.Column(mix, RanksOf("random", KEYS, 2));
        platform::ResetAllocations();
        QuickSortKeys(Context(), keys.data(), KEYS, 0, TreeReadBudget(KEYS));
        EXPECT_EQ(platform::AllocationCount(), 0) << NameOf(mix) << ": random keys stay in plain steps";
    }
    platform::ResetAllocations();
}

// Ranks whose top n - m - 1 the middle pivot peels one a partition, as the
// killer's do, and whose other m + 1 then lie at random.
std::vector<std::uint32_t> PeeledThenRandom(std::uint32_t n, std::uint32_t m, std::uint32_t nSeed)
{
    std::vector<std::uint32_t> origin(n), ranks(n);
    std::iota(origin.begin(), origin.end(), 0u);
    for (std::uint32_t hi = n - 1; hi > m; --hi) {
        ranks[origin[hi / 2]] = hi;
        std::swap(origin[hi / 2], origin[hi]);
    }
    std::vector<std::uint32_t> rest(m + 1);
    std::iota(rest.begin(), rest.end(), 0u);
    std::shuffle(rest.begin(), rest.end(), std::mt19937(nSeed));
    for (std::uint32_t i = 0; i <= m; ++i) ranks[origin[i]] = rest[i];
    return ranks;
}

// A column the classifier cannot prove takes the hand-off's spare block
// first; where that is as large as the key block, the tree is built in it
// and the sort takes no block of its own. The hand-offs after it must then
// split their runs in place: here the killer's peeling builds the tree,
// and the keys left, at random, hold integers alone in their low half,
// whose subranges are handed off while the tree goes on over the others.
TEST_F(ScanTreeTest, TreeStandsInTheHandOffsSpareBlockOfASmallColumn)
{
    constexpr std::uint32_t KEYS = 8000;
    constexpr std::uint32_t LEFT = 4000;
    for (const std::uint32_t nSeed : {1u, 2u, 3u}) {
        const std::vector<std::uint32_t> ranks = PeeledThenRandom(KEYS, LEFT - 1, nSeed);
        KeyMaker maker(0, nSeed);
        std::vector<SortKey> column;
        for (DWORD r = 0; r < KEYS; ++r)
            column.push_back(ranks[r] < LEFT / 2 ? maker.Number(r, PART_BASE + static_cast<LONG>(ranks[r]))
                                                 : maker.Make(Mix::Decimals, r, ranks[r]));
        std::vector<SortKey> expected = column;
        PlainQuickSort(expected.data(), 0, KEYS - 1, 0);

        std::vector<SortKey> keys = column;
        platform::ResetAllocations();
        const std::size_t nBefore = platform::LiveBytes();
        ClassifyAndSortKeys(Context(), keys.data(), KEYS, 0);
        EXPECT_EQ(Context()->nError, 0);
        EXPECT_EQ(platform::AllocationCount(), 1) << "the spare block alone, seed " << nSeed;
        EXPECT_LE(platform::PeakBytes() - nBefore, KEYS * sizeof(SortKey) + 64);
        EXPECT_TRUE(SameRecords(keys, expected)) << "seed " << nSeed;
        FreeMemChain(Context());
    }
    platform::ResetAllocations();
}
#endif

}  // namespace
