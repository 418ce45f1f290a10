// Call memory: plain blocks, chained call blocks and the reusable work space.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/context.h"
#include "core/messages.h"
#include "support/context_test.h"
#ifndef _WIN32
#include "platform/faults.h"
#endif

namespace {

// A context as initialization leaves it: no call blocks, no work space.
class CallMemoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&context, 0xAB, sizeof context);
        context.lpMemChain = nullptr;
        context.nWorkSize = 0;
        context.lpWork = nullptr;
        context.nError = 0;
        context.nErrorKind = KIND_ERROR;
#ifndef _WIN32
        platform::ResetAllocations();
        nLiveBefore = platform::LiveBlocks();
#endif
    }

    void TearDown() override
    {
        FreeMemChain(&context);
        FreeWorkSpace(&context);
#ifndef _WIN32
        EXPECT_EQ(platform::LiveBlocks(), nLiveBefore) << "a block outlived the call";
#endif
    }

    ExtenderContext context;
    long nLiveBefore = 0;
};

TEST_F(CallMemoryTest, CallBlocksChainNewestFirstAndReleaseTogether)
{
    char *lpFirst = static_cast<char *>(Allocate(&context, 10, ALLOC_CALL));
    char *lpSecond = static_cast<char *>(Allocate(&context, 0, ALLOC_CALL));
    ASSERT_NE(lpFirst, nullptr);
    ASSERT_NE(lpSecond, nullptr);
    // The area starts 8 bytes into its block; the block's first word links
    // to the older block.
    EXPECT_EQ(static_cast<char *>(context.lpMemChain) + 8, lpSecond);
    EXPECT_EQ(*static_cast<void **>(context.lpMemChain), lpFirst - 8);
    std::memset(lpFirst, 'x', 10);  // the whole area is usable
#ifndef _WIN32
    EXPECT_EQ(platform::LiveBytes(), static_cast<size_t>(10 + 12 + 0 + 12));
#endif
    FreeMemChain(&context);
    EXPECT_EQ(context.lpMemChain, nullptr);
    FreeMemChain(&context);  // an empty chain is left alone
    EXPECT_EQ(context.nError, 0);
}

TEST_F(CallMemoryTest, WorkSpaceIsReusedOnlyWhileStrictlyLarger)
{
    void *lpFirst = Allocate(&context, 1024, ALLOC_WORK);
    ASSERT_NE(lpFirst, nullptr);
    EXPECT_EQ(context.nWorkSize, 1024);
    // A request of exactly the current size replaces the block.
    void *lpSecond = Allocate(&context, 1024, ALLOC_WORK);
    ASSERT_NE(lpSecond, nullptr);
    EXPECT_EQ(context.lpWork, lpSecond);
#ifndef _WIN32
    EXPECT_EQ(platform::AllocationCount(), 2);
    EXPECT_EQ(platform::LiveBlocks(), nLiveBefore + 1);
#endif
    EXPECT_EQ(Allocate(&context, 100, ALLOC_WORK), lpSecond);
    EXPECT_EQ(Allocate(&context, 1023, ALLOC_WORK), lpSecond);
    FreeWorkSpace(&context);
    EXPECT_EQ(context.lpWork, nullptr);
    EXPECT_EQ(context.nWorkSize, 0);
}

TEST_F(CallMemoryTest, PlainBlocksAreTheOwnersToFree)
{
    void *lpBlock = Allocate(nullptr, 64, ALLOC_PLAIN);
    ASSERT_NE(lpBlock, nullptr);
    EXPECT_EQ(context.lpMemChain, nullptr);
    Free(lpBlock);
    Free(nullptr);
}

TEST_F(CallMemoryTest, NegativeSizesFailInsteadOfReturningNothing)
{
    EXPECT_EQ(Allocate(nullptr, -1, ALLOC_PLAIN), nullptr);
    for (AllocMode nMode : {ALLOC_CALL, ALLOC_WORK}) {
        context.nError = 0;
        EXPECT_EQ(Allocate(&context, -5, nMode), nullptr);
        EXPECT_EQ(context.nError, MSG_NO_MEMORY);
        EXPECT_EQ(context.nErrorKind, KIND_FAILURE);
    }
    context.nError = 0;
    EXPECT_EQ(Allocate(&context, 0x7FFFFFFF, ALLOC_CALL), nullptr) << "size + 12 must not wrap";
    EXPECT_EQ(context.nError, MSG_NO_MEMORY);
}

