// The order of sort keys, the middle-pivot quicksort, the proof that a range's
// order is total, and the faster sorts that are used when it is: on every
// total order they must give exactly the quicksort's arrangement.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "core/exports.h"
#include "functions/sort/radix.h"
#include "functions/sort/gather.h"
#include "functions/sort/order.h"
#include "functions/sort/proven.h"
#include "functions/sort/quicksort.h"
#include "refhost/refhost.h"
#include "support/arrangements.h"
#include "support/context_test.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Forms a number gets on its way through the gathering passes.
constexpr DWORD NUMBER_FORMS = WV_INT | WV_FLOAT | WV_STRING;

// Keys as the gathering leaves them; their texts live as long as the
// factory or until Clear.
class KeyFactory {
public:
    SortKey Integer(DWORD dwRow, LONG l, DWORD fExtra = 0)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_INT | fExtra;
        k.lValue = l;
        if (fExtra & WV_FLOAT) k.dValue = l;
        return k;
    }
    // An integer element after the gathering: its double and its text too.
    SortKey Number(DWORD dwRow, LONG l)
    {
        SortKey k = Integer(dwRow, l, WV_FLOAT | WV_STRING);
        k.lpString = Keep(std::to_string(l));
        return k;
    }
    SortKey Floating(DWORD dwRow, double d, const char *lpszText = nullptr)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_FLOAT;
        k.dValue = d;
        if (lpszText) {
            k.fType |= WV_STRING;
            k.lpString = Keep(lpszText);
        }
        return k;
    }
    SortKey Text(DWORD dwRow, const std::string &s, DWORD fExtra = 0)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_STRING | fExtra;
        k.lpString = Keep(s);
        return k;
    }
    // A text that reads as the integer l, after the gathering.
    SortKey ParsedText(DWORD dwRow, const std::string &s, LONG l)
    {
        SortKey k = Text(dwRow, s, WV_INT | WV_FLOAT);
        k.lValue = l;
        k.dValue = l;
        return k;
    }
    LPSTR Keep(const std::string &s)
    {
        texts.push_back(s);
        return texts.back().data();
    }

    void Clear() { texts.clear(); }

private:
    std::deque<std::string> texts;
};

// Case-blind order needs LowerTable and the sort of numbers a context for
// its call block.
class SortKeysTest : public ContextTest, public KeyFactory {};

std::vector<DWORD> RowsOf(const std::vector<SortKey> &keys)
{
    std::vector<DWORD> rows;
    for (const SortKey &k : keys) rows.push_back(k.dwRow);
    return rows;
}

// Records are moved whole: every field must travel with its row.
bool SameRecords(const std::vector<SortKey> &a, const std::vector<SortKey> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n].dwRow != b[n].dwRow || a[n].fType != b[n].fType || a[n].lValue != b[n].lValue ||
            std::memcmp(&a[n].dValue, &b[n].dValue, sizeof(double)) != 0 || a[n].lpString != b[n].lpString ||
            a[n].uPrefix != b[n].uPrefix)
            return false;
    return true;
}

// A text's abbreviation worked out apart from the extender: its first
// eight bytes (NULs past its end), each through the case map when folded,
// read as the digits of a number in base 256, the first digit highest.
std::uint64_t ExpectedPrefix(const char *lpszText, LONG bCaseBlind)
{
    std::string bytes(lpszText);
    bytes.resize(8, '\0');
    std::uint64_t u = 0;
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        u = u * 256 + (bCaseBlind ? LowerTable[b] : b);
    }
    return u;
}

// Keys as the gathering leaves them for a sort in one case mode: every
// text carries its abbreviation in that mode.
std::vector<SortKey> Abbreviated(std::vector<SortKey> keys, LONG bCaseBlind)
{
    for (SortKey &key : keys)
        if (key.fType & WV_STRING) key.uPrefix = ExpectedPrefix(key.lpString, bCaseBlind);
    return keys;
}

void RunQuickSort(std::vector<SortKey> &keys, LONG bCaseBlind)
{
    QuickSort(keys.data(), 0, static_cast<LONG>(keys.size()) - 1, bCaseBlind);
}

// ---------------------------------------------------------------------------
// Key1GreaterThanKey2: the form each pair compares by, and ties by row.

