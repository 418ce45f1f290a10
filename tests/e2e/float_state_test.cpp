// The extender in a host whose thread runs in other floating-point modes:
// exceptions unmasked, another rounding, subnormals flushed, and a host
// whose own code changes its modes in the middle of a call. The results
// are the very bytes of a call in the extender's own modes, and those that
// depend on rounding or on subnormals are the literal texts and positions
// of round to nearest with subnormals kept; no exception ends the host, and
// the host finds the modes its code last chose in each of its callbacks and
// after each return.
#include "e2e/harness.h"
#include "support/arrangements.h"
#include "support/float_states.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using harness::FN_LOCATE;
using harness::FN_LOCATE_NC;
using harness::FN_SORT;
using harness::FN_SORT_NC;
using harness::FN_TO_LIST;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::FloatState;
using refhost::Host;
using refhost::Nested;
using refhost::Outcome;
using refhost::Subscript;
using refhost::Value;
using float_states::EXTENDER_STATE;
using float_states::StateCase;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// A value's flags and the exact bits of every form they announce, so that
// NaNs and signed zeros compare as what they are.
std::string Bits(const Value &value)
{
    std::string s = std::to_string(value.fType) + ':';
    if (value.fType == refhost::WV_ARRAY) return s + "array";
    if (value.fType & refhost::WV_INT) s += std::to_string(value.lValue) + ':';
    if (value.fType & refhost::WV_FLOAT) {
        std::uint64_t qwBits;
        std::memcpy(&qwBits, &value.dValue, sizeof qwBits);
        s += std::to_string(qwBits) + ':';
    }
    if (value.fType & refhost::WV_STRING) s += '"' + value.sText + '"';
    return s;
}

// Elements as bytes, one after another.
std::string Bits(const std::vector<Value> &elements)
{
    std::string s;
    for (const Value &element : elements) s += ' ' + Bits(element);
    return s;
}

// A call's outcome as bytes: kind, value, and a result array's elements.
std::string Bits(const Host &host, const Outcome &out)
{
    std::string s = std::to_string(out.nResults) + '/' + std::to_string(out.nKind) + ' ' + Bits(out.value);
    if (out.hArray) s += Bits(host.Contents(out.hArray).elements);
    return s;
}

// Doubles a list or a sort writes or parses: specials, subnormals, values
// whose text a wrong rounding would change.
const Nested DOUBLES = {0.1,     0.3,     0.7,  1.1,    2.675,     1e23,      2.5e300,
                        19.99,   1e10,    -0.0, 5e-324, 1.5e-323,  1e-310,    2.2250738585072014e-308,
                        1.7976931348623157e308,  INF,    -INF,      NAN_VALUE, 123456789.125,
                        1.0 / 3, -2.5,    99999999.99999998};

// Numbers mixed with texts that read as numbers past the double range, or
// below its smallest subnormal.
const Nested MIXED_KEYS = {3.5, NAN_VALUE, "9e308", INF, "99999999999999999999", -INF, "1e-400",
                           "-9e308", 0.1, "0.1", 2, -0.0, "2.5e300", 1e-310, "1e308"};

// Each call builds its own arrays in the host it is given.
struct CallCase {
    const char *lpszName;
    std::function<Outcome(Host &)> call;
};

// Many floating keys take the sort's radix path rather than a comparison sort.
ArrayHandle ManyDoubles(Host &host)
{
    return host.NewArray({1000}, [](const Subscript &s) {
        const double d = (static_cast<double>(s.dwIndex[0] * 7919 % 1000) - 500) / 7.0;
        return s.dwIndex[0] % 97 == 0 ? Value(s.dwIndex[0] % 2 ? INF : NAN_VALUE) : Value(d);
    });
}

