// The service wrappers against the reference host: every family's mapping
// of a failed status and its limit, and the rule for VARIANT values.
#include <string>

#include "host/host.h"
#include "support/context_test.h"

#ifndef _WIN32
#include "platform/faults.h"
#endif

using refhost::ArrayHandle;
using refhost::CountedUnknown;
using refhost::RequestKind;
using refhost::Value;

namespace {

// The requests whose failures the extender maps, each by the routine that
// makes it.
enum class Wrapper { GetInfo, Create, Fetch, Store, Clear, CopyGet, CopyStore };

struct MappingCase {
    Wrapper wrapper;
    LONG nStatus;
    LONG nError;
};

void PrintTo(const MappingCase &c, std::ostream *os)
{
    const char *const szNames[] = {"GetArrayInfo", "CreateArray", "FetchArrayValue",
                                   "StoreArrayValue", "ClearArrayItem", "CopyArrayItem get",
                                   "CopyArrayItem store"};
    *os << szNames[static_cast<int>(c.wrapper)] << " status " << c.nStatus;
}

class StatusMappingTest : public ContextTest, public testing::WithParamInterface<MappingCase> {
protected:
    // Makes the wrapper's one request, which the host fails.
    void Run(Wrapper wrapper)
    {
        ArrayHandle h = host.MakeArray({{1, 2}, {3, 4}});
        WilValue vvArray = ToRecord(h);
        WilValue vvValue = ToRecord(Value(5));
        const Subscript sub = {{1, 1}};
        ArrayInfo info = {};
        switch (wrapper) {
        case Wrapper::GetInfo:
            host.FailRequest(RequestKind::Describe, 1, GetParam().nStatus);
            GetArrayInfo(&ctx, &vvArray, &info);
            break;
        case Wrapper::Create:
            host.FailRequest(RequestKind::Create, 1, GetParam().nStatus);
            info.dwDim[0] = 2;
            info.nDims = 1;
            CreateArray(&ctx, &ctx.vvResult, &info);
            break;
        case Wrapper::Fetch:
            host.FailRequest(RequestKind::Get, 1, GetParam().nStatus);
            FetchArrayValue(&ctx, &vvArray, &sub, &vvValue);
            break;
        case Wrapper::Store:
            host.FailRequest(RequestKind::Store, 1, GetParam().nStatus);
            StoreArrayValue(&ctx, &vvArray, &sub, &ctx.vvZero);
            break;
        case Wrapper::Clear:
            host.FailRequest(RequestKind::Clear, 1, GetParam().nStatus);
            ClearArrayItem(&ctx, &vvArray, 1, 1, 0, 0, 0);
            break;
        case Wrapper::CopyGet:
            host.FailRequest(RequestKind::Get, 1, GetParam().nStatus);
            CopyArrayItem(&ctx, &vvArray, &sub, &vvArray, &sub);
            break;
        case Wrapper::CopyStore:
            host.FailRequest(RequestKind::Store, 1, GetParam().nStatus);
            CopyArrayItem(&ctx, &vvArray, &sub, &vvArray, &sub);
            break;
        }
        ASSERT_EQ(host.FiredFaults().size(), 1u);
    }
};

TEST_P(StatusMappingTest, FailedRequestBecomesItsFamilysMessage)
{
    Run(GetParam().wrapper);
    ExpectError(GetParam().nError, KIND_FAILURE, std::to_string(GetParam().nStatus).c_str());
}

// The limits: 15 for describe, create, clear and both requests of the
// element copy; 16 for a get; 17 for a store. A status below 1 maps like one
// above the limit, to the family's plain message.
INSTANTIATE_TEST_SUITE_P(
    Families, StatusMappingTest,
    testing::Values(
        MappingCase{Wrapper::GetInfo, 1, 2201}, MappingCase{Wrapper::GetInfo, 8, 2208},
        MappingCase{Wrapper::GetInfo, 15, 2215}, MappingCase{Wrapper::GetInfo, 16, 2201},
        MappingCase{Wrapper::GetInfo, -1, 2201}, MappingCase{Wrapper::Create, 10, 2210},
        MappingCase{Wrapper::Create, 15, 2215}, MappingCase{Wrapper::Create, 16, 2201},
        MappingCase{Wrapper::Create, -7, 2201}, MappingCase{Wrapper::Fetch, 8, 2008},
        MappingCase{Wrapper::Fetch, 16, 2016}, MappingCase{Wrapper::Fetch, 17, 2001},
        MappingCase{Wrapper::Fetch, -1, 2001}, MappingCase{Wrapper::Store, 7, 2107},
        MappingCase{Wrapper::Store, 17, 2117}, MappingCase{Wrapper::Store, 18, 2101},
        MappingCase{Wrapper::Store, -1, 2101}, MappingCase{Wrapper::Clear, 15, 2315},
        MappingCase{Wrapper::Clear, 16, 2301}, MappingCase{Wrapper::Clear, -2147483647 - 1, 2301},
        MappingCase{Wrapper::CopyGet, 15, 2015}, MappingCase{Wrapper::CopyGet, 16, 2001},
        MappingCase{Wrapper::CopyGet, -1, 2001}, MappingCase{Wrapper::CopyStore, 15, 2115},
        MappingCase{Wrapper::CopyStore, 16, 2101}, MappingCase{Wrapper::CopyStore, 17, 2101},
        MappingCase{Wrapper::CopyStore, -1, 2101}));

using ServicesTest = ContextTest;

// A success never clears an error already set; a later failure replaces
// all three of its fields.
TEST_F(ServicesTest, OnlyFailuresWriteTheError)
{
    ArrayHandle h = host.MakeArray({"a", "b"});
    WilValue vvArray = ToRecord(h);
    WilValue vvValue;
    const Subscript sub = {{1}};
    Pend(2108, KIND_FAILURE, "8");
    FetchArrayValue(&ctx, &vvArray, &sub, &vvValue);
    StoreArrayValue(&ctx, &vvArray, &sub, &ctx.vvZero);
    ArrayInfo info;
    GetArrayInfo(&ctx, &vvArray, &info);
    ClearArrayItem(&ctx, &vvArray, 0, 0, 0, 0, 0);
    EXPECT_EQ(host.Count(RequestKind::Any), 4);
    ExpectError(2108, KIND_FAILURE, "8");

    Pend(MSG_VARIANT, KIND_VARIANT, "earlier parameter");
    host.FailRequest(RequestKind::Clear, 1, 3);
    ClearArrayItem(&ctx, &vvArray, 0, 0, 0, 0, 0);
    ExpectError(2303, KIND_FAILURE, "3");
}

// The element service receives the indices by value, the scratch record of
// a clear, the record sizes and the request codes.
TEST_F(ServicesTest, RequestsCarryTheirIndicesAndSizes)
{
    ArrayHandle h = host.NewArray({2, 3, 4});
    host.Put(h, {1, 2, 3}, Value("x"));
    WilValue vvArray = ToRecord(h);
    WilValue vvValue;
    const Subscript sub = {{1, 2, 3}};
    FetchArrayValue(&ctx, &vvArray, &sub, &vvValue);
    ASSERT_EQ(ctx.nError, 0);
    EXPECT_STREQ(vvValue.lpString, "x");
    ClearArrayItem(&ctx, &vvArray, 1, 2, 3, 0, 0);
    ASSERT_EQ(ctx.nError, 0);
    EXPECT_EQ(host.At(h, {1, 2, 3}), Value());
    ArrayInfo info;
    GetArrayInfo(&ctx, &vvArray, &info);
    EXPECT_EQ(info.nDims, 3);
    EXPECT_EQ(info.dwDim[2], 4u);
    FreeArray(&ctx, &vvArray);
    EXPECT_FALSE(host.IsAlive(h));
}

// A VARIANT value is refused with kind 0x200 and released once; the
// parameter of an earlier error stays.
TEST_F(ServicesTest, VariantValueIsRefusedAndReleased)
{
    CountedUnknown *lpUnknown = host.NewUnknown();
    Value variant = Value::Variant(lpUnknown, WV_STRING);
    variant.sText = "shown as text too";
    ArrayHandle h = host.MakeArray({1, variant});
    WilValue vvArray = ToRecord(h);
    WilValue vvValue;
    const Subscript sub = {{1}};
#ifndef _WIN32
    platform::ResetAllocations();
#endif
    std::strcpy(ctx.szErrorParam, "kept");
    FetchArrayValue(&ctx, &vvArray, &sub, &vvValue);
    EXPECT_EQ(vvValue.fType, 0x202u);
    ExpectError(MSG_VARIANT, KIND_VARIANT, "kept");
    EXPECT_EQ(lpUnknown->Releases(), 1);
    EXPECT_EQ(lpUnknown->References(), 1) << "only the element's own reference is left";
#ifndef _WIN32
    EXPECT_EQ(platform::VariantClears(), 1);
#endif
}

// A failed get is not looked at, even when the record still carries a
// VARIANT from its earlier use.
TEST_F(ServicesTest, FailedGetIgnoresAStaleVariant)
{
    CountedUnknown *lpUnknown = host.NewUnknown();
    ArrayHandle h = host.MakeArray({Value::Variant(lpUnknown), 2});
    WilValue vvArray = ToRecord(h);
    WilValue vvValue;
    const Subscript sub = {{0}};
    FetchArrayValue(&ctx, &vvArray, &sub, &vvValue);
    ASSERT_EQ(ctx.nError, MSG_VARIANT);
    const long nReleases = lpUnknown->Releases();
    ctx.nError = 0;
    // The record holds a live reference of its own again, as if not yet released.
    refhost::WilValue vvHostArray = refhost::Across<refhost::WilValue>(vvArray);
    refhost::WilValue vvHostValue;
    ASSERT_EQ(host.Services()->lpfnArrayValue(host.Services()->hHost, &vvHostArray, 0, 0, 0, 0, 0,
                                              &vvHostValue, refhost::WILVALUE_SIZE,
                                              refhost::VALUE_GET),
              0);
    vvValue = refhost::Across<WilValue>(vvHostValue);
    host.FailRequest(RequestKind::Get, 1, 8);
    FetchArrayValue(&ctx, &vvArray, &sub, &vvValue);
    ExpectError(2008, KIND_FAILURE, "8");
    EXPECT_EQ(lpUnknown->Releases(), nReleases);
    VariantClear(&vvValue.varData);
}

TEST_F(ServicesTest, CopiedVariantIsRefusedAndNothingStored)
{
    CountedUnknown *lpUnknown = host.NewUnknown();
    ArrayHandle hSource = host.MakeArray({Value::Variant(lpUnknown)});
    ArrayHandle hDest = host.NewArray({1});
    WilValue vvSource = ToRecord(hSource);
    WilValue vvDest = ToRecord(hDest);
    const Subscript sub = {{0}};
    CopyArrayItem(&ctx, &vvSource, &sub, &vvDest, &sub);
    ExpectError(MSG_VARIANT, KIND_VARIANT, "");
    EXPECT_EQ(host.Count(RequestKind::Store), 0);
    EXPECT_EQ(host.At(hDest, {0}), Value());
    EXPECT_EQ(lpUnknown->References(), 1);
}

}  // namespace
