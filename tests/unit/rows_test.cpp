// Row walking on shapes of one to five dimensions, row copies between
// different shapes with a fill value, and text copies into call memory.
#include <string>
#include <vector>

#include "host/host.h"
#include "support/context_test.h"

#ifndef _WIN32
#include "platform/faults.h"
#endif

using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::CountedUnknown;
using refhost::RequestKind;
using refhost::Value;

namespace {

// Drives row walking, row copying and text copying, the last two against the reference host. This
// helper turns a list of sizes into the ArrayInfo the functions take, so a test can describe a
// shape with or without an array behind it. Row copies are judged three ways: by the destination's
// contents, by how many Get and Store requests the host counted, and by the error left in ctx.
// Text copies start from a record the host made and are judged by where the text lies afterwards
// and how much memory it took.
ArrayInfo Shape(std::vector<DWORD> dims)
{
    ArrayInfo info = {};
    for (DWORD dw : dims) info.dwDim[info.nDims++] = dw;
    return info;
}

// ---------------------------------------------------------------------------
// NextInRow and ExistsInRow

class RowWalkTest : public testing::TestWithParam<std::vector<DWORD>> {};

// The walk visits the row's elements in the order of counting in mixed radix
// over dimensions 1 to nDims - 1, the last one lowest, and leaves the row
// index and the indices past the dimensions in use alone.
TEST_P(RowWalkTest, VisitsEveryElementOfTheRowInOrder)
{
    const std::vector<DWORD> &dims = GetParam();
    const ArrayInfo info = Shape(dims);
    // The last row of the shapes whose first size is 5, so a carry out of the other dimensions
    // into the row index would leave the array and be noticed.
    constexpr DWORD ROW = 4;
    constexpr DWORD UNUSED = 0xBEEF;
    // Indices past the dimensions in use hold a marker instead of 0, which shows whether the walk
    // writes to them.
    Subscript sub = {{ROW, UNUSED, UNUSED, UNUSED, UNUSED}};
    for (std::size_t k = 1; k < dims.size(); ++k) sub.dwIndex[k] = 0;

    // The row's element count is the product of the sizes after the first: 3 * 2 = 6 for {5, 3,
    // 2}. With one dimension nothing is multiplied and the row is a single element.
    DWORD dwElements = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) dwElements *= dims[k];
    for (DWORD n = 0; n < dwElements; ++n) {
        // Decodes n into the expected indices from the last dimension upwards. For {5, 3, 2} and n
        // = 3, dimension 2 gives 3 % 2 = 1 and leaves 1, then dimension 1 gives 1 % 3 = 1, so the
        // position is {4, 1, 1}.
        DWORD dwRest = n;
        // Stopping at 1 leaves the row index out and keeps the unsigned counter from passing below
        // 0. With one dimension the body does not run.
        for (std::size_t k = dims.size() - 1; k >= 1; --k) {
            ASSERT_EQ(sub.dwIndex[k], dwRest % dims[k]) << "element " << n << ", dimension " << k;
            dwRest /= dims[k];
        }
        // The return value tells whether another element follows, so the call on the last element
        // is the one that answers 0.
        ASSERT_EQ(NextInRow(&info, &sub), n + 1 < dwElements ? 1 : 0) << "element " << n;
    }
    // The final call also rolled the indices in use back to 0, so the position is ready for the
    // first element of another row once the row index is changed.
    EXPECT_EQ(sub.dwIndex[0], ROW);
    for (std::size_t k = 1; k < 5; ++k)
        EXPECT_EQ(sub.dwIndex[k], k < dims.size() ? 0u : UNUSED) << "dimension " << k;
}

// Sizes of 1 are included because such a dimension carries on every step, and {9} because its row
// ends at once.
INSTANTIATE_TEST_SUITE_P(Shapes, RowWalkTest,
                         testing::Values(std::vector<DWORD>{9}, std::vector<DWORD>{5, 4},
                                         std::vector<DWORD>{5, 1}, std::vector<DWORD>{5, 3, 2},
                                         std::vector<DWORD>{5, 2, 1, 3},
                                         std::vector<DWORD>{5, 2, 3, 1, 2},
                                         std::vector<DWORD>{5, 1, 1, 1, 1}));

