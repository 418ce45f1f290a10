// Timings of ArraySort, ArraySortNC, ArrayItemLocate and ArrayToList with the
// reference host. Each is measured beside its floor, the same host requests made
// without the function's own work, in the same run; the sort's own work
// (total minus floor) is also set against std::sort of the same key
// records in the same order. A summary of the ratios follows the table;
// with --benchmark_repetitions it gives the range of each ratio over the
// repetitions, which run side by side.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench_host.h"
#include "columns.h"
#include "core/exports.h"
#include "functions/sort/gather.h"
#include "functions/sort/order.h"
#include "functions/sort/quicksort.h"
#include "host/host.h"
#include "platform/faults.h"
#include "refhost/refhost.h"
#include "support/arrangements.h"
#include "support/call_context.h"

using arrangements::Arrangement;
using bench::Fail;
using bench::FN_LOCATE;
using bench::FN_SORT;
using bench::FN_SORT_NC;
using bench::FN_TO_LIST;
using bench::TheHost;
using columns::AbsentValue;
using columns::CaseBlindOf;
using columns::Coverage;
using columns::InfoOf;
using columns::KINDS;
using columns::Kind;
using columns::KindInfo;
using columns::MakeColumnArray;
using columns::MayCycle;
using columns::NameOf;
using columns::SCAN_KINDS;
using refhost::ArrayHandle;
using refhost::Host;
using refhost::Outcome;
using refhost::Value;

namespace {

// Row counts measured. Past the arrangements' limit only random rows are
// timed: the arrangements are compared with random ones at their limit,
// and the largest arrays take most of the run. The kinds that may compare
// in a cycle keep the middle-pivot quicksort, whose bad arrangements are
// quadratic, so their limit is lower.
const DWORD ROW_COUNTS[] = {1000, 10000, 100000, 1000000};
constexpr DWORD ARRANGEMENT_ROWS = 100000;
constexpr DWORD CYCLIC_ROW_LIMIT = 10000;
const Arrangement ARRANGEMENTS[] = {Arrangement::Random,   Arrangement::Sorted,   Arrangement::Reversed,
                                    Arrangement::OrganPipe, Arrangement::AllEqual, Arrangement::MiddleKiller};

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
std::vector<DWORD> SortedRows(Host &host, WilValue *lpvvArray, DWORD dwRows, LONG bCaseBlind)
{
    ExtenderContext *lpContext = StartCall(host);
    SortKey *lpKeys = nullptr;
    LONG nUsable = 0;
    ArraySortGetKeys(lpContext, lpvvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
    ClassifyAndSortKeys(lpContext, lpKeys, nUsable, bCaseBlind);
    std::vector<DWORD> rows;
    for (LONG n = 0; n < nUsable; ++n) rows.push_back(lpKeys[n].dwRow);
    EndCall(host, lpContext);
    return rows;
}

// std::sort's comparisons for each total order, written for the baseline:
// the value, then the row, as Key1GreaterThanKey2 orders such keys. Texts
// are compared by the C library, case-blind through its own letter map,
// which agrees with the extender's on the benchmark keys.
bool NumberBefore(const SortKey &a, const SortKey &b)
{
    if (a.dValue != b.dValue) return a.dValue < b.dValue;
    return a.dwRow < b.dwRow;
}

template <bool bCaseBlind>
bool TextBefore(const SortKey &a, const SortKey &b)
{
    const int n = bCaseBlind ? strcasecmp(a.lpString, b.lpString) : std::strcmp(a.lpString, b.lpString);
    return n != 0 ? n < 0 : a.dwRow < b.dwRow;
}

template <bool bCaseBlind>
void StdSortAs(std::vector<SortKey> &keys, KeyOrder order)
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
    case ORDER_DIGITS_AND_WORDS:
        std::sort(keys.begin(), keys.end(), TextBefore<bCaseBlind>);
        break;
    case ORDER_NUMBERS_FIRST:
        std::sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
            const bool bNumberA = a.fType & WV_FLOAT, bNumberB = b.fType & WV_FLOAT;
            if (bNumberA != bNumberB) return bNumberA;
            return bNumberA ? NumberBefore(a, b) : TextBefore<bCaseBlind>(a, b);
        });
        break;
    default:
        break;  // no strict weak order: std::sort is not defined on it
    }
}

