// Timings of ArraySort, ArrayItemLocate and ArrayToList with the reference
// host. Each is measured beside its floor, the same host requests made
// without the function's own work, in the same run; the sort's own work
// (total minus floor) is also set against std::sort of the same key
// records in the same order. A summary of the ratios follows the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench_host.h"
#include "core/exports.h"
#include "functions/sort/sort.h"
#include "host/host.h"
#include "platform/faults.h"
#include "refhost/refhost.h"
#include "support/arrangements.h"
#include "support/call_context.h"

using arrangements::Arrangement;
using bench::FN_LOCATE;
using bench::FN_SORT;
using bench::FN_TO_LIST;
using bench::TheHost;
using refhost::ArrayHandle;
using refhost::Host;
using refhost::Outcome;
using refhost::Value;

namespace {

// Row counts measured; the mixed column that may compare in a cycle keeps
// the middle-pivot quicksort, whose bad arrangements are quadratic, so it is
// timed on fewer rows.
const DWORD ROW_COUNTS[] = {1000, 10000, 100000, 1000000};
constexpr DWORD CYCLIC_ROW_LIMIT = 10000;
// The arrangements are compared with random ones at this size.
constexpr DWORD ARRANGEMENT_ROWS = 100000;
// Keys of five letters order 26^5 ranks, more than the largest row count.
constexpr int LETTERS = 5;

enum class Kind { Integer, Floating, Text, Mixed, Cyclic };

const Kind SORT_KINDS[] = {Kind::Integer, Kind::Floating, Kind::Text, Kind::Mixed, Kind::Cyclic};
const Arrangement ARRANGEMENTS[] = {Arrangement::Random,   Arrangement::Sorted,   Arrangement::Reversed,
                                    Arrangement::OrganPipe, Arrangement::AllEqual, Arrangement::MiddleKiller};

const char *NameOf(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return "int";
    case Kind::Floating: return "float";
    case Kind::Text: return "text";
    case Kind::Mixed: return "mixed";
    case Kind::Cyclic: return "cyclic";
    }
    return "?";
}

// A word whose byte order is the order of its rank.
std::string Letters(std::uint32_t nRank)
{
    std::string s(LETTERS, 'a');
    for (int k = LETTERS - 1; k >= 0; --k, nRank /= 26) s[k] = static_cast<char>('a' + nRank % 26);
    return s;
}

// The key of a rank: higher ranks sort later in every kind. Mixed keys are
// integers, doubles and number texts for the lower half of the ranks and
// words above, so numbers and words form two blocks; cyclic keys mix
// integers with texts that begin with digits, which may compare in cycles.
Value KeyOf(Kind kind, std::uint32_t nRank, DWORD nRows)
{
    switch (kind) {
    case Kind::Integer:
        return Value(static_cast<LONG>(nRank) * 2 - static_cast<LONG>(nRows));
    case Kind::Floating:
        return Value(nRank * 1.25 - nRows * 0.5);
    case Kind::Text:
        return Value(Letters(nRank));
    case Kind::Mixed:
        if (nRank >= nRows / 2) return Value(Letters(nRank));
        if (nRank % 3 == 0) return Value(static_cast<LONG>(nRank));
        if (nRank % 3 == 1) return Value(nRank + 0.5);
        return Value(std::to_string(nRank) + ".25");
    case Kind::Cyclic:
        return nRank % 2 ? Value(static_cast<LONG>(nRank)) : Value(std::to_string(nRank) + "x");
    }
    return Value();
}

// The other columns of a wide row: an integer, a double and a short text.
Value OtherColumn(DWORD dwColumn, DWORD dwRow)
{
    if (dwColumn == 1) return Value(static_cast<LONG>(dwRow));
    if (dwColumn == 2) return Value(dwRow * 0.5);
    return Value(std::string("v").append(std::to_string(dwRow % 1000)));
}

