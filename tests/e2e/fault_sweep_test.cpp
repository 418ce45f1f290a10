// Fault sweeps: every host request of a call fails in turn, with a few
// statuses. Each run must end with one result callback carrying the mapped
// message, the argument array as it was, no result array left in the host
// and no block left allocated by the extender.
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "e2e/harness.h"

using harness::ARRAY_BASE;
using harness::ARRAY_LIMIT;
using harness::CLEAR_BASE;
using harness::CLEAR_LIMIT;
using harness::COPY_LIMIT;
using harness::FETCH_LIMIT;
using harness::FN_ARRAYIZE_BYTES;
using harness::FN_CLEAR;
using harness::FN_DUPLICATE;
using harness::FN_LOCATE;
using harness::FN_LOCATE_NC;
using harness::FN_RESIZE;
using harness::FN_SORT;
using harness::FN_SORT_NC;
using harness::FN_TO_LIST;
using harness::GET_BASE;
using harness::HostFailureText;
using harness::KIND_HOST_OR_MEMORY;
using harness::STORE_BASE;
using harness::STORE_LIMIT;
using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::LoggedRequest;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Subscript;
using refhost::Value;

namespace {

// The statuses each sweep is run with: one with its own message in every
// family, the host's "cannot point into string space", one past the
// limits, and a negative one.
const LONG SweepStatuses[] = {8, 16, 17, -1};

// The message a failed request reaches the host with, by the request kind
// and whether a store is a plain store (fill value, bytes) or an element copy.
using Oracle = std::function<std::string(const LoggedRequest &failed, LONG nStatus)>;

class FaultSweepTest : public harness::HostTest {
protected:
    // Sweeps a call on a fresh argument array, for every status.
    void Sweep(const refhost::Nested &literal, const std::function<Outcome(ArrayHandle)> &call,
               const Oracle &oracle, const std::function<void(ArrayHandle, const Outcome &)> &done)
    {
        SweepMade([&] { return host.MakeArray(literal); }, call, oracle, done);
    }