const CallCase CALLS[] = {
    {"ListOfDoubles", [](Host &h) { return h.Call(FN_TO_LIST, h.MakeArray(DOUBLES), ","); }},
    {"SortOfDoubles", [](Host &h) { return h.Call(FN_SORT, h.MakeArray(DOUBLES)); }},
    {"SortDescendingOfDoubles", [](Host &h) { return h.Call(FN_SORT, h.MakeArray(DOUBLES), 1); }},
    {"SortOfManyDoubles", [](Host &h) { return h.Call(FN_SORT, ManyDoubles(h)); }},
    {"SortOfNumbersAndNumericTexts", [](Host &h) { return h.Call(FN_SORT, h.MakeArray(MIXED_KEYS)); }},
    {"CaseBlindSortOfNumbersAndNumericTexts",
     [](Host &h) { return h.Call(FN_SORT_NC, h.MakeArray(MIXED_KEYS)); }},
    {"CaseBlindSortOfATextAndItsDouble",
     [](Host &h) { return h.Call(FN_SORT_NC, h.MakeArray({"0.1", 0.1, "0.3", 0.30000000000000004})); }},
    {"LocateTextOfADouble", [](Host &h) { return h.Call(FN_LOCATE, h.MakeArray({1, 0.2, 0.1}), "0.1"); }},
    {"LocateTextOfADoubleBelowItsDecimal",
     [](Host &h) { return h.Call(FN_LOCATE, h.MakeArray({0.1, 0.30000000000000004, 0.3}), "0.3"); }},
    {"LocateTextPastTheRange",
     [](Host &h) { return h.Call(FN_LOCATE, h.MakeArray({1, INF, 9e307, "9e308"}), "9e308"); }},
    {"LocateLongIntegerText",
     [](Host &h) { return h.Call(FN_LOCATE_NC, h.MakeArray({1e20, 5}), "99999999999999999999"); }},
    {"LocateDoubleAmongTexts",
     [](Host &h) { return h.Call(FN_LOCATE, h.MakeArray({"9e308", "0.1", "x"}), 0.1); }},
};

// Results that do not come from a second run through the same guard: a
// guard whose own modes were wrong would agree with itself.
struct LiteralCase {
    const char *lpszName;
    std::function<Outcome(Host &)> call;
    Value result;
};

const LiteralCase LITERALS[] = {
    {"ListOfAValueBelowItsDecimalAndSubnormals",
     [](Host &h) { return h.Call(FN_TO_LIST, h.MakeArray({0.3, 1e-310, 5e-324}), ","); },
     Value("0.3,9.99999999e-311,4.94065645e-324")},
    {"ListOfALargeValueAboveItsDecimal",
     [](Host &h) { return h.Call(FN_TO_LIST, h.MakeArray({2.5e300}), ","); }, Value("2.5e+300")},
    {"LocateTextOfADoubleAboveItsDecimal",
     [](Host &h) { return h.Call(FN_LOCATE, h.MakeArray({0.2, 0.1}), "0.1"); }, Value(1)},
};

// The calls and the literal rows, in a host whose floating-point state the
// caller chose, against a reference host in the extender's own modes.
// Returns the number of calls made.
long ExpectTheResultsOfTheExtendersModes(Host &host)
{
    Host reference;
    reference.RunCallsIn(EXTENDER_STATE);
    EXPECT_NE(reference.Initialize(harness::Extender()), -1);
    for (const CallCase &c : CALLS) {
        SCOPED_TRACE(c.lpszName);
        const Outcome expected = c.call(reference);
        EXPECT_TRUE(expected.Succeeded()) << expected.Message();
        const Outcome out = c.call(host);
        EXPECT_EQ(Bits(host, out), Bits(reference, expected));
    }
    for (const LiteralCase &c : LITERALS) {
        SCOPED_TRACE(c.lpszName);
        const Outcome out = c.call(host);
        EXPECT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(out.value, c.result);
    }
    EXPECT_EQ(reference.Terminate(), 1);
    const refhost::FloatChecks &checks = reference.FloatStateChecks();
    EXPECT_EQ(checks.nMismatches, 0) << "the reference first found " << checks.firstMismatch;
    return static_cast<long>(std::size(CALLS) + std::size(LITERALS));
}

