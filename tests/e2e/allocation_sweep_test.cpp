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
using harness::FN_LOCATE;
using harness::FN_LOCATE_NC;
using harness::FN_RESIZE;
using harness::FN_SORT;
using harness::FN_SORT_NC;
using harness::FN_TO_LIST;
using harness::KIND_HOST_OR_MEMORY;
using harness::MessageText;
using message_texts::MSG_NO_MEMORY;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::Outcome;
using refhost::Subscript;
using refhost::Value;

namespace {

// A call of the test arrays makes far fewer allocations than this.
constexpr long MAX_RUNS = 1000;

class AllocationSweepTest : public harness::HostTest {
protected:
    // Fails allocation k of the call for k = 1, 2, ... until a call needs
    // fewer; returns the number of faulted runs.
    long Sweep(const refhost::Nested &literal, const std::function<Outcome(ArrayHandle)> &call)
    {
        return SweepOn(host.MakeArray(literal), call);
    }

    // The same on an argument array the test has made.
    long SweepOn(ArrayHandle a, const std::function<Outcome(ArrayHandle)> &call)
    {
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
            ExpectFailure(out, KIND_HOST_OR_MEMORY, MessageText(MSG_NO_MEMORY));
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
    ExpectFailure(host.Call(FN_DUPLICATE, a), KIND_HOST_OR_MEMORY, MessageText(MSG_NO_MEMORY));
    EXPECT_EQ(host.Count(refhost::RequestKind::Any), 0);

    platform::FailAllocationAt(1);
    ExpectFailure(host.Call(FN_RESIZE, a, 0, 3), KIND_HOST_OR_MEMORY, MessageText(MSG_NO_MEMORY));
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

// Rows enough for the radix sort of numeric keys.
constexpr DWORD ROWS = 300;

// Numbers among words, whose texts go into one text block.
const refhost::Nested NumbersAndWords = {{10, "r0"}, {"5x", "r1"}, {2.5, "r2"}, {-1, "r3"}};

TEST_F(AllocationSweepTest, ArraySort)
{
    // The reserved work space, the key block and one text block.
    EXPECT_EQ(Sweep(NumbersAndWords, [&](ArrayHandle a) { return host.Call(FN_SORT, a); }), 3);
    // Texts compare in place: the work space and the key block only.
    EXPECT_EQ(Sweep(NumbersAndWords, [&](ArrayHandle a) { return host.Call(FN_SORT_NC, a, 1, 1); }), 2);
    // Every key has a floating form once the texts are read as numbers, so
    // no key needs a text: the work space and the key block only.
    EXPECT_EQ(Sweep({1, 2.5, "3.5"}, [&](ArrayHandle a) { return host.Call(FN_SORT, a); }), 2);
    // Work space, key block, a text block for the integer key, then two
    // texts that outgrow the work space during the row copies.
    EXPECT_EQ(Sweep(LongTexts, [&](ArrayHandle a) { return host.Call(FN_SORT, a, 0, 1); }), 5);
    // One row: no keys and no reserved work space, so each text copy of
    // the same size replaces the work space (it is reused only while larger).
    EXPECT_EQ(Sweep({{"a", "b"}, {"c", 1}}, [&](ArrayHandle a) { return host.Call(FN_SORT, a, 0, 0, 1, 1); }),
              3);
}

// The radix sort of many numeric keys takes one block of a fifth of the
// key block's size beyond the key block, and nothing per key.
TEST_F(AllocationSweepTest, ArraySortOfManyKeys)
{
    const ArrayHandle hIntegers = host.NewArray(
        {ROWS}, [](const Subscript &s) { return Value(static_cast<LONG>(s.dwIndex[0] * 7 % 301)); });
    EXPECT_EQ(SweepOn(hIntegers, [&](ArrayHandle a) { return host.Call(FN_SORT, a, 1); }), 3);
    const ArrayHandle hDoubleTexts = host.NewArray(
        {ROWS}, [](const Subscript &s) { return Value(std::to_string(s.dwIndex[0] * 7 % 301) + ".5"); });
    EXPECT_EQ(SweepOn(hDoubleTexts, [&](ArrayHandle a) { return host.Call(FN_SORT_NC, a); }), 3);
}

TEST_F(AllocationSweepTest, ArrayToList)
{
    EXPECT_EQ(Sweep(NumbersAndWords, [&](ArrayHandle a) { return host.Call(FN_TO_LIST, a, ";", 1); }), 1);
}

TEST_F(AllocationSweepTest, ArrayItemLocateAllocatesNothing)
{
    EXPECT_EQ(Sweep(NumbersAndWords, [&](ArrayHandle a) { return host.Call(FN_LOCATE, a, "none"); }), 0);
    EXPECT_EQ(Sweep(NumbersAndWords, [&](ArrayHandle a) { return host.Call(FN_LOCATE_NC, a, "R9", 1); }), 0);
}

}  // namespace

#endif
