// ArrayDuplicate, ArrayResize, ArrayizeBytes and ArrayClear through the
// extender's exports: results, the host requests they make, their errors.
#include <cstring>
#include <string>
#include <vector>

#include "e2e/harness.h"

using harness::FN_ARRAYIZE_BYTES;
using harness::FN_CLEAR;
using harness::FN_DUPLICATE;
using harness::FN_RESIZE;
using harness::HostFailureText;
using harness::KIND_HOST_OR_MEMORY;
using harness::KIND_PLAIN;
using harness::KIND_VARIANT_VALUE;
using harness::MessageText;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::CountedUnknown;
using refhost::LoggedRequest;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Subscript;
using refhost::Value;
using refhost::WV_INT;

namespace {

// A call block is this much longer than the area its caller asked for.
constexpr std::size_t CALL_BLOCK_EXTRA = 12;

// Counts the extender's allocations during a call, and the bytes they took.
class AllocationCounter {
public:
    // Both totals are read once here and later compared with the running ones, so a counter has to
    // be created right before the call it measures. Anything the extender allocates between this
    // point and an expectation is included.
    AllocationCounter() : nStart(harness::ExtenderAllocations()), nStartBytes(harness::ExtenderAllocatedBytes())
    {
    }
    void Expect(long nAllocations) const
    {
        EXPECT_EQ(harness::ExtenderAllocations() - nStart, nAllocations) << "allocations during the call";
    }
    // The total is exact and includes the header of each block, so a call that takes one block for
    // a 4-byte text is expected to show 4 + 12 = 16 bytes.
    void ExpectBytes(std::size_t nBytes) const
    {
        EXPECT_EQ(harness::ExtenderAllocatedBytes() - nStartBytes, nBytes) << "bytes taken during the call";
    }

private:
    const long nStart;
    const std::size_t nStartBytes;
};

// Shared checks for the success and failure of a call. Both compare the number of live host arrays
// with a count the test passes in, because that is what shows a leaked result or a result that was
// never built.
class FunctionTest : public harness::HostTest {
protected:
    // A successful call that left exactly one new array, argument intact.
    ArrayContents ExpectNewArray(const Outcome &out, long nLiveBefore)
    {
        EXPECT_TRUE(out.Succeeded()) << out.Message();
        EXPECT_TRUE(out.bArgumentsIntact);
        EXPECT_TRUE(out.bEchoed);
        // The count passed in includes the argument array and any earlier results still alive. A
        // call that takes no array therefore starts from 0, and one that takes an array starts
        // from 1.
        EXPECT_EQ(host.LiveArrays(), nLiveBefore + 1);
        // The handle is tested before its contents are read. On failure the empty contents go back
        // to the caller, whose own comparison then fails as well, instead of a dead handle being
        // looked up.
        if (!host.IsAlive(out.hArray)) {
            ADD_FAILURE() << "no result array";
            return {};
        }
        return host.Contents(out.hArray);
    }
    // A failed call that left no array behind and the argument as it was.
    void ExpectCleanFailure(const Outcome &out, LONG nKind, const std::string &sText,
                            long nLiveBefore, ArrayHandle hArgument, const ArrayContents &before)
    {
        ExpectFailure(out, nKind, sText);
        EXPECT_EQ(host.LiveArrays(), nLiveBefore) << "the half-built result was freed";
        // Compared with a copy taken before the call, since the host's array is the caller's
        // property and a failed call must not have changed any element of it.
        EXPECT_EQ(host.Contents(hArgument), before);
        EXPECT_TRUE(out.bArgumentsIntact);
    }
};

// ---------------------------------------------------------------------------
// ArrayDuplicate

using DuplicateTest = FunctionTest;

// For 3 x 2 = 6 elements the total is one Describe, one Create, 6 reads and 6 stores, 14 requests
// in all. The single allocation covers the work space, so nothing is allocated per element.
TEST_F(DuplicateTest, ThreeByTwoMakesExactlyTheCountedRequests)
{
    ArrayHandle a = host.MakeArray({{1, "one"}, {2.5, u"two\u00e9"}, {"", -3}});
    host.SetLogging(true);
    AllocationCounter allocations;
    Outcome out = host.Call(FN_DUPLICATE, a);
    EXPECT_EQ(ExpectNewArray(out, 1), host.Contents(a));
    allocations.Expect(1);

    EXPECT_EQ(host.Count(RequestKind::Describe), 1);
    EXPECT_EQ(host.Count(RequestKind::Create), 1);
    EXPECT_EQ(host.Count(RequestKind::Get), 6);
    EXPECT_EQ(host.Count(RequestKind::Store), 6);
    EXPECT_EQ(host.Count(RequestKind::Any), 14);
    const std::vector<LoggedRequest> &log = host.Log();
    ASSERT_EQ(log.size(), 14u);
    EXPECT_EQ(log[0].kind, RequestKind::Describe);
    EXPECT_EQ(log[0].hArray, a);
    EXPECT_EQ(log[1].kind, RequestKind::Create);
    // Reads and stores alternate after the two opening requests. Element 3, for example, is read
    // at log entry 8 and stored at entry 9, and its index is row 3 / 2 = 1, column 3 % 2 = 1.
    for (std::size_t n = 0; n < 6; ++n) {
        const LoggedRequest &get = log[2 + 2 * n];
        const LoggedRequest &store = log[3 + 2 * n];
        EXPECT_EQ(get.kind, RequestKind::Get);
        EXPECT_EQ(get.hArray, a);
        EXPECT_EQ(store.kind, RequestKind::Store);
        EXPECT_EQ(store.hArray, out.hArray);
        EXPECT_EQ(get.dwIndex[0], n / 2) << "element " << n;
        EXPECT_EQ(get.dwIndex[1], n % 2) << "element " << n;
        // The whole index array is compared, not just the two dimensions in use, so stray values
        // in the unused positions would also show up.
        EXPECT_EQ(std::memcmp(get.dwIndex, store.dwIndex, sizeof get.dwIndex), 0);
    }
}

// The fixture already derives from the host test, so the parameter comes in through the interface
// class. Each parameter is the list of dimension sizes of one source array.
class DuplicateShapeTest : public FunctionTest,
                           public testing::WithParamInterface<std::vector<DWORD>> {};

TEST_P(DuplicateShapeTest, CopiesEveryElementOnce)
{
    // The counter picks the kind of each element and ends up as the number of elements built. It
    // is incremented before the value is made, so the first four elements are 1, "2t", 3.25 and
    // the wide text "w".
    long nElement = 0;
    ArrayHandle a = host.NewArray(GetParam(), [&](const Subscript &) -> Value {
        switch (nElement++ % 4) {
        case 0: return Value(nElement);
        case 1: return Value(std::to_string(nElement).append("t"));
        case 2: return Value(nElement + 0.25);
        default: return Value(u"w");
        }
    });
    AllocationCounter allocations;
    Outcome out = host.Call(FN_DUPLICATE, a);
    EXPECT_EQ(ExpectNewArray(out, 1), host.Contents(a));
    EXPECT_EQ(host.Count(RequestKind::Get), nElement);
    EXPECT_EQ(host.Count(RequestKind::Store), nElement);
    allocations.Expect(1);
}

// The shapes cover one to five dimensions, including sizes of 1 in the middle, where an index has
// to carry straight on. The last one has 2 * 2 * 1 * 3 * 2 = 24 elements.
INSTANTIATE_TEST_SUITE_P(Shapes, DuplicateShapeTest,
                         testing::Values(std::vector<DWORD>{1}, std::vector<DWORD>{7},
                                         std::vector<DWORD>{300, 2}, std::vector<DWORD>{2, 3, 4},
                                         std::vector<DWORD>{3, 1, 2, 2},
                                         std::vector<DWORD>{2, 2, 1, 3, 2}));

// Texts past the reserved work space replace it with a block of their own
// size, which later shorter texts reuse.
TEST_F(DuplicateTest, LongTextsGrowTheWorkSpace)
{
    ArrayHandle a = host.MakeArray({"short", std::string(1022, 'a'), "short again",
                                    std::string(3000, 'b'), std::string(1021, 'c'),
                                    std::u16string(600, u'\u0101')});
    AllocationCounter allocations;
    Outcome out = host.Call(FN_DUPLICATE, a);
    EXPECT_EQ(ExpectNewArray(out, 1), host.Contents(a));
    // One allocation is the initial work space, and the texts of 1022 and 3000 bytes each force a
    // larger block. The later text of 1021 bytes and the wide one, 600 units or 1200 bytes, fit in
    // the block made for 3000.
    allocations.Expect(3);
}

TEST_F(DuplicateTest, VariantElementFailsTheCallAndIsReleased)
{
    CountedUnknown *lpUnknown = host.NewUnknown();
    ArrayHandle a = host.MakeArray({{1, 2}, {3, Value::Variant(lpUnknown)}, {5, 6}});
    const ArrayContents before = host.Contents(a);
    Outcome out = host.Call(FN_DUPLICATE, a);
    ExpectCleanFailure(out, KIND_VARIANT_VALUE, MessageText(2000), 1, a, before);
    // One release and a count of 1 afterwards mean that the reference handed out by the read was
    // given back exactly once, while the one that keeps the object alive is untouched.
    EXPECT_EQ(lpUnknown->References(), 1);
    EXPECT_EQ(lpUnknown->Releases(), 1);
}

// After a failure every later row still reads its first element, stores
// nothing, and a failure of that read is the one reported.
TEST_F(DuplicateTest, LaterRowsOnlyReadTheirFirstElement)
{
    ArrayHandle a = host.MakeArray({{1, 2}, {3, 4}, {5, 6}});
    const ArrayContents before = host.Contents(a);
    // Row 0 takes reads and stores 1 and 2, and row 1 fails at store 3 after read 3. Row 1 stops
    // there and row 2 only reads its first element, which gives 4 reads and 3 stores.
    host.FailRequest(RequestKind::Store, 3, 7);
    Outcome out = host.Call(FN_DUPLICATE, a);
    ExpectCleanFailure(out, KIND_HOST_OR_MEMORY, MessageText(2107, "7"), 1, a, before);
    EXPECT_EQ(host.Count(RequestKind::Get), 4);
    EXPECT_EQ(host.Count(RequestKind::Store), 3);

    // The request counts start again here, so the 3 reads expected below belong to the second call
    // alone.
    host.ResetLog();
    host.FailRequest(RequestKind::Store, 1, 7);
    // Store 1 fails in row 0, row 1 reads its first element as read 2, and row 2 does the same as
    // read 3, which fails. The later read error replaces the store error in the report.
    host.FailRequest(RequestKind::Get, 3, -1);
    out = host.Call(FN_DUPLICATE, a);
    ExpectCleanFailure(out, KIND_HOST_OR_MEMORY, "2001: Unable to get array value, Error #-1", 1, a,
                       before);
    EXPECT_EQ(host.Count(RequestKind::Get), 3);
}

TEST_F(DuplicateTest, HostThatCannotDescribeOrCreate)
{
    ArrayHandle a = host.MakeArray({1, 2});
    const ArrayContents before = host.Contents(a);
    // The reported number is a base for the kind of request plus the host's code. Describe and
    // Create share 2200, so code 4 gives 2204 and code 11 gives 2211; reads start from 2000 and
    // stores from 2100.
    host.FailRequest(RequestKind::Describe, 1, 4);
    ExpectCleanFailure(host.Call(FN_DUPLICATE, a), KIND_HOST_OR_MEMORY, MessageText(2204, "4"), 1,
                       a, before);
    host.FailRequest(RequestKind::Create, 1, 11);
    ExpectCleanFailure(host.Call(FN_DUPLICATE, a), KIND_HOST_OR_MEMORY, MessageText(2211, "11"), 1,
                       a, before);
    // A plain number in place of an array gets as far as the host, which answers with code 3, and
    // the call reports it like any other host failure.
    ExpectCleanFailure(host.Call(FN_DUPLICATE, 5), KIND_HOST_OR_MEMORY, MessageText(2203, "3"), 1,
                       a, before);
}

// ---------------------------------------------------------------------------
// ArrayResize

using ResizeTest = FunctionTest;

struct ResizeCase {
    const char *lpszName;
    std::vector<LONG> sizes;  // script arguments 3 on
    Value fill;
    refhost::Nested expected;
    refhost::Nested source = {{"a", "b"}, {"c", "d"}};
};

// GoogleTest uses this function to print the parameter in its messages; without it the struct
// would be shown as raw bytes.
void PrintTo(const ResizeCase &c, std::ostream *os) { *os << c.lpszName; }

class ResizeCaseTest : public FunctionTest, public testing::WithParamInterface<ResizeCase> {};

// A 2 x 2 source unless the case names another.
TEST_P(ResizeCaseTest, KeepsWhatExistsAndFillsTheRest)
{
    const ResizeCase &c = GetParam();
    ArrayHandle a = host.MakeArray(c.source);
    std::vector<Value> args = {a, c.fill};
    for (LONG n : c.sizes) args.push_back(n);
    Outcome out = host.CallWith(FN_RESIZE, args);
    const ArrayContents expected = ArrayContents::Of(c.expected);
    EXPECT_EQ(ExpectNewArray(out, 1), expected);
    long nFilled = 0;
    for (const Value &element : expected.elements) nFilled += element == c.fill;
    EXPECT_EQ(host.Count(RequestKind::Store), static_cast<long>(expected.elements.size()));
    EXPECT_EQ(host.Count(RequestKind::Get), static_cast<long>(expected.elements.size()) - nFilled);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ResizeCaseTest,
    testing::Values(
        ResizeCase{"GrowsBothWays", {3, 3}, "x", {{"a", "b", "x"}, {"c", "d", "x"}, {"x", "x", "x"}}},
        ResizeCase{"ShrinksToOneColumn", {3, 1}, 0, {{"a"}, {"c"}, {0}}},
        ResizeCase{"ToOneDimension", {3}, 9.5, {"a", "c", 9.5}},
        ResizeCase{"ToOneDimensionByZeros", {1, 0, 0, 0, 0}, 0, {"a"}},
        ResizeCase{"WideFill", {2, 3}, u"\u00fc", {{"a", "b", u"\u00fc"}, {"c", "d", u"\u00fc"}}},
        ResizeCase{"SameShape", {2, 2}, "unused", {{"a", "b"}, {"c", "d"}}},
        ResizeCase{"OneDimensionGrows", {5}, 0, {1, 2, 3, 0, 0}, {1, 2, 3}}),
    [](const testing::TestParamInfo<ResizeCase> &info) { return info.param.lpszName; });

TEST_F(ResizeTest, ShrinkingStoresNoFill)
{
    long n = 0;
    // Element (r, c) holds 5 * r + c, so the second result row must be 5, 6, 7. Copying by flat
    // offset instead would give 3, 4, 5.
    ArrayHandle a = host.NewArray({5, 5}, [&](const Subscript &) { return Value(n++); });
    Outcome out = host.Call(FN_RESIZE, a, "never", 2, 3);
    EXPECT_EQ(ExpectNewArray(out, 1), ArrayContents::Of({{0, 1, 2}, {5, 6, 7}}));
    EXPECT_EQ(host.Count(RequestKind::Get), 6);
    EXPECT_EQ(host.Count(RequestKind::Store), 6);
}

// Trailing sizes of 0 end the dimensions in use.
TEST_F(ResizeTest, ZeroSizesEndTheShape)
{
    ArrayHandle a = host.MakeArray({{1, 2}, {3, 4}});
    Outcome out = host.Call(FN_RESIZE, a, 0, 4, 2, 0, 0, 0);
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    EXPECT_EQ(host.Shape(out.hArray), (std::vector<DWORD>{4, 2}));
}

// A text fill lives in a call block and row texts in the work space: two
// allocations for the whole call, however many elements.
TEST_F(ResizeTest, AllocatesNothingPerElement)
{
    ArrayHandle a = host.NewArray({200, 3}, [](const Subscript &sub) {
        return Value(std::to_string(sub.dwIndex[0]).append(",").append(std::to_string(sub.dwIndex[1])));
    });
    // The result has 300 * 4 = 1200 elements, 600 of them copied texts, yet only the fill's copy
    // and the work space are allocated. The numeric fill further down needs no copy, which leaves
    // one.
    AllocationCounter withText;
    ASSERT_TRUE(host.Call(FN_RESIZE, a, "fill", 300, 4).Succeeded());
    withText.Expect(2);
    // A second counter, created only after the first call, so that the two allocations of that
    // call are not counted again.
    AllocationCounter withNumber;
    ASSERT_TRUE(host.Call(FN_RESIZE, a, 7, 300, 4).Succeeded());
    withNumber.Expect(1);
}

// Unlike ArrayDuplicate, a resize asks nothing more after a failed row.
TEST_F(ResizeTest, StopsAtTheFirstFailedRow)
{
    ArrayHandle a = host.MakeArray({{1, 2}, {3, 4}, {5, 6}});
    const ArrayContents before = host.Contents(a);
    // The first row stores element (0, 0), then reads (0, 1) and is refused when storing it. That
    // makes 2 reads and 2 stores, and the one Free is the unfinished result being given back.
    host.FailRequest(RequestKind::Store, 2, 9);
    ExpectCleanFailure(host.Call(FN_RESIZE, a, "fill", 4, 3), KIND_HOST_OR_MEMORY,
                       MessageText(2109, "9"), 1, a, before);
    EXPECT_EQ(host.Count(RequestKind::Get), 2);
    EXPECT_EQ(host.Count(RequestKind::Store), 2);
    EXPECT_EQ(host.Count(RequestKind::Free), 1);
}

// Resizes refused whole: no result is left and the argument is as it was.
// Sizes are checked before any request and after the host has described
// the array; the fill is checked first of all. Sizes are unsigned: a
// negative one asks for a huge array, which this host refuses as too large;
// a first size of 0 it refuses as invalid.
struct RefusedResize {
    const char *lpszName;
    refhost::Nested source;
    bool bFillIsTheArray;  // else the integer 0
    std::vector<LONG> sizes;
    LONG nDescribeStatus;  // the host's status for describing the array, 0 for none
    LONG nKind;
    std::string sText;
    RequestKind counted;  // the kind of request the call makes this many of
    long nCount;
};

void PrintTo(const RefusedResize &c, std::ostream *os) { *os << c.lpszName; }

class RefusedResizeTest : public FunctionTest, public testing::WithParamInterface<RefusedResize> {};

TEST_P(RefusedResizeTest, LeavesNothingBehind)
{
    const RefusedResize &c = GetParam();
    ArrayHandle a = host.MakeArray(c.source);
    const ArrayContents before = host.Contents(a);
    if (c.nDescribeStatus != 0) host.FailRequest(RequestKind::Describe, 1, c.nDescribeStatus);
    std::vector<Value> args = {a, c.bFillIsTheArray ? Value(a) : Value(0)};
    for (LONG n : c.sizes) args.push_back(n);
    ExpectCleanFailure(host.CallWith(FN_RESIZE, args), c.nKind, c.sText, 1, a, before);
    EXPECT_EQ(host.Count(c.counted), c.nCount);
}

const std::string ZERO_THEN_SIZE = "113:  Cannot have a 0 dimension followed by a non-0 dimension.";
const std::string ARRAY_FILL = "112:  Initial Value for arrays cannot be another array.";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedResizeTest,
    testing::Values(
        RefusedResize{"ZeroThenSize", {{1, 2}, {3, 4}}, false, {3, 0, 2}, 0, KIND_PLAIN, ZERO_THEN_SIZE,
                      RequestKind::Create, 0},
        RefusedResize{"ZeroFirst", {{1, 2}, {3, 4}}, false, {0, 2}, 0, KIND_PLAIN, ZERO_THEN_SIZE,
                      RequestKind::Create, 0},
        RefusedResize{"ZeroFourth", {{1, 2}, {3, 4}}, false, {2, 2, 2, 0, 2}, 0, KIND_PLAIN, ZERO_THEN_SIZE,
                      RequestKind::Create, 0},
        RefusedResize{"ArrayFill", {1, 2}, true, {3}, 0, KIND_HOST_OR_MEMORY, ARRAY_FILL, RequestKind::Any, 0},
        RefusedResize{"ArrayFillBeforeSizes", {1, 2}, true, {0, 2}, 0, KIND_HOST_OR_MEMORY, ARRAY_FILL,
                      RequestKind::Any, 0},
        RefusedResize{"HostFailureBeforeSizes", {1, 2}, false, {0, 2}, 4, KIND_HOST_OR_MEMORY,
                      MessageText(2204, "4"), RequestKind::Create, 0},
        RefusedResize{"NegativeSize", {1, 2}, false, {-1}, 0, KIND_HOST_OR_MEMORY, MessageText(2210, "10"),
                      RequestKind::Create, 1},
        RefusedResize{"ZeroSize", {1, 2}, false, {0}, 0, KIND_HOST_OR_MEMORY, MessageText(2208, "8"),
                      RequestKind::Create, 1}),
    [](const testing::TestParamInfo<RefusedResize> &info) { return info.param.lpszName; });