void StdSort(std::vector<SortKey> &keys, KeyOrder order, LONG bCaseBlind)
{
    if (bCaseBlind)
        StdSortAs<true>(keys, order);
    else
        StdSortAs<false>(keys, order);
}

// What one benchmark measured, per row: the fastest of its iterations for
// each figure, since other work on the machine only ever adds time.
struct Figures {
    double dTotal = 0;  // the function through the host, seconds per row
    double dFloor = 0;  // its requests alone
    double dStd = 0;    // std::sort of its key records (sorts only)
    double dKeys = 0;   // the extender's own sort of the same records
    double dPlain = 0;  // the plain steps alone on them, no tree (killer kinds)
    KeyOrder order = ORDER_MAY_BE_CYCLIC;
    benchmark::IterationCount nIterations = 0;
};

Figures Unmeasured()
{
    Figures f;
    f.dTotal = f.dFloor = f.dStd = f.dKeys = f.dPlain = std::numeric_limits<double>::infinity();
    return f;
}

void Keep(double *lpdBest, double dSeconds) { *lpdBest = std::min(*lpdBest, dSeconds); }

// Seconds per row; a figure never measured (std::sort of a cyclic order) is 0.
Figures PerRow(Figures f, DWORD dwRows)
{
    for (double *lpd : {&f.dTotal, &f.dFloor, &f.dStd, &f.dKeys, &f.dPlain})
        *lpd = *lpd == std::numeric_limits<double>::infinity() ? 0 : *lpd / dwRows;
    return f;
}

// The ratios the summary gives; NaN where std::sort has no figure. Own
// work below 0 is a floor measured slower than the whole call: noise.
constexpr double UNDEFINED = std::numeric_limits<double>::quiet_NaN();
double TotalOverFloor(const Figures &f) { return f.dTotal / f.dFloor; }
double OwnOverStd(const Figures &f) { return f.dStd > 0 ? (f.dTotal - f.dFloor) / f.dStd : UNDEFINED; }
double KeysOverStd(const Figures &f) { return f.dStd > 0 ? f.dKeys / f.dStd : UNDEFINED; }

// The figures of each repetition of a benchmark.
using Runs = std::vector<Figures>;

// Before its first repetition a benchmark of no fixed iteration count is
// run on more and more iterations until it lasts long enough; the later
// repetitions take the count found. So a run on more iterations than the
// last one kept replaces it, and a run on as many is a repetition.
void Record(Runs *lpRuns, Figures f, const benchmark::State &state)
{
    f.nIterations = state.iterations();
    if (!lpRuns->empty() && lpRuns->back().nIterations < f.nIterations) lpRuns->pop_back();
    lpRuns->push_back(f);
}
using SortId = std::tuple<Kind, DWORD, DWORD, Arrangement>;  // kind, rows, columns, arrangement
std::map<SortId, Runs> sortFigures;
std::map<std::tuple<std::string, Kind, DWORD>, Runs> scanFigures;  // function, kind, rows

