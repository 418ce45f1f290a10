// Allocation sweeps, natively only, where the extender's allocator is the
// stand-in whose allocations can be failed: each allocation of a call fails
// in turn; every run must end with one "not enough memory" callback, no
// result array left in the host and no block left allocated.
#ifndef _WIN32

#include <functional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "platform/faults.h"

using harness::FN_ARRAYIZE_BYTES;
using harness::FN_CLEAR;
using harness::FN_DUPLICATE;
using harness::FN_RESIZE;
using harness::KIND_HOST_OR_MEMORY;
using harness::MessageText;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::Outcome;
using refhost::Value;

namespace {

// The message of a failed call-memory request.
constexpr LONG MSG_NO_MEMORY_ID = 913;
// A call of the test arrays makes far fewer allocations than this.
constexpr long MAX_RUNS = 1000;

class AllocationSweepTest : public harness::HostTest {
protected:
    // Fails allocation k of the call for k = 1, 2, ... until a call needs
    // fewer; returns the number of faulted runs.
    long Sweep(const refhost::Nested &literal, const std::function<Outcome(ArrayHandle)> &call)
    {
        ArrayHandle a = host.MakeArray(literal);
        const ArrayContents before = host.Contents(a);
        const long nLive = host.LiveArrays();
        const long nBlocks = platform::LiveBlocks();
        for (long k = 1; k < MAX_RUNS; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            platform::ResetAllocations();
            platform::FailAllocationAt(k);
            Outcome out = call(a);
            platform::FailAllocationAt(0);
            EXPECT_EQ(platform::LiveBlocks(), nBlocks) << "the extender leaked";
            if (platform::AllocationCount() < k) {
                EXPECT_TRUE(out.Succeeded()) << out.Message();
                return k - 1;
            }
            ExpectFailure(out, KIND_HOST_OR_MEMORY, MessageText(MSG_NO_MEMORY_ID));
            EXPECT_EQ(host.LiveArrays(), nLive) << "a result array was left alive";
            EXPECT_EQ(host.Contents(a), before);
            EXPECT_TRUE(out.bArgumentsIntact);
        }
        ADD_FAILURE() << "the sweep did not end";
        return MAX_RUNS;
    }
};

// Texts longer than the reserved work space make the copies allocate in the
// middle of the rows, after the result array exists.
const refhost::Nested LongTexts = {{"s", std::string(1500, 'l')},
                                   {std::string(2000, 'm'), "t"},
                                   {std::u16string(800, u'w'), 4}};

TEST_F(AllocationSweepTest, ArrayDuplicate)
{
    // The reserved work space, then two texts that outgrow it.
    EXPECT_EQ(Sweep(LongTexts, [&](ArrayHandle a) { return host.Call(FN_DUPLICATE, a); }), 3);
}

TEST_F(AllocationSweepTest, ArrayResize)
{
    // The fill's text, the reserved work space, two texts that outgrow it.
    EXPECT_EQ(Sweep(LongTexts, [&](ArrayHandle a) { return host.Call(FN_RESIZE, a, "fill", 4, 3); }),
              4);
    EXPECT_EQ(Sweep({1, 2}, [&](ArrayHandle a) { return host.Call(FN_RESIZE, a, u"wide", 5); }), 2);
}

// ArrayDuplicate reserves its work space before it asks the host anything;
// ArrayResize only after it has created the result, which is then freed.
TEST_F(AllocationSweepTest, WorkSpaceIsReservedInTheStepsOrder)
{
    ArrayHandle a = host.MakeArray({1, 2});
    platform::FailAllocationAt(1);
    ExpectFailure(host.Call(FN_DUPLICATE, a), KIND_HOST_OR_MEMORY, MessageText(MSG_NO_MEMORY_ID));
    EXPECT_EQ(host.Count(refhost::RequestKind::Any), 0);

    platform::FailAllocationAt(1);
    ExpectFailure(host.Call(FN_RESIZE, a, 0, 3), KIND_HOST_OR_MEMORY, MessageText(MSG_NO_MEMORY_ID));
    EXPECT_EQ(host.Count(refhost::RequestKind::Describe), 1);
    EXPECT_EQ(host.Count(refhost::RequestKind::Create), 1);
    EXPECT_EQ(host.Count(refhost::RequestKind::Free), 1);
    EXPECT_EQ(host.Count(refhost::RequestKind::Get), 0);
    EXPECT_EQ(host.LiveArrays(), 1);
    platform::FailAllocationAt(0);
}

TEST_F(AllocationSweepTest, ArrayizeBytes)
{
    EXPECT_EQ(Sweep({0}, [&](ArrayHandle) { return host.Call(FN_ARRAYIZE_BYTES, "bytes"); }), 1);
}

TEST_F(AllocationSweepTest, ArrayClearAllocatesNothing)
{
    EXPECT_EQ(Sweep({{1, 2}, {3, 4}}, [&](ArrayHandle a) { return host.Call(FN_CLEAR, a, 1); }), 0);
}

}  // namespace

#endif