// The fill's text is the host's argument text: copied before it is stored,
// the argument record and its text are left as they were.
TEST_F(ResizeTest, InitialTextStaysTheHosts)
{
    ArrayHandle a = host.MakeArray({1});
    Value fill = "fill";
    // The record now announces both a text and an integer. Both filled elements must equal it in
    // full, so neither form may be dropped when the fill is stored.
    fill.fType |= WV_INT;
    fill.lValue = 12;
    Outcome out = host.Call(FN_RESIZE, a, fill, 3);
    EXPECT_EQ(ExpectNewArray(out, 1), ArrayContents::Of({1, fill, fill}));
}

// The host's text space is bounded: the store whose text would take its
// arrays past the budget is refused with 15, reported as 2115, and a freed
// text gives its bytes back. A fill that ends exactly at the budget fits.
TEST_F(ResizeTest, AFillPastTheHostsTextBudgetIsRefused)
{
    ArrayHandle a = host.MakeArray({"ab"});
    const ArrayContents before = host.Contents(a);
    // The source holds 2 bytes. The result's "ab" brings that to 4 and two fills to 12, so the
    // third fill, which is the fourth store, would need 16 and is refused. Once the result is
    // freed, only the 2 bytes remain.
    host.SetTextBudget(12);
    ExpectCleanFailure(host.Call(FN_RESIZE, a, "abcd", 4), KIND_HOST_OR_MEMORY, MessageText(2115, "15"), 1, a,
                       before);
    EXPECT_EQ(host.Count(RequestKind::Store), 4);
    EXPECT_EQ(host.HeldTextBytes(), 2u);
    // One fill fewer ends at 2 + 2 + 4 + 4 = 12 bytes, exactly the budget. This works only because
    // the failed call above gave its texts back.
    Outcome out = host.Call(FN_RESIZE, a, "abcd", 3);
    EXPECT_EQ(ExpectNewArray(out, 1), ArrayContents::Of({"ab", "abcd", "abcd"}));
    EXPECT_EQ(host.HeldTextBytes(), 12u);
}

