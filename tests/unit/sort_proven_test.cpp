// The sorts of a proven order (proven.cpp, radix.cpp): on every total order
// they must give exactly the middle-pivot QuickSort's arrangement, with the
// one spare block they are given and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "functions/sort/order.h"
#include "functions/sort/proven.h"
#include "functions/sort/radix.h"
#include "support/arrangements.h"
#include "support/sort_keys.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

namespace {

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
        ASSERT_EQ(ClassifyKeys(keys.data(), static_cast<LONG>(keys.size()), bCaseBlind), order);
        ASSERT_TRUE(SortsAsThePlainQuickSort(keys, bCaseBlind, [&](SortKey *lpKeys, LONG nKeys) {
            SortByProvenOrder(Context(), lpKeys, nKeys, order, bCaseBlind);
            for (LONG n = 1; n < nKeys; ++n)
                ASSERT_TRUE(Key1GreaterThanKey2(&lpKeys[n], &lpKeys[n - 1], bCaseBlind));
        }));
        ASSERT_EQ(Context()->nError, 0);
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

// One of 613 values for row r, neighbouring rows far apart in value.
LONG Scattered(DWORD r) { return static_cast<LONG>((r * 7919) % 613); }

// Texts on a stem of 8 kilobytes tie in every abbreviation the radix sort
// makes of them, so each abbreviation made further on nests the sort's
// frames once more, until the level limit leaves the run to comparison.
// Without the limit the sort would nest a level per 8 bytes of the stem,
// over a thousand deep. The thread gets 64 KB, as the QuickSort's depth
// test does: with the limit these texts sort in it, without it they
// overflow it, in the optimized, sanitized and Win32 builds alike. No
// spare block, so that every run is split in place.
TEST_F(FastSortTest, RadixSortsTextsOnALongSharedStemOnASmallStack)
{
    constexpr DWORD KEYS = 300;
    constexpr size_t STACK_BYTES = 64 * 1024;
    const std::string stem(8 * 1024, 's');
    const char *const lpszParts[] = {"a", "A", "b", "\xE9", "\xC9", ""};
    std::vector<SortKey> texts;
    for (DWORD r = 0; r < KEYS; ++r)
        texts.push_back(Text(r, stem + lpszParts[r % 6] + std::to_string(Scattered(r) % 50)));
    for (LONG bCaseBlind : {0, 1}) {
        const auto sortOnASmallStack = [&](SortKey *lpKeys, LONG nKeys) {
            RunOnAStackOf(STACK_BYTES,
                          [&] { RadixSortTexts(lpKeys, static_cast<DWORD>(nKeys), nullptr, 0, bCaseBlind); });
        };
        EXPECT_TRUE(SortsAsThePlainQuickSort(Abbreviated(texts, bCaseBlind), bCaseBlind, sortOnASmallStack))
            << (bCaseBlind ? "case-blind" : "exact");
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
        EXPECT_TRUE(SortsAsThePlainQuickSort(ints, 0, [](SortKey *lpKeys, LONG nKeys) {
            RadixSortIntegers(lpKeys, static_cast<DWORD>(nKeys), nullptr, 0);
        })) << c.values.size() << " values";
        EXPECT_TRUE(SortsAsThePlainQuickSort(floats, 0, [](SortKey *lpKeys, LONG nKeys) {
            RadixSortFloats(lpKeys, static_cast<DWORD>(nKeys), nullptr, 0);
        })) << c.values.size() << " values";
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
            const LONG l = Scattered(r);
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
        grouped.push_back(r % 2 ? Number(r, Scattered(r)) : Text(r, "w" + std::to_string(r)));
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
        const LONG l = Scattered(r);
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
        const LONG l = Scattered(r);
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
