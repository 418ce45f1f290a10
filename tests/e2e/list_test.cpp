// ArrayToList through the host: the delimiter argument, the range rules
// (a first row past the end means the last row), the texts of numbers,
// and the column test.
#include "e2e/harness.h"

#include <limits>
#include <string>
#include <vector>

using harness::FN_TO_LIST;
using refhost::ArrayHandle;
using refhost::Nested;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Subscript;
using refhost::Value;
using refhost::WV_FLOAT;
using refhost::WV_INT;

namespace {

struct ListCase {
    const char *lpszName;
    Nested array;
    std::vector<Value> args;  // after the array: delimiter, column, first, last
    std::string sList;
};

void PrintTo(const ListCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

std::string NameOf(const testing::TestParamInfo<ListCase> &info) { return info.param.lpszName; }

class ListCases : public harness::HostTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListCases, JoinTheColumn)
{
    const ListCase &c = GetParam();
    std::vector<Value> args = {Value(host.MakeArray(c.array))};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome out = host.CallWith(FN_TO_LIST, args);
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    EXPECT_EQ(out.value, Value(c.sList));
    EXPECT_TRUE(out.bArgumentsIntact);
}

// One element of each kind a list writes: a text, an integer, a double.
const Nested MIXED = {"a", 5, 2.5};

INSTANTIATE_TEST_SUITE_P(
    Delimiters, ListCases,
    testing::Values(ListCase{"TabByDefault", MIXED, {}, "a\t5\t2.5"},
                    ListCase{"Comma", MIXED, {","}, "a,5,2.5"},
                    ListCase{"OnlyTheFirstCharacterCounts", MIXED, {", "}, "a,5,2.5"},
                    ListCase{"EmptyTextJoinsWithNothing", MIXED, {""}, "a52.5"},
                    ListCase{"HighByteDelimiter", MIXED, {"\xE9"}, "a\xE9" "5\xE9" "2.5"},
                    ListCase{"DelimiterInsideAnElementIsKept", {"x,y", "z"}, {","}, "x,y,z"},
                    ListCase{"EmptyElementsKeepTheirDelimiters", {"a", "", "c"}, {","}, "a,,c"},
                    ListCase{"LastElementEmpty", {"a", ""}, {","}, "a,"},
                    ListCase{"OneElement", {7}, {","}, "7"}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Ranges, ListCases,
    testing::Values(ListCase{"FromRowOne", MIXED, {",", 0, 1}, "5,2.5"},
                    ListCase{"OneRow", MIXED, {",", 0, 1, 1}, "5"},
                    ListCase{"ReversedRangeExchanged", MIXED, {",", 0, 2, 0}, "a,5,2.5"},
                    ListCase{"FirstPastTheEndMeansTheLastRow", MIXED, {",", 0, 7}, "2.5"},
                    ListCase{"FirstPastTheEndWithAnEarlierLast", MIXED, {",", 0, 7, 1}, "5,2.5"},
                    // Row 3 of three rows is the first past the end, for either row.
                    ListCase{"FirstAtTheRowCountMeansTheLastRow", MIXED, {",", 0, 3}, "2.5"},
                    ListCase{"LastAtTheRowCountMeansTheLastRow", MIXED, {",", 0, 1, 3}, "5,2.5"},
                    ListCase{"NegativesMeanTheWholeColumn", MIXED, {",", 0, -3, 99}, "a,5,2.5"}),
    NameOf);

// Numbers are written as DoubleToString and LongToString write them; an
// element with a text is written as its text whatever else it holds.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ListCases,
    testing::Values(
        ListCase{"Integers", {0, -7, 2147483647, -2147483647 - 1}, {","}, "0,-7,2147483647,-2147483648"},
        ListCase{
            "DoublesCutNotRounded", {19.99, 1e10, 0.1, -0.0, 1e-9}, {";"}, "19.98999999;1e+10;0.1;0.0;1e-09"},
        ListCase{"Infinities",
                 {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
                 {","},
                 "+\xFF,-\x01"},
        ListCase{"TextWinsOverOtherForms",
                 {[] {
                     Value v("seven");
                     v.fType |= WV_INT | WV_FLOAT;
                     v.lValue = 7;
                     v.dValue = 7;
                     return v;
                 }()},
                 {","},
                 "seven"},
        ListCase{"DoubleWinsOverInteger",
                 {[] {
                     Value v(1.5);
                     v.fType |= WV_INT;
                     v.lValue = 9;
                     return v;
                 }()},
                 {","},
                 "1.5"}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Columns, ListCases,
    testing::Values(
        ListCase{"FirstColumnByDefault", {{"a", 1}, {"b", 2}, {"c", 3}}, {","}, "a,b,c"},
        ListCase{"SecondColumn", {{"a", 1}, {"b", 2}, {"c", 3}}, {",", 1}, "1,2,3"},
        ListCase{"OneElementPerRowOfThreeDimensions", {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, {",", 1}, "3,7"}),
    NameOf);

class ListTest : public harness::HostTest {};

TEST_F(ListTest, ColumnPastTheArrayFailsWith115)
{
    const std::string sText = "115:  Selected Column is greater than array dimensions";
    ExpectFailure(host.Call(FN_TO_LIST, host.MakeArray({"a", 5, 2.5}), ",", 1), harness::KIND_PLAIN, sText);
    ExpectFailure(host.Call(FN_TO_LIST, host.MakeArray({{"a", 1}, {"b", 2}, {"c", 3}}), ",", 2),
                  harness::KIND_PLAIN, sText);
}

// Each element is fetched twice, once to measure and once to build, and
// the list is one block whatever its length.
TEST_F(ListTest, FetchesEachElementTwiceIntoOneBlock)
{
    const ArrayHandle hArray = host.MakeArray({"a", 5, 2.5, "d"});
    host.ResetLog();
    const Outcome out = host.Call(FN_TO_LIST, hArray, "-", 0, 1, 2);
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    EXPECT_EQ(out.value, Value("5-2.5"));
    EXPECT_EQ(host.Count(RequestKind::Get), 4);

    // A list of 2000 rows still takes one block.
    const ArrayHandle hLong = host.NewArray({2000}, [](const Subscript &s) {
        return Value(std::string(1 + s.dwIndex[0] % 50, 'x'));
    });
    const long nBefore = harness::ExtenderAllocations();
    ASSERT_TRUE(host.Call(FN_TO_LIST, hLong, ",").Succeeded());
    EXPECT_EQ(harness::ExtenderAllocations() - nBefore, 1);
}

// Long texts and many numbers fill the measured block exactly: a list of
// the longest numbers and of texts well past any fixed buffer.
TEST_F(ListTest, LongListsComeOutWhole)
{
    constexpr DWORD ROWS = 2000;
    const ArrayHandle hArray = host.NewArray({ROWS}, [](const Subscript &s) {
        const DWORD r = s.dwIndex[0];
        if (r % 3 == 0) return Value(-99999999.99999998);
        if (r % 3 == 1) return Value(-2147483647 - 1);
        return Value(std::string(1 + r % 700, static_cast<char>('a' + r % 26)));
    });
    const Outcome out = host.Call(FN_TO_LIST, hArray, "|");
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    std::string sExpected;
    for (DWORD r = 0; r < ROWS; ++r) {
        if (r) sExpected += '|';
        if (r % 3 == 0) sExpected += "-99999999.99999998";
        else if (r % 3 == 1) sExpected += "-2147483648";
        else sExpected += std::string(1 + r % 700, static_cast<char>('a' + r % 26));
    }
    EXPECT_EQ(out.value.sText, sExpected);
}

// A negative column reaches the host as a large index, which it refuses.
TEST_F(ListTest, NegativeColumnIsTheHostsToRefuse)
{
    ExpectFailure(host.Call(FN_TO_LIST, host.MakeArray({{1, 2}}), ",", -1), harness::KIND_HOST_OR_MEMORY,
                  harness::HostFailureText(harness::GET_BASE, harness::FETCH_LIMIT, refhost::HOST_OUT_OF_BOUNDS));
}

// A host whose texts come out longer on the second read than when the list
// was measured: the list keeps to its block. What still fits (the list's
// two spare bytes, a missing delimiter's byte, what a number left unused)
// is written; what does not fails the call as a lack of memory, and nothing
// is left behind.
TEST_F(ListTest, TextsLongerOnTheSecondReadStayInsideTheBlock)
{
    struct Case {
        Nested array;
        const char *lpszDelimiter;
        std::size_t nGrowth;
        const char *lpszList;  // null: the call fails with 913
    };
    const Case cases[] = {
        {{"a"}, ",", 1, "a+"},
        {{"a"}, ",", 2, nullptr},
        {{"a", "b"}, ",", 1, nullptr},
        {{"a", "b"}, "", 1, "a+b+"},
        {{"a", "b"}, "", 2, nullptr},
        {{"abc", "d"}, ",", 1, nullptr},
        {{"abc", ""}, ",", 1, "abc+,"},
        {{"abc", ""}, ",", 2, nullptr},
        {{"abc", 5, "d"}, ",", 1, "abc+,5,d+"},
        // The number meets exactly the bytes counted for any number, or one
        // byte fewer.
        {{"abc", 5}, ",", 2, "abc++,5"},
        {{"abc", 5}, ",", 3, nullptr},
        {{5, 2.5, "d"}, ",", 1, "5,2.5,d+"},
        {{"x", 5, 2.5}, ",", 1, "x+,5,2.5"},
        {{"first", "second", std::string(3000, 't')}, ";", 5000, nullptr},
    };
    for (const Case &c : cases) {
        const ArrayHandle hArray = host.MakeArray(c.array);
        SCOPED_TRACE(host.Contents(hArray));
        const long nBlocks = harness::ExtenderBlocks();
        host.LengthenTextsOnReread(c.nGrowth);
        const Outcome out = host.Call(FN_TO_LIST, hArray, c.lpszDelimiter);
        host.LengthenTextsOnReread(0);
        if (c.lpszList) {
            ASSERT_TRUE(out.Succeeded()) << out.Message();
            EXPECT_EQ(out.value, Value(c.lpszList));
        } else {
            ExpectFailure(out, harness::KIND_HOST_OR_MEMORY, harness::MessageText(message_texts::MSG_NO_MEMORY));
        }
        EXPECT_EQ(harness::ExtenderBlocks(), nBlocks);
        EXPECT_EQ(host.LiveArrays(), 1);
        host.FreeArray(hArray);
    }
}

}  // namespace