template <typename Work>
double Seconds(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The extender's context as the dispatch leaves it at a call's start, for
// floors that make a function's requests through the extender's wrappers.
ExtenderContext *StartCall(Host &host)
{
    auto *lpContext = static_cast<ExtenderContext *>(*host.ContextSlot());
    PrepareContextFor(lpContext, host);
    return lpContext;
}

// Releases what a call leaves, as the end of a call and the host do.
void EndCall(Host &host, ExtenderContext *lpContext)
{
    if (lpContext->vvResult.fType == WV_ARRAY)
        host.FreeArray(Host::HandleOf(refhost::Across<refhost::WilValue>(lpContext->vvResult)));
    FreeMemChain(lpContext);
    FreeWorkSpace(lpContext);
    host.ReleaseStringSpace();
}

// One fetch of the column's element per row, from dwFirst on.
void FetchColumn(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwRows, DWORD dwColumn)
{
    WilValue vv;
    Subscript sub = {{0, dwColumn, 0, 0, 0}};
    for (; sub.dwIndex[0] < dwRows; ++sub.dwIndex[0]) FetchArrayValue(lpContext, lpvvArray, &sub, &vv);
}

// The sort's requests without the sort: describe, create, one key fetch
// per row, and one row copy per row from the source row the sort puts
// there, so that the host sees the very requests of the sort, in its
// order; the work space is reserved as the sort reserves it.
void SortFloor(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwColumn,
               const std::vector<DWORD> &rows)
{
    ArrayInfo info;
    GetArrayInfo(lpContext, lpvvArray, &info);
    CreateArray(lpContext, &lpContext->vvResult, &info);
    Allocate(lpContext, ROW_COPY_WORK_SPACE, ALLOC_WORK);
    FetchColumn(lpContext, lpvvArray, info.dwDim[0], dwColumn);
    for (DWORD dwRow = 0; dwRow < info.dwDim[0]; ++dwRow)
        CopyArrayRow(lpContext, lpvvArray, &info, rows[dwRow], &lpContext->vvResult, &info, dwRow,
                     &lpContext->vvZero);
}

// The source row of each destination row, as the sort arranges them:
// every key of the benchmark arrays is usable.
std::vector<DWORD> SortedRows(Host &host, WilValue *lpvvArray, DWORD dwRows)
{
    ExtenderContext *lpContext = StartCall(host);
    SortKey *lpKeys = nullptr;
    LONG nUsable = 0;
    ArraySortGetKeys(lpContext, lpvvArray, 0, dwRows, 0, &lpKeys, &nUsable);
    ClassifyAndSortKeys(lpContext, lpKeys, nUsable, 0);
    std::vector<DWORD> rows;
    for (LONG n = 0; n < nUsable; ++n) rows.push_back(lpKeys[n].dwRow);
    EndCall(host, lpContext);
    return rows;
}

// std::sort's comparisons for each total order, written for the baseline:
// the value, then the row, as Key1GreaterThanKey2 orders such keys.
bool NumberBefore(const SortKey &a, const SortKey &b)
{
    if (a.dValue != b.dValue) return a.dValue < b.dValue;
    return a.dwRow < b.dwRow;
}

bool TextBefore(const SortKey &a, const SortKey &b)
{
    const int n = std::strcmp(a.lpString, b.lpString);
    return n != 0 ? n < 0 : a.dwRow < b.dwRow;
}

void StdSort(std::vector<SortKey> &keys, KeyOrder order)
{
    switch (order) {
    case ORDER_INTEGER:
        std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
            return a.lValue != b.lValue ? a.lValue < b.lValue : a.dwRow < b.dwRow;
        });
        break;
    case ORDER_FLOAT:
        std::sort(keys.begin(), keys.end(), NumberBefore);
        break;
    case ORDER_TEXT:
        std::sort(keys.begin(), keys.end(), TextBefore);
        break;
    case ORDER_NUMBERS_FIRST:
        std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
            const bool bNumberA = a.fType & WV_FLOAT, bNumberB = b.fType & WV_FLOAT;
            if (bNumberA != bNumberB) return bNumberA;
            return bNumberA ? NumberBefore(a, b) : TextBefore(a, b);
        });
        break;
    default:
        break;  // no strict weak order: std::sort is not defined on it
    }
}

// What one benchmark measured, per row: the fastest of its iterations for
// each figure, since other work on the machine only ever adds time.
struct Figures {
    double dTotal = 0;  // the function through the host, seconds per row
    double dFloor = 0;  // its requests alone
    double dStd = 0;    // std::sort of its key records (sorts only)
    double dKeys = 0;   // the extender's own sort of the same records
    KeyOrder order = ORDER_MAY_BE_CYCLIC;
};