TEST_F(SortKeysTest, PairsCompareByTheRichestSharedForm)
{
    struct Case {
        const char *lpszWhat;
        SortKey k1, k2;
        LONG nExact, nBlind;
    };
    const Case cases[] = {
        {"greater integer", Integer(0, 3), Integer(1, 2), 1, 1},
        {"smaller integer", Integer(0, 2), Integer(1, 3), 0, 0},
        {"negative integers", Integer(0, -5), Integer(1, -4), 0, 0},
        {"equal integers, later row", Integer(2, 5), Integer(1, 5), 1, 1},
        {"equal integers, earlier row", Integer(1, 5), Integer(2, 5), 0, 0},
        {"an integer's double against a double", Integer(0, 2, WV_FLOAT), Floating(1, 1.0), 1, 1},
        {"integer forms decide though doubles disagree",
         [&] {
             SortKey k = Integer(0, 2, WV_FLOAT);
             k.dValue = 9;
             return k;
         }(),
         Integer(1, 3, WV_FLOAT), 0, 0},
        {"integer among doubles", Integer(0, 2, WV_FLOAT), Floating(1, 2.5), 0, 0},
        {"double above integer", Floating(0, 2.5), Integer(1, 2, WV_FLOAT), 1, 1},
        {"NaN ties, earlier row", Floating(0, NAN_VALUE), Floating(1, 1.0), 0, 0},
        {"NaN ties, later row", Floating(1, NAN_VALUE), Floating(0, 1.0), 1, 1},
        {"negative zero equals zero", Floating(1, -0.0), Floating(0, 0.0), 1, 1},
        {"infinity above the largest", Floating(0, INF), Floating(1, 1e308), 1, 1},
        {"minus infinity below all", Floating(0, -INF), Floating(1, -1e308), 0, 0},
        {"text byte order", Text(0, "a"), Text(1, "B"), 1, 0},
        {"prefix first", Text(0, "ab"), Text(1, "abc"), 0, 0},
        {"longer after its prefix", Text(0, "abc"), Text(1, "ab"), 1, 1},
        {"bytes are unsigned", Text(0, "\xE9"), Text(1, "z"), 1, 1},
        {"case differs only, later row", Text(1, "ABC"), Text(0, "abc"), 0, 1},
        {"accented capital folds", Text(1, "\xC9t\xC9"), Text(0, "\xE9t\xE9"), 0, 1},
        {"integer texts compare as integers", ParsedText(0, "10", 10), ParsedText(1, "9", 9), 1, 1},
        {"a non-number makes it text", Text(0, "10"), Number(1, 9), 0, 0},
        {"text '1e3' above 999 as doubles", Floating(0, 1000.0, "1e3"), Number(1, 999), 1, 1},
        {"equal texts tie by row", Text(3, "x"), Text(2, "x"), 1, 1},
        // Abbreviations that tie, and texts that end inside them or go on.
        {"equal in eight bytes, the ninth decides", Text(0, "abcdefghB"), Text(1, "abcdefgha"), 0, 1},
        {"eight bytes before nine", Text(0, "abcdefgh"), Text(1, "abcdefghi"), 0, 0},
        {"seven bytes before eight", Text(1, "abcdefg"), Text(0, "abcdefgh"), 0, 0},
        {"eight bytes equal, later row", Text(1, "abcdefgh"), Text(0, "abcdefgh"), 1, 1},
        {"case differs past eight bytes", Text(0, "abcdefghX"), Text(1, "ABCDEFGHx"), 1, 0},
        {"case differs in the prefix", Text(0, "a"), Text(1, "B"), 1, 0},
        {"high byte in the prefix", Text(0, "abcdefg\xE9"), Text(1, "abcdefgz"), 1, 1},
        {"high byte past the prefix", Text(0, "abcdefgh\x80"), Text(1, "abcdefgh\x7F"), 1, 1},
        {"folded high byte past the prefix", Text(1, "abcdefgh\xC9"), Text(0, "abcdefgh\xE9"), 0, 1},
        {"empty before a blank", Text(1, ""), Text(0, " "), 0, 0},
        {"empty texts tie by row", Text(1, ""), Text(0, ""), 1, 1},
        {"a shared 16-byte stem", Text(0, "CUSTOMER-RECORD-2"), Text(1, "CUSTOMER-RECORD-10"), 1, 1},
    };
    for (const Case &c : cases) {
        const std::vector<SortKey> exact = Abbreviated({c.k1, c.k2}, 0);
        const std::vector<SortKey> blind = Abbreviated({c.k1, c.k2}, 1);
        EXPECT_EQ(Key1GreaterThanKey2(&exact[0], &exact[1], 0), c.nExact) << c.lpszWhat;
        EXPECT_EQ(Key1GreaterThanKey2(&blind[0], &blind[1], 1), c.nBlind) << c.lpszWhat << ", case-blind";
        // No two distinct records are equal: exactly one sorts after the other.
        EXPECT_NE(Key1GreaterThanKey2(&exact[0], &exact[1], 0), Key1GreaterThanKey2(&exact[1], &exact[0], 0))
            << c.lpszWhat;
        EXPECT_NE(Key1GreaterThanKey2(&blind[0], &blind[1], 1), Key1GreaterThanKey2(&blind[1], &blind[0], 1))
            << c.lpszWhat;
    }
}

// The abbreviation of a text, packed by the extender, against literals and
// against the suite's own packing: the first byte highest, unsigned, NULs
// past the end, through the case map when folded, nothing past 8 bytes.
TEST_F(SortKeysTest, TextPrefixPacksTheFirstEightBytesInTheSortsOrder)
{
    struct Case {
        const char *lpszText;
        std::uint64_t uExact, uBlind;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"a", 0x6100000000000000ull, 0x6100000000000000ull},
        {"AB", 0x4142000000000000ull, 0x6162000000000000ull},
        {"abcdefg", 0x6162636465666700ull, 0x6162636465666700ull},
        {"ABCDEFGH", 0x4142434445464748ull, 0x6162636465666768ull},
        {"ABCDEFGHIJ", 0x4142434445464748ull, 0x6162636465666768ull},
        {"\xC9\xE9\x80\xFF", 0xC9E980FF00000000ull, 0xE9E980FF00000000ull},
        {" 7", 0x2037000000000000ull, 0x2037000000000000ull},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextPrefix<false>(c.lpszText), c.uExact) << c.lpszText;
        EXPECT_EQ(TextPrefix<true>(c.lpszText), c.uBlind) << c.lpszText << ", case-blind";
        EXPECT_EQ(TextPrefix(c.lpszText, 0), c.uExact) << c.lpszText;
        EXPECT_EQ(TextPrefix(c.lpszText, 1), c.uBlind) << c.lpszText << ", case-blind";
        EXPECT_EQ(ExpectedPrefix(c.lpszText, 0), c.uExact) << "the suite's own packing, " << c.lpszText;
        EXPECT_EQ(ExpectedPrefix(c.lpszText, 1), c.uBlind) << "the suite's own packing, " << c.lpszText;
    }
    // Every byte in every place, folded or not, as the suite packs it.
    for (int b = 1; b < 256; ++b)
        for (int nPlace = 0; nPlace < 9; ++nPlace) {
            const std::string s = std::string(static_cast<size_t>(nPlace), 'q') + static_cast<char>(b) + "r";
            for (LONG bCaseBlind : {0, 1})
                ASSERT_EQ(TextPrefix(s.c_str(), bCaseBlind), ExpectedPrefix(s.c_str(), bCaseBlind))
                    << "byte " << b << " at " << nPlace << (bCaseBlind ? ", case-blind" : "");
        }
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