// Every request, every result and every return found the modes the host
// ran its calls in, or those its own code changed to.
void ExpectTheHostsModesThroughout(const Host &host, long nCalls, long nEntries)
{
    const refhost::FloatChecks &checks = host.FloatStateChecks();
    EXPECT_EQ(checks.nMismatches, 0) << "first found " << checks.firstMismatch;
    EXPECT_EQ(checks.nCallbacks, host.Count(refhost::RequestKind::Any) + nCalls);
    EXPECT_EQ(checks.nReturns, nEntries);
}

class FloatStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(FloatStateTest, ResultsAreThoseOfTheExtendersOwnModes)
{
    Host host;
    host.RunCallsIn(GetParam().state);
    ASSERT_NE(host.Initialize(harness::Extender()), -1);
    // Enumeration asks for every entry and the one past the end.
    const long nEnumerations = static_cast<long>(host.Enumerate().size()) + 1;
    const long nCalls = ExpectTheResultsOfTheExtendersModes(host);
    EXPECT_EQ(host.Terminate(), 1);
    // Initialization, enumeration, the calls and termination.
    ExpectTheHostsModesThroughout(host, nCalls, 1 + nEnumerations + nCalls + 1);
}

// A host whose own code changes its modes inside every call, at its first
// or second request (a library it calls into may do that): from the
// extender's own modes into this state, where the entry did not switch,
// and from this state into the extender's own, where it did.
TEST_P(FloatStateTest, AHostThatChangesItsModesInACallFindsThemAndTheSameResults)
{
    const FloatState state = GetParam().state;
    for (const auto &[start, changed] : {std::pair{EXTENDER_STATE, state}, std::pair{state, EXTENDER_STATE}}) {
        for (const long nCallback : {1L, 2L}) {
            SCOPED_TRACE(testing::Message() << "from " << start << " to " << changed << " at callback " << nCallback);
            Host host;
            host.RunCallsIn(start);
            host.ChangeModesAtCallback(nCallback, changed);
            ASSERT_NE(host.Initialize(harness::Extender()), -1);
            const long nCalls = ExpectTheResultsOfTheExtendersModes(host);
            EXPECT_EQ(host.Terminate(), 1);
            ExpectTheHostsModesThroughout(host, nCalls, 1 + nCalls + 1);
            EXPECT_EQ(host.FloatStateChecks().nModeChanges, nCalls);
        }
    }
}

// A VARIANT element is released through the host's own interface, which is
// host code as much as its services are: it too runs in the host's modes.
TEST_P(FloatStateTest, AVariantIsReleasedInTheHostsModes)
{
    Host host;
    host.RunCallsIn(GetParam().state);
    ASSERT_NE(host.Initialize(harness::Extender()), -1);
    refhost::CountedUnknown *lpUnknown = host.NewUnknown();
    const ArrayHandle hArray = host.MakeArray({1.5, Value::Variant(lpUnknown)});
    const long nRequestsBefore = host.Count(refhost::RequestKind::Any);
    const refhost::FloatChecks before = host.FloatStateChecks();

    const Outcome out = host.Call(FN_TO_LIST, hArray, ",");
    EXPECT_EQ(out.nKind, harness::KIND_VARIANT_VALUE) << out.Message();
    EXPECT_EQ(lpUnknown->Releases(), 1);
    const refhost::FloatChecks &checks = host.FloatStateChecks();
    EXPECT_EQ(checks.nMismatches, 0) << "first found " << checks.firstMismatch;
    // The call's requests, its one result, and the release.
    EXPECT_EQ(checks.nCallbacks - before.nCallbacks,
              host.Count(refhost::RequestKind::Any) - nRequestsBefore + 1 + 1);
    EXPECT_EQ(host.Terminate(), 1);
}

