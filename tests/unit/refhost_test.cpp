// The reference host's side of the interface, driven through its services
// exactly as the extender calls them: the rules other tests rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "refhost/refhost.h"

using refhost::ARRAY_CREATE;
using refhost::ARRAY_FREE;
using refhost::ARRAY_GET_INFO;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::ArrayInfo;
using refhost::ARRAYINFO_SIZE;
using refhost::CountedUnknown;
using refhost::Host;
using refhost::HostServices;
using refhost::LoggedRequest;
using refhost::RequestKind;
using refhost::Subscript;
using refhost::Value;
using refhost::VALUE_CLEAR;
using refhost::VALUE_GET;
using refhost::VALUE_STORE;
using refhost::WilValue;
using refhost::WILVALUE_SIZE;
using refhost::WV_ARRAY;
using refhost::WV_FLOAT;
using refhost::WV_INT;
using refhost::WV_STRING;
using refhost::WV_VARIANT;

namespace {

// A host and the raw service calls, with records as the extender keeps them.
class RefHostTest : public testing::Test {
protected:
    // The record size is a parameter so that a test can announce a wrong one and see the request
    // refused.
    LONG Get(ArrayHandle h, Subscript sub, WilValue *lpvv, LONG nSize = WILVALUE_SIZE)
    {
        return Element(h, sub, lpvv, VALUE_GET, nSize);
    }
    LONG Store(ArrayHandle h, Subscript sub, WilValue *lpvv)
    {
        return Element(h, sub, lpvv, VALUE_STORE, WILVALUE_SIZE);
    }
    // The service takes a value record with each request, so a clear passes a scratch one. It is
    // left unset because a clear has no value to hand over.
    LONG Clear(ArrayHandle h, Subscript sub)
    {
        WilValue vvScratch;
        return Element(h, sub, &vvScratch, VALUE_CLEAR, WILVALUE_SIZE);
    }
    // All three element requests end here. The array record is built anew from the handle on each
    // call, so a test can also ask for an array that was already freed. The five indices travel as
    // separate arguments, and a subscript written {{1, 1}} leaves the other three at 0, which the
    // host demands past the dimensions in use.
    LONG Element(ArrayHandle h, Subscript sub, WilValue *lpvv, LONG nRequest, LONG nSize)
    {
        WilValue vvArray = host.ToRecord(h);
        HostServices *lpServices = host.Services();
        return lpServices->lpfnArrayValue(lpServices->hHost, &vvArray, sub.dwIndex[0],
                                          sub.dwIndex[1], sub.dwIndex[2], sub.dwIndex[3],
                                          sub.dwIndex[4], lpvv, nSize, nRequest);
    }
    // Without an info record the announced info size is 0, the form in which ARRAY_FREE is
    // accepted. The array record belongs to the caller, and a successful create writes the new
    // array's handle into it.
    LONG Control(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nRequest,
                 LONG nInfoSize = ARRAYINFO_SIZE, LONG nArraySize = WILVALUE_SIZE)
    {
        HostServices *lpServices = host.Services();
        return lpServices->lpfnArrayControl(lpServices->hHost, lpvvArray, nArraySize, lpInfo,
                                            lpInfo ? nInfoSize : 0, nRequest);
    }
    // Clears the whole record first because one test compares records byte for byte. Shape({4, 2,
    // 3}) gives nDims 3 and sizes 4, 2, 3, 0, 0. The list must not be longer than dwDim, so the
    // test for six dimensions passes five sizes and then overwrites the count.
    static ArrayInfo Shape(std::initializer_list<DWORD> dims)
    {
        ArrayInfo info;
        std::memset(&info, 0, sizeof info);
        for (DWORD dw : dims) info.dwDim[info.nDims++] = dw;
        return info;
    }