    // The same with the argument array made by a function of the test's.
    void SweepMade(const std::function<ArrayHandle()> &make, const std::function<Outcome(ArrayHandle)> &call,
               const Oracle &oracle, const std::function<void(ArrayHandle, const Outcome &)> &done)
    {
        for (LONG nStatus : SweepStatuses) {
            SCOPED_TRACE("status " + std::to_string(nStatus));
            ArrayHandle a = make();
            const ArrayContents before = host.Contents(a);
            const long nLive = host.LiveArrays();
            const long nBlocks = harness::ExtenderBlocks();
            long nRuns = harness::SweepRequestFaults(
                host, nStatus, [&] { return call(a); },
                [&](const Outcome &out, const LoggedRequest &failed) {
                    ExpectFailure(out, KIND_HOST_OR_MEMORY, oracle(failed, nStatus));
                    EXPECT_TRUE(out.bArgumentsIntact);
                    EXPECT_EQ(host.LiveArrays(), nLive) << "a result array was left alive";
                    EXPECT_EQ(harness::ExtenderBlocks(), nBlocks) << "the extender leaked";
                    if (failed.kind != RequestKind::Clear) {
                        EXPECT_EQ(host.Contents(a), before) << "the argument array changed";
                    }
                    host.FreeArray(a);
                    a = make();
                },
                [&](const Outcome &out) {
                    ASSERT_TRUE(out.Succeeded()) << out.Message();
                    done(a, out);
                    if (out.hArray) host.FreeArray(out.hArray);
                });
            EXPECT_GT(nRuns, 1);
            host.FreeArray(a);
        }
    }
};

// Requests of the array service and element copies, as ArrayDuplicate makes.
std::string CopyingOracle(const LoggedRequest &failed, LONG nStatus)
{
    switch (failed.kind) {
    case RequestKind::Get: return HostFailureText(GET_BASE, COPY_LIMIT, nStatus);
    case RequestKind::Store: return HostFailureText(STORE_BASE, COPY_LIMIT, nStatus);
    default: return HostFailureText(ARRAY_BASE, ARRAY_LIMIT, nStatus);
    }
}

const refhost::Nested MixedThreeByTwo = {{1, "one"}, {2.5, u"tw\u00f6"}, {"three", -3}};
const refhost::Nested Cube = {{{"a", "b"}, {"c", "d"}}, {{1, 2}, {3, 4}}};
const refhost::Nested Column = {"p", "q", "r", "s"};

TEST_F(FaultSweepTest, ArrayDuplicate)
{
    for (const refhost::Nested *lpLiteral : {&MixedThreeByTwo, &Cube, &Column}) {
        Sweep(*lpLiteral, [&](ArrayHandle a) { return host.Call(FN_DUPLICATE, a); }, CopyingOracle,
              [&](ArrayHandle a, const Outcome &out) {
                  EXPECT_EQ(host.Contents(out.hArray), host.Contents(a));
              });
    }
}

// A resize stores the fill with a plain store (limit 17) where the source
// has no element, and copies the rest.
TEST_F(FaultSweepTest, ArrayResize)
{
    struct Resize {
        const refhost::Nested *lpLiteral;
        std::vector<DWORD> sourceDims;
        std::vector<LONG> sizes;
    };
    const Resize resizes[] = {
        {&MixedThreeByTwo, {3, 2}, {4, 3}},
        {&MixedThreeByTwo, {3, 2}, {2, 1}},
        {&Column, {4}, {6}},
        {&Cube, {2, 2, 2}, {3, 1, 3}},
    };
    for (const Resize &r : resizes) {
        auto oracle = [&](const LoggedRequest &failed, LONG nStatus) {
            bool bInSource = true;
            for (std::size_t k = 0; k < r.sourceDims.size(); ++k)
                bInSource = bInSource && failed.dwIndex[k] < r.sourceDims[k];
            if (failed.kind == RequestKind::Store && !bInSource)
                return HostFailureText(STORE_BASE, STORE_LIMIT, nStatus);
            return CopyingOracle(failed, nStatus);
        };
        Sweep(*r.lpLiteral,
              [&](ArrayHandle a) {
                  std::vector<Value> args = {a, "fill"};
                  for (LONG n : r.sizes) args.push_back(n);
                  return host.CallWith(FN_RESIZE, args);
              },
              oracle,
              [&](ArrayHandle, const Outcome &out) {
                  std::vector<DWORD> dims(r.sizes.begin(), r.sizes.end());
                  EXPECT_EQ(host.Shape(out.hArray), dims);
              });
    }
}

TEST_F(FaultSweepTest, ArrayizeBytes)
{
    auto oracle = [](const LoggedRequest &failed, LONG nStatus) {
        return failed.kind == RequestKind::Store ? HostFailureText(STORE_BASE, STORE_LIMIT, nStatus)
                                                 : HostFailureText(ARRAY_BASE, ARRAY_LIMIT, nStatus);
    };
    Sweep(Column, [&](ArrayHandle) { return host.Call(FN_ARRAYIZE_BYTES, "h\xE9llo"); }, oracle,
          [&](ArrayHandle, const Outcome &out) {
              EXPECT_EQ(host.Contents(out.hArray), ArrayContents::Of({"h", "\xE9", "l", "l", "o"}));
          });
}

// A failed clear leaves the elements before it cleared and the rest as they
// were; a failed describe clears nothing.
TEST_F(FaultSweepTest, ArrayClear)
{
    const std::vector<std::vector<LONG>> selections = {{}, {1}, {2, 1}};
    for (const std::vector<LONG> &indices : selections) {
        ArrayHandle hLast;
        auto call = [&](ArrayHandle a) {
            hLast = a;
            std::vector<Value> args = {a};
            for (LONG n : indices) args.push_back(n);
            return host.CallWith(FN_CLEAR, args);
        };
        auto oracle = [&](const LoggedRequest &failed, LONG nStatus) {
            if (failed.kind != RequestKind::Clear)
                return HostFailureText(ARRAY_BASE, ARRAY_LIMIT, nStatus);
            // Everything in walk order before the failed position is cleared.
            const ArrayContents after = host.Contents(hLast);
            const ArrayContents original = ArrayContents::Of(MixedThreeByTwo);
            const std::size_t nFailed = failed.dwIndex[0] * 2 + failed.dwIndex[1];
            for (std::size_t n = 0; n < after.elements.size(); ++n) {
                const bool bSelected = (indices.empty() || n / 2 == static_cast<std::size_t>(indices[0])) &&
                                       (indices.size() < 2 || n % 2 == static_cast<std::size_t>(indices[1]));
                EXPECT_EQ(after.elements[n], bSelected && n < nFailed ? Value() : original.elements[n])
                    << "element " << n;
            }
            return HostFailureText(CLEAR_BASE, CLEAR_LIMIT, nStatus);
        };
        Sweep(MixedThreeByTwo, call, oracle, [&](ArrayHandle, const Outcome &out) {
            EXPECT_EQ(out.value, Value(indices.empty() ? 6 : indices.size() == 1 ? 2 : 1));
        });
    }
}

// The sort reads its keys with the fetch (limit 16) before it stores
// anything; every get after that belongs to a row copy (limit 15).
Oracle SortOracle(const refhost::Host &host, long nKeys)
{
    return [&host, nKeys](const LoggedRequest &failed, LONG nStatus) {
        if (failed.kind == RequestKind::Get && host.Count(RequestKind::Store) == 0 &&
            host.Count(RequestKind::Get) <= nKeys)
            return HostFailureText(GET_BASE, FETCH_LIMIT, nStatus);
        return CopyingOracle(failed, nStatus);
    };
}

// Requests of the array service and fetches, all that the list and the
// search make.
std::string FetchingOracle(const LoggedRequest &failed, LONG nStatus)
{
    return failed.kind == RequestKind::Get ? HostFailureText(GET_BASE, FETCH_LIMIT, nStatus)
                                           : HostFailureText(ARRAY_BASE, ARRAY_LIMIT, nStatus);
}

// Numbers among texts (their texts made in a text block), a keyless row,
// and rows on both sides of the range.
const refhost::Nested MixedKeys = {{"z", "r0"}, {10, "r1"}, {"5x", "r2"}, {Value(), "r3"}, {2.5, u"r\u00f6"},
                                   {"a", 5}};

TEST_F(FaultSweepTest, ArraySort)
{
    struct SortCall {
        const refhost::Nested *lpLiteral;
        LONG nCode;
        std::vector<Value> args;  // after the array
        long nKeys;               // rows whose keys are read; 0 on the one-row path
    };
    const SortCall calls[] = {
        {&MixedKeys, FN_SORT, {0, 0, 1, 4}, 4},
        {&MixedKeys, FN_SORT_NC, {1, 1}, 6},
        {&Cube, FN_SORT, {1, 1}, 2},
        {&MixedThreeByTwo, FN_SORT, {0, 1, 2, 2}, 0},
    };
    for (const SortCall &c : calls) {
        auto call = [&](ArrayHandle a) {
            std::vector<Value> args = {a};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return host.CallWith(c.nCode, args);
        };
        ArrayContents expected;
        {
            const ArrayHandle a = host.MakeArray(*c.lpLiteral);
            const Outcome out = call(a);
            ASSERT_TRUE(out.Succeeded()) << out.Message();
            expected = host.Contents(out.hArray);
            host.FreeArray(out.hArray);
            host.FreeArray(a);
        }
        Sweep(*c.lpLiteral, call, SortOracle(host, c.nKeys),
              [&](ArrayHandle, const Outcome &out) { EXPECT_EQ(host.Contents(out.hArray), expected); });
    }
}

// Rows enough for the radix sort of numeric keys.
constexpr DWORD ROWS = 300;

// Stepping by a number prime to the row count visits every row once: the
// integers 1 to ROWS in an order that is neither ascending nor descending.
constexpr DWORD SHUFFLE_STEP = 7;
static_assert(std::gcd(ROWS, SHUFFLE_STEP) == 1);

// The integers of a column long enough for the radix sort, shuffled so that
// the sort cannot take its path for a column already in order or reversed.
TEST_F(FaultSweepTest, ArraySortOfManyKeys)
{
    auto make = [&] {
        return host.NewArray({ROWS}, [](const Subscript &s) {
            return Value(static_cast<LONG>(s.dwIndex[0] * SHUFFLE_STEP % ROWS + 1));
        });
    };
    SweepMade(make, [&](ArrayHandle a) { return host.Call(FN_SORT, a); }, SortOracle(host, ROWS),
          [&](ArrayHandle, const Outcome &out) {
              EXPECT_EQ(host.At(out.hArray, {0}), Value(1));
              EXPECT_EQ(host.At(out.hArray, {ROWS - 1}), Value(static_cast<LONG>(ROWS)));
          });
}

// An empty element has no text and no double: its integer 0 is written.
TEST_F(FaultSweepTest, ArrayToList)
{
    Sweep(MixedKeys, [&](ArrayHandle a) { return host.Call(FN_TO_LIST, a, ",", 0, 1); }, FetchingOracle,
          [&](ArrayHandle, const Outcome &out) { EXPECT_EQ(out.value, Value("10,5x,0,2.5,a")); });
}

// A search that finds nothing reads every row of its range.
TEST_F(FaultSweepTest, ArrayItemLocate)
{
    for (LONG nCode : {FN_LOCATE, FN_LOCATE_NC}) {
        Sweep(MixedKeys, [&](ArrayHandle a) { return host.Call(nCode, a, "Zz", 0); }, FetchingOracle,
              [&](ArrayHandle, const Outcome &out) { EXPECT_EQ(out.value, Value(-1)); });
    }
}

}  // namespace