Figures Unmeasured()
{
    Figures f;
    f.dTotal = f.dFloor = f.dStd = f.dKeys = std::numeric_limits<double>::infinity();
    return f;
}

void Keep(double *lpdBest, double dSeconds) { *lpdBest = std::min(*lpdBest, dSeconds); }

// Seconds per row; a figure never measured (std::sort of a cyclic order) is 0.
Figures PerRow(Figures f, DWORD dwRows)
{
    for (double *lpd : {&f.dTotal, &f.dFloor, &f.dStd, &f.dKeys})
        *lpd = *lpd == std::numeric_limits<double>::infinity() ? 0 : *lpd / dwRows;
    return f;
}

using SortId = std::tuple<Kind, DWORD, DWORD, Arrangement>;  // kind, rows, columns, arrangement
std::map<SortId, Figures> sortFigures;
std::map<std::tuple<std::string, Kind, DWORD>, Figures> scanFigures;  // function, kind, rows

ArrayHandle MakeColumnArray(Host &host, Kind kind, DWORD dwRows, DWORD dwColumns, Arrangement arrangement)
{
    const std::vector<std::uint32_t> ranks = arrangements::Ranks(arrangement, dwRows);
    std::vector<DWORD> dims = {dwRows};
    if (dwColumns > 1) dims.push_back(dwColumns);
    return host.NewArray(dims, [&](const refhost::Subscript &s) {
        return s.dwIndex[1] == 0 ? KeyOf(kind, ranks[s.dwIndex[0]], dwRows)
                                 : OtherColumn(s.dwIndex[1], s.dwIndex[0]);
    });
}

void SortBenchmark(benchmark::State &state, Kind kind, DWORD dwRows, DWORD dwColumns, Arrangement arrangement)
{
    Host &host = TheHost();
    const ArrayHandle hArray = MakeColumnArray(host, kind, dwRows, dwColumns, arrangement);
    WilValue vvArray = refhost::Across<WilValue>(host.ToRecord(Value(hArray)));
    const std::vector<DWORD> rows = SortedRows(host, &vvArray, dwRows);
    if (rows.size() != dwRows) state.SkipWithError("a benchmark key is keyless");
    Figures best = Unmeasured();
    for (auto _ : state) {
        ExtenderContext *lpContext = StartCall(host);
        Keep(&best.dFloor, Seconds([&] { SortFloor(lpContext, &vvArray, 0, rows); }));
        if (lpContext->nError) state.SkipWithError("the floor's requests failed");
        EndCall(host, lpContext);

        Outcome out;
        const double dTotal = Seconds([&] { out = host.Call(FN_SORT, hArray); });
        if (!out.Succeeded()) state.SkipWithError(out.Message().c_str());
        host.FreeArray(out.hArray);
        Keep(&best.dTotal, dTotal);
        state.SetIterationTime(dTotal);

        lpContext = StartCall(host);
        SortKey *lpKeys = nullptr;
        LONG nUsable = 0;
        ArraySortGetKeys(lpContext, &vvArray, 0, dwRows, 0, &lpKeys, &nUsable);
        std::vector<SortKey> keys(lpKeys, lpKeys + nUsable);
        best.order = ClassifyKeys(keys.data(), nUsable, 0);
        if (best.order != ORDER_MAY_BE_CYCLIC) Keep(&best.dStd, Seconds([&] { StdSort(keys, best.order); }));
        // The sort alone, without gathering or copying: a figure beside
        // the one the goal is stated in, which is the difference of two
        // far larger ones and so the noisier.
        Keep(&best.dKeys, Seconds([&] { ClassifyAndSortKeys(lpContext, lpKeys, nUsable, 0); }));
        EndCall(host, lpContext);
    }
    host.FreeArray(hArray);

    Figures &f = sortFigures[{kind, dwRows, dwColumns, arrangement}];
    f = PerRow(best, dwRows);
    state.counters["ns_row"] = f.dTotal * 1e9;
    state.counters["total/floor"] = f.dTotal / f.dFloor;
    if (f.order != ORDER_MAY_BE_CYCLIC) {
        state.counters["own/std"] = (f.dTotal - f.dFloor) / f.dStd;
        state.counters["keys/std"] = f.dKeys / f.dStd;
    }
}