// The shape holds five real sizes of 3, so the reported count alone keeps the walk from moving.
// The second half takes the last element of a valid shape, {6, 2, 1} in {7, 3, 2}: the indices
// roll to 0 while the row stays at 6, though no row follows it.
TEST(RowWalk, CountsOutsideTwoToFiveNeverWalk)
{
    for (BYTE nDims : {0, 1, 6, 255}) {
        ArrayInfo info = Shape({3, 3, 3, 3, 3});
        info.nDims = nDims;
        Subscript sub = {{1, 0, 0, 0, 0}};
        EXPECT_EQ(NextInRow(&info, &sub), 0) << "nDims " << int{nDims};
        EXPECT_EQ(sub.dwIndex[1] + sub.dwIndex[2] + sub.dwIndex[3] + sub.dwIndex[4], 0u);
    }
    ArrayInfo info = Shape({7, 3, 2});
    Subscript last = {{6, 2, 1, 0, 0}};
    EXPECT_EQ(NextInRow(&info, &last), 0);
    EXPECT_EQ(last.dwIndex[0], 6u);
    EXPECT_EQ(last.dwIndex[1], 0u);
    EXPECT_EQ(last.dwIndex[2], 0u);
}

// The dimension count is kept apart from the sizes so that a case can report a count that does not
// match them, such as 0 or 6 for a shape of two sizes.
struct ExistsCase {
    std::vector<DWORD> dims;
    BYTE nDims;  // as the shape reports it
    Subscript sub;
    LONG nExists;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case. The
// count is widened to int because a BYTE would be written as a character.
void PrintTo(const ExistsCase &c, std::ostream *os)
{
    *os << int{c.nDims} << " dimensions, position";
    for (DWORD dw : c.sub.dwIndex) *os << ' ' << dw;
}

class ExistsInRowTest : public testing::TestWithParam<ExistsCase> {};

// The function gets a copy of the position, and the byte comparison shows that it only looks at it
// and does not move it.
TEST_P(ExistsInRowTest, TestsOnlyTheDimensionsInUse)
{
    const ExistsCase &c = GetParam();
    ArrayInfo info = Shape(c.dims);
    info.nDims = c.nDims;
    Subscript sub = c.sub;
    EXPECT_EQ(ExistsInRow(&info, &sub), c.nExists);
    EXPECT_EQ(std::memcmp(&sub, &c.sub, sizeof sub), 0);
}

// A bad count reduces the check to the row index: with sizes {3, 2} and count 0 the position {2,
// 7} exists although 7 is past the second size, while with count 6 the position {3, 0} does not,
// because row 3 is already past the end.
INSTANTIATE_TEST_SUITE_P(
    Positions, ExistsInRowTest,
    testing::Values(ExistsCase{{3, 2}, 2, {{2, 1}}, 1}, ExistsCase{{3, 2}, 2, {{3, 0}}, 0},
                    ExistsCase{{3, 2}, 2, {{0, 2}}, 0},
                    ExistsCase{{3, 2}, 2, {{0, 1, 9, 9, 9}}, 1},  // indices past are not looked at
                    ExistsCase{{3, 2}, 2, {{0xFFFFFFFF, 0}}, 0},  // -1 is the largest index
                    ExistsCase{{3, 2, 2}, 3, {{1, 1, 0xFFFFFFFF}}, 0},
                    ExistsCase{{3}, 1, {{2, 7}}, 1},             // one dimension: the row alone
                    ExistsCase{{3, 2}, 0, {{2, 7}}, 1},          // a bad count: the row alone
                    ExistsCase{{3, 2}, 6, {{3, 0}}, 0},
                    ExistsCase{{2, 2, 2, 2, 2}, 5, {{1, 1, 1, 1, 1}}, 1},
                    ExistsCase{{2, 2, 2, 2, 2}, 5, {{1, 1, 1, 1, 2}}, 0}));

// ---------------------------------------------------------------------------
// CopyArrayRow

class RowCopyTest : public ContextTest {
protected:
    // Copies every destination row from the source row of the same number.
    void CopyRows(ArrayHandle hSource, ArrayHandle hDest, WilValue *lpvvFill)
    {
        WilValue vvSource = ToRecord(hSource);
        WilValue vvDest = ToRecord(hDest);
        // Both shapes are read back from the host, so they match the real arrays.
        ArrayInfo source = Shape(host.Shape(hSource));
        ArrayInfo dest = Shape(host.Shape(hDest));
        // The loop follows the destination, so it also asks for source rows past the source's end;
        // those come out as fill.
        for (DWORD dwRow = 0; dwRow < dest.dwDim[0]; ++dwRow) {
            CopyArrayRow(&ctx, &vvSource, &source, dwRow, &vvDest, &dest, dwRow, lpvvFill);
            // A fatal failure returns from this helper alone; the calling test carries on with its
            // own checks.
            ASSERT_EQ(ctx.nError, 0) << "row " << dwRow;
        }
    }
    // A fill value with a text of the extender's own, as ArrayResize makes it.
    WilValue OwnText(LPSTR lpszText)
    {
        // Starting from the context's fill value gives every field a defined content before type
        // and text are replaced. The record keeps the address it is given, so the caller's buffer
        // has to outlive the copies.
        WilValue vv = ctx.vvZero;
        vv.fType = WV_STRING;
        vv.lpString = lpszText;
        return vv;
    }
};

// The source covers 2 by 2 of a 4 by 3 destination. Four elements are read and copied, and the
// other eight of the twelve stores write the fill: one at the end of rows 0 and 1, three in each
// of rows 2 and 3.
TEST_F(RowCopyTest, LargerDestinationGetsTheFillWhereTheSourceEnds)
{
    ArrayHandle hSource = host.MakeArray({{"a", 1}, {2.5, u"\u00e9"}});
    ArrayHandle hDest = host.NewArray({4, 3});
    CHAR szFill[] = "x";
    WilValue vvFill = OwnText(szFill);
    CopyRows(hSource, hDest, &vvFill);
    EXPECT_EQ(host.Contents(hDest),
              ArrayContents::Of({{"a", 1, "x"}, {2.5, u"\u00e9", "x"}, {"x", "x", "x"}, {"x", "x", "x"}}));
    EXPECT_EQ(host.Count(RequestKind::Get), 4) << "each source element is read once";
    EXPECT_EQ(host.Count(RequestKind::Store), 12) << "each destination element is written once";
}

// The source has 15 elements, but a one-dimensional destination takes one per row. Only column 0
// is read, which gives 1, 6 and 11 with three gets instead of fifteen.
TEST_F(RowCopyTest, SmallerDestinationReadsOnlyWhatItHolds)
{
    ArrayHandle hSource = host.MakeArray({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}});
    ArrayHandle hDest = host.NewArray({3});
    CopyRows(hSource, hDest, &ctx.vvZero);
    EXPECT_EQ(host.Contents(hDest), ArrayContents::Of({1, 6, 11}));
    EXPECT_EQ(host.Count(RequestKind::Get), 3);
    EXPECT_EQ(host.Count(RequestKind::Store), 3);
}