// Numbers among words sort in two blocks, the numbers compared as doubles:
// a host that treats subnormals as zero would tie them with the zeros and
// put them in row order. Literal arrangements for few keys, in each case
// mode and on each side of the words; many keys against the extender's own
// modes, where the blocks go through the radix sorts.
TEST_P(FloatStateTest, NumbersAmongWordsSortAsInTheExtendersModes)
{
    struct LiteralSort {
        const char *lpszName;
        LONG nCode;
        Nested keys;
        Nested sorted;
    };
    const LiteralSort literals[] = {
        {"NumbersFirst", FN_SORT, {5e-324, "b", 1e-310, "a", 0.0, -0.0, 2.5},
         {0.0, -0.0, 5e-324, 1e-310, 2.5, "a", "b"}},
        {"WordsFirst", FN_SORT, {5e-324, "!b", 1e-310, "!a", 0.0, -0.0, 2.5},
         {"!a", "!b", 0.0, -0.0, 5e-324, 1e-310, 2.5}},
        {"CaseBlindWordsFirst", FN_SORT_NC, {5e-324, "!B", 1e-310, "!a", 0.0, -0.0, 2.5},
         {"!a", "!B", 0.0, -0.0, 5e-324, 1e-310, 2.5}},
    };
    Host host;
    host.RunCallsIn(GetParam().state);
    ASSERT_NE(host.Initialize(harness::Extender()), -1);
    for (const LiteralSort &c : literals) {
        SCOPED_TRACE(c.lpszName);
        const Outcome out = host.Call(c.nCode, host.MakeArray(c.keys));
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(Bits(host.Contents(out.hArray).elements), Bits(ArrayContents::Of(c.sorted).elements));
    }
    const auto manyKeys = [](Host &h) {
        return h.NewArray({600}, [](const Subscript &s) {
            const DWORD n = s.dwIndex[0];
            if (n % 5 == 0) return Value("w" + std::to_string(n * 7919 % 600));
            return Value(n % 7 == 0 ? (n % 2 ? 1e-310 : 5e-324) * (n % 3) : (static_cast<double>(n * 7919 % 600) - 300) / 7.0);
        });
    };
    Host reference;
    reference.RunCallsIn(EXTENDER_STATE);
    ASSERT_NE(reference.Initialize(harness::Extender()), -1);
    for (const LONG nCode : {FN_SORT, FN_SORT_NC}) {
        const Outcome expected = reference.Call(nCode, manyKeys(reference));
        const Outcome out = host.Call(nCode, manyKeys(host));
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(Bits(host, out), Bits(reference, expected));
    }
    EXPECT_EQ(reference.Terminate(), 1);
    EXPECT_EQ(host.Terminate(), 1);
    EXPECT_EQ(host.FloatStateChecks().nMismatches, 0) << "first found " << host.FloatStateChecks().firstMismatch;
}

// A search compares doubles as the extender's modes do, in any host: two
// zeros are equal, a subnormal is not zero, a NaN finds nothing. A host
// that treats subnormals as zero must not find 1e-310 where 0 is sought.
TEST_P(FloatStateTest, ALocateFindsDoublesAsInTheExtendersModes)
{
    struct LiteralLocate {
        const char *lpszName;
        Nested column;
        Value sought;
        LONG nRow;
    };
    const LiteralLocate literals[] = {
        {"ZeroNotASubnormal", {1e-310, 5e-324, -0.0}, Value(0.0), 2},
        {"SubnormalNotZero", {0.0, 1e-310, 5e-324}, Value(5e-324), 2},
        {"NaNFindsNothing", {NAN_VALUE, 1.0, "nan"}, Value(NAN_VALUE), -1},
        {"InfinityItself", {-INF, 1.7976931348623157e308, INF}, Value(INF), 2},
    };
    Host host;
    host.RunCallsIn(GetParam().state);
    ASSERT_NE(host.Initialize(harness::Extender()), -1);
    for (const LiteralLocate &c : literals) {
        SCOPED_TRACE(c.lpszName);
        const Outcome out = host.Call(FN_LOCATE, host.MakeArray(c.column), c.sought);
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(out.value, Value(c.nRow));
    }
    EXPECT_EQ(host.Terminate(), 1);
    EXPECT_EQ(host.FloatStateChecks().nMismatches, 0) << "first found " << host.FloatStateChecks().firstMismatch;
}

