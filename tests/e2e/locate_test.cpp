// ArrayItemLocate and ArrayItemLocateNC through the host: which forms of
// the sought value meet which elements, the first match of a range, and
// the column and range rules.
#include "e2e/harness.h"

#include <limits>
#include <string>
#include <vector>

using harness::AllForms;
using harness::FN_LOCATE;
using harness::FN_LOCATE_NC;
using refhost::ArrayHandle;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Value;
using refhost::WV_INT;

namespace {

struct MatchCase {
    Value sought;
    Value element;
    bool bExact;  // found by ArrayItemLocate
    bool bBlind;  // found by ArrayItemLocateNC
};

void PrintTo(const MatchCase &c, std::ostream *lpOut) { *lpOut << c.sought << " for " << c.element; }

class MatchCases : public harness::HostTest, public testing::WithParamInterface<MatchCase> {};

// The element stands in row 1 behind a text that matches none of the
// sought values, so a find answers 1 and a miss -1.
TEST_P(MatchCases, FindTheElementOrNot)
{
    const MatchCase &c = GetParam();
    const ArrayHandle hArray = host.MakeArray({"zz", c.element});
    for (const auto &[nCode, bFound] : {std::pair{FN_LOCATE, c.bExact}, std::pair{FN_LOCATE_NC, c.bBlind}}) {
        const Outcome out = host.Call(nCode, hArray, c.sought);
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(out.value, Value(bFound ? 1 : -1)) << (nCode == FN_LOCATE ? "exact" : "case-blind");
        EXPECT_TRUE(out.bArgumentsIntact);
    }
}

const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    SoughtInteger, MatchCases,
    testing::Values(MatchCase{5, 5, true, true}, MatchCase{5, 5.0, true, true}, MatchCase{5, "5", true, true},
                    MatchCase{5, " 5", true, true}, MatchCase{5, "05", true, true},
                    MatchCase{5, "5.0", true, true}, MatchCase{5, "5e0", true, true},
                    MatchCase{5, 6, false, false}, MatchCase{5, "6", false, false},
                    MatchCase{5, "5x", false, false},
                    MatchCase{5, Value(), false, false}));

INSTANTIATE_TEST_SUITE_P(
    SoughtText, MatchCases,
    testing::Values(MatchCase{"5", 5, true, true}, MatchCase{"5", 5.0, true, true},
                    MatchCase{"5", "5", true, true}, MatchCase{"5", "05", true, true},
                    MatchCase{"5", "5.0", true, true}, MatchCase{"05", 5, true, true},
                    MatchCase{"5.0", 5, false, false}, MatchCase{"5.0", 5.0, true, true},
                    MatchCase{"ABC", "abc", false, true}, MatchCase{"\xC9t\xC9", "\xE9t\xE9", false, true},
                    MatchCase{"abc", "abcd", false, false}, MatchCase{"x", 0, false, false},
                    MatchCase{"x", 0.0, false, false}, MatchCase{"", "", true, true}));

// A double with no text meets only doubles and texts that read as one; a
// NaN beside a text leaves the text to meet.
INSTANTIATE_TEST_SUITE_P(
    SoughtDouble, MatchCases,
    testing::Values(MatchCase{5.0, 5.0, true, true}, MatchCase{5.0, "5", true, true},
                    MatchCase{5.0, "5.0", true, true}, MatchCase{5.0, 5, false, false},
                    MatchCase{-0.0, 0.0, true, true}, MatchCase{2.5, "2.50", true, true},
                    MatchCase{NAN_VALUE, NAN_VALUE, false, false}, MatchCase{NAN_VALUE, "x", false, false},
                    MatchCase{AllForms(3, NAN_VALUE, "x"), "X", false, true}));

// An element is met by the first of its forms that the sought value shares.
INSTANTIATE_TEST_SUITE_P(ElementForms, MatchCases,
                         testing::Values(MatchCase{7, AllForms(1, 2.0, "7"), true, true},
                                         MatchCase{2.0, AllForms(1, 2.0, "x"), true, true},
                                         MatchCase{"x", AllForms(1, 2.0, "X"), false, true},
                                         MatchCase{1, AllForms(9, 2.0, "x"), false, false},
                                         MatchCase{u"5", 5, false, false}));

