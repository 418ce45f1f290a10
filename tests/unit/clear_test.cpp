// ArrayClear against a host that reports a size right after the dimensions
// in use: the index for that position is tested against it, not refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/messages.h"
#include "functions/functions.h"
#include "host/host.h"
#include "support/context_test.h"

namespace {

// A 3 x 4 array whose description also carries a size of 5 for the third
// position; clears are recorded, nothing else is served.
struct QuirkyHost {
    static std::vector<std::vector<DWORD>> clears;

    static LONG TESSERA_CDECL Value(LPVOID, WilValue *, DWORD d0, DWORD d1, DWORD d2, DWORD d3,
                                    DWORD d4, WilValue *, LONG, LONG nRequest)
    {
        if (nRequest != VALUE_CLEAR) return 16;
        clears.push_back({d0, d1, d2, d3, d4});
        return 0;
    }
    static LONG TESSERA_CDECL Control(LPVOID, WilValue *, LONG, ArrayInfo *lpInfo, LONG, LONG nRequest)
    {
        if (nRequest != ARRAY_GET_INFO) return 16;
        std::memset(lpInfo, 0, sizeof *lpInfo);
        lpInfo->dwDim[0] = 3;
        lpInfo->dwDim[1] = 4;
        lpInfo->dwDim[2] = 5;
        lpInfo->nDims = 2;
        return 0;
    }
};

std::vector<std::vector<DWORD>> QuirkyHost::clears;

class ClearPastDimensionsTest : public ContextTest {
protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        PrepareWithServices(QuirkyHost::Value, QuirkyHost::Control);
        QuirkyHost::clears.clear();
        std::memset(&vvArray, 0, sizeof vvArray);
        vvArray.fType = WV_ARRAY;
    }
    WilValue vvArray;
};

TEST_F(ClearPastDimensionsTest, IndexRightAfterTheDimensionsUsesTheReportedSize)
{
    ArrayClear(&ctx, &vvArray, 3, 1, 2, 4, 0, 0);
    ASSERT_EQ(ctx.nError, 0);
    EXPECT_EQ(ctx.vvResult.lValue, 1);
    EXPECT_EQ(QuirkyHost::clears, (std::vector<std::vector<DWORD>>{{1, 2, 4, 0, 0}}));

    ArrayClear(&ctx, &vvArray, 3, 1, 2, 5, 0, 0);
    EXPECT_EQ(ctx.nError, MSG_CLEAR_INDEX);
    EXPECT_EQ(ctx.nErrorKind, KIND_ERROR);
}

// Further out there is no size to test against: any index but 0 is refused.
TEST_F(ClearPastDimensionsTest, IndexFurtherOutIsRefused)
{
    ArrayClear(&ctx, &vvArray, 4, 1, 2, 0, 1, 0);
    EXPECT_EQ(ctx.nError, MSG_CLEAR_INDEX);
    EXPECT_TRUE(QuirkyHost::clears.empty());
}

}  // namespace