// ---------------------------------------------------------------------------
// ArrayizeBytes

using BytesTest = FunctionTest;

// The text's one allocation is a call block for its copy and its NUL.
TEST_F(BytesTest, EachByteBecomesAnElement)
{
    AllocationCounter allocations;
    Outcome out = host.Call(FN_ARRAYIZE_BYTES, "abc");
    EXPECT_EQ(ExpectNewArray(out, 0), ArrayContents::Of({"a", "b", "c"}));
    EXPECT_EQ(host.Count(RequestKind::Create), 1);
    EXPECT_EQ(host.Count(RequestKind::Store), 3);
    EXPECT_EQ(host.Count(RequestKind::Any), 4);
    allocations.Expect(1);
    allocations.ExpectBytes(sizeof "abc" + CALL_BLOCK_EXTRA);
}

// The empty text is copied as the blank it stands for.
TEST_F(BytesTest, EmptyTextGivesOneBlank)
{
    AllocationCounter allocations;
    EXPECT_EQ(ExpectNewArray(host.Call(FN_ARRAYIZE_BYTES, ""), 0), ArrayContents::Of({" "}));
    // Two bytes for the blank and its NUL plus the block's extra 12 make 14. This has to be
    // checked before the next call, which would add its own bytes to the total.
    allocations.ExpectBytes(sizeof " " + CALL_BLOCK_EXTRA);
    // The result of the call above is still alive, so the count before this one is 1 even though
    // the argument is a text.
    EXPECT_EQ(ExpectNewArray(host.Call(FN_ARRAYIZE_BYTES, " "), 1), ArrayContents::Of({" "}));
}