class LocateTest : public harness::HostTest {
protected:
    LONG Locate(LONG nCode, ArrayHandle hArray, const std::vector<Value> &more)
    {
        std::vector<Value> args = {Value(hArray)};
        args.insert(args.end(), more.begin(), more.end());
        const Outcome out = host.CallWith(nCode, args);
        EXPECT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(out.value.fType, static_cast<DWORD>(WV_INT));
        return out.value.lValue;
    }
};

TEST_F(LocateTest, FirstMatchOfTheRange)
{
    const ArrayHandle hArray = host.MakeArray({0, 1, 7, 3, 7, 5});
    const struct {
        std::vector<Value> args;
        LONG nRow;
    } cases[] = {
        {{7}, 2},          {{7, 0, 3}, 4},      {{7, 0, 3, 5}, 4},  {{7, 0, 5, 3}, 4},  {{7, 0, 0, 1}, -1},
        {{7, 0, -4, 2}, 2}, {{7, 0, 5, -1}, -1}, {{7, 0, 3, 99}, 4}, {{8}, -1},          {{7, 0, 2, 2}, 2},
        // A last row at the row count means the last row: nothing past it is read.
        {{8, 0, 2, 6}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(Locate(FN_LOCATE, hArray, c.args), c.nRow);
    }
}

// The scan stops at the first match: nothing after it is read.
TEST_F(LocateTest, ReadsNoRowAfterTheMatch)
{
    refhost::CountedUnknown *lpUnknown = host.NewUnknown();
    const ArrayHandle hArray = host.MakeArray({1, 2, Value::Variant(lpUnknown), 4});
    host.ResetLog();
    EXPECT_EQ(Locate(FN_LOCATE, hArray, {2}), 1);
    EXPECT_EQ(host.Count(RequestKind::Get), 2);
}

TEST_F(LocateTest, SearchesTheGivenColumn)
{
    const ArrayHandle hArray = host.MakeArray({{"a", 1, 0}, {"b", 2, 0}, {"c", 3, 0}});
    EXPECT_EQ(Locate(FN_LOCATE, hArray, {"c"}), 2);
    EXPECT_EQ(Locate(FN_LOCATE, hArray, {2, 1}), 1);
    EXPECT_EQ(Locate(FN_LOCATE, hArray, {"c", 1}), -1);
}

// An array as the sought value matches nothing and reads no element.
TEST_F(LocateTest, SoughtArrayFindsNothing)
{
    const ArrayHandle hArray = host.MakeArray({1, 2});
    const ArrayHandle hOther = host.MakeArray({1});
    host.ResetLog();
    EXPECT_EQ(Locate(FN_LOCATE, hArray, {Value(hOther)}), -1);
    EXPECT_EQ(host.Count(RequestKind::Get), 0);
}

TEST_F(LocateTest, ColumnPastTheArrayFailsWith116)
{
    const std::string sText = "116:  ArraySearch column is greater than array dimensions";
    ExpectFailure(host.Call(FN_LOCATE, host.MakeArray({1, 2}), 1, 1), harness::KIND_PLAIN, sText);
    ExpectFailure(host.Call(FN_LOCATE_NC, host.MakeArray({{1, 2}, {3, 4}}), 1, 2), harness::KIND_PLAIN,
                  sText);
}

// A range reaching past the array fails at the host only when no row
// before the end matches; a negative column is the host's to refuse.
TEST_F(LocateTest, RowsAndColumnsPastTheArrayAreTheHostsToRefuse)
{
    const ArrayHandle hArray = host.MakeArray({{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(Locate(FN_LOCATE, hArray, {5, 0, 9}), 2);
    const std::string sOutOfBounds =
        harness::HostFailureText(harness::GET_BASE, harness::FETCH_LIMIT, refhost::HOST_OUT_OF_BOUNDS);
    ExpectFailure(host.Call(FN_LOCATE, hArray, 7, 0, 9), harness::KIND_HOST_OR_MEMORY, sOutOfBounds);
    ExpectFailure(host.Call(FN_LOCATE, hArray, 7, -1), harness::KIND_HOST_OR_MEMORY, sOutOfBounds);
}

}  // namespace