// A mode the allocator does not know is a failed request too: no block is
// taken, and the caller gets 913 rather than a null area without an error.
TEST_F(CallMemoryTest, UnknownModeFailsWith913)
{
    EXPECT_EQ(Allocate(&context, 16, static_cast<AllocMode>(3)), nullptr);
    EXPECT_EQ(context.nError, MSG_NO_MEMORY);
    EXPECT_EQ(context.nErrorKind, KIND_FAILURE);
    EXPECT_EQ(context.lpMemChain, nullptr);
}

// A work-space request that cannot be met leaves the context without one,
// also when the size itself is refused before any block is asked for.
TEST_F(CallMemoryTest, RefusedWorkSpaceSizeReleasesTheWorkSpace)
{
    struct Case {
        const char *lpszName;
        void *(*lpfnRequest)(ExtenderContext *);
    };
    const Case cases[] = {
        {"negative", [](ExtenderContext *c) { return Allocate(c, -5, ALLOC_WORK); }},
        {"counted negative", [](ExtenderContext *c) { return AllocateCounted(c, -5, ALLOC_WORK); }},
        {"counted past 32 bits",
         [](ExtenderContext *c) { return AllocateCounted(c, std::int64_t{1} << 31, ALLOC_WORK); }},
    };
    for (const Case &c : cases) {
        context.nError = 0;
        context.nErrorKind = KIND_ERROR;
        ASSERT_NE(Allocate(&context, 1024, ALLOC_WORK), nullptr);
        EXPECT_EQ(c.lpfnRequest(&context), nullptr) << c.lpszName;
        EXPECT_EQ(context.nError, MSG_NO_MEMORY) << c.lpszName;
        EXPECT_EQ(context.nErrorKind, KIND_FAILURE) << c.lpszName;
        EXPECT_EQ(context.lpWork, nullptr) << c.lpszName;
        EXPECT_EQ(context.nWorkSize, 0) << c.lpszName;
    }
}

#ifndef _WIN32
TEST_F(CallMemoryTest, FailedAllocationsReport913WithKindMinus3)
{
    for (AllocMode nMode : {ALLOC_CALL, ALLOC_WORK}) {
        context.nError = 0;
        context.nErrorKind = KIND_ERROR;
        Allocate(&context, 10, ALLOC_WORK);
        platform::FailAllocationAt(1);
        EXPECT_EQ(Allocate(&context, 5000, nMode), nullptr);
        EXPECT_EQ(context.nError, MSG_NO_MEMORY);
        EXPECT_EQ(context.nErrorKind, KIND_FAILURE);
        if (nMode == ALLOC_WORK) {
            // The old work space was released before the failed request.
            EXPECT_EQ(context.lpWork, nullptr);
            EXPECT_EQ(context.nWorkSize, 0);
        }
        platform::FailAllocationAt(0);
    }
    // A plain block fails silently: the context is not touched.
    context.nError = 0;
    platform::FailAllocationAt(1);
    EXPECT_EQ(Allocate(nullptr, 10, ALLOC_PLAIN), nullptr);
    EXPECT_EQ(context.nError, 0);
}
#endif

// The context's block comes uncleared, and its fill value and its result
// reach the host: initialization sets every field of both. The context is
// made right after a block of its size was dirtied and released, which the
// allocator tends to hand out again (the sanitized build fills every new
// block anyway), so a field left unset shows.
TEST(InitializedContextTest, RecordsTheHostReceivesAreSetThroughout)
{
    constexpr unsigned char DIRT = 0xA5;
    // Every byte of a value record up to its last field, without padding.
    constexpr std::size_t FIELD_BYTES = offsetof(WilValue, dwHostOnly) + sizeof(DWORD);
    void *lpDirty = GlobalAlloc(GMEM_FIXED, sizeof(ExtenderContext));
    ASSERT_NE(lpDirty, nullptr);
    std::memset(lpDirty, DIRT, sizeof(ExtenderContext));
    GlobalFree(lpDirty);

    LPVOID lpSlot = nullptr;
    StartExtender(&lpSlot);
    const auto *lpContext = static_cast<const ExtenderContext *>(lpSlot);
    WilValue vvInteger{};
    vvInteger.fType = WV_INT;
    const WilValue vvEmpty{};
    EXPECT_EQ(std::memcmp(&lpContext->vvZero, &vvInteger, FIELD_BYTES), 0) << "the fill value";
    EXPECT_EQ(std::memcmp(&lpContext->vvResult, &vvEmpty, FIELD_BYTES), 0) << "the result";
    EndExtender(&lpSlot);
}

}  // namespace