TEST_F(BytesTest, BytesAreNotCharacters)
{
    // The last two bytes together form one UTF-8 character, yet each becomes an element of its
    // own, as does the lone \xE9. Five bytes therefore give five elements.
    EXPECT_EQ(ExpectNewArray(host.Call(FN_ARRAYIZE_BYTES, "d\xE9j\xC3\xA0"), 0),
              ArrayContents::Of({"d", "\xE9", "j", "\xC3", "\xA0"}));
}

TEST_F(BytesTest, LongTextMakesOneStorePerByte)
{
    std::string sText;
    for (int i = 0; i < 10000; ++i) sText += static_cast<char>('A' + i % 26);
    AllocationCounter allocations;
    Outcome out = host.Call(FN_ARRAYIZE_BYTES, sText);
    ArrayContents contents = ExpectNewArray(out, 0);
    ASSERT_EQ(contents.elements.size(), 10000u);
    // The letters repeat every 26 bytes, and 9999 % 26 = 15, which is "P". The last element is
    // checked because a copy cut short would lose it first.
    EXPECT_EQ(contents.elements[9999], Value("P"));
    EXPECT_EQ(host.Count(RequestKind::Store), 10000);
    allocations.Expect(1);
    allocations.ExpectBytes(sText.size() + 1 + CALL_BLOCK_EXTRA);
}

