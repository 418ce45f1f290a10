// ArraySort and ArraySortNC through the host: key forms and their
// conversions, case-blind order, ranges, keyless rows, ties in both
// directions, columns, and the arrangement a cyclic column comes out in.
#include "e2e/harness.h"

#include <string>
#include <vector>

using harness::AllForms;
using harness::FN_SORT;
using harness::FN_SORT_NC;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::Nested;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Subscript;
using refhost::Value;
using refhost::WV_FLOAT;
using refhost::WV_NOKEY_INT2;
using refhost::WV_NOKEY_INT;
using refhost::WV_STRING;

namespace {

// A value with extra host flags, such as the no-key flags beside WV_INT.
Value Flagged(Value value, DWORD fExtra)
{
    value.fType |= fExtra;
    return value;
}

struct SortCase {
    const char *lpszName;
    LONG nCode;
    Nested input;
    std::vector<Value> args;  // after the array: descending, column, first, last
    Nested expected;
};

void PrintTo(const SortCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

class SortCases : public harness::HostTest, public testing::WithParamInterface<SortCase> {};

std::string NameOf(const testing::TestParamInfo<SortCase> &info) { return info.param.lpszName; }

// The result has the source's shape and the expected rows; the source and
// the arguments are left as they were, and only the result stays alive.
TEST_P(SortCases, GiveTheExpectedRows)
{
    const SortCase &c = GetParam();
    const ArrayHandle hSource = host.MakeArray(c.input);
    const ArrayContents before = host.Contents(hSource);
    std::vector<Value> args = {Value(hSource)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome out = host.CallWith(c.nCode, args);
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    EXPECT_EQ(host.Contents(out.hArray), ArrayContents::Of(c.expected));
    EXPECT_EQ(host.Contents(hSource), before);
    EXPECT_TRUE(out.bArgumentsIntact);
    EXPECT_EQ(host.LiveArrays(), 2);
}

const Value KEYLESS_INT = Flagged(Value(1), WV_NOKEY_INT);
const Value KEYLESS_INT2 = Flagged(Value(0), WV_NOKEY_INT2);
const Value EMPTY;
const Value WIDE(u"w");

INSTANTIATE_TEST_SUITE_P(
    Keys, SortCases,
    testing::Values(
        SortCase{"Integers", FN_SORT, {3, -1, 2, 10, -2147483647 - 1}, {}, {-2147483647 - 1, -1, 2, 3, 10}},
        SortCase{"IntegerTextsAsIntegers", FN_SORT, {"10", "9", "abc"}, {}, {"9", "10", "abc"}},
        SortCase{"TextsWithBlanksAndZerosReadAsIntegers", FN_SORT, {" 7 ", "-0", "05", 6}, {},
                 {"-0", "05", 6, " 7 "}},
        SortCase{"FloatBetweenIntegers", FN_SORT, {3, 2.5, 2}, {}, {2, 2.5, 3}},
        SortCase{"FloatTextAfterIntegerAsDoubles", FN_SORT, {"1e3", 999, "0.5"}, {}, {"0.5", 999, "1e3"}},
        SortCase{"NumbersBeforeWordsAsTheirTexts", FN_SORT, {10, "abc", 9, 2.5, "-x"}, {},
                 {"-x", 2.5, 9, 10, "abc"}},
        // The word falls between the numbers' texts '1' and '2', which are
        // made side by side: each must end where it ends.
        SortCase{"NumberTextsInterleaveWithAWord", FN_SORT, {1, 2, "1!"}, {}, {1, "1!", 2}},
        SortCase{"NegativeZeroTiesWithZeroByRow", FN_SORT, {{0.0, "a"}, {-0.0, "b"}, {-1.0, "c"}}, {},
                 {{-1.0, "c"}, {0.0, "a"}, {-0.0, "b"}}},
        SortCase{"IntegerFormWinsOverDisagreeingDouble", FN_SORT,
                 {AllForms(2, 9.0, "x"), AllForms(3, 1.0, "y")}, {},
                 {AllForms(2, 9.0, "x"), AllForms(3, 1.0, "y")}},
        SortCase{"ExactCaseUpperFirst", FN_SORT, {"a", "B"}, {}, {"B", "a"}},
        SortCase{"CaseBlind", FN_SORT_NC, {"a", "B"}, {}, {"a", "B"}},
        // Octal escapes: 0xE9 and 0xC9, the small and capital e acute.
        SortCase{"CaseBlindFoldsAccentedLetters", FN_SORT_NC, {"\351b", "\311a"}, {}, {"\311a", "\351b"}},
        SortCase{"ExactAccentedByByte", FN_SORT, {"\351a", "\311b", "z"}, {}, {"z", "\311b", "\351a"}},
        SortCase{"CaseBlindTiesByRow", FN_SORT_NC, {{"ABC", 0}, {"abc", 1}, {"Abc", 2}, {"ab", 3}}, {},
                 {{"ab", 3}, {"ABC", 0}, {"abc", 1}, {"Abc", 2}}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Ties, SortCases,
    testing::Values(
        SortCase{"EqualKeysKeepSourceOrder", FN_SORT, {{5, "r0"}, {3, "r1"}, {5, "r2"}}, {},
                 {{3, "r1"}, {5, "r0"}, {5, "r2"}}},
        SortCase{"DescendingIsTheExactReverse", FN_SORT, {{5, "r0"}, {3, "r1"}, {5, "r2"}}, {1},
                 {{5, "r2"}, {5, "r0"}, {3, "r1"}}},
        SortCase{"AnyNonZeroIsDescending", FN_SORT, {1, 3, 2}, {-7}, {3, 2, 1}},
        SortCase{"EqualTextsDescending", FN_SORT_NC, {{"x", 0}, {"X", 1}, {"a", 2}}, {1},
                 {{"X", 1}, {"x", 0}, {"a", 2}}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Keyless, SortCases,
    testing::Values(
        SortCase{"KeylessRowsFollowInSourceOrder", FN_SORT,
                 {3, KEYLESS_INT, 1, EMPTY, 2, WIDE, KEYLESS_INT2}, {},
                 {1, 2, 3, KEYLESS_INT, EMPTY, WIDE, KEYLESS_INT2}},
        SortCase{"KeylessRowsFollowDescendingToo", FN_SORT, {3, KEYLESS_INT, 1, EMPTY, 2}, {1},
                 {3, 2, 1, KEYLESS_INT, EMPTY}},
        SortCase{"NoKeyFlagsMatterOnlyBesideAnInteger", FN_SORT,
                 {Flagged(Value(2.5), WV_NOKEY_INT), Flagged(Value("a"), WV_NOKEY_INT2), 1.5}, {},
                 {1.5, Flagged(Value(2.5), WV_NOKEY_INT), Flagged(Value("a"), WV_NOKEY_INT2)}},
        SortCase{"AllKeylessUnchanged", FN_SORT, {KEYLESS_INT, EMPTY, WIDE}, {1}, {KEYLESS_INT, EMPTY, WIDE}},
        SortCase{"OneUsableKeyAmongKeyless", FN_SORT, {EMPTY, 4, EMPTY}, {}, {4, EMPTY, EMPTY}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Ranges, SortCases,
    testing::Values(
        SortCase{"InnerRange", FN_SORT, {9, 4, 3, 2, 0}, {0, 0, 1, 3}, {9, 2, 3, 4, 0}},
        SortCase{"ReversedRangeSameRows", FN_SORT, {9, 4, 3, 2, 0}, {0, 0, 3, 1}, {9, 2, 3, 4, 0}},
        SortCase{"NegativeLastMeansTheEnd", FN_SORT, {9, 4, 3, 2, 0}, {0, 0, 2, -1}, {9, 4, 0, 2, 3}},
        SortCase{"LastPastTheEndMeansTheEnd", FN_SORT, {9, 4, 3, 2, 0}, {0, 0, 2, 99}, {9, 4, 0, 2, 3}},
        SortCase{"LastAtTheRowCountMeansTheEnd", FN_SORT, {9, 4, 3, 2, 0}, {0, 0, 2, 5}, {9, 4, 0, 2, 3}},
        SortCase{"NegativeFirstMeansRowZero", FN_SORT, {9, 4, 3, 2, 0}, {0, 0, -5, 2}, {3, 4, 9, 2, 0}},
        SortCase{"OneRowRangeIsACopy", FN_SORT, {9, 4, 3}, {0, 0, 1, 1}, {9, 4, 3}},
        SortCase{"OneRowArrayIsACopy", FN_SORT, {{"only", 1}}, {1}, {{"only", 1}}},
        // Rows 0 to 2^31 - 1 count 2^31, which a signed 32-bit count holds
        // as a negative number: the short path's plain copy, no key read.
        SortCase{"RangeCountWrappingBelowTwoIsACopy", FN_SORT, {9, 4, 3}, {0, 0, 2147483647, 0}, {9, 4, 3}},
        SortCase{"KeylessAtTheRangesEnd", FN_SORT, {9, EMPTY, 3, 2, 0}, {0, 0, 0, 3}, {2, 3, 9, EMPTY, 0}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Columns, SortCases,
    testing::Values(
        SortCase{"SecondColumn", FN_SORT, {{"a", 3}, {"b", 1}, {"c", 2}}, {0, 1},
                 {{"b", 1}, {"c", 2}, {"a", 3}}},
        SortCase{"ColumnZeroOfOneDimension", FN_SORT, {2, 1}, {0, 0}, {1, 2}},
        SortCase{"NegativeColumnUntestedOnAOneRowRange", FN_SORT, {{1, 2}, {0, 3}}, {0, -1, 1, 1},
                 {{1, 2}, {0, 3}}},
        // Three dimensions: the key is (r, 1, 0); every element of a row moves.
        SortCase{"WholeRowsOfThreeDimensions", FN_SORT,
                 {{{1, 2}, {30, 0}}, {{3, 4}, {10, 0}}, {{5, 6}, {20, 0}}}, {0, 1},
                 {{{3, 4}, {10, 0}}, {{5, 6}, {20, 0}}, {{1, 2}, {30, 0}}}}),
    NameOf);

// A column whose keys compare in a cycle (10 > 9 as integers, '5x' > '10'
// and '9' > '5x' as texts) has no sorted order: the middle-pivot quicksort's
// steps decide the arrangement, which depends on where the keys start.
INSTANTIATE_TEST_SUITE_P(
    Cyclic, SortCases,
    testing::Values(SortCase{"StartingTenFiveXNine", FN_SORT, {10, "5x", 9}, {}, {10, "5x", 9}},
                    SortCase{"StartingFiveXTenNine", FN_SORT, {"5x", 10, 9}, {}, {9, 10, "5x"}},
                    SortCase{"StartingNineFiveXTen", FN_SORT, {9, "5x", 10}, {}, {10, "5x", 9}},
                    SortCase{"DescendingReversesTheSteps", FN_SORT, {"5x", 10, 9}, {1}, {"5x", 10, 9}}),
                    NameOf);

class SortTest : public harness::HostTest {};

TEST_F(SortTest, KeyColumnPastTheArrayFailsWith111)
{
    const std::string sText = "111:  Sort key column is greater than array dimensions";
    const ArrayHandle hOne = host.MakeArray({1, 2});
    const ArrayHandle hTwo = host.MakeArray({{1, 2}, {3, 4}});
    for (const auto &[hArray, nColumn] : {std::pair{hOne, 1}, std::pair{hTwo, 2}, std::pair{hTwo, 99}}) {
        host.ResetLog();
        ExpectFailure(host.Call(FN_SORT, hArray, 0, nColumn), harness::KIND_PLAIN, sText);
        EXPECT_EQ(host.Count(RequestKind::Create), 0) << "no result array is made";
    }
    EXPECT_EQ(host.LiveArrays(), 2);
}

// The range is not held to the array: the key fetch past the last row
// fails with the host's status, and the result array made is freed.
TEST_F(SortTest, FirstRowPastTheEndFailsAtTheFetch)
{
    const ArrayHandle hArray = host.MakeArray({3, 1, 2});
    const Outcome out = host.Call(FN_SORT, hArray, 0, 0, 5);
    ExpectFailure(out, harness::KIND_HOST_OR_MEMORY,
                  harness::HostFailureText(harness::GET_BASE, harness::FETCH_LIMIT, refhost::HOST_OUT_OF_BOUNDS));
    EXPECT_EQ(host.LiveArrays(), 1);
    EXPECT_EQ(host.Contents(hArray), ArrayContents::Of({3, 1, 2}));
}

// A negative column reaches the host as a large index, which it refuses.
TEST_F(SortTest, NegativeColumnIsTheHostsToRefuse)
{
    const ArrayHandle hArray = host.MakeArray({{3, 1}, {2, 0}});
    ExpectFailure(host.Call(FN_SORT, hArray, 0, -1), harness::KIND_HOST_OR_MEMORY,
                  harness::HostFailureText(harness::GET_BASE, harness::FETCH_LIMIT, refhost::HOST_OUT_OF_BOUNDS));
    EXPECT_EQ(host.LiveArrays(), 1);
}

// Each key is fetched once and each row copied once: one get per key, and
// per element one get and one store.
TEST_F(SortTest, RequestsOneFetchPerKeyAndOneCopyPerElement)
{
    const ArrayHandle hArray = host.MakeArray({{4, "d"}, {2, "b"}, {3, "c"}, {1, "a"}});
    host.ResetLog();
    const Outcome out = host.Call(FN_SORT, hArray, 1, 0, 1, 2);
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    EXPECT_EQ(host.Count(RequestKind::Describe), 1);
    EXPECT_EQ(host.Count(RequestKind::Create), 1);
    EXPECT_EQ(host.Count(RequestKind::Get), 2 + 8);
    EXPECT_EQ(host.Count(RequestKind::Store), 8);
    EXPECT_EQ(host.Contents(out.hArray), ArrayContents::Of({{4, "d"}, {3, "c"}, {2, "b"}, {1, "a"}}));
}

// A sort of a few hundred rows takes the fast path for each total order
// and the quicksort's own steps for a mixed column; both must agree with the
// order of the keys, keep ties in source order and move whole rows.
TEST_F(SortTest, LargeColumnsOfEachKindSortByValueThenRow)
{
    constexpr DWORD ROWS = 600;
    struct Kind {
        const char *lpszName;
        Value (*lpfnKey)(DWORD);
    };
    const Kind kinds[] = {
        {"integers", [](DWORD r) { return Value(static_cast<LONG>((r * 7919) % 97) - 48); }},
        {"doubles", [](DWORD r) { return Value(((r * 7919) % 97) / 4.0 - 12); }},
        {"integer texts", [](DWORD r) { return Value(std::to_string((r * 7919) % 97)); }},
        {"numbers of both kinds", [](DWORD r) { return r % 2 ? Value(static_cast<LONG>((r * 7919) % 97))
                                                              : Value(((r * 7919) % 97) + 0.5); }},
    };
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.lpszName);
        const ArrayHandle hArray =
            host.NewArray({ROWS, 2}, [&](const Subscript &s) {
                return s.dwIndex[1] == 0 ? kind.lpfnKey(s.dwIndex[0])
                                         : Value(static_cast<LONG>(s.dwIndex[0]));
            });
        for (LONG bDescending : {0, 1}) {
            const Outcome out = host.Call(FN_SORT, hArray, bDescending);
            ASSERT_TRUE(out.Succeeded()) << out.Message();
            const ArrayContents result = host.Contents(out.hArray);
            // Column 1 names each row's source row: the key moved with it.
            for (DWORD r = 0; r < ROWS; ++r) {
                const LONG nSource = result.At({r, 1}).lValue;
                ASSERT_TRUE(nSource >= 0 && nSource < static_cast<LONG>(ROWS)) << "row " << r;
                ASSERT_EQ(result.At({r, 0}), kind.lpfnKey(static_cast<DWORD>(nSource))) << "row " << r;
            }
            for (DWORD r = 1; r < ROWS; ++r) {
                const Value &prev = result.At({r - 1, 0}), &key = result.At({r, 0});
                const double dPrev = prev.fType & WV_STRING ? std::stod(prev.sText)
                                     : prev.fType & WV_FLOAT ? prev.dValue : prev.lValue;
                const double dKey = key.fType & WV_STRING ? std::stod(key.sText)
                                    : key.fType & WV_FLOAT ? key.dValue : key.lValue;
                const LONG nPrevRow = result.At({r - 1, 1}).lValue, nRow = result.At({r, 1}).lValue;
                if (bDescending)
                    ASSERT_TRUE(dPrev > dKey || (dPrev == dKey && nPrevRow > nRow)) << "row " << r;
                else
                    ASSERT_TRUE(dPrev < dKey || (dPrev == dKey && nPrevRow < nRow)) << "row " << r;
            }
            host.FreeArray(out.hArray);
        }
    }
}

}  // namespace