// The sticky flags are the host's record of what its own code raised: a
// host finds, in each callback and after each return, the flags it entered
// with and those its code raised since, none of the extender's (a list of
// doubles raises inexact, denormal and invalid). Entry states and what is
// found are literals, so that a guard and its reference cannot agree on a
// wrong word.
TEST(FloatFlagsTest, AHostFindsOnlyTheFlagsItsOwnCodeRaised)
{
    struct Case {
        const char *lpszName;
        FloatState entry;
        long nRaisingCallback;  // the callback in which the host's code loads raised; 0 none
        FloatState raised;
        DWORD dwMxcsrAfter;  // after every call
    };
    const Case cases[] = {
        {"ExtendersModesNoFlag", {0x1F80, 0x027F}, 0, {}, 0x1F80},
        {"ExtendersModesInvalidFlagAtEntry", {0x1F81, 0x027F}, 0, {}, 0x1F81},
        {"ExtendersModesOverflowRaisedInACallback", {0x1F80, 0x027F}, 2, {0x1F88, 0x027F}, 0x1F88},
        {"RoundingDownNoFlag", {0x3F80, 0x067F}, 0, {}, 0x3F80},
    };
    const std::function<Outcome(Host &)> calls[] = {
        [](Host &h) { return h.Call(FN_TO_LIST, h.MakeArray(DOUBLES), ","); },
        [](Host &h) { return h.Call(FN_SORT, h.MakeArray(DOUBLES)); },
        [](Host &h) { return h.Call(FN_SORT, h.MakeArray(MIXED_KEYS)); },
        [](Host &h) { return h.Call(FN_LOCATE, h.MakeArray({"x", "0.3", "1e-310"}), 1e-310); },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lpszName);
        Host host;
        host.RunCallsIn(c.entry);
        host.ChangeModesAtCallback(c.nRaisingCallback, c.raised);
        ASSERT_NE(host.Initialize(harness::Extender()), -1);
        for (const auto &call : calls) {
            const Outcome out = call(host);
            EXPECT_TRUE(out.Succeeded()) << out.Message();
            const refhost::FloatChecks &checks = host.FloatStateChecks();
            EXPECT_EQ(checks.lastReturn.dwMxcsr, c.dwMxcsrAfter) << checks.lastReturn;
            EXPECT_EQ(checks.nFlagMismatches, 0) << "first found " << checks.firstFlagMismatch;
        }
        EXPECT_EQ(host.Terminate(), 1);
    }
}

// Part numbers as integers, as decimal texts and with a letter, some NaNs
// among them, in the arrangement against the middle pivot: the plain
// steps pass their budget and the scan tree ranks the decimals by their
// doubles and tells the NaNs apart, in the extender's modes whatever the
// host's; the same rows come out as in a host of the extender's modes.
TEST_P(FloatStateTest, KillerColumnsSortThroughTheScanTreeAsInTheExtendersModes)
{
    constexpr DWORD ROWS = 4000;
    constexpr LONG BASE = 1000000000;
    const std::vector<std::uint32_t> ranks = arrangements::MiddleKillerRanks(ROWS);
    const auto killer = [&ranks](Host &h) {
        return h.NewArray({ROWS}, [&ranks](const Subscript &s) {
            const std::uint32_t r = ranks[s.dwIndex[0]];
            if (r % 997 == 5) return Value(std::numeric_limits<double>::quiet_NaN());
            if (r % 3 == 0) return Value(BASE + static_cast<LONG>(r));
            if (r % 3 == 1) return Value(std::to_string(BASE + static_cast<LONG>(r)) + ".5");
            return Value(std::to_string(BASE + static_cast<LONG>(r)) + "x");
        });
    };
    Host host;
    host.RunCallsIn(GetParam().state);
    ASSERT_NE(host.Initialize(harness::Extender()), -1);
    Host reference;
    reference.RunCallsIn(EXTENDER_STATE);
    ASSERT_NE(reference.Initialize(harness::Extender()), -1);
    for (const LONG nCode : {FN_SORT, FN_SORT_NC}) {
        const Outcome expected = reference.Call(nCode, killer(reference));
        const Outcome out = host.Call(nCode, killer(host));
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_EQ(Bits(host, out), Bits(reference, expected));
    }
}

INSTANTIATE_TEST_SUITE_P(States, FloatStateTest, testing::ValuesIn(float_states::HostStates),
                         [](const testing::TestParamInfo<StateCase> &info) { return info.param.lpszName; });

}  // namespace
