// The host every benchmark runs with, the function codes they call, and
// the run of a benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "core/exports.h"
#include "refhost/refhost.h"

namespace bench {

// Function codes of the script functions measured.
constexpr LONG FN_SORT = 11;
constexpr LONG FN_SORT_NC = 12;
constexpr LONG FN_TO_LIST = 16;
constexpr LONG FN_LOCATE = 17;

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

// Registers the program's benchmarks, runs those the arguments select and
// prints the program's summary of ratios after them.
inline int RunBenchmarks(int argc, char **argv, void (*lpfnRegister)(), void (*lpfnSummary)())
{
    lpfnRegister();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    lpfnSummary();
    return AnyFailed() ? 1 : 0;
}

}  // namespace bench