// A search that finds nothing reads every row; its floor is those fetches.
Value AbsentValue(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return Value(0x7FFFFFF1);
    case Kind::Floating: return Value(-1e300);
    case Kind::Text: return Value("zzzzzz");
    default: return Value(-7.75);  // every number text is parsed
    }
}

void ScanBenchmark(benchmark::State &state, LONG nCode, Kind kind, DWORD dwRows)
{
    Host &host = TheHost();
    const ArrayHandle hArray = MakeColumnArray(host, kind, dwRows, 1, Arrangement::Random);
    WilValue vvArray = refhost::Across<WilValue>(host.ToRecord(Value(hArray)));
    // The list fetches every element twice: to measure, then to build.
    const int nPasses = nCode == FN_TO_LIST ? 2 : 1;
    Figures best = Unmeasured();
    for (auto _ : state) {
        ExtenderContext *lpContext = StartCall(host);
        Keep(&best.dFloor, Seconds([&] {
            ArrayInfo info;
            GetArrayInfo(lpContext, &vvArray, &info);
            for (int n = 0; n < nPasses; ++n) FetchColumn(lpContext, &vvArray, dwRows, 0);
        }));
        EndCall(host, lpContext);

        Outcome out;
        const double dTotal = Seconds([&] {
            out = nCode == FN_TO_LIST ? host.Call(FN_TO_LIST, hArray, ",")
                                      : host.Call(FN_LOCATE, hArray, AbsentValue(kind));
        });
        if (!out.Succeeded()) state.SkipWithError(out.Message().c_str());
        Keep(&best.dTotal, dTotal);
        state.SetIterationTime(dTotal);
    }
    host.FreeArray(hArray);

    Figures &f = scanFigures[{nCode == FN_TO_LIST ? "list" : "locate", kind, dwRows}];
    f = PerRow(best, dwRows);
    state.counters["ns_row"] = f.dTotal * 1e9;
    state.counters["total/floor"] = f.dTotal / f.dFloor;
}

// Peak bytes of the extender's own allocator during one sort of a column,
// against the key block of that many rows.
std::map<Kind, double> peakFigures;

void PeakBenchmark(benchmark::State &state, Kind kind, DWORD dwRows)
{
    Host &host = TheHost();
    const ArrayHandle hArray = MakeColumnArray(host, kind, dwRows, 1, Arrangement::Random);
    double dRatio = 0;
    for (auto _ : state) {
        platform::ResetAllocations();
        const std::size_t nBefore = platform::LiveBytes();
        Outcome out;
        state.SetIterationTime(Seconds([&] { out = host.Call(FN_SORT, hArray); }));
        if (!out.Succeeded()) state.SkipWithError(out.Message().c_str());
        host.FreeArray(out.hArray);
        dRatio = static_cast<double>(platform::PeakBytes() - nBefore) /
                 (static_cast<double>(dwRows) * sizeof(SortKey));
    }
    host.FreeArray(hArray);
    peakFigures[kind] = dRatio;
    state.counters["peak/keyblock"] = dRatio;
}

// Few iterations for the long runs: each makes the whole array pass twice
// through the host.
void Pace(benchmark::internal::Benchmark *lpBenchmark, DWORD dwRows)
{
    lpBenchmark->UseManualTime()->Unit(benchmark::kMillisecond);
    if (dwRows >= 100000)
        lpBenchmark->Iterations(dwRows >= 1000000 ? 2 : 8);
    else
        lpBenchmark->MinTime(0.1);
}