// The middle-pivot quicksort in its plain form: recursion into both parts, the
// left first. The extender's version loops over the larger part instead;
// the parts are disjoint, so the outcome must be the same.
void PlainQuickSort(SortKey *lpKeys, LONG lo, LONG hi, LONG bCaseBlind, int nDepth = 1,
                        int *lpnMaxDepth = nullptr)
{
    if (hi <= lo) return;
    if (lpnMaxDepth) *lpnMaxDepth = std::max(*lpnMaxDepth, nDepth);
    const SortKey pivot = lpKeys[(lo + hi) / 2];
    LONG i = lo, j = hi;
    while (i <= j) {
        while (i != hi && Key1GreaterThanKey2(&pivot, &lpKeys[i], bCaseBlind)) ++i;
        while (j != lo && Key1GreaterThanKey2(&lpKeys[j], &pivot, bCaseBlind)) --j;
        if (i <= j) {
            std::swap(lpKeys[i], lpKeys[j]);
            ++i;
            --j;
        }
    }
    if (lo < j) PlainQuickSort(lpKeys, lo, j, bCaseBlind, nDepth + 1, lpnMaxDepth);
    if (i < hi) PlainQuickSort(lpKeys, i, hi, bCaseBlind, nDepth + 1, lpnMaxDepth);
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
        for (LONG bCaseBlind : {0, 1}) {
            std::vector<SortKey> expected = Abbreviated(keys, bCaseBlind);
            PlainQuickSort(expected.data(), 0, static_cast<LONG>(expected.size()) - 1, bCaseBlind);
            std::vector<SortKey> actual = Abbreviated(keys, bCaseBlind);
            ClassifyAndSortKeys(Context(), actual.data(), static_cast<LONG>(actual.size()), bCaseBlind);
            ASSERT_TRUE(SameRecords(actual, expected)) << "permutation " << nPermutations;
        }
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
        std::vector<SortKey> expected = Abbreviated(keys, bCaseBlind);
        PlainQuickSort(expected.data(), 0, static_cast<LONG>(nKeys) - 1, bCaseBlind);
        std::vector<SortKey> actual = Abbreviated(keys, bCaseBlind);
        RunQuickSort(actual, bCaseBlind);
        ASSERT_TRUE(SameRecords(actual, expected)) << "trial " << nTrial;
    }
}

// On the arrangement that makes every middle pivot the greatest key, the
// steps peel one record per partition. Recursing into the left part would
// go as deep as there are keys; the extender recurses into the smaller
// part only, so the sort fits a stack far smaller than that depth needs.
struct DeepSort {
    std::vector<SortKey> *lpKeys;
};

void *RunDeepSort(void *lpArg)
{
    auto *lpSort = static_cast<DeepSort *>(lpArg);
    RunQuickSort(*lpSort->lpKeys, 0);
    return nullptr;
}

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

    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, STACK_BYTES), 0);
    DeepSort sort = {&keys};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunDeepSort, &sort), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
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

// ---------------------------------------------------------------------------
// ClassifyKeys: a total order is claimed only where every pair provably
// compares by the one form named.