// Every position is stored even after failures; the last failure stands.
TEST_F(BytesTest, RefusedStoresReportTheLastOne)
{
    // Stores 1 and 2 fail with code 7 and store 3 with code 17. The count of 3 stores shows that
    // the loop went on, and the message carries 17 rather than the first error.
    host.FailRequest(RequestKind::Store, 1, 7, 2);
    host.FailRequest(RequestKind::Store, 3, 17);
    Outcome out = host.Call(FN_ARRAYIZE_BYTES, "abc");
    ExpectFailure(out, KIND_HOST_OR_MEMORY,
                  "2117: Unable to store array value, Error #17 - Can't point to string in "
                  "DedEzova string space.");
    EXPECT_EQ(host.Count(RequestKind::Store), 3);
    EXPECT_EQ(host.LiveArrays(), 0);

    host.FailRequest(RequestKind::Store, 1, -1, refhost::Host::EVERY);
    ExpectFailure(host.Call(FN_ARRAYIZE_BYTES, "xy"), KIND_HOST_OR_MEMORY,
                  "2101: Unable to store array value, Error #-1");
    EXPECT_EQ(host.LiveArrays(), 0);
}

TEST_F(BytesTest, RefusedCreate)
{
    host.FailRequest(RequestKind::Create, 1, 15);
    ExpectFailure(host.Call(FN_ARRAYIZE_BYTES, "abc"), KIND_HOST_OR_MEMORY, MessageText(2215, "15"));
    // Without an array there is nothing to store into, so the call ends after the refused Create.
    EXPECT_EQ(host.Count(RequestKind::Store), 0);
    EXPECT_EQ(host.LiveArrays(), 0);
}

