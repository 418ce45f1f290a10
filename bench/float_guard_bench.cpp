// What a host pays when its thread runs in other floating-point modes than
// the extender's: every entry, every service request and the result then
// switch state twice. Each call is timed in such modes and, as its floor in
// the same run, in the extender's own modes, where nothing is switched.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_host.h"
#include "support/float_states.h"

using bench::FN_LOCATE;
using bench::FN_SORT;
using bench::FN_TO_LIST;
using bench::TheHost;
using float_states::EXTENDER_STATE;
using float_states::UNMASKED_STATE;
using refhost::ArrayHandle;
using refhost::FloatState;
using refhost::Host;
using refhost::Outcome;
using refhost::Value;

namespace {

// Large enough that the per-request cost outweighs the per-call one.
constexpr DWORD ROWS = 100000;

// One call with the thread in the given modes; the benchmark's own are
// loaded back at once, so that only the call runs in them.
double TimedCall(Host &host, const FloatState &modes, LONG nCode, const std::vector<Value> &args,
                 Outcome *lpOut)
{
    const FloatState own = FloatState::Current();
    const auto start = std::chrono::steady_clock::now();
    modes.Load();
    *lpOut = host.CallWith(nCode, args);
    own.Load();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, double> switchedOverOwn;

// Best of each, so that a disturbed iteration does not count.
void GuardBenchmark(benchmark::State &state, const char *lpszName, LONG nCode, Value key,
                    Value argument)
{
    Host &host = TheHost();
    const ArrayHandle hArray = host.NewArray({ROWS}, [&](const refhost::Subscript &s) {
        Value v = key;
        if (v.fType & refhost::WV_INT) v.lValue = static_cast<LONG>(s.dwIndex[0] * 7919 % ROWS);
        if (v.fType & refhost::WV_FLOAT) v.dValue = s.dwIndex[0] * 7919 % ROWS * 0.37;
        if (v.fType & refhost::WV_STRING) v.sText += std::to_string(s.dwIndex[0] * 7919 % ROWS);
        return v;
    });
    std::vector<Value> args = {Value(hArray)};
    if (argument.fType) args.push_back(argument);
    double dOwn = 1e30, dSwitched = 1e30;
    for (auto _ : state) {
        Outcome out;
        dOwn = std::min(dOwn, TimedCall(host, EXTENDER_STATE, nCode, args, &out));
        if (!out.Succeeded()) bench::Fail(state, out.Message());
        if (out.hArray) host.FreeArray(out.hArray);
        const double dTime = TimedCall(host, UNMASKED_STATE, nCode, args, &out);
        if (!out.Succeeded()) bench::Fail(state, out.Message());
        if (out.hArray) host.FreeArray(out.hArray);
        dSwitched = std::min(dSwitched, dTime);
        state.SetIterationTime(dTime);
    }
    host.FreeArray(hArray);
    switchedOverOwn[lpszName] = dSwitched / dOwn;
    state.counters["switched/own"] = dSwitched / dOwn;
}

void RegisterAll()
{
    auto add = [](const char *lpszName, LONG nCode, Value key, Value argument) {
        benchmark::RegisterBenchmark(lpszName, GuardBenchmark, lpszName, nCode, key, argument)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    };
    add("guard/sort/int", FN_SORT, Value(0), Value());
    add("guard/sort/float", FN_SORT, Value(0.0), Value());
    add("guard/list/float", FN_TO_LIST, Value(0.0), Value(","));
    add("guard/locate/text", FN_LOCATE, Value("k"), Value("absent"));
}

void PrintSummary()
{
    std::printf("\nCalls of %u rows in modes the extender switches from, against its own modes\n", ROWS);
    for (const auto &[sName, dRatio] : switchedOverOwn) std::printf("%-20s %.3f\n", sName.c_str(), dRatio);
}

}  // namespace

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, RegisterAll, PrintSummary); }