    Host host;
};

// The nesting depth of the literal sets the number of dimensions and the outermost list gives the
// rows: three pairs make a 3 by 2 array.
TEST_F(RefHostTest, LiteralsBuildArraysOfOneToFiveDimensions)
{
    EXPECT_EQ(host.Shape(host.MakeArray({1, 2, 3})), (std::vector<DWORD>{3}));
    EXPECT_EQ(host.Shape(host.MakeArray({{1, 2}, {3, 4}, {5, 6}})), (std::vector<DWORD>{3, 2}));
    EXPECT_EQ(host.Shape(host.MakeArray({{{{{7}, {8}}}}})), (std::vector<DWORD>{1, 1, 1, 2, 1}));
    ArrayHandle h = host.MakeArray({{1, "b"}, {2.5, u"d\u00e9"}});
    ArrayContents contents = host.Contents(h);
    EXPECT_EQ(contents.At({0, 1}), Value("b"));
    EXPECT_EQ(contents.At({1, 0}), Value(2.5));
    EXPECT_EQ(contents.At({1, 1}), Value(u"d\u00e9"));
    // The three arrays built just for their shapes are still alive, since nothing freed them; with
    // h that makes four.
    EXPECT_EQ(host.LiveArrays(), 4);

    // Rows of unequal length and a sixth nesting level are refused by exception, and the unchanged
    // count below shows that no half-built array stays behind.
    EXPECT_THROW(host.MakeArray({{1, 2}, {3}}), std::invalid_argument);
    EXPECT_THROW(host.MakeArray({{{{{{1}}}}}}), std::invalid_argument);
    EXPECT_EQ(host.LiveArrays(), 4);
}

// Every form a stored value announces comes back from a get, and nothing else.
TEST_F(RefHostTest, StoredFormsComeBack)
{
    ArrayHandle h = host.NewArray({2, 2});
    CHAR szText[] = "5";
    WilValue vv;
    std::memset(&vv, 0, sizeof vv);
    // One record can announce several forms at once, each with a field of its own: lValue, dValue
    // and lpString.
    vv.fType = WV_INT | WV_STRING | WV_FLOAT;
    vv.lValue = 5;
    vv.dValue = 5.0;
    vv.lpString = szText;
    ASSERT_EQ(Store(h, {{1, 1}}, &vv), 0);
    szText[0] = '6';  // the host took its own copy

    WilValue vvOut;
    ASSERT_EQ(Get(h, {{1, 1}}, &vvOut), 0);
    EXPECT_EQ(vvOut.fType, static_cast<DWORD>(WV_INT | WV_STRING | WV_FLOAT));
    EXPECT_EQ(vvOut.lValue, 5);
    EXPECT_EQ(vvOut.dValue, 5.0);
    EXPECT_STREQ(vvOut.lpString, "5");

    ASSERT_EQ(Get(h, {{0, 1}}, &vvOut), 0);
    EXPECT_EQ(vvOut.fType, 0u) << "a new element is empty";
    ASSERT_EQ(Clear(h, {{1, 1}}), 0);
    EXPECT_EQ(host.At(h, {1, 1}), Value());
}

// Texts handed out stay valid for the whole call and may not be stored back.
TEST_F(RefHostTest, HandedOutTextsLiveInTheStringSpace)
{
    ArrayHandle h = host.MakeArray({"first", "second", u"third"});
    WilValue vvFirst, vvSecond, vvThird;
    ASSERT_EQ(Get(h, {{0}}, &vvFirst), 0);
    ASSERT_EQ(Get(h, {{1}}, &vvSecond), 0);
    ASSERT_EQ(Get(h, {{2}}, &vvThird), 0);
    EXPECT_STREQ(vvFirst.lpString, "first");
    EXPECT_TRUE(host.InStringSpace(vvFirst.lpString));
    EXPECT_TRUE(host.InStringSpace(vvThird.lpString));
    // A wide text arrives through the same lpString field as a narrow one, so it has to be cast
    // before it is read as UTF-16.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(vvThird.lpString)), u"third");

    EXPECT_EQ(Store(h, {{2}}, &vvFirst), refhost::HOST_IN_STRING_SPACE);
    EXPECT_EQ(Store(h, {{0}}, &vvThird), refhost::HOST_IN_STRING_SPACE);
    // A text the host put into a record as an argument lies in the string space too, so storing it
    // is refused just like a text that came from a get.
    WilValue vvArgument = host.ToRecord(Value("argument"));
    EXPECT_EQ(Store(h, {{0}}, &vvArgument), refhost::HOST_IN_STRING_SPACE);

    // Copying the text out and pointing the record at the copy is enough to make it storable; the
    // type flags stay as the get left them.
    CHAR szOwn[16];
    std::strcpy(szOwn, vvSecond.lpString);
    vvSecond.lpString = szOwn;
    EXPECT_EQ(Store(h, {{0}}, &vvSecond), 0);
    // The third element still being u"third" shows that the refused stores changed nothing.
    EXPECT_EQ(host.Contents(h), ArrayContents::Of({"second", "second", u"third"}));
}

// Out of bounds is any index at a size in use, or other than 0 past them.
TEST_F(RefHostTest, SubscriptsOutsideTheArrayAreRefused)
{
    ArrayHandle h = host.NewArray({3, 2});
    WilValue vv;
    EXPECT_EQ(Get(h, {{2, 1}}, &vv), 0);
    EXPECT_EQ(Get(h, {{3, 0}}, &vv), refhost::HOST_OUT_OF_BOUNDS);
    EXPECT_EQ(Get(h, {{0, 2}}, &vv), refhost::HOST_OUT_OF_BOUNDS);
    // The array has two dimensions, so a third index other than 0 is out of bounds.
    EXPECT_EQ(Get(h, {{0, 0, 1}}, &vv), refhost::HOST_OUT_OF_BOUNDS);
    EXPECT_EQ(Get(h, {{0, 0, 0, 0, 1}}, &vv), refhost::HOST_OUT_OF_BOUNDS);
    // Indices are unsigned: -1 arrives as the largest DWORD and is refused as too large.
    EXPECT_EQ(Get(h, {{0xFFFFFFFF, 0}}, &vv), refhost::HOST_OUT_OF_BOUNDS);
    EXPECT_EQ(Clear(h, {{0, 2}}), refhost::HOST_OUT_OF_BOUNDS);
}

// Each bad request is otherwise well formed, so the status can be traced to a single cause. The
// array outlives all the refusals and is freed near the end, after which its handle is used once
// more.
TEST_F(RefHostTest, MalformedRequestsAnswerTheirStatus)
{
    ArrayHandle h = host.NewArray({2});
    WilValue vv;
    EXPECT_EQ(Get(h, {{0}}, &vv, 39), refhost::HOST_VALUE_RECORD_SIZE);
    EXPECT_EQ(Element(h, {{0}}, &vv, 4, WILVALUE_SIZE), refhost::HOST_INVALID_REQUEST);
    // Element always builds an array record, so the service is called directly here to put an
    // integer in the array's place.
    WilValue vvInteger = host.ToRecord(Value(1));
    HostServices *lpServices = host.Services();
    EXPECT_EQ(lpServices->lpfnArrayValue(lpServices->hHost, &vvInteger, 0, 0, 0, 0, 0, &vv,
                                         WILVALUE_SIZE, VALUE_GET),
              refhost::HOST_NOT_AN_ARRAY);

    WilValue vvArray = host.ToRecord(h);
    ArrayInfo info;
    EXPECT_EQ(Control(&vvArray, &info, ARRAY_GET_INFO, 31), refhost::HOST_INFO_SIZE);
    EXPECT_EQ(Control(&vvArray, &info, ARRAY_GET_INFO, ARRAYINFO_SIZE, 36),
              refhost::HOST_ARRAY_RECORD_SIZE);
    EXPECT_EQ(Control(&vvArray, &info, 3), refhost::HOST_INVALID_REQUEST);
    // Passing an info record makes Control announce ARRAYINFO_SIZE, and a free is refused for
    // that. The same request with a null record succeeds further down, which also shows that the
    // array survived this attempt.
    EXPECT_EQ(Control(&vvArray, &info, ARRAY_FREE), refhost::HOST_INFO_SIZE);

    WilValue vvNested = host.ToRecord(h);
    EXPECT_EQ(Store(h, {{0}}, &vvNested), refhost::HOST_EMBEDDED_ARRAY);
    ASSERT_EQ(Control(&vvArray, nullptr, ARRAY_FREE), 0);
    // The record still carries the handle of the freed array; the host answers with a status of
    // its own for that.
    EXPECT_EQ(Get(h, {{0}}, &vv), refhost::HOST_NO_SUCH_ARRAY);
    EXPECT_EQ(Control(&vvArray, &info, ARRAY_GET_INFO), refhost::HOST_NO_SUCH_ARRAY);
}

TEST_F(RefHostTest, CreateChecksTheShapeAndAccountsForTheArray)
{
    struct Case {
        ArrayInfo info;
        LONG nStatus;
    };
    // Two dimensions are in use and the second has size 0.
    ArrayInfo zeroInUse = Shape({3, 0});
    // One dimension is in use, but the sizes read 3, 0, 4: a size follows a zero beyond the count.
    ArrayInfo sizePastDims = Shape({3});
    sizePastDims.dwDim[2] = 4;
    ArrayInfo sixDims = Shape({1, 1, 1, 1, 1});
    sixDims.nDims = 6;
    // 0xFFFFFFFF * 2 is 8589934590 elements, which does not fit 32 bits; a wrapped product would
    // be 0xFFFFFFFE.
    ArrayInfo huge = Shape({0xFFFFFFFF, 2});
    const Case cases[] = {
        {zeroInUse, refhost::HOST_BAD_DIMENSION},     {sizePastDims, refhost::HOST_ZERO_THEN_NONZERO},
        {sixDims, refhost::HOST_BAD_DIMENSION},       {huge, refhost::HOST_TOO_LARGE},
        {Shape({}), refhost::HOST_BAD_DIMENSION},
    };
    for (const Case &c : cases) {
        // The record starts as an integer so that a refused create which altered its type would be
        // noticed.
        WilValue vvNew = host.ToRecord(Value(0));
        ArrayInfo info = c.info;
        EXPECT_EQ(Control(&vvNew, &info, ARRAY_CREATE), c.nStatus);
        EXPECT_EQ(vvNew.fType, static_cast<DWORD>(WV_INT)) << "a refused create names nothing";
    }
    EXPECT_EQ(host.LiveArrays(), 0);

    WilValue vvNew = host.ToRecord(Value(0));
    ArrayInfo info = Shape({4, 2, 3});
    ASSERT_EQ(Control(&vvNew, &info, ARRAY_CREATE), 0);
    EXPECT_EQ(vvNew.fType, static_cast<DWORD>(WV_ARRAY));
    ArrayHandle h = Host::HandleOf(vvNew);
    EXPECT_TRUE(host.IsAlive(h));
    EXPECT_EQ(host.LiveArrays(), 1);

    ArrayInfo described;
    // The fill differs from the zeros Shape leaves, so the comparison fails if the host skips the
    // unused sizes or any other byte.
    std::memset(&described, 0xCC, sizeof described);
    ASSERT_EQ(Control(&vvNew, &described, ARRAY_GET_INFO), 0);
    ArrayInfo expected = Shape({4, 2, 3});
    EXPECT_EQ(std::memcmp(&described, &expected, sizeof expected), 0) << "the whole record is filled";

    ASSERT_EQ(Control(&vvNew, nullptr, ARRAY_FREE), 0);
    EXPECT_FALSE(host.IsAlive(h));
    EXPECT_EQ(host.LiveArrays(), 0);
    // The record still names the freed array, and a successful create overwrites it with the new
    // handle.
    ASSERT_EQ(Control(&vvNew, &info, ARRAY_CREATE), 0);
    EXPECT_NE(Host::HandleOf(vvNew), h) << "numbers are not reused";
}

// A get hands out a reference of its own; releasing the VARIANT returns it.
TEST_F(RefHostTest, VariantElementsCountTheirReferences)
{
    CountedUnknown *lpUnknown = host.NewUnknown();
    ArrayHandle h = host.MakeArray({Value::Variant(lpUnknown), Value(1)});
    // The array holds the one counted reference; the pointer kept by this test is not counted.
    EXPECT_EQ(lpUnknown->References(), 1);

    WilValue vv;
    ASSERT_EQ(Get(h, {{0}}, &vv), 0);
    EXPECT_EQ(vv.fType, static_cast<DWORD>(WV_VARIANT));
    EXPECT_EQ(lpUnknown->References(), 2);
    VariantClear(&vv.varData);
    EXPECT_EQ(lpUnknown->References(), 1);
    EXPECT_EQ(lpUnknown->Releases(), 1);

    // Stored back, the element holds its own reference again.
    ASSERT_EQ(Get(h, {{0}}, &vv), 0);
    // The count runs 1, 2 after the get, 3 after the store and 2 once the record's own reference
    // is released. Both remaining references belong to the array's elements.
    ASSERT_EQ(Store(h, {{1}}, &vv), 0);
    VariantClear(&vv.varData);
    EXPECT_EQ(lpUnknown->References(), 2);
    EXPECT_EQ(host.At(h, {1}), Value::Variant(lpUnknown));

    // Freeing the array returns the references of both elements, taking the count from 2 to 0. The
    // object can still be asked for its count afterwards.
    host.FreeArray(h);
    EXPECT_EQ(lpUnknown->References(), 0);
}

// Requests are numbered from 1, per kind or over all kinds with Any. The six requests run Get,
// Get, Get, Clear, Get, Clear: the second Get answers 9, the fifth request overall answers -1, and
// both clears answer 15 because that plan is made with EVERY. That gives four fired faults, listed
// in the order they fired.
TEST_F(RefHostTest, FaultsFailTheChosenRequestsUnserved)
{
    ArrayHandle h = host.MakeArray({10, 11, 12, 13});
    host.SetLogging(true);
    host.FailRequest(RequestKind::Get, 2, 9);
    host.FailRequest(RequestKind::Any, 5, -1);
    host.FailRequest(RequestKind::Clear, 1, 15, Host::EVERY);

    WilValue vv;
    EXPECT_EQ(Get(h, {{0}}, &vv), 0);
    // A marker type, so that a failed get that still wrote the record would show.
    vv.fType = 0x4321;
    EXPECT_EQ(Get(h, {{1}}, &vv), 9);
    EXPECT_EQ(vv.fType, 0x4321u) << "a failed request is not served";
    EXPECT_EQ(Get(h, {{2}}, &vv), 0);
    EXPECT_EQ(Clear(h, {{3}}), 15);
    EXPECT_EQ(Get(h, {{3}}, &vv), -1);
    EXPECT_EQ(Clear(h, {{2}}), 15);
    // Looking at an element through the host itself is no request: the log below still holds six
    // entries.
    EXPECT_EQ(host.At(h, {2}), Value(12));

    ASSERT_EQ(host.FiredFaults().size(), 4u);
    EXPECT_EQ(host.FiredFaults()[0].kind, RequestKind::Get);
    EXPECT_EQ(host.FiredFaults()[0].dwIndex[0], 1u);
    EXPECT_EQ(host.FiredFaults()[2].nStatus, -1);
    const std::vector<LoggedRequest> &log = host.Log();
    // Failed requests are logged and counted like served ones: four gets and two clears, four of
    // the six failing.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[3].kind, RequestKind::Clear);
    EXPECT_EQ(log[3].dwIndex[0], 3u);
    EXPECT_EQ(log[3].hArray, h);
    EXPECT_EQ(host.Count(RequestKind::Get), 4);
    EXPECT_EQ(host.Count(RequestKind::Clear), 2);
    EXPECT_EQ(host.Count(RequestKind::Any), 6);

    host.ResetLog();
    host.ClearFaults();
    host.SetLogging(false);
    // The clear plan made with EVERY would still fire here had ClearFaults not removed it.
    // ResetLog set the counters back as well, so this clear counts as the first.
    EXPECT_EQ(Clear(h, {{2}}), 0);
    EXPECT_EQ(host.Count(RequestKind::Clear), 1) << "counters run without the log";
    EXPECT_TRUE(host.Log().empty());
}

// Plans count from when they are made, not from the last reset.
TEST_F(RefHostTest, FaultsCountFromTheirPlanning)
{
    ArrayHandle h = host.MakeArray({1, 2});
    WilValue vv;
    EXPECT_EQ(Get(h, {{0}}, &vv), 0);
    host.ResetLog();
    host.FailRequest(RequestKind::Get, 1, 3);
    EXPECT_EQ(Get(h, {{0}}, &vv), 3);
    // A plan made without EVERY fires once, so the same get succeeds when repeated.
    EXPECT_EQ(Get(h, {{0}}, &vv), 0);
    // Positions start at 1, and status 0 means success, so neither can describe a fault; both are
    // refused by exception.
    EXPECT_THROW(host.FailRequest(RequestKind::Get, 0, 3), std::invalid_argument);
    EXPECT_THROW(host.FailRequest(RequestKind::Get, 1, 0), std::invalid_argument);
}

}  // namespace
