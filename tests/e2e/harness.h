// A ready host and extender for end-to-end tests in either build: natively
// the extender is linked in (so that its allocations can be counted and
// failed), on Win32 tessera.dll is loaded from the test program's directory.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "refhost/refhost.h"
#include "support/function_codes.h"
#include "support/message_texts.h"

namespace harness {

// The codes the script functions are called by (tests/support/function_codes.h).
using function_codes::FN_ARRAYIZE_BYTES;
using function_codes::FN_CLEAR;
using function_codes::FN_DUPLICATE;
using function_codes::FN_LOCATE;
using function_codes::FN_LOCATE_NC;
using function_codes::FN_RESIZE;
using function_codes::FN_SORT;
using function_codes::FN_SORT_NC;
using function_codes::FN_TO_LIST;
using function_codes::FN_VERSION;

// Kinds the host receives with a result or an error (refhost/interface.h).
using refhost::KIND_HOST_OR_MEMORY;
using refhost::KIND_OK;
using refhost::KIND_PLAIN;
using refhost::KIND_VARIANT_VALUE;

// The extender under test, loaded once per test program.
const refhost::ExtenderModule &Extender();
// Where the loadable extender lies: tessera.dll beside the test program, or
// the native shared object the build made.
std::string LibraryPath();

// The texts a failed call hands the host, and the families and limits of
// a failed request's messages (tests/support/message_texts.h).
using message_texts::ARRAY_BASE;
using message_texts::ARRAY_LIMIT;
using message_texts::CLEAR_BASE;
using message_texts::CLEAR_LIMIT;
using message_texts::COPY_LIMIT;
using message_texts::FETCH_LIMIT;
using message_texts::GET_BASE;
using message_texts::HostFailureText;
using message_texts::MessageText;
using message_texts::STORE_BASE;
using message_texts::STORE_LIMIT;

// A value with an integer, a floating and a text form at once.
refhost::Value AllForms(LONG l, double d, const char *lpszText);

// Blocks the extender holds: natively the stand-in allocator's count, on
// Win32 the count of the DLL's GlobalAlloc and GlobalFree calls, which the
// harness redirects through counters when it loads the DLL.
long ExtenderBlocks();
// Allocations the extender has asked for, failed ones included, from an
// origin of the build's own: only differences within a test mean anything.
long ExtenderAllocations();
// Bytes of the blocks the extender has taken, released ones included, from
// the same kind of origin: what a call's blocks measured.
std::size_t ExtenderAllocatedBytes();

// A host with the extender initialized, terminated again at the end.
class HostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Expects exactly one callback, a failure of the given kind and text.
    static void ExpectFailure(const refhost::Outcome &outcome, LONG nKind, const std::string &sText);

    refhost::Host host;
};

// Fails the k-th host request (of any kind) with nStatus for k = 1, 2, ...
// and hands each faulted run's outcome and the failed request to check,
// until a run completes without reaching its k-th request; that last run's
// outcome goes to done. Returns the number of faulted runs.
template <typename Run, typename Check, typename Done>
long SweepRequestFaults(refhost::Host &host, LONG nStatus, Run &&run, Check &&check, Done &&done)
{
    // A run of the test arrays makes far fewer requests than this.
    constexpr long MAX_RUNS = 100000;
    for (long k = 1; k < MAX_RUNS; ++k) {
        host.ClearFaults();
        host.ResetLog();
        host.FailRequest(refhost::RequestKind::Any, k, nStatus);
        refhost::Outcome outcome = run();
        host.ClearFaults();
        if (host.FiredFaults().empty()) {
            done(outcome);
            return k - 1;
        }
        SCOPED_TRACE("request " + std::to_string(k) + " (" +
                     refhost::RequestName(host.FiredFaults()[0].kind) + ") failed with " +
                     std::to_string(nStatus));
        check(outcome, host.FiredFaults()[0]);
        if (testing::Test::HasFatalFailure()) return k;
    }
    ADD_FAILURE() << "the sweep did not end";
    return MAX_RUNS;
}

}  // namespace harness
