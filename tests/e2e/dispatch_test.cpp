// One script function call from the host's side: the version function, codes
// without a table entry, and the one result callback every call makes.
#include "e2e/harness.h"

using harness::HostTest;
using refhost::Outcome;
using refhost::Value;

namespace {

class DispatchTest : public HostTest {};

TEST_F(DispatchTest, VersionSelectors)
{
    struct Case {
        std::vector<Value> args;
        LONG nExpected;
    };
    const Case cases[] = {
        {{}, 40000},
        {{0}, 40000},
        {{1}, 10},  // every table entry is a script function
        {{2}, 0},   // none is of the other kind
    };
    for (const Case &c : cases) {
        Outcome outcome = host.CallWith(harness::FN_VERSION, c.args);
        ASSERT_TRUE(outcome.Succeeded()) << outcome.Message();
        EXPECT_EQ(outcome.value, Value(c.nExpected));
        EXPECT_EQ(outcome.nReturned, 1) << "WILExtender2 returns what the callback returned";
        EXPECT_TRUE(outcome.bEchoed);
    }
}

TEST_F(DispatchTest, BadVersionSelectorsAre101)
{
    for (LONG nSelector : {3, -1, 0x7FFFFFFF})
        ExpectFailure(host.Call(harness::FN_VERSION, nSelector), harness::KIND_PLAIN,
                      "101:  Invalid parameter for ArrayVersion");
}

TEST_F(DispatchTest, CodesWithoutAnEntryAre100)
{
    for (LONG nCode : {0, 9, 20, 21, 0x7FFF, -4, -32768})
        ExpectFailure(host.Call(nCode), harness::KIND_PLAIN, "100:  Tessera: Unknown Function.");
}

TEST_F(DispatchTest, OnlyTheLow16BitsOfTheCodeCount)
{
    Outcome outcome = host.Call(0x1000A);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Message();
    EXPECT_EQ(outcome.value, Value(40000));
    ExpectFailure(host.Call(0x10000), harness::KIND_PLAIN, "100:  Tessera: Unknown Function.");
}

// The version function and unknown codes take no memory and ask the host
// for nothing.
TEST_F(DispatchTest, VersionAndUnknownCodesTakeNothingAndTouchNoArray)
{
    const long nAllocations = harness::ExtenderAllocations();
    host.Call(harness::FN_VERSION);
    host.Call(harness::FN_VERSION, 7);
    host.Call(42);
    EXPECT_EQ(harness::ExtenderAllocations(), nAllocations);
    EXPECT_EQ(host.Count(refhost::RequestKind::Any), 0);
    EXPECT_EQ(host.LiveArrays(), 0);
}

// Call blocks and the work space are released as the call returns, after
// a success and after a failure alike.
TEST_F(DispatchTest, CallsReleaseTheirMemory)
{
    const refhost::ArrayHandle hArray = host.MakeArray({"a", 5, 2.5});
    const long nBlocks = harness::ExtenderBlocks();
    const long nAllocations = harness::ExtenderAllocations();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(host.Call(harness::FN_TO_LIST, hArray, ",").Succeeded());
        const Outcome copy = host.Call(harness::FN_DUPLICATE, hArray);
        ASSERT_TRUE(copy.Succeeded()) << copy.Message();
        host.FreeArray(copy.hArray);
        EXPECT_FALSE(host.Call(harness::FN_DUPLICATE, 5).Succeeded());
        EXPECT_EQ(harness::ExtenderBlocks(), nBlocks) << "call memory outlived a call";
    }
    EXPECT_GT(harness::ExtenderAllocations(), nAllocations) << "the calls took no memory to release";
}

}  // namespace
