// A VARIANT element fails every function that reads element values for
// their own sake (the sort's keys, the searched column, the listed texts):
// the call fails with 2000, the fetched VARIANT is released, and no result
// array is left behind.
#include "e2e/harness.h"

#include <string>
#include <vector>

using refhost::ArrayHandle;
using refhost::Value;

namespace {

struct VariantCase {
    const char *lpszName;
    LONG nCode;
    std::vector<Value> column;  // the VARIANT goes in at nVariantRow
    size_t nVariantRow;
    std::vector<Value> args;    // after the array
};

void PrintTo(const VariantCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

class VariantElementTest : public harness::HostTest, public testing::WithParamInterface<VariantCase> {};

TEST_P(VariantElementTest, FailsWith2000AndIsReleased)
{
    const VariantCase &c = GetParam();
    refhost::CountedUnknown *lpUnknown = host.NewUnknown();
    std::vector<Value> column = c.column;
    column.insert(column.begin() + static_cast<std::ptrdiff_t>(c.nVariantRow), Value::Variant(lpUnknown));
    const ArrayHandle hArray = host.NewArray({static_cast<DWORD>(column.size())},
                                             [&](const refhost::Subscript &sub) { return column[sub.dwIndex[0]]; });
    const long nReferences = lpUnknown->References();
    std::vector<Value> args = {hArray};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ExpectFailure(host.CallWith(c.nCode, args), harness::KIND_VARIANT_VALUE,
                  "2000: The Tessera cannot process arrays containing 'variant' values.");
    EXPECT_EQ(lpUnknown->References(), nReferences) << "the fetched VARIANT is released";
    EXPECT_EQ(host.LiveArrays(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Functions, VariantElementTest,
    testing::Values(VariantCase{"Sort", harness::FN_SORT, {2, 1}, 1, {}},
                    VariantCase{"Locate", harness::FN_LOCATE, {1, 2, 4}, 2, {4}},
                    VariantCase{"List", harness::FN_TO_LIST, {"a"}, 1, {","}}),
    [](const testing::TestParamInfo<VariantCase> &info) { return info.param.lpszName; });

}  // namespace
