// The host every benchmark runs with, the function codes they call, and
// the run of a benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/exports.h"
#include "refhost/refhost.h"
#include "support/function_codes.h"

namespace bench {

// The codes of the script functions measured (tests/support/function_codes.h).
using function_codes::FN_LOCATE;
using function_codes::FN_SORT;
using function_codes::FN_SORT_NC;
using function_codes::FN_TO_LIST;

// The one host of the run, with the extender linked in and initialized.
inline refhost::Host &TheHost()
{
    static refhost::Host host;
    static const refhost::ExtenderModule module =
        refhost::ExtenderModule::Linked(WILExtender2, WILExtenderQuery);
    if (!host.Initialized()) host.Initialize(module);
    return host;
}

// Whether a benchmark of the run failed: the program then ends with
// status 1, so that a run that measured nothing is not taken for one that did.
inline bool &AnyFailed()
{
    static bool bAnyFailed = false;
    return bAnyFailed;
}

// Ends a benchmark with its reason and marks the run failed.
inline void Fail(benchmark::State &state, const std::string &sReason)
{
    AnyFailed() = true;
    state.SkipWithError(sReason.c_str());
}

// A benchmark of no fixed iteration count runs at least this long, unless
// the arguments say otherwise (a smoke run asks for 0: one iteration).
inline char DEFAULT_MIN_TIME[] = "--benchmark_min_time=0.1";

// Registers the program's benchmarks, runs those the arguments select and
// prints the program's summary of ratios after them. A run that selects
// no benchmark fails, as one whose benchmark failed does.
inline int RunBenchmarks(int argc, char **argv, void (*lpfnRegister)(), void (*lpfnSummary)())
{
    lpfnRegister();
    // The default goes first, so that the arguments' own value wins.
    std::vector<char *> args(argv, argv + argc);
    args.insert(args.begin() + 1, DEFAULT_MIN_TIME);
    int nArgs = static_cast<int>(args.size());
    benchmark::Initialize(&nArgs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nArgs, args.data())) return 1;
    const std::size_t nRun = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (nRun == 0) return 1;
    lpfnSummary();
    return AnyFailed() ? 1 : 0;
}

}  // namespace bench
