// Call blocks whose byte counts would not fit a signed 32-bit request: the
// sort's key block and the list's block fail with 913 and kind -3 instead
// of wrapping round to a small block that is then overrun. A host of the
// test's own claims arrays far larger than any real host could hold.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/commands.h"
#include "core/context.h"
#include "core/exports.h"
#include "functions/functions.h"
#include "functions/sort/key.h"
#include "support/context_test.h"
#include "support/message_texts.h"

namespace {

using message_texts::MSG_NO_MEMORY;
using refhost::KIND_HOST_OR_MEMORY;

// Rows whose key block is 2^32 bytes more than one record, which is all
// that is left of it in 32-bit arithmetic: records of 32 bytes in the
// 32-bit build, of 40 where pointers take 8 bytes.
constexpr DWORD WRAPPING_KEY_ROWS = sizeof(SortKey) == 32 ? (DWORD{1} << 27) + 1 : (DWORD{1} << 29) + 1;
// Integer elements count 32 bytes each: 2^32 + 34 bytes, 34 if wrapped.
constexpr DWORD WRAPPING_LIST_ROWS = DWORD{1} << 27;

// The claimed array: its row count, and the requests made of it.
struct ClaimedArray {
    DWORD dwRows;
    long nGets;
};
ClaimedArray claimed;

// Describes a one-dimensional array of dwRows and creates one without
// holding any element.
LONG TESSERA_CDECL ClaimArray(LPVOID, WilValue *lpvvArray, LONG, ArrayInfo *lpInfo, LONG, LONG nRequest)
{
    if (nRequest == 1) {
        *lpInfo = ArrayInfo{};
        lpInfo->dwDim[0] = claimed.dwRows;
        lpInfo->nDims = 1;
    } else if (nRequest == 2) {
        lpvvArray->fType = WV_ARRAY;
    }
    return 0;
}

// Every element is the integer of its row.
LONG TESSERA_CDECL ClaimValue(LPVOID, WilValue *, DWORD dwRow, DWORD, DWORD, DWORD, DWORD,
                              WilValue *lpvvValue, LONG, LONG nRequest)
{
    if (nRequest == 1) {
        ++claimed.nGets;
        lpvvValue->fType = WV_INT;
        lpvvValue->lValue = static_cast<LONG>(dwRow);
    }
    return 0;
}

class BlockSizesTest : public ContextTest {
protected:
    // A call's start, as the dispatch prepares it, with the claimed host.
    void SetUp() override
    {
        ContextTest::SetUp();
        PrepareWithServices(ClaimValue, ClaimArray);
        array = WilValue{};
        array.fType = WV_ARRAY;
        claimed = ClaimedArray{0, 0};
    }

    WilValue array;
};

TEST_F(BlockSizesTest, CountsBeyondASigned32BitRequestFail)
{
    for (std::int64_t llSize : {std::int64_t{INT32_MAX} + 1, std::int64_t{1} << 32,
                                (std::int64_t{1} << 32) + 32, std::int64_t{-1}}) {
        ctx.nError = 0;
        EXPECT_EQ(AllocateCounted(&ctx, llSize, ALLOC_CALL), nullptr) << llSize;
        EXPECT_EQ(ctx.nError, MSG_NO_MEMORY);
        EXPECT_EQ(ctx.nErrorKind, KIND_HOST_OR_MEMORY);
    }
    ctx.nError = 0;
    EXPECT_EQ(ctx.lpMemChain, nullptr);
    void *lpBlock = AllocateCounted(&ctx, 100, ALLOC_CALL);
    EXPECT_NE(lpBlock, nullptr);
    EXPECT_EQ(ctx.nError, 0);
}

// The key block is taken before any key is read, so no fetch is made.
TEST_F(BlockSizesTest, SortOfTooManyRowsFailsBeforeReadingKeys)
{
    claimed.dwRows = WRAPPING_KEY_ROWS;
    static_assert(static_cast<DWORD>(WRAPPING_KEY_ROWS * sizeof(SortKey)) == sizeof(SortKey),
                  "the key block's size wraps round to one record in 32 bits");
    ArraySorter(&ctx, &array, 0, 0, 0, 0, -1);
    EXPECT_EQ(ctx.nError, MSG_NO_MEMORY);
    EXPECT_EQ(ctx.nErrorKind, KIND_HOST_OR_MEMORY);
    EXPECT_EQ(claimed.nGets, 0);
}

// The list is measured in full, then refused: 2^27 integers of 32 bytes.
TEST_F(BlockSizesTest, ListTooLongFailsAfterMeasuring)
{
    claimed.dwRows = WRAPPING_LIST_ROWS;
    ArrayToList(&ctx, &array, ',', 0, 0, -1);
    EXPECT_EQ(ctx.nError, MSG_NO_MEMORY);
    EXPECT_EQ(ctx.nErrorKind, KIND_HOST_OR_MEMORY);
    EXPECT_EQ(claimed.nGets, static_cast<long>(WRAPPING_LIST_ROWS));
    EXPECT_EQ(ctx.vvResult.fType, static_cast<DWORD>(WV_INT)) << "no list was started";
}

// The list's range is counted in 32 bits: with more than 2^31 rows, a
// last row past the end becomes a negative row, the rows are exchanged and
// the count wraps below 1, which gives the empty text without a fetch.
TEST_F(BlockSizesTest, ListRangeCountedBelowOneIsEmpty)
{
    claimed.dwRows = (DWORD{1} << 31) + 1;
    ArrayToList(&ctx, &array, ',', 0, 5, -1);
    EXPECT_EQ(ctx.nError, 0);
    EXPECT_EQ(ctx.vvResult.fType, static_cast<DWORD>(WV_STRING));
    EXPECT_STREQ(ctx.vvResult.lpString, "");
    EXPECT_EQ(claimed.nGets, 0);
}

}  // namespace