// Rows 3 and 4 do not exist in the source and receive the context's own fill value, an integer 0.
TEST_F(RowCopyTest, OneDimensionalRowsAreSingleElements)
{
    ArrayHandle hSource = host.MakeArray({"p", "q", "r"});
    ArrayHandle hDest = host.NewArray({5});
    CopyRows(hSource, hDest, &ctx.vvZero);
    EXPECT_EQ(host.Contents(hDest), ArrayContents::Of({"p", "q", "r", 0, 0}));
    EXPECT_EQ(host.Count(RequestKind::Store), 5);
}

// Rows move: the sort writes a source row into another destination row.
TEST_F(RowCopyTest, SourceAndDestinationRowsAreSeparate)
{
    ArrayHandle hSource = host.MakeArray({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
    ArrayHandle hDest = host.NewArray({3, 2, 2});
    WilValue vvSource = ToRecord(hSource);
    WilValue vvDest = ToRecord(hDest);
    ArrayInfo shape = Shape({2, 2, 2});
    ArrayInfo destShape = Shape({3, 2, 2});
    // Source row 1 goes to destination row 0 and source row 0 to row 2. The third call names
    // source row 7, which does not exist, so row 1 becomes all fill without an error.
    CopyArrayRow(&ctx, &vvSource, &shape, 1, &vvDest, &destShape, 0, &ctx.vvZero);
    CopyArrayRow(&ctx, &vvSource, &shape, 0, &vvDest, &destShape, 2, &ctx.vvZero);
    CopyArrayRow(&ctx, &vvSource, &shape, 7, &vvDest, &destShape, 1, &ctx.vvZero);
    ASSERT_EQ(ctx.nError, 0);
    EXPECT_EQ(host.Contents(hDest),
              ArrayContents::Of({{{5, 6}, {7, 8}}, {{0, 0}, {0, 0}}, {{1, 2}, {3, 4}}}));
}

// Row 2 is just past the two-row shape and 0xFFFFFFFF is the largest possible index. Both calls
// return before any request reaches the host, although the source row exists.
TEST_F(RowCopyTest, RowPastTheDestinationIsLeftAlone)
{
    ArrayHandle hSource = host.MakeArray({{1, 2}, {3, 4}});
    WilValue vvSource = ToRecord(hSource);
    ArrayInfo shape = Shape({2, 2});
    CopyArrayRow(&ctx, &vvSource, &shape, 0, &vvSource, &shape, 2, &ctx.vvZero);
    CopyArrayRow(&ctx, &vvSource, &shape, 0, &vvSource, &shape, 0xFFFFFFFF, &ctx.vvZero);
    EXPECT_EQ(host.Count(RequestKind::Any), 0);
    EXPECT_EQ(ctx.nError, 0);
}

// Positions past the source's dimension count are asked of the source as
// they stand; this host answers them with "subscript out of bounds".
TEST_F(RowCopyTest, PositionsPastTheSourceDimensionsAreAskedOfTheHost)
{
    ArrayHandle hSource = host.MakeArray({1, 2, 3});
    ArrayHandle hDest = host.NewArray({3, 2});
    WilValue vvSource = ToRecord(hSource);
    WilValue vvDest = ToRecord(hDest);
    ArrayInfo source = Shape({3});
    ArrayInfo dest = Shape({3, 2});
    host.SetLogging(true);
    // The row has two positions. {0, 0} is read and stored, then the read of {0, 1} is refused,
    // because the one-dimensional source wants 0 as its second index. That makes three log
    // entries, with the failed get last and the first element already written.
    CopyArrayRow(&ctx, &vvSource, &source, 0, &vvDest, &dest, 0, &ctx.vvZero);
    // In these tests a failed get appears as 2000 plus the host's status and a failed store as
    // 2100 plus the status, with the status repeated as text: 8 gives 2008, and 10 on a store
    // gives 2110.
    ExpectError(2008, KIND_FAILURE, "8");
    ASSERT_EQ(host.Log().size(), 3u);
    EXPECT_EQ(host.Log()[2].kind, RequestKind::Get);
    EXPECT_EQ(host.Log()[2].dwIndex[1], 1u);
    EXPECT_EQ(host.At(hDest, {0, 0}), Value(1));
}

// The third store fails after its element was read, so there are three gets, and the fourth
// element is not even asked for. The two elements stored before stay, and the rest remain empty as
// the new array had them.
TEST_F(RowCopyTest, FailureStopsTheRowAndKeepsWhatWasWritten)
{
    ArrayHandle hSource = host.MakeArray({{1, 2, 3, 4}});
    ArrayHandle hDest = host.NewArray({1, 4});
    WilValue vvSource = ToRecord(hSource);
    WilValue vvDest = ToRecord(hDest);
    ArrayInfo shape = Shape({1, 4});
    host.FailRequest(RequestKind::Store, 3, 10);
    CopyArrayRow(&ctx, &vvSource, &shape, 0, &vvDest, &shape, 0, &ctx.vvZero);
    ExpectError(2110, KIND_FAILURE, "10");
    EXPECT_EQ(host.Count(RequestKind::Get), 3);
    EXPECT_EQ(host.Contents(hDest), ArrayContents::Of({{1, 2, Value(), Value()}}));
}

// The get of the VARIANT element hands out a reference of its own. The count of 1 at the end shows
// that the copy gave it back when it stopped, and the third element was not written.
TEST_F(RowCopyTest, VariantElementStopsTheRow)
{
    CountedUnknown *lpUnknown = host.NewUnknown();
    ArrayHandle hSource = host.MakeArray({{1, Value::Variant(lpUnknown), 3}});
    ArrayHandle hDest = host.NewArray({1, 3});
    WilValue vvSource = ToRecord(hSource);
    WilValue vvDest = ToRecord(hDest);
    ArrayInfo shape = Shape({1, 3});
    CopyArrayRow(&ctx, &vvSource, &shape, 0, &vvDest, &shape, 0, &ctx.vvZero);
    ExpectError(MSG_VARIANT, KIND_VARIANT, "");
    EXPECT_EQ(host.Contents(hDest), ArrayContents::Of({{1, Value(), Value()}}));
    EXPECT_EQ(lpUnknown->References(), 1);
}

// With an error pending, only the row's first element is handled: a source
// element is read but not stored, a missing one gets the fill.
TEST_F(RowCopyTest, PendingErrorHandlesOnlyTheFirstElement)
{
    ArrayHandle hSource = host.MakeArray({{1, 2}});
    ArrayHandle hDest = host.NewArray({2, 2});
    WilValue vvSource = ToRecord(hSource);
    WilValue vvDest = ToRecord(hDest);
    ArrayInfo source = Shape({1, 2});
    ArrayInfo dest = Shape({2, 2});

    Pend(2105, KIND_FAILURE, "5");
    CopyArrayRow(&ctx, &vvSource, &source, 0, &vvDest, &dest, 0, &ctx.vvZero);
    ExpectError(2105, KIND_FAILURE, "5");
    EXPECT_EQ(host.Count(RequestKind::Get), 1);
    EXPECT_EQ(host.Count(RequestKind::Store), 0);

    // The pending 2105 does not keep the first get from being sent, and when that get fails its
    // error replaces the pending one.
    host.FailRequest(RequestKind::Get, 1, 9);
    CopyArrayRow(&ctx, &vvSource, &source, 0, &vvDest, &dest, 0, &ctx.vvZero);
    ExpectError(2009, KIND_FAILURE, "9");

    // Source row 1 is past the single source row, so the fill is stored into {1, 0} without a get.
    // The row then ends because of the pending error, and {1, 1} stays empty.
    CopyArrayRow(&ctx, &vvSource, &source, 1, &vvDest, &dest, 1, &ctx.vvZero);
    ExpectError(2009, KIND_FAILURE, "9");
    EXPECT_EQ(host.Count(RequestKind::Store), 1);
    EXPECT_EQ(host.At(hDest, {1, 0}), Value(0));
    EXPECT_EQ(host.At(hDest, {1, 1}), Value());
}

// A copied element keeps every form and flag the host gave it; only its
// text address now names the extender's copy.
TEST_F(RowCopyTest, ElementKeepsAllItsForms)
{
    // Builds a value with integer, text and float forms plus an extra flag, so a copy that kept
    // just one form or rebuilt the type from it would differ from the source.
    Value mixed = 42;
    mixed.fType |= WV_STRING | WV_FLOAT | WV_NOKEY_INT;
    mixed.sText = "42";
    mixed.dValue = 42.0;
    Value wide = u"w";
    wide.fType |= WV_STRING;
    ArrayHandle hSource = host.MakeArray({{mixed, wide, Value()}});
    ArrayHandle hDest = host.NewArray({1, 3});
    CopyRows(hSource, hDest, &ctx.vvZero);
    EXPECT_EQ(host.Contents(hDest), host.Contents(hSource));
}

// ---------------------------------------------------------------------------
// DedEzovaStringToLocal

struct TextCopyCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // characters GoogleTest accepts there.
    const char *lpszName;
    Value value;
    LONG nBytes;  // asked of call memory; 0 for no request
};

void PrintTo(const TextCopyCase &c, std::ostream *os) { *os << c.lpszName << ' ' << c.value; }

// ContextTest already brings the GoogleTest base class, so just the parameter interface is added;
// TestWithParam would bring in a second one.
class TextCopyTest : public ContextTest, public testing::WithParamInterface<TextCopyCase> {};

TEST_P(TextCopyTest, CopiesIntoWorkSpaceOfTheRightSize)
{
    const TextCopyCase &c = GetParam();
    WilValue vv = ToRecord(c.value);
    // Saved before the call, which replaces the address in the record by that of the copy.
    const LPSTR lpszHostText = vv.lpString;
    DedEzovaStringToLocal(&ctx, &vv, ALLOC_WORK);
    ASSERT_EQ(ctx.nError, 0);
    EXPECT_EQ(ctx.nWorkSize, c.nBytes);
    EXPECT_EQ(vv.fType, c.value.fType);
    // Values without text ask for no memory and keep their record as it was, so the work space
    // size stays 0.
    if (c.nBytes == 0) {
        EXPECT_EQ(vv.lpString, lpszHostText);
        return;
    }
    EXPECT_EQ(vv.lpString, ctx.lpWork);
    EXPECT_FALSE(host.InStringSpace(vv.lpString));
    EXPECT_EQ(FromRecord(vv), c.value);
    // Puts the host's address back into a copy of the record, so the original text is read again
    // with the same type flags.
    WilValue vvHost = vv;
    vvHost.lpString = lpszHostText;
    EXPECT_EQ(FromRecord(vvHost), c.value) << "the host's text is untouched";
}

TEST_P(TextCopyTest, CopiesIntoACallBlockOfTheRightSize)
{
    const TextCopyCase &c = GetParam();
    WilValue vv = ToRecord(c.value);
#ifndef _WIN32
    // Other blocks may be live already, so the copy is measured as a difference.
    const std::size_t nLiveBytes = platform::LiveBytes();
#endif
    DedEzovaStringToLocal(&ctx, &vv, ALLOC_CALL);
    ASSERT_EQ(ctx.nError, 0);
    if (c.nBytes == 0) {
        EXPECT_EQ(ctx.lpMemChain, nullptr);
        return;
    }
    ASSERT_NE(ctx.lpMemChain, nullptr);
    EXPECT_EQ(vv.lpString, static_cast<char *>(ctx.lpMemChain) + 8);
    EXPECT_EQ(FromRecord(vv), c.value);
#ifndef _WIN32
    // A call block takes 12 bytes more than the area asked for: "abc" asks for 5 and occupies 17.
    EXPECT_EQ(platform::LiveBytes() - nLiveBytes, static_cast<std::size_t>(c.nBytes) + 12);
#endif
}

// Carries both text flags with a UTF-16 text. Two units ask for 8 bytes in the table, the same as
// the plain wide text of that length, so the wide flag decides how the text is measured.
Value BothTextFlags()
{
    Value value = u"\u0100b";
    value.fType |= WV_STRING;
    return value;
}

// A narrow text asks for its length plus 2 bytes, a wide one for twice its units plus 2: "abc"
// gives 5, u"ab" gives 2 * (2 + 2) = 8, and the empty texts give 2 and 4.
INSTANTIATE_TEST_SUITE_P(
    Values, TextCopyTest,
    testing::Values(TextCopyCase{"EmptyNarrow", "", 2}, TextCopyCase{"Narrow", "abc", 5},
                    TextCopyCase{"HighBytes", "\xE9\xFF", 4}, TextCopyCase{"Wide", u"ab", 8},
                    TextCopyCase{"EmptyWide", u"", 4},
                    TextCopyCase{"BothFlagsCopyAsWide", BothTextFlags(), 8},
                    TextCopyCase{"Integer", 7, 0}, TextCopyCase{"Float", 0.5, 0},
                    TextCopyCase{"Empty", Value(), 0}),
    [](const testing::TestParamInfo<TextCopyCase> &info) { return info.param.lpszName; });

using TextCopyBoundaryTest = ContextTest;

// With the 1024 bytes row copies reserve, a narrow text of 1021 characters
// (UTF-16: 509 units) reuses the work space; one more replaces it.
TEST_F(TextCopyBoundaryTest, ReservedWorkSpaceHoldsTextsUpToItsSize)
{
    struct Case {
        Value value;
        bool bReuses;
    };
    // A block is reused while it is strictly larger than the request. 1021 characters ask for 1023
    // bytes and 509 units for 1022, both below 1024. 1022 characters and 510 units ask for exactly
    // 1024 and so replace the block.
    const Case cases[] = {
        {std::string(1021, 'n'), true},
        {std::string(1022, 'n'), false},
        {std::u16string(509, u'w'), true},
        {std::u16string(510, u'w'), false},
    };
    for (const Case &c : cases) {
        ASSERT_NE(Allocate(&ctx, ROW_COPY_WORK_SPACE, ALLOC_WORK), nullptr);
        void *lpReserved = ctx.lpWork;
#ifndef _WIN32
        const long nAllocations = platform::AllocationCount();
#endif
        WilValue vv = ToRecord(c.value);
        DedEzovaStringToLocal(&ctx, &vv, ALLOC_WORK);
        ASSERT_EQ(ctx.nError, 0);
        // Holds for both outcomes: a reused block keeps its recorded size, and the replacing
        // requests are for exactly that size.
        EXPECT_EQ(ctx.nWorkSize, ROW_COPY_WORK_SPACE);
        EXPECT_EQ(FromRecord(vv), c.value);
        // The address is compared just for reuse, because a replacement may be handed the same
        // address again. The allocation count below tells the two apart.
        if (c.bReuses) {
            EXPECT_EQ(vv.lpString, lpReserved);
        }
#ifndef _WIN32
        EXPECT_EQ(platform::AllocationCount() - nAllocations, c.bReuses ? 0 : 1);
#endif
        // Releasing the work space makes the next case reserve a new block instead of starting
        // from this one.
        FreeWorkSpace(&ctx);
    }
}

TEST_F(TextCopyBoundaryTest, PendingErrorLeavesTheValue)
{
    WilValue vv = ToRecord(Value("kept"));
    const LPSTR lpszHostText = vv.lpString;
    Pend(2104, KIND_FAILURE, "4");
    DedEzovaStringToLocal(&ctx, &vv, ALLOC_CALL);
    EXPECT_EQ(vv.lpString, lpszHostText);
    ExpectError(2104, KIND_FAILURE, "4");
}

// A host may hand a narrow text flag with no text: the copy stays without
// one, so that the store refuses it as it refuses the host's own record.
TEST_F(TextCopyBoundaryTest, NarrowTextWithoutAnAddressStaysWithout)
{
    for (AllocMode nMode : {ALLOC_CALL, ALLOC_WORK}) {
        WilValue vv = ToRecord(Value("x"));
        vv.lpString = nullptr;
        DedEzovaStringToLocal(&ctx, &vv, nMode);
        EXPECT_EQ(ctx.nError, 0);
        EXPECT_EQ(vv.lpString, nullptr);
        EXPECT_EQ(vv.fType, WV_STRING);
    }
}

#ifndef _WIN32
TEST_F(TextCopyBoundaryTest, NoMemoryLeavesTheValue)
{
    for (AllocMode nMode : {ALLOC_CALL, ALLOC_WORK}) {
        WilValue vv = ToRecord(Value(u"kept"));
        const LPSTR lpszHostText = vv.lpString;
        ctx.nError = 0;
        platform::FailAllocationAt(1);
        DedEzovaStringToLocal(&ctx, &vv, nMode);
        platform::FailAllocationAt(0);
        EXPECT_EQ(vv.lpString, lpszHostText);
        ExpectError(MSG_NO_MEMORY, KIND_FAILURE, "");
    }
}
#endif

}  // namespace