// ---------------------------------------------------------------------------
// ArrayClear

struct ClearCase {
    const char *lpszName;
    std::vector<DWORD> dims;
    // These may be fewer than the dimensions, in which case the remaining dimensions are cleared
    // in full, or more, in which case the extra ones must be 0.
    std::vector<LONG> indices;  // script arguments 2 on
    LONG nCleared;              // -1: refused with 119
};

void PrintTo(const ClearCase &c, std::ostream *os) { *os << c.lpszName; }

class ClearCaseTest : public FunctionTest, public testing::WithParamInterface<ClearCase> {};

// An element is cleared exactly when it matches every given index.
TEST_P(ClearCaseTest, ClearsWhatTheIndicesSelect)
{
    const ClearCase &c = GetParam();
    long n = 1;
    // Each element gets a different number, so a clear at the wrong position changes the contents
    // in a way the final comparison notices.
    ArrayHandle a = host.NewArray(c.dims, [&](const Subscript &) { return Value(n++); });
    const ArrayContents before = host.Contents(a);
    std::vector<Value> args = {a};
    for (LONG nIndex : c.indices) args.push_back(nIndex);
    host.SetLogging(true);
    Outcome out = host.CallWith(FN_CLEAR, args);

    if (c.nCleared < 0) {
        ExpectFailure(out, KIND_PLAIN, "119:  ArrayClear index is greater than array dimensions");
        EXPECT_EQ(host.Count(RequestKind::Clear), 0) << "every index is tested before a clear";
        EXPECT_EQ(host.Contents(a), before);
        return;
    }
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    EXPECT_EQ(out.value, Value(c.nCleared));
    ASSERT_EQ(host.Count(RequestKind::Clear), c.nCleared);
    // The log holds one request made before the clears and then the clears themselves. The check
    // also protects the indexing into the log further down.
    ASSERT_EQ(host.Log().size(), static_cast<std::size_t>(1 + c.nCleared));

    ArrayContents expected = before;
    // Walks the array in step with the element list, last dimension fastest. Positions past the
    // array's dimensions stay 0, which is why extra indices of 0 match every element they are
    // compared with.
    Subscript sub = {};
    long nSelected = 0;
    for (Value &element : expected.elements) {
        bool bSelected = true;
        for (std::size_t p = 0; p < c.indices.size(); ++p)
            bSelected = bSelected && sub.dwIndex[p] == static_cast<DWORD>(c.indices[p]);
        if (bSelected) {
            element = Value();
            // The offset of 1 skips the request that precedes the clears. The selected elements
            // are met in storage order, so this also requires the clears to arrive in that order.
            const LoggedRequest &clear = host.Log()[1 + nSelected++];
            EXPECT_EQ(std::memcmp(clear.dwIndex, sub.dwIndex, sizeof sub.dwIndex), 0)
                << "clear " << nSelected << " out of order";
        }
        // Advances the index like an odometer: a position that reaches its size goes back to 0 and
        // the one before it is raised. In a 3 x 4 array (0, 3) becomes (0, 4), then (1, 0).
        for (int k = static_cast<int>(c.dims.size()) - 1; k >= 0 && ++sub.dwIndex[k] == c.dims[k]; --k)
            sub.dwIndex[k] = 0;
    }
    EXPECT_EQ(nSelected, c.nCleared);
    EXPECT_EQ(host.Contents(a), expected);
}

