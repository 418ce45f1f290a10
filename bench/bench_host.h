// The host every benchmark runs with, the function codes they call, and
// the run of a benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include "core/exports.h"
#include "refhost/refhost.h"
#include "support/function_codes.h"

namespace bench {

// The codes of the script functions measured (tests/support/function_codes.h).
using function_codes::FN_LOCATE;
using function_codes::FN_SORT;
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
    return 0;
}

}  // namespace bench