void SortBenchmark(benchmark::State &state, Kind kind, DWORD dwRows, DWORD dwColumns, Arrangement arrangement)
{
    Host &host = TheHost();
    const LONG bCaseBlind = CaseBlindOf(kind);
    const ArrayHandle hArray = MakeColumnArray(host, kind, dwRows, dwColumns, arrangement);
    WilValue vvArray = refhost::Across<WilValue>(host.ToRecord(Value(hArray)));
    const std::vector<DWORD> rows = SortedRows(host, &vvArray, dwRows, bCaseBlind);
    if (rows.size() != dwRows) Fail(state, "a benchmark key is keyless");
    Figures best = Unmeasured();
    for (auto _ : state) {
        ExtenderContext *lpContext = StartCall(host);
        Keep(&best.dFloor, Seconds([&] { SortFloor(lpContext, &vvArray, 0, rows); }));
        if (lpContext->nError) Fail(state, "the floor's requests failed");
        EndCall(host, lpContext);

        Outcome out;
        const double dTotal = Seconds([&] { out = host.Call(bCaseBlind ? FN_SORT_NC : FN_SORT, hArray); });
        if (!out.Succeeded()) Fail(state, out.Message());
        host.FreeArray(out.hArray);
        Keep(&best.dTotal, dTotal);
        state.SetIterationTime(dTotal);

        lpContext = StartCall(host);
        SortKey *lpKeys = nullptr;
        LONG nUsable = 0;
        ArraySortGetKeys(lpContext, &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
        std::vector<SortKey> keys(lpKeys, lpKeys + nUsable);
        best.order = ClassifyKeys(keys.data(), nUsable, bCaseBlind);
        if (best.order != ORDER_MAY_BE_CYCLIC)
            Keep(&best.dStd, Seconds([&] { StdSort(keys, best.order, bCaseBlind); }));
        // The sort alone, without gathering or copying: a figure beside
        // the one the goal is stated in, which is the difference of two
        // far larger ones and so the noisier.
        Keep(&best.dKeys, Seconds([&] { ClassifyAndSortKeys(lpContext, lpKeys, nUsable, bCaseBlind); }));
        // The steps without the tree, once: on the killer they are
        // quadratic, seconds a run at the arrangements' limit.
        if (InfoOf(kind).coverage == Coverage::Killer && best.dPlain == std::numeric_limits<double>::infinity()) {
            std::copy(keys.begin(), keys.end(), lpKeys);
            Keep(&best.dPlain, Seconds([&] {
                QuickSortKeys(lpContext, lpKeys, nUsable, bCaseBlind, std::numeric_limits<std::int64_t>::max());
            }));
        }
        EndCall(host, lpContext);
    }
    host.FreeArray(hArray);

    Runs &runs = sortFigures[{kind, dwRows, dwColumns, arrangement}];
    Record(&runs, PerRow(best, dwRows), state);
    const Figures &f = runs.back();
    state.counters["ns_row"] = f.dTotal * 1e9;
    state.counters["total/floor"] = TotalOverFloor(f);
    if (f.order != ORDER_MAY_BE_CYCLIC) {
        state.counters["own/std"] = OwnOverStd(f);
        state.counters["keys/std"] = KeysOverStd(f);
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
        if (!out.Succeeded()) Fail(state, out.Message());
        Keep(&best.dTotal, dTotal);
        state.SetIterationTime(dTotal);
    }
    host.FreeArray(hArray);

    Runs &runs = scanFigures[{nCode == FN_TO_LIST ? "list" : "locate", kind, dwRows}];
    Record(&runs, PerRow(best, dwRows), state);
    state.counters["ns_row"] = runs.back().dTotal * 1e9;
    state.counters["total/floor"] = TotalOverFloor(runs.back());
}

// Peak bytes of the extender's own allocator during one sort of a column,
// against the key block of that many rows.
std::map<Kind, std::vector<double>> peakFigures;

void PeakBenchmark(benchmark::State &state, Kind kind, DWORD dwRows)
{
    Host &host = TheHost();
    const ArrayHandle hArray = MakeColumnArray(host, kind, dwRows, 1, Arrangement::Random);
    const LONG nCode = CaseBlindOf(kind) ? FN_SORT_NC : FN_SORT;
    double dRatio = 0;
    for (auto _ : state) {
        platform::ResetAllocations();
        const std::size_t nBefore = platform::LiveBytes();
        Outcome out;
        state.SetIterationTime(Seconds([&] { out = host.Call(nCode, hArray); }));
        if (!out.Succeeded()) Fail(state, out.Message());
        host.FreeArray(out.hArray);
        dRatio = static_cast<double>(platform::PeakBytes() - nBefore) /
                 (static_cast<double>(dwRows) * sizeof(SortKey));
    }
    host.FreeArray(hArray);
    peakFigures[kind].push_back(dRatio);
    state.counters["peak/keyblock"] = dRatio;
}

// Few iterations for the long runs: each makes the whole array pass twice
// through the host. The short ones run for the program's least time.
void Pace(benchmark::internal::Benchmark *lpBenchmark, DWORD dwRows)
{
    lpBenchmark->UseManualTime()->Unit(benchmark::kMillisecond);
    if (dwRows >= 100000) lpBenchmark->Iterations(dwRows >= 1000000 ? 2 : 8);
}

// Random rows of one column are timed for every kind at every row count;
// four columns and the other arrangements for the kinds covering them,
// the other arrangements up to their limit.
bool IsTimed(const KindInfo &info, DWORD dwRows, DWORD dwColumns, Arrangement a)
{
    if (a == Arrangement::Random && dwColumns == 1) return true;
    if (info.coverage == Coverage::Killer)
        return a == Arrangement::MiddleKiller && dwColumns == 1 && dwRows <= ARRANGEMENT_ROWS;
    if (info.coverage != Coverage::Arrangements) return false;
    if (a == Arrangement::Random) return true;
    return dwRows <= (MayCycle(info.kind) ? CYCLIC_ROW_LIMIT : ARRANGEMENT_ROWS);
}

void RegisterAll()
{
    for (DWORD dwRows : ROW_COUNTS)
        for (DWORD dwColumns : {1u, 4u})
            for (const KindInfo &info : KINDS)
                for (Arrangement a : ARRANGEMENTS) {
                    if (!IsTimed(info, dwRows, dwColumns, a)) continue;
                    const std::string sName = std::string("sort/") + info.lpszName + "/" +
                                              arrangements::NameOf(a) + "/rows:" + std::to_string(dwRows) +
                                              "/cols:" + std::to_string(dwColumns);
                    Pace(benchmark::RegisterBenchmark(sName.c_str(), SortBenchmark, info.kind, dwRows,
                                                      dwColumns, a),
                         dwRows);
                }
    for (LONG nCode : {FN_LOCATE, FN_TO_LIST})
        for (Kind kind : SCAN_KINDS)
            for (DWORD dwRows : ROW_COUNTS) {
                const std::string sName = std::string(nCode == FN_TO_LIST ? "list/" : "locate/") +
                                          NameOf(kind) + "/rows:" + std::to_string(dwRows);
                Pace(benchmark::RegisterBenchmark(sName.c_str(), ScanBenchmark, nCode, kind, dwRows), dwRows);
            }
    for (const KindInfo &info : KINDS) {
        const DWORD dwRows = ROW_COUNTS[std::size(ROW_COUNTS) - 1];
        const std::string sName = std::string("peak/") + info.lpszName + "/rows:" + std::to_string(dwRows);
        benchmark::RegisterBenchmark(sName.c_str(), PeakBenchmark, info.kind, dwRows)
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
    case ORDER_TEXT: return "radix of prefixes";
    case ORDER_DIGITS_AND_WORDS: return "radix of prefixes";
    case ORDER_NUMBERS_FIRST: return "radix, two blocks";
    case ORDER_WORDS_FIRST: return "radix, two blocks";
    case ORDER_MAY_BE_CYCLIC: return "middle-pivot quicksort";
    }
    return "?";
}

// A ratio over the runs of a benchmark: "1.23", or "1.20-1.31" for the
// least and the greatest of several runs where their two decimals differ;
// "n/a" where it is not defined.
std::string RangeOf(const Runs &runs, double (*lpfnRatio)(const Figures &))
{
    double dLow = std::numeric_limits<double>::infinity(), dHigh = -dLow;
    for (const Figures &f : runs) {
        dLow = std::min(dLow, lpfnRatio(f));
        dHigh = std::max(dHigh, lpfnRatio(f));
    }
    if (std::isnan(lpfnRatio(runs.front()))) return "n/a";
    char szLow[16], szHigh[16];
    std::snprintf(szLow, sizeof szLow, "%.2f", dLow);
    std::snprintf(szHigh, sizeof szHigh, "%.2f", dHigh);
    return std::strcmp(szLow, szHigh) == 0 ? szLow : std::string(szLow) + "-" + szHigh;
}

// The middle run's ratio, the lower of the two middle ones for an even count.
double MedianOf(const Runs &runs, double (*lpfnRatio)(const Figures &))
{
    std::vector<double> ratios;
    for (const Figures &f : runs) ratios.push_back(lpfnRatio(f));
    std::sort(ratios.begin(), ratios.end());
    return ratios[(ratios.size() - 1) / 2];
}

// The fastest run's time per row, for the figures read as times.
double FastestOf(const Runs &runs)
{
    double dBest = std::numeric_limits<double>::infinity();
    for (const Figures &f : runs) dBest = std::min(dBest, f.dTotal);
    return dBest;
}

const Runs *FindSort(Kind kind, DWORD dwRows, DWORD dwColumns, Arrangement a)
{
    auto it = sortFigures.find({kind, dwRows, dwColumns, a});
    return it == sortFigures.end() ? nullptr : &it->second;
}

// Every arrangement timed, by kind, columns and rows.
void PrintArrangements()
{
    std::printf("\nSort: total/floor, own work/std::sort, the sort alone/std::sort, ns per row\n");
    for (const KindInfo &info : KINDS)
        for (DWORD dwColumns : {1u, 4u})
            for (DWORD dwRows : ROW_COUNTS) {
                const Runs *lpRandom = FindSort(info.kind, dwRows, dwColumns, Arrangement::Random);
                if (!lpRandom) continue;
                std::printf("%-11s cols %u rows %7u (%s)\n", info.lpszName, dwColumns, dwRows,
                            OrderName(lpRandom->back().order));
                for (Arrangement a : ARRANGEMENTS) {
                    const Runs *lpRuns = FindSort(info.kind, dwRows, dwColumns, a);
                    if (!lpRuns) continue;
                    std::printf("    %-9s total/floor %9s  own/std %9s  keys/std %9s  %8.1f ns/row\n",
                                arrangements::NameOf(a), RangeOf(*lpRuns, TotalOverFloor).c_str(),
                                RangeOf(*lpRuns, OwnOverStd).c_str(), RangeOf(*lpRuns, KeysOverStd).c_str(),
                                FastestOf(*lpRuns) * 1e9);
                }
            }
    bool bHeader = false;
    for (const KindInfo &info : KINDS)
        for (DWORD dwColumns : {1u, 4u}) {
            const Runs *lpRandom = FindSort(info.kind, ARRANGEMENT_ROWS, dwColumns, Arrangement::Random);
            if (!lpRandom || !FindSort(info.kind, ARRANGEMENT_ROWS, dwColumns, Arrangement::Sorted)) continue;
            if (!bHeader) std::printf("\nSort at %u rows: ns per row against random\n", ARRANGEMENT_ROWS);
            bHeader = true;
            std::printf("%-11s cols %u:", info.lpszName, dwColumns);
            for (Arrangement a : ARRANGEMENTS)
                if (const Runs *lpRuns = FindSort(info.kind, ARRANGEMENT_ROWS, dwColumns, a))
                    std::printf("  %s %.2f", arrangements::NameOf(a),
                                FastestOf(*lpRuns) / FastestOf(*lpRandom));
            std::printf("\n");
        }
}

// One ratio of the random one-column sorts, a kind a line, a row count a column.
void PrintByRows(const char *lpszRatio, double (*lpfnRatio)(const Figures &))
{
    std::printf("\nSort of one column of random rows: %s\n%-11s", lpszRatio, "kind");
    for (DWORD dwRows : ROW_COUNTS) std::printf(" %10u", dwRows);
    std::printf("  path\n");
    for (const KindInfo &info : KINDS) {
        std::string sLine = info.lpszName;
        sLine.resize(11, ' ');
        const Runs *lpLast = nullptr;
        for (DWORD dwRows : ROW_COUNTS) {
            const Runs *lpRuns = FindSort(info.kind, dwRows, 1, Arrangement::Random);
            char szCell[16];
            std::snprintf(szCell, sizeof szCell, " %10s", lpRuns ? RangeOf(*lpRuns, lpfnRatio).c_str() : "-");
            sLine += szCell;
            if (lpRuns) lpLast = lpRuns;
        }
        if (lpLast) std::printf("%s  %s\n", sLine.c_str(), OrderName(lpLast->back().order));
    }
}

// Whether the random one-column sort of a kind was timed at any row count.
bool IsCharted(Kind kind)
{
    for (DWORD dwRows : ROW_COUNTS)
        if (FindSort(kind, dwRows, 1, Arrangement::Random)) return true;
    return false;
}

// The chart's data: total/floor of the random one-column sorts, the median
// of the runs, a row count a line and a timed kind a column, under a header
// line of the kinds' names; NaN where a kind was not timed at a row count,
// and no line for a row count of which no kind was timed.
// A comment line first numbers the columns of the kinds that may cycle.
void PrintChartData()
{
    std::vector<Kind> charted;
    for (const KindInfo &info : KINDS)
        if (IsCharted(info.kind)) charted.push_back(info.kind);
    if (charted.empty()) return;
    std::printf("\nChart: total/floor of a sort of one column of random rows\n# may cycle:");
    for (std::size_t n = 0; n < charted.size(); ++n)
        if (MayCycle(charted[n])) std::printf(" %zu", n + 2);
    std::printf("\nrows");
    for (Kind kind : charted) std::printf(" %s", NameOf(kind));
    std::printf("\n");
    for (DWORD dwRows : ROW_COUNTS) {
        std::string sLine = std::to_string(dwRows);
        bool bAny = false;
        for (Kind kind : charted) {
            const Runs *lpRuns = FindSort(kind, dwRows, 1, Arrangement::Random);
            char szRatio[16] = "NaN";
            if (lpRuns) std::snprintf(szRatio, sizeof szRatio, "%.3f", MedianOf(*lpRuns, TotalOverFloor));
            sLine.append(" ").append(szRatio);
            bAny = bAny || lpRuns;
        }
        if (bAny) std::printf("%s\n", sLine.c_str());
    }
}

// The killer kinds, the same run: the whole call on random and on killer
// rows, the sort alone with the tree and in plain steps, and how each
// grows from the smallest to the largest row count timed (n^k).
void PrintKillers()
{
    bool bHeader = false;
    for (const KindInfo &info : KINDS) {
        if (info.coverage != Coverage::Killer) continue;
        std::vector<DWORD> timed;
        for (DWORD dwRows : ROW_COUNTS)
            if (FindSort(info.kind, dwRows, 1, Arrangement::MiddleKiller) &&
                FindSort(info.kind, dwRows, 1, Arrangement::Random))
                timed.push_back(dwRows);
        if (timed.empty()) continue;
        if (!bHeader)
            std::printf("\nKiller kinds: seconds for the whole call (random, killer), the sort alone on the killer "
                        "(with the tree, plain steps)\n");
        bHeader = true;
        for (DWORD dwRows : timed) {
            const Figures &random = FindSort(info.kind, dwRows, 1, Arrangement::Random)->back();
            const Figures &killer = FindSort(info.kind, dwRows, 1, Arrangement::MiddleKiller)->back();
            std::printf("%-11s rows %7u  random %8.4f  killer %8.4f (%6.2fx random)  keys: tree %8.4f  plain %9.4f\n",
                        info.lpszName, dwRows, random.dTotal * dwRows, killer.dTotal * dwRows,
                        killer.dTotal / random.dTotal, killer.dKeys * dwRows, killer.dPlain * dwRows);
        }
        if (timed.size() < 2) continue;
        const DWORD dwLow = timed.front(), dwHigh = timed.back();
        const Figures &low = FindSort(info.kind, dwLow, 1, Arrangement::MiddleKiller)->back();
        const Figures &high = FindSort(info.kind, dwHigh, 1, Arrangement::MiddleKiller)->back();
        const double dLogRows = std::log(static_cast<double>(dwHigh) / dwLow);
        const auto growth = [&](double dLow, double dHigh) { return std::log(dHigh * dwHigh / (dLow * dwLow)) / dLogRows; };
        std::printf("%-11s growth %u -> %u rows: whole call n^%.2f, keys with the tree n^%.2f, plain steps n^%.2f\n",
                    info.lpszName, dwLow, dwHigh, growth(low.dTotal, high.dTotal), growth(low.dKeys, high.dKeys),
                    growth(low.dPlain, high.dPlain));
    }
}

// The ratios the goals are stated in, from what the benchmarks measured.
void PrintSummary()
{
    if (!sortFigures.empty()) {
        PrintArrangements();
        PrintKillers();
        PrintByRows("total/floor", TotalOverFloor);
        PrintByRows("keys/std (n/a: std::sort has no order to follow where keys may cycle)", KeysOverStd);
        PrintChartData();
    }
    if (!scanFigures.empty()) std::printf("\nLocate and list: total/floor, ns per row\n");
    for (const auto &[id, runs] : scanFigures)
        std::printf("%-6s %-6s rows %7u  total/floor %9s  %7.1f ns/row\n", std::get<0>(id).c_str(),
                    NameOf(std::get<1>(id)), std::get<2>(id), RangeOf(runs, TotalOverFloor).c_str(),
                    FastestOf(runs) * 1e9);
    if (!peakFigures.empty())
        std::printf("\nPeak memory of a sort of %u rows against its key block\n",
                    ROW_COUNTS[std::size(ROW_COUNTS) - 1]);
    for (const KindInfo &info : KINDS) {
        auto it = peakFigures.find(info.kind);
        if (it == peakFigures.end()) continue;
        std::printf("%-11s %.2f\n", info.lpszName, *std::max_element(it->second.begin(), it->second.end()));
    }
}

}  // namespace

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, RegisterAll, PrintSummary); }