// The number cleared is the product of the sizes left open: {1, 0, 1} in 2 x 1 x 2 x 1 x 3 leaves
// 1 * 3 = 3. A negative index is refused like one past the end, and so is a non-zero index after
// the last dimension.
INSTANTIATE_TEST_SUITE_P(
    Selections, ClearCaseTest,
    testing::Values(ClearCase{"Whole", {3, 4}, {}, 12}, ClearCase{"Row", {3, 4}, {1}, 4},
                    ClearCase{"RowZeroIsARow", {3, 4}, {0}, 4},
                    ClearCase{"Element", {3, 4}, {1, 2}, 1},
                    ClearCase{"ZeroIsAPosition", {3, 4}, {1, 0}, 1},
                    ClearCase{"ZerosPastTheDimensions", {3, 4}, {1, 2, 0, 0, 0}, 1},
                    ClearCase{"RowPastTheEnd", {3, 4}, {3}, -1},
                    ClearCase{"NegativeRow", {3, 4}, {-1}, -1},
                    ClearCase{"ZeroUntestedColumnTested", {3, 4}, {0, 4}, -1},
                    ClearCase{"RightAfterTheDimensions", {3, 4}, {1, 2, 1}, -1},
                    ClearCase{"OneDimensionElement", {5}, {2, 0, 0, 0, 0}, 1},
                    ClearCase{"PastOneDimension", {5}, {2, 0, 1}, -1},
                    ClearCase{"ThreeDimensions", {2, 3, 2}, {}, 12},
                    ClearCase{"ThreeDimensionsRowAndColumn", {2, 3, 2}, {1, 2}, 2},
                    ClearCase{"FiveDimensions", {2, 1, 2, 1, 3}, {1, 0, 1}, 3},
                    ClearCase{"FiveDimensionsLastOutside", {2, 1, 2, 1, 3}, {1, 0, 1, 0, 3}, -1}),
    [](const testing::TestParamInfo<ClearCase> &info) { return info.param.lpszName; });

TEST_F(FunctionTest, FailedClearKeepsTheEarlierOnes)
{
    ArrayHandle a = host.MakeArray({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    // Clearing row 1 takes four requests. The first two succeed and the third is refused, so 5 and
    // 6 are gone while 7 and 8 remain: the call stops there and does not restore what it has
    // already cleared.
    host.FailRequest(RequestKind::Clear, 3, 8);
    ExpectFailure(host.Call(FN_CLEAR, a, 1), KIND_HOST_OR_MEMORY, MessageText(2308, "8"));
    EXPECT_EQ(host.Contents(a),
              ArrayContents::Of({{1, 2, 3, 4}, {Value(), Value(), 7, 8}, {9, 10, 11, 12}}));

    host.FailRequest(RequestKind::Describe, 1, 16);
    ExpectFailure(host.Call(FN_CLEAR, a), KIND_HOST_OR_MEMORY,
                  HostFailureText(harness::ARRAY_BASE, harness::ARRAY_LIMIT, 16));
    // The count is still the 3 of the first call, its refused request included. When the array
    // cannot be described, no clear is tried.
    EXPECT_EQ(host.Count(RequestKind::Clear), 3);
    EXPECT_EQ(host.At(a, {0, 0}), Value(1));
}

}  // namespace
