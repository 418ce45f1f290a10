// The floors the loaded library is timed against (bench/floor.h): each makes
// the very requests of the call it stands for, in the same order, and the
// host accepts them; a floor that hands a fetched text back in the record
// the get filled is refused, so that it cannot be timed as a floor.
#include "e2e/harness.h"

#include <string>
#include <tuple>
#include <vector>

#include "floor.h"

using harness::FN_LOCATE;
using harness::FN_SORT;
using harness::FN_SORT_NC;
using harness::FN_TO_LIST;
using refhost::ArrayHandle;
using refhost::LoggedRequest;
using refhost::Nested;
using refhost::Outcome;
using refhost::Value;

namespace {

// A request as the two runs can share it: its kind, whether it names the
// source (0) or the array the run made (1), its indices and its answer.
using Request = std::tuple<refhost::RequestKind, int, std::vector<DWORD>, LONG>;

std::vector<Request> Requests(const std::vector<LoggedRequest> &log, ArrayHandle hSource)
{
    std::vector<Request> requests;
    for (const LoggedRequest &r : log)
        requests.emplace_back(r.kind, r.hArray == hSource ? 0 : 1,
                              std::vector<DWORD>(r.dwIndex, r.dwIndex + refhost::MAX_DIMS), r.nStatus);
    return requests;
}

struct FloorCase {
    const char *lpszName;
    LONG nCode;
    Nested input;
};

void PrintTo(const FloorCase &c, std::ostream *lpOut) { *lpOut << c.lpszName; }

using FloorTest = harness::HostTest;

class SortFloors : public harness::HostTest, public testing::WithParamInterface<FloorCase> {};

std::string NameOf(const testing::TestParamInfo<FloorCase> &info) { return info.param.lpszName; }

// The floor's array is the sort's, made by the same requests: describe,
// create, a fetch of every key, then a get and a store of every element
// in the sort's order.
TEST_P(SortFloors, MakeTheSortsRequestsAndArray)
{
    const FloorCase &c = GetParam();
    const ArrayHandle hSource = host.MakeArray(c.input);
    const std::vector<DWORD> order = hostfloor::SortedOrder(host, hSource, 0, c.nCode);
    host.SetLogging(true);
    host.ResetLog();
    const Outcome out = host.Call(c.nCode, hSource);
    ASSERT_TRUE(out.Succeeded()) << out.Message();
    const std::vector<Request> sortRequests = Requests(host.Log(), hSource);
    const std::size_t nRows = host.Shape(hSource)[0], nElements = host.Contents(hSource).elements.size();
    ASSERT_EQ(sortRequests.size(), 2 + nRows + 2 * nElements);

    host.ResetLog();
    ArrayHandle hFloor;
    EXPECT_EQ(hostfloor::SortFloor(host, hSource, 0, order, &hFloor), 0);
    host.ReleaseStringSpace();
    EXPECT_EQ(Requests(host.Log(), hSource), sortRequests);
    ASSERT_TRUE(hFloor);
    EXPECT_EQ(host.Contents(hFloor), host.Contents(out.hArray));
    host.FreeArray(hFloor);
    host.FreeArray(out.hArray);
    host.FreeArray(hSource);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, SortFloors,
    testing::Values(FloorCase{"Integers", FN_SORT, Nested{3, -1, 7, 3, 0}},
                    FloorCase{"Words", FN_SORT, Nested{"pear", "apple", "fig", "apple"}},
                    FloorCase{"WordsCaseBlind", FN_SORT_NC, Nested{"Pear", "apple", "FIG", "Apple"}},
                    FloorCase{"RowsOfEveryForm", FN_SORT,
                              Nested{{2.5, "x", 1}, {"b", u"wide", 2.0}, {-4, "", "zz"}, {2.5, 7, "a"}}}),
    NameOf);

// Handing the host its own text back in a store is refused, so such a
// floor stops with the host's status instead of being timed.
TEST_F(FloorTest, ASortFloorStoringTheFetchedTextIsRefused)
{
    const ArrayHandle hSource = host.MakeArray(Nested{{1, "b"}, {0, "a"}});
    ArrayHandle hFloor;
    EXPECT_EQ(hostfloor::SortFloor(host, hSource, 0, {1, 0}, &hFloor, hostfloor::TextStore::AsFetched),
              refhost::HOST_IN_STRING_SPACE);
    host.ReleaseStringSpace();
    if (hFloor) host.FreeArray(hFloor);
    host.FreeArray(hSource);
}

// A search for an absent value reads every element once, a list every
// element twice: the scan floors make those requests and no others.
TEST_F(FloorTest, ScanFloorsMakeTheScansRequests)
{
    const ArrayHandle hSource = host.MakeArray(Nested{4, "w", 2.5, "17"});
    const struct {
        LONG nCode;
        Value argument;
        int nPasses;
    } scans[] = {{FN_LOCATE, Value(-7.75), 1}, {FN_TO_LIST, Value(","), 2}};
    host.SetLogging(true);
    for (const auto &scan : scans) {
        SCOPED_TRACE(scan.nPasses);
        host.ResetLog();
        const Outcome out = host.Call(scan.nCode, hSource, scan.argument);
        ASSERT_TRUE(out.Succeeded()) << out.Message();
        const std::vector<Request> callRequests = Requests(host.Log(), hSource);
        ASSERT_EQ(callRequests.size(), 1 + 4u * scan.nPasses);
        host.ResetLog();
        EXPECT_EQ(hostfloor::ScanFloor(host, hSource, scan.nPasses), 0);
        host.ReleaseStringSpace();
        EXPECT_EQ(Requests(host.Log(), hSource), callRequests);
    }
    host.FreeArray(hSource);
}

}  // namespace
