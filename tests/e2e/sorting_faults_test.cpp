// Fault sweeps over sorting, locating and joining: every host request of a
// call fails in turn, and natively every allocation of the extender, until
// a run completes. Each faulted run must give exactly one callback with the
// failed request's message and kind, leak no block, leave no result array
// alive and leave the source array as it was; the run without a fault must
// give the clean result.
#include "e2e/harness.h"

#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/faults.h"
#endif

using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::Host;
using refhost::LoggedRequest;
using refhost::Nested;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Value;

namespace {

// Statuses with their own message in every family, and one past every
// family's limit, which gets the family's plain message.
constexpr LONG STATUSES[] = {refhost::HOST_OUT_OF_BOUNDS, 99};

// Rows enough for the radix sort, which takes a block of its own.
constexpr DWORD RADIX_ROWS = 300;

struct SweepCase {
    const char *lpszName;
    LONG nCode;
    std::function<ArrayHandle(Host &)> lpfnMake;
    std::vector<Value> args;  // after the array
    long nAllocations;        // the extender's allocations in a clean run
};

void PrintTo(const SweepCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }
std::string NameOf(const testing::TestParamInfo<SweepCase> &info) { return info.param.lpszName; }

// What a failed request of each kind reaches the host as.
std::string FailureText(RequestKind kind, LONG nStatus)
{
    switch (kind) {
    case RequestKind::Describe:
    case RequestKind::Create:
        return harness::HostFailureText(2200, 15, nStatus);
    case RequestKind::Get:
        return harness::HostFailureText(2000, 15, nStatus);
    case RequestKind::Store:
        return harness::HostFailureText(2100, 15, nStatus);
    default:
        ADD_FAILURE() << "no such request expected: " << kind;
        return "";
    }
}

class FaultSweeps : public harness::HostTest, public testing::WithParamInterface<SweepCase> {
protected:
    void SetUp() override
    {
        harness::HostTest::SetUp();
        hArray = GetParam().lpfnMake(host);
        source = host.Contents(hArray);
        const Outcome clean = Run();
        ASSERT_TRUE(clean.Succeeded()) << clean.Message();
        cleanValue = clean.value;
        if (clean.hArray) {
            cleanContents = host.Contents(clean.hArray);
            host.FreeArray(clean.hArray);
        }
        nArrays = host.LiveArrays();
        nBlocks = harness::ExtenderBlocks();
    }

    Outcome Run()
    {
        std::vector<Value> args = {Value(hArray)};
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        return host.CallWith(GetParam().nCode, args);
    }

    // Nothing of the faulted call is left: no block, no array, no change.
    void ExpectNothingLeft()
    {
        EXPECT_EQ(harness::ExtenderBlocks(), nBlocks) << "blocks leaked";
        EXPECT_EQ(host.LiveArrays(), nArrays) << "a result array left alive";
        EXPECT_EQ(host.Contents(hArray), source) << "the source changed";
    }

    void ExpectCleanResult(const Outcome &out)
    {
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        if (out.hArray) {
            EXPECT_EQ(host.Contents(out.hArray), cleanContents);
            host.FreeArray(out.hArray);
        } else {
            EXPECT_EQ(out.value, cleanValue);
        }
        ExpectNothingLeft();
    }

    ArrayHandle hArray;
    ArrayContents source;
    Value cleanValue;
    ArrayContents cleanContents;
    long nArrays = 0;
    long nBlocks = 0;
};

TEST_P(FaultSweeps, EveryFailedRequestGivesItsMessageAndLeavesNothing)
{
    for (LONG nStatus : STATUSES) {
        SCOPED_TRACE("status " + std::to_string(nStatus));
        const long nRuns = harness::SweepRequestFaults(
            host, nStatus, [&] { return Run(); },
            [&](const Outcome &out, const LoggedRequest &failed) {
                ExpectFailure(out, harness::KIND_HOST_OR_MEMORY, FailureText(failed.kind, nStatus));
                ExpectNothingLeft();
            },
            [&](const Outcome &out) { ExpectCleanResult(out); });
        EXPECT_GT(nRuns, 2);
    }
}

#ifndef _WIN32
// The clean run's allocations are counted too: the described blocks and,
// for the radix sort, one more; nothing per key or per row.
TEST_P(FaultSweeps, EveryFailedAllocationGives913AndLeavesNothing)
{
    for (long k = 1;; ++k) {
        platform::ResetAllocations();
        platform::FailAllocationAt(k);
        const Outcome out = Run();
        const long nAttempted = platform::AllocationCount();
        platform::FailAllocationAt(0);
        if (nAttempted < k) {
            EXPECT_EQ(nAttempted, GetParam().nAllocations);
            EXPECT_EQ(k - 1, nAttempted) << "every allocation was failed once";
            ExpectCleanResult(out);
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(k) + " failed");
        ExpectFailure(out, harness::KIND_HOST_OR_MEMORY, "913:  Not enough memory.");
        ExpectNothingLeft();
        if (HasFatalFailure()) return;
    }
}
#endif

ArrayHandle Literal(Host &host, const Nested &literal) { return host.MakeArray(literal); }

// Numbers among texts (texts made for them), a keyless row, and texts in
// every row copy, with rows on both sides of the range.
ArrayHandle MixedRows(Host &host)
{
    Value keyless(3);
    keyless.fType |= WV_NOKEY_INT;
    return Literal(host, {{"z", "r0"}, {10, "r1"}, {"5x", "r2"}, {keyless, "r3"}, {2.5, "r4"}, {"a", "r5"}});
}

ArrayHandle Texts(Host &host) { return Literal(host, {{"b", 1}, {"B", 2}, {"a", 3}, {"\xC9", 4}}); }

ArrayHandle Column(Host &host, Value (*lpfnKey)(DWORD))
{
    return host.NewArray({RADIX_ROWS}, [&](const Subscript &s) { return lpfnKey(s.dwIndex[0]); });
}

ArrayHandle RadixIntegers(Host &host)
{
    return Column(host, [](DWORD r) { return Value(static_cast<LONG>((r * 40503u) % 1009) - 500); });
}

ArrayHandle RadixDoubleTexts(Host &host)
{
    return Column(host, [](DWORD r) { return Value(std::to_string((r * 40503u) % 1009) + ".5"); });
}

ArrayHandle ListElements(Host &host) { return Literal(host, {"a", 5, 2.5, "", "longer text"}); }

INSTANTIATE_TEST_SUITE_P(
    Functions, FaultSweeps,
    // Work space, key block and one text block; work space and key block;
    // one work space per text on the short path, which reserves none; work
    // space, key block and the radix sort's block; the list's one block.
    testing::Values(SweepCase{"SortMixedRange", harness::FN_SORT, MixedRows, {0, 0, 1, 4}, 3},
                    SweepCase{"SortDescendingTexts", harness::FN_SORT_NC, Texts, {1}, 2},
                    SweepCase{"SortOneRowRange", harness::FN_SORT, Texts, {0, 1, 2, 2}, 4},
                    SweepCase{"SortRadixIntegers", harness::FN_SORT, RadixIntegers, {}, 3},
                    SweepCase{"SortRadixDoubles", harness::FN_SORT_NC, RadixDoubleTexts, {1}, 3},
                    SweepCase{"ListMixed", harness::FN_TO_LIST, ListElements, {","}, 1},
                    SweepCase{"LocateMissing", harness::FN_LOCATE, ListElements, {"zz"}, 0},
                    SweepCase{"LocateMissingCaseBlind", harness::FN_LOCATE_NC, ListElements, {"A", 0, 1}, 0}),
    NameOf);

}  // namespace