TEST_F(SortKeysTest, ClassifiesOnlyProvablyTotalOrders)
{
    struct Case {
        const char *lpszWhat;
        std::vector<SortKey> keys;
        KeyOrder order;
        KeyOrder blindOrder = order;  // the class when texts are folded
    };
    SortKey disagreeing = Integer(1, 2, WV_FLOAT);
    disagreeing.dValue = 2.5;
    const Case cases[] = {
        {"integers", {Integer(0, 3), Integer(1, -3), Integer(2, 3)}, ORDER_INTEGER},
        {"integers whose doubles disagree still compare as integers",
         {Integer(0, 3, WV_FLOAT), disagreeing},
         ORDER_INTEGER},
        {"integer texts", {Text(0, "10", WV_INT), Integer(1, 9)}, ORDER_INTEGER},
        {"doubles", {Floating(0, 1.5), Floating(1, -0.0), Floating(2, INF)}, ORDER_FLOAT},
        {"integers among doubles", {Integer(0, 2, WV_FLOAT), Floating(1, 2.5)}, ORDER_FLOAT},
        {"a NaN can be cyclic",
         {Floating(0, 1.5), Floating(1, NAN_VALUE), Floating(2, 2.5)},
         ORDER_MAY_BE_CYCLIC},
        {"an integer form that disagrees",
         {disagreeing, Integer(2, 3, WV_FLOAT), Floating(0, 2.2)},
         ORDER_MAY_BE_CYCLIC},
        {"texts", {Text(0, "b"), Text(1, "a"), Text(2, "")}, ORDER_TEXT},
        {"one number among texts", {Text(0, "b"), Number(1, 9), Text(2, "a")}, ORDER_TEXT},
        {"one double among texts", {Text(0, "b"), Floating(1, 1.5, "1.5")}, ORDER_TEXT},
        {"one integer and another double",
         {Text(0, "b"), Text(1, "12", WV_INT), Floating(2, 1.5, "1.5")},
         ORDER_TEXT},
        {"two integers among interleaving texts",
         {Text(0, "1x"), Number(1, 9), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"two doubles among interleaving texts",
         {Text(0, "1x"), Floating(1, 1.5, "1.5"), Floating(2, 2.5, "2.5")},
         ORDER_MAY_BE_CYCLIC},
        {"a text missing", {Text(0, "b"), Floating(1, 1.5)}, ORDER_MAY_BE_CYCLIC},
        {"numbers before words",
         {Text(0, "b"), Number(1, 9), Number(2, -10), Floating(3, 1.5, "1.5")},
         ORDER_NUMBERS_FIRST},
        {"words before numbers",
         {Text(0, "#b"), Number(1, 9), Number(2, -10), Text(3, "!")},
         ORDER_WORDS_FIRST},
        {"a word among the numbers' texts",
         {Text(0, "5x"), Number(1, 9), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"a word equal to a number's text",
         {Text(0, "9"), Number(1, 9), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"a NaN among words",
         {Text(0, "b"), Floating(1, NAN_VALUE, "\xFF"), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"an integer without a double among words",
         {Text(0, "b"), Text(1, "12", WV_INT), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        // '_' (0x5F) sorts after 'E' but before 'e': folding moves the word.
        {"separation depends on the case switch",
         {Text(0, "1_"), Floating(1, 1e5, "1E5"), Floating(2, 1e6, "1E6")},
         ORDER_NUMBERS_FIRST,
         ORDER_WORDS_FIRST},
    };
    for (const Case &c : cases) {
        const LONG nKeys = static_cast<LONG>(c.keys.size());
        EXPECT_EQ(ClassifyKeys(c.keys.data(), nKeys, 0), c.order) << c.lpszWhat;
        EXPECT_EQ(ClassifyKeys(c.keys.data(), nKeys, 1), c.blindOrder) << c.lpszWhat << ", case-blind";
    }
}

// ---------------------------------------------------------------------------
// The fast sorts against the middle-pivot quicksort on random total orders.

enum class Column {
    Integers, WideIntegers, Floats, Texts, NumbersAndWords, WordsAndNumbers, PrefixTies, NumbersAndStems
};

// A range may start this far into a large array: its rows then cross 2^24,
// so that keys of equal value differ in every byte of their rows.
constexpr DWORD HIGH_FIRST_ROW = (DWORD{1} << 24) - 128;

// A random column of a total order, its keys in row order (as the
// gathering leaves them) over rows with gaps where keyless rows stood.
// Few distinct values, so that ties by row are everywhere.
class ColumnMaker {
public:
    ColumnMaker(KeyFactory *lpTest, std::uint32_t nSeed) : lpTest(lpTest), rng(nSeed) {}

    std::vector<SortKey> Make(Column column, DWORD nKeys)
    {
        std::vector<SortKey> keys;
        DWORD dwRow = (rng() % 4 ? 0 : HIGH_FIRST_ROW) + rng() % 3;
        const int nDistinct = 1 + static_cast<int>(rng() % (nKeys + 1));
        for (DWORD n = 0; n < nKeys; ++n, dwRow += 1 + rng() % 2)
            keys.push_back(Key(column, dwRow, nDistinct));
        // One number among texts makes no pair of numbers; a column of
        // doubles needs one key without an integer form to be one.
        SortKey &one = keys[rng() % nKeys];
        if (column == Column::Texts)
            one = rng() % 2 ? lpTest->Number(one.dwRow, 7) : lpTest->Floating(one.dwRow, 0.5, "0.5");
        if (column == Column::Floats) one = lpTest->Floating(one.dwRow, 0.125);
        // A word and two doubles make a column of numbers and words.
        if (column == Column::NumbersAndWords || column == Column::WordsAndNumbers ||
            column == Column::NumbersAndStems) {
            keys[0] = Word(column, keys[0].dwRow);
            keys[1] = lpTest->Floating(keys[1].dwRow, -2.5, "-2.5");
            keys[2] = lpTest->Floating(keys[2].dwRow, 0.5, "0.5");
        }
        return keys;
    }

private:
    SortKey Key(Column column, DWORD dwRow, int nDistinct)
    {
        const int v = static_cast<int>(rng() % nDistinct) - nDistinct / 2;
        switch (column) {
        case Column::Integers:
            return rng() % 4 ? lpTest->Integer(dwRow, v) : lpTest->Number(dwRow, v);
        case Column::WideIntegers: {
            const LONG l = static_cast<LONG>(rng());
            return lpTest->Integer(dwRow, rng() % 8 ? l : (rng() % 2 ? INT32_MIN : INT32_MAX));
        }
        case Column::Floats:
            return FloatKey(dwRow, v);
        case Column::NumbersAndWords:
        case Column::WordsAndNumbers:
            return rng() % 2 ? Word(column, dwRow) : WithText(FloatKey(dwRow, v));
        case Column::PrefixTies:
            return lpTest->Text(dwRow, StemmedText(0));
        case Column::NumbersAndStems:
            // Every stem but the empty one sorts after every number's text.
            return rng() % 2 ? lpTest->Text(dwRow, StemmedText(1)) : WithText(FloatKey(dwRow, v));
        case Column::Texts:
            break;
        }
        // Case variants, unsigned high bytes and prefixes of one another.
        static const char *const lpszParts[] = {"a", "A", "b", "\xE9", "\xC9", "\x80", "z", ""};
        std::string s;
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) s += lpszParts[rng() % 8];
        return lpTest->Text(dwRow, s);
    }

    // Texts that tie in their abbreviations: around one stem of 7, 8 or 9
    // bytes, in either case, of high bytes, a 16-byte stem with a number
    // after it, stems of 40 and 41 bytes that outlast the sort's
    // abbreviations, and the empty text. The stems from nFirstStem on.
    std::string StemmedText(DWORD nFirstStem)
    {
        static const char *const lpszStems[] = {
            "", "abcdefg", "abcdefgh", "abcdefghi", "ABCDEFGH", "\xE9\xC9\x80\xFF\xE9\xC9\x80",
            "CUSTOMER-RECORD-", "CUSTOMER-RECORD-", "ssssssssssssssssssssssssssssssssssssssss",
            "sssssssssssssssssssssssssssssssssssssssss"};
        static const char *const lpszParts[] = {"a", "A", "b", "\xE9", "\xC9", "\x80", "z", ""};
        constexpr DWORD STEMS = sizeof lpszStems / sizeof lpszStems[0];
        std::string s = lpszStems[nFirstStem + rng() % (STEMS - nFirstStem)];
        if (s.rfind("CUSTOMER", 0) == 0) return s + std::to_string(rng() % 300);
        for (int n = static_cast<int>(rng() % 3); n > 0; --n) s += lpszParts[rng() % 8];
        return s;
    }

    // Words of letters sort after every number's text, words that start
    // with '!' or '#' before, with or without folding.
    SortKey Word(Column column, DWORD dwRow)
    {
        static const char *const lpszLetters[] = {"a", "A", "b", "\xE9", "\xC9", "z"};
        std::string s = column == Column::WordsAndNumbers ? (rng() % 2 ? "!" : "#") : "";
        for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) s += lpszLetters[rng() % 6];
        return lpTest->Text(dwRow, s);
    }

    // A number's text, as the gathering writes one: digits, a sign, or the
    // markers of the infinities.
    SortKey WithText(SortKey key)
    {
        if (key.fType & WV_STRING) return key;
        std::string s = key.fType & WV_INT ? std::to_string(key.lValue)
                        : key.dValue == INF ? "+\xFF"
                        : key.dValue == -INF ? "-\x01"
                                             : std::to_string(key.dValue);
        key.fType |= WV_STRING;
        key.lpString = lpTest->Keep(s);
        return key;
    }

    // Signed zeros, infinities, a subnormal, integer forms that agree, and
    // the extremes of the integer range.
    SortKey FloatKey(DWORD dwRow, int v)
    {
        switch (rng() % 10) {
        case 0: return lpTest->Floating(dwRow, rng() % 2 ? -0.0 : 0.0);
        case 1: return lpTest->Floating(dwRow, rng() % 2 ? INF : -INF);
        case 2: return lpTest->Floating(dwRow, rng() % 2 ? 5e-324 : -1e300);
        case 3: return lpTest->Integer(dwRow, v, WV_FLOAT);
        case 4: return lpTest->Number(dwRow, rng() % 2 ? INT32_MIN : 0);
        default: return lpTest->Floating(dwRow, v / 8.0);
        }
    }

    KeyFactory *lpTest;
    std::mt19937 rng;
};

class FastSortTest : public SortKeysTest {
protected:
    // Sorts copies both ways and demands the identical record sequence, in
    // ascending Key1GreaterThanKey2 order.
    void ExpectSameAsQuickSort(const std::vector<SortKey> &column, KeyOrder order, LONG bCaseBlind)
    {
        const std::vector<SortKey> keys = Abbreviated(column, bCaseBlind);
        const LONG nKeys = static_cast<LONG>(keys.size());
        ASSERT_EQ(ClassifyKeys(keys.data(), nKeys, bCaseBlind), order);
        std::vector<SortKey> expected = keys;
        PlainQuickSort(expected.data(), 0, nKeys - 1, bCaseBlind);
        std::vector<SortKey> actual = keys;
        SortByProvenOrder(Context(), actual.data(), nKeys, order, bCaseBlind);
        ASSERT_EQ(Context()->nError, 0);
        ASSERT_TRUE(SameRecords(actual, expected)) << keys.size() << " keys";
        for (LONG n = 1; n < nKeys; ++n)
            ASSERT_TRUE(Key1GreaterThanKey2(&actual[n], &actual[n - 1], bCaseBlind));
        FreeMemChain(Context());
    }

    // Sizes below and above the radix sort's threshold, and a few large.
    static DWORD SizeFor(int nTrial, std::mt19937 &rng)
    {
        if (nTrial % 50 == 0) return 5000 + rng() % 20000;
        return 3 + rng() % 700;
    }
};

struct ColumnCase {
    Column column;
    KeyOrder order;
    const char *lpszName;
};

void PrintTo(const ColumnCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

class FastSortColumns : public FastSortTest, public testing::WithParamInterface<ColumnCase> {};

TEST_P(FastSortColumns, GiveTheQuickSortsArrangementRowForRow)
{
    const ColumnCase &c = GetParam();
    std::mt19937 rng(static_cast<std::uint32_t>(c.column) + 11);
    for (int nTrial = 0; nTrial < 400; ++nTrial) {
        ColumnMaker maker(this, static_cast<std::uint32_t>(nTrial) * 31 + 5);
        const std::vector<SortKey> keys = maker.Make(c.column, SizeFor(nTrial, rng));
        ExpectSameAsQuickSort(keys, c.order, nTrial % 2);
        if (HasFatalFailure()) FAIL() << "trial " << nTrial;
        Clear();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, FastSortColumns,
    testing::Values(ColumnCase{Column::Integers, ORDER_INTEGER, "Integers"},
                    ColumnCase{Column::WideIntegers, ORDER_INTEGER, "WideIntegers"},
                    ColumnCase{Column::Floats, ORDER_FLOAT, "Floats"},
                    ColumnCase{Column::Texts, ORDER_TEXT, "Texts"},
                    ColumnCase{Column::NumbersAndWords, ORDER_NUMBERS_FIRST, "NumbersAndWords"},
                    ColumnCase{Column::WordsAndNumbers, ORDER_WORDS_FIRST, "WordsAndNumbers"},
                    ColumnCase{Column::PrefixTies, ORDER_TEXT, "PrefixTies"},
                    ColumnCase{Column::NumbersAndStems, ORDER_NUMBERS_FIRST, "NumbersAndStems"}),
    [](const testing::TestParamInfo<ColumnCase> &info) { return info.param.lpszName; });

// A run of one value as long as the radix sort's spare space, or one
// record shorter or longer: only the runs that fit are sorted through it.
// The value stands apart from all others, so its records are one bucket
// of the first split, which is then sorted by row as one run. The block is
// too large for a spare space as large as itself.
TEST_F(FastSortTest, GiveTheQuickSortsArrangementForRunsAroundTheSpareSpacesSize)
{
    constexpr DWORD KEYS = 100000;
    constexpr DWORD SPARE = KEYS / RADIX_SPARE_SHARE;
    std::mt19937 rng(3);
    for (DWORD dwRun : {SPARE - 1, SPARE, SPARE + 1}) {
        std::vector<DWORD> rows(KEYS);
        std::iota(rows.begin(), rows.end(), 0u);
        std::shuffle(rows.begin(), rows.end(), rng);
        std::vector<bool> inRun(KEYS, false);
        for (DWORD n = 0; n < dwRun; ++n) inRun[rows[n]] = true;
        std::vector<SortKey> ints, floats;
        for (DWORD r = 0; r < KEYS; ++r) {
            const LONG l = inRun[r] ? 0 : 100000000 + static_cast<LONG>(r) * 1000;
            ints.push_back(Integer(r, l));
            floats.push_back(Floating(r, l));
        }
        SCOPED_TRACE(dwRun);
        ExpectSameAsQuickSort(ints, ORDER_INTEGER, 0);
        ExpectSameAsQuickSort(floats, ORDER_FLOAT, 0);
    }
}

// The arrangements the benchmarks time, through both ways of sorting.
TEST_F(FastSortTest, GiveTheQuickSortsArrangementOnEveryBenchmarkArrangement)
{
    using arrangements::Arrangement;
    constexpr std::uint32_t KEYS = 3000;
    std::vector<std::pair<const char *, std::vector<std::uint32_t>>> cases;
    for (Arrangement a : {Arrangement::Random, Arrangement::Sorted, Arrangement::Reversed,
                          Arrangement::OrganPipe, Arrangement::AllEqual, Arrangement::MiddleKiller})
        cases.emplace_back(arrangements::NameOf(a), arrangements::Ranks(a, KEYS));
    // Descending in pairs of equal keys: the reverse order but for its ties,
    // which must keep their rows ascending.
    std::vector<std::uint32_t> pairs(KEYS);
    for (std::uint32_t n = 0; n < KEYS; ++n) pairs[n] = (KEYS - 1 - n) / 2;
    cases.emplace_back("descending pairs", pairs);
    for (const auto &[lpszName, ranks] : cases) {
        std::vector<SortKey> ints, floats, words;
        for (DWORD r = 0; r < ranks.size(); ++r) {
            ints.push_back(Integer(r, static_cast<LONG>(ranks[r]) - 1500));
            floats.push_back(Floating(r, ranks[r] * 0.25));
            words.push_back(Text(r, std::string("k").append(std::to_string(ranks[r] + 100000))));
        }
        SCOPED_TRACE(lpszName);
        ExpectSameAsQuickSort(ints, ORDER_INTEGER, 0);
        ExpectSameAsQuickSort(floats, ORDER_FLOAT, 0);
        ExpectSameAsQuickSort(words, ORDER_TEXT, 1);
    }
}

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

// The keys are gathered through the reference host bound to the context.
using GatheredKeysTest = SortKeysTest;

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
    int nSeen[ORDER_WORDS_FIRST + 1] = {};
    long nNumberTexts = 0;
    for (int nTrial = 0; nTrial < TRIALS; ++nTrial) {
        const DWORD dwRows = maker.Size();
        std::vector<refhost::Value> elements;
        for (Element kind : maker.Column(dwRows)) elements.push_back(maker.Make(kind));
        const refhost::ArrayHandle hArray =
            host.NewArray({dwRows}, [&](const refhost::Subscript &sub) { return elements[sub.dwIndex[0]]; });
        WilValue vvArray = refhost::Across<WilValue>(host.ToRecord(refhost::Value(hArray)));
        SortKey *lpKeys = nullptr;
        LONG nUsable = 0;
        const LONG bCaseBlind = nTrial % 2;
        ArraySortGetKeys(Context(), &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
        ASSERT_EQ(Context()->nError, 0) << "trial " << nTrial;
        const std::vector<SortKey> keys(lpKeys, lpKeys + nUsable);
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

        std::vector<SortKey> expected = keys;
        PlainQuickSort(expected.data(), 0, nUsable - 1, bCaseBlind);
        std::vector<SortKey> actual = keys;
        ClassifyAndSortKeys(Context(), actual.data(), nUsable, bCaseBlind);
        ASSERT_EQ(Context()->nError, 0) << "trial " << nTrial;
        ASSERT_TRUE(SameRecords(actual, expected))
            << "trial " << nTrial << ": " << nUsable << " keys, class "
            << ClassifyKeys(keys.data(), nUsable, bCaseBlind) << (bCaseBlind ? ", case-blind" : "");
        FreeMemChain(Context());
        host.ReleaseStringSpace();
        host.FreeArray(hArray);
    }
    // Every way of sorting was taken, so every one was compared.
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
    const DWORD dwRows = static_cast<DWORD>(elements.size());
    const refhost::ArrayHandle hArray =
        host.NewArray({dwRows}, [&](const refhost::Subscript &sub) { return elements[sub.dwIndex[0]]; });
    WilValue vvArray = refhost::Across<WilValue>(host.ToRecord(refhost::Value(hArray)));
    for (LONG bCaseBlind : {0, 1}) {
        SortKey *lpKeys = nullptr;
        LONG nUsable = 0;
        ArraySortGetKeys(Context(), &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
        ASSERT_EQ(Context()->nError, 0);
        ASSERT_EQ(nUsable, static_cast<LONG>(dwRows));
        for (LONG n = 0; n < nUsable; ++n) {
            const Case &c = cases[lpKeys[n].dwRow];
            EXPECT_EQ(lpKeys[n].fType, WV_STRING | c.fForms) << "'" << c.lpszText << "'" << bCaseBlind;
            if (c.fForms & WV_FLOAT) {
                EXPECT_EQ(lpKeys[n].dValue, c.dValue) << "'" << c.lpszText << "'";
            }
            if (c.fForms & WV_INT) {
                EXPECT_EQ(lpKeys[n].lValue, c.dValue) << "'" << c.lpszText << "'";
            }
        }
        FreeMemChain(Context());
    }
    host.FreeArray(hArray);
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
                const refhost::ArrayHandle hArray = host.NewArray(
                    {dwRows}, [&](const refhost::Subscript &sub) { return elements[sub.dwIndex[0]]; });
                WilValue vvArray = refhost::Across<WilValue>(host.ToRecord(Value(hArray)));
                SortKey *lpKeys = nullptr;
                LONG nUsable = 0;
                ArraySortGetKeys(Context(), &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
                ASSERT_EQ(Context()->nError, 0);
                // Long columns are cyclic as a whole, so their subranges meet the hand-off.
                if (dwRows >= 1000) {
                    ASSERT_EQ(ClassifyKeys(lpKeys, nUsable, bCaseBlind), ORDER_MAY_BE_CYCLIC)
                        << kind.lpszName;
                }
                std::vector<SortKey> expected(lpKeys, lpKeys + nUsable);
                PlainQuickSort(expected.data(), 0, nUsable - 1, bCaseBlind);
                ClassifyAndSortKeys(Context(), lpKeys, nUsable, bCaseBlind);
                ASSERT_EQ(Context()->nError, 0);
                ASSERT_TRUE(SameRecords(std::vector<SortKey>(lpKeys, lpKeys + nUsable), expected))
                    << kind.lpszName << ", " << dwRows << " rows" << (bCaseBlind ? ", case-blind" : "");
                FreeMemChain(Context());
                host.ReleaseStringSpace();
                host.FreeArray(hArray);
            }
        }
    }
}

// Called directly, the QuickSort hands a whole range of one provable class
// to the fast sort from 16 keys up and sorts 15 by its own steps; either
// way the arrangement is the plain steps' one.
TEST_F(FastSortTest, QuickSortAroundTheHandOffThresholdKeepsTheStepsArrangement)
{
    std::mt19937 rng(16);
    for (LONG nKeys : {15, 16, 17}) {
        for (int nTrial = 0; nTrial < 50; ++nTrial) {
            std::vector<SortKey> ints, words;
            for (DWORD r = 0; r < static_cast<DWORD>(nKeys); ++r) {
                ints.push_back(Integer(r, static_cast<LONG>(rng() % 6)));
                words.push_back(Text(r, std::string(1 + rng() % 2, static_cast<char>("aAbB"[rng() % 4]))));
            }
            for (std::vector<SortKey> *lpColumn : {&ints, &words}) {
                const LONG bCaseBlind = nTrial % 2;
                *lpColumn = Abbreviated(*lpColumn, bCaseBlind);
                std::vector<SortKey> expected = *lpColumn;
                PlainQuickSort(expected.data(), 0, nKeys - 1, bCaseBlind);
                RunQuickSort(*lpColumn, bCaseBlind);
                ASSERT_TRUE(SameRecords(*lpColumn, expected)) << nKeys << " keys, trial " << nTrial;
            }
            Clear();
        }
    }
}

// Split in place, as a handed-off subrange is, a run longer than insertion
// takes whose values fill fewer buckets than the distribution has hands:
// the hands run out of buckets before they are all busy, and every record
// must still reach its bucket. Rows descend against the values, so that
// every record moves.
TEST_F(FastSortTest, RadixSplitsInPlaceARunOfFewerValuesThanHands)
{
    struct Case {
        std::vector<double> values;
        DWORD dwKeys;
    };
    const Case cases[] = {{{7, 9}, 40}, {{-1, 0, 1}, 17}, {{0.5, 2.5}, 33}, {{-2.5, 0, 1e9}, 24}};
    for (const Case &c : cases) {
        std::vector<SortKey> ints, floats;
        for (DWORD r = 0; r < c.dwKeys; ++r) {
            const double d = c.values[(c.dwKeys - 1 - r) * c.values.size() / c.dwKeys];
            ints.push_back(Integer(r, static_cast<LONG>(d)));
            floats.push_back(Floating(r, d));
        }
        std::vector<SortKey> expectedInts = ints, expectedFloats = floats;
        PlainQuickSort(expectedInts.data(), 0, static_cast<LONG>(c.dwKeys) - 1, 0);
        PlainQuickSort(expectedFloats.data(), 0, static_cast<LONG>(c.dwKeys) - 1, 0);
        RadixSortIntegers(ints.data(), c.dwKeys, nullptr, 0);
        RadixSortFloats(floats.data(), c.dwKeys, nullptr, 0);
        EXPECT_TRUE(SameRecords(ints, expectedInts)) << c.values.size() << " values, " << c.dwKeys << " keys";
        EXPECT_TRUE(SameRecords(floats, expectedFloats)) << c.values.size() << " values, " << c.dwKeys << " keys";
    }
}

#ifndef _WIN32
// The radix sort of many numbers or texts takes one call block and nothing
// else: as large as the key block up to 65536 keys, a fifth of it above;
// the comparison sorts take nothing at all.
TEST_F(FastSortTest, RadixTakesOneBlockOfAFifthOfTheKeyBlock)
{
    struct Case {
        LONG nKeys;
        size_t nSpareKeys;
    };
    for (const Case c : {Case{1000, 1000}, Case{65536, 65536}, Case{65537, 13107}, Case{100000, 20000}}) {
        std::vector<SortKey> ints, floats, words;
        for (DWORD r = 0; r < static_cast<DWORD>(c.nKeys); ++r) {
            const LONG l = static_cast<LONG>((r * 7919) % 613);
            ints.push_back(Integer(r, l));
            floats.push_back(Floating(r, l / 4.0));
            words.push_back(Text(r, "w" + std::to_string(l)));
        }
        words = Abbreviated(words, 0);
        for (const auto &[column, order] :
             {std::pair{ints, ORDER_INTEGER}, std::pair{floats, ORDER_FLOAT}, std::pair{words, ORDER_TEXT}}) {
            std::vector<SortKey> keys = column;
            platform::ResetAllocations();
            const size_t nBefore = platform::LiveBytes();
            SortByProvenOrder(Context(), keys.data(), c.nKeys, order, 0);
            EXPECT_EQ(platform::AllocationCount(), 1) << c.nKeys << " keys, class " << order;
            EXPECT_LE(platform::PeakBytes() - nBefore, c.nSpareKeys * sizeof(SortKey) + 64)
                << c.nKeys << " keys, class " << order;
            FreeMemChain(Context());
        }
    }

    // Numbers and words sort beside the texts made for their numbers, so
    // their block is a twentieth of the key block: 5000 keys of 100000.
    constexpr LONG GROUPED_KEYS = 100000;
    std::vector<SortKey> grouped;
    for (DWORD r = 0; r < static_cast<DWORD>(GROUPED_KEYS); ++r)
        grouped.push_back(r % 2 ? Number(r, static_cast<LONG>((r * 7919) % 613)) : Text(r, "w" + std::to_string(r)));
    grouped = Abbreviated(grouped, 0);
    ASSERT_EQ(ClassifyKeys(grouped.data(), GROUPED_KEYS, 0), ORDER_NUMBERS_FIRST);
    platform::ResetAllocations();
    const size_t nBefore = platform::LiveBytes();
    SortByProvenOrder(Context(), grouped.data(), GROUPED_KEYS, ORDER_NUMBERS_FIRST, 0);
    EXPECT_EQ(platform::AllocationCount(), 1);
    EXPECT_LE(platform::PeakBytes() - nBefore, 5000 * sizeof(SortKey) + 64);
    FreeMemChain(Context());

    constexpr LONG KEYS = 1000;
    std::vector<SortKey> ints, words;
    for (DWORD r = 0; r < KEYS; ++r) {
        const LONG l = static_cast<LONG>((r * 7919) % 613);
        ints.push_back(Integer(r, l));
        words.push_back(Text(r, std::to_string(l)));
        words.back().uPrefix = ExpectedPrefix(words.back().lpString, 0);
    }
    platform::ResetAllocations();
    SortByProvenOrder(Context(), words.data(), RADIX_MIN_KEYS - 1, ORDER_TEXT, 0);
    SortByProvenOrder(Context(), ints.data(), RADIX_MIN_KEYS - 1, ORDER_INTEGER, 0);
    EXPECT_EQ(platform::AllocationCount(), 0);
}

// Without its block the radix sort fails like any call memory and leaves
// the keys as they were.
TEST_F(FastSortTest, RadixWithoutMemoryFailsWith913)
{
    constexpr LONG KEYS = 1000;
    std::vector<SortKey> ints, words, numbersAndWords;
    for (DWORD r = 0; r < KEYS; ++r) {
        const LONG l = static_cast<LONG>((r * 7919) % 613);
        ints.push_back(Integer(r, l));
        words.push_back(Text(r, "w" + std::to_string(l)));
        numbersAndWords.push_back(r % 2 ? Number(r, l) : Text(r, "w" + std::to_string(l)));
    }
    words = Abbreviated(words, 1);
    numbersAndWords = Abbreviated(numbersAndWords, 1);
    ASSERT_EQ(ClassifyKeys(numbersAndWords.data(), KEYS, 1), ORDER_NUMBERS_FIRST);
    for (const auto &[column, order] : {std::pair{ints, ORDER_INTEGER}, std::pair{words, ORDER_TEXT},
                                        std::pair{numbersAndWords, ORDER_NUMBERS_FIRST}}) {
        std::vector<SortKey> keys = column;
        Context()->nError = 0;
        Context()->nErrorKind = -1;
        platform::ResetAllocations();
        platform::FailAllocationAt(1);
        SortByProvenOrder(Context(), keys.data(), KEYS, order, 1);
        platform::FailAllocationAt(0);
        EXPECT_EQ(Context()->nError, 913) << "class " << order;
        EXPECT_EQ(Context()->nErrorKind, -3) << "class " << order;
        EXPECT_TRUE(SameRecords(keys, column)) << "class " << order;
    }
}
#endif

}  // namespace