void RegisterAll()
{
    for (DWORD dwRows : ROW_COUNTS)
        for (DWORD dwColumns : {1u, 4u})
            for (Kind kind : SORT_KINDS)
                for (Arrangement a : ARRANGEMENTS) {
                    if (kind == Kind::Cyclic && dwRows > CYCLIC_ROW_LIMIT) continue;
                    const std::string sName = std::string("sort/") + NameOf(kind) + "/" +
                                              arrangements::NameOf(a) + "/rows:" + std::to_string(dwRows) +
                                              "/cols:" + std::to_string(dwColumns);
                    Pace(benchmark::RegisterBenchmark(sName.c_str(), SortBenchmark, kind, dwRows, dwColumns,
                                                      a),
                         dwRows);
                }
    for (LONG nCode : {FN_LOCATE, FN_TO_LIST})
        for (Kind kind : {Kind::Integer, Kind::Floating, Kind::Text, Kind::Mixed})
            for (DWORD dwRows : ROW_COUNTS) {
                const std::string sName = std::string(nCode == FN_TO_LIST ? "list/" : "locate/") +
                                          NameOf(kind) + "/rows:" + std::to_string(dwRows);
                Pace(benchmark::RegisterBenchmark(sName.c_str(), ScanBenchmark, nCode, kind, dwRows), dwRows);
            }
    for (Kind kind : {Kind::Integer, Kind::Floating, Kind::Text, Kind::Mixed}) {
        const DWORD dwRows = ROW_COUNTS[std::size(ROW_COUNTS) - 1];
        const std::string sName = std::string("peak/") + NameOf(kind) + "/rows:" + std::to_string(dwRows);
        benchmark::RegisterBenchmark(sName.c_str(), PeakBenchmark, kind, dwRows)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

const char *OrderName(KeyOrder order)
{
    switch (order) {
    case ORDER_INTEGER: return "radix";
    case ORDER_FLOAT: return "radix";
    case ORDER_TEXT: return "introsort";
    case ORDER_NUMBERS_FIRST: return "introsort, two blocks";
    case ORDER_WORDS_FIRST: return "introsort, two blocks";
    case ORDER_MAY_BE_CYCLIC: return "middle-pivot quicksort";
    }
    return "?";
}

// The ratios the goals are stated in, from what the benchmarks measured.
void PrintSummary()
{
    std::printf("\nSort: total/floor, own work/std::sort, the sort alone/std::sort, ns per row\n");
    for (Kind kind : SORT_KINDS)
        for (DWORD dwColumns : {1u, 4u}) {
            for (DWORD dwRows : ROW_COUNTS) {
                auto it = sortFigures.find({kind, dwRows, dwColumns, Arrangement::Random});
                if (it == sortFigures.end()) continue;
                std::printf("%-6s cols %u rows %7u (%s)\n", NameOf(kind), dwColumns, dwRows,
                            OrderName(it->second.order));
                for (Arrangement a : ARRANGEMENTS) {
                    auto f = sortFigures.find({kind, dwRows, dwColumns, a});
                    if (f == sortFigures.end()) continue;
                    const Figures &x = f->second;
                    std::printf("    %-9s total/floor %5.2f", arrangements::NameOf(a), x.dTotal / x.dFloor);
                    if (x.dStd > 0)
                        std::printf("  own/std %5.2f  keys/std %5.2f", (x.dTotal - x.dFloor) / x.dStd,
                                    x.dKeys / x.dStd);
                    else
                        std::printf("  own/std   n/a  keys/std   n/a");
                    std::printf("  %8.1f ns/row\n", x.dTotal * 1e9);
                }
            }
        }
    std::printf("\nSort at %u rows: ns per row against random\n", ARRANGEMENT_ROWS);
    for (Kind kind : SORT_KINDS)
        for (DWORD dwColumns : {1u, 4u}) {
            auto random = sortFigures.find({kind, ARRANGEMENT_ROWS, dwColumns, Arrangement::Random});
            if (random == sortFigures.end()) continue;
            std::printf("%-6s cols %u:", NameOf(kind), dwColumns);
            for (Arrangement a : ARRANGEMENTS) {
                auto f = sortFigures.find({kind, ARRANGEMENT_ROWS, dwColumns, a});
                if (f != sortFigures.end())
                    std::printf("  %s %.2f", arrangements::NameOf(a),
                                f->second.dTotal / random->second.dTotal);
            }
            std::printf("\n");
        }
    std::printf("\nLocate and list: total/floor, ns per row\n");
    for (const auto &[id, f] : scanFigures)
        std::printf("%-6s %-6s rows %7u  total/floor %5.2f  %7.1f ns/row\n", std::get<0>(id).c_str(),
                    NameOf(std::get<1>(id)), std::get<2>(id), f.dTotal / f.dFloor, f.dTotal * 1e9);
    std::printf("\nPeak memory of a sort of %u rows against its key block\n",
                ROW_COUNTS[std::size(ROW_COUNTS) - 1]);
    for (const auto &[kind, dRatio] : peakFigures) std::printf("%-6s %.2f\n", NameOf(kind), dRatio);
}

}  // namespace

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, RegisterAll, PrintSummary); }
