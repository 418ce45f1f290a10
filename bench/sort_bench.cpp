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
// Keys of five letters order 26^5 ranks, more than the largest row count.
constexpr int LETTERS = 5;
// The stem shared by every key of the shared-prefix column, 16 bytes, and
// the digits after it: 10^6 ranks, the largest row count.
constexpr char RECORD_STEM[] = "CUSTOMER-RECORD-";
constexpr int RECORD_DIGITS = 6;
// One key in this many is of the column's rarer sort in the realistic
// cyclic columns: a blank or a word among integers, a number among words.
constexpr std::uint32_t RARE_SHARE = 20;
// One quantity in this many carries its unit.
constexpr std::uint32_t UNIT_SHARE = 10;

enum class Kind {
    Integer,
    Floating,
    Text,
    TextCaseBlind,
    Prefix,
    PrefixCaseBlind,
    Mixed,
    Blanks,
    NumberTexts,
    Words,
    Quantities,
    Alternating,
    PartNumbersHalf,
    PartNumbersEighth,
    DecimalParts,
};

// Which benchmarks a kind gets: every arrangement, with one and with four
// columns; or random rows of one column only, the case scripts meet most;
// or random rows and the middle-pivot killer of one column up to the
// arrangements' limit, with the plain steps timed beside the sort.
enum class Coverage { Arrangements, RandomOnly, Killer };

// Each column kind once: its name in the benchmarks and the summary, the
// sort it is timed with, and its coverage.
struct KindInfo {
    Kind kind;
    const char *lpszName;
    LONG bCaseBlind;
    Coverage coverage;
};

const KindInfo KINDS[] = {
    {Kind::Integer, "int", 0, Coverage::Arrangements},
    {Kind::Floating, "float", 0, Coverage::Arrangements},
    {Kind::Text, "text", 0, Coverage::Arrangements},
    {Kind::TextCaseBlind, "text-nc", 1, Coverage::RandomOnly},
    {Kind::Prefix, "prefix", 0, Coverage::RandomOnly},
    {Kind::PrefixCaseBlind, "prefix-nc", 1, Coverage::RandomOnly},
    {Kind::Mixed, "mixed", 0, Coverage::Arrangements},
    {Kind::Blanks, "int+blank", 0, Coverage::RandomOnly},
    {Kind::NumberTexts, "int+numtext", 0, Coverage::RandomOnly},
    {Kind::Words, "words+int", 0, Coverage::RandomOnly},
    {Kind::Quantities, "qty+unit", 0, Coverage::RandomOnly},
    {Kind::Alternating, "int+123x", 0, Coverage::Arrangements},
    {Kind::PartNumbersHalf, "partno/2", 0, Coverage::Killer},
    {Kind::PartNumbersEighth, "partno/8", 0, Coverage::Killer},
    {Kind::DecimalParts, "dec+partno", 0, Coverage::Killer},
};

// Part numbers: ten digits, all of one length, so that every pair of keys
// compares by the number whether as integers or as texts.
constexpr LONG PART_NUMBER_BASE = 1000000000;
// In the lettered part-number kinds one key in this many is an integer.
constexpr std::uint32_t PART_INTEGER_HALF = 2;
constexpr std::uint32_t PART_INTEGER_EIGHTH = 8;

// The kinds timed by locate and list and their memory: one of each key class.
const Kind SCAN_KINDS[] = {Kind::Integer, Kind::Floating, Kind::Text, Kind::Mixed};

const Arrangement ARRANGEMENTS[] = {Arrangement::Random,   Arrangement::Sorted,   Arrangement::Reversed,
                                    Arrangement::OrganPipe, Arrangement::AllEqual, Arrangement::MiddleKiller};

const KindInfo &InfoOf(Kind kind)
{
    for (const KindInfo &info : KINDS)
        if (info.kind == kind) return info;
    return KINDS[0];
}

const char *NameOf(Kind kind) { return InfoOf(kind).lpszName; }
LONG CaseBlindOf(Kind kind) { return InfoOf(kind).bCaseBlind; }

// Whether a sort of the kind may compare in a cycle: the kinds that mix
// integers with texts of digits, which only the middle-pivot quicksort sorts.
bool MayCycle(Kind kind)
{
    switch (kind) {
    case Kind::Blanks:
    case Kind::NumberTexts:
    case Kind::Words:
    case Kind::Quantities:
    case Kind::Alternating:
    case Kind::PartNumbersHalf:
    case Kind::PartNumbersEighth:
    case Kind::DecimalParts: return true;
    default: return false;
    }
}

// A word whose byte order is the order of its rank.
std::string Letters(std::uint32_t nRank)
{
    std::string s(LETTERS, 'a');
    for (int k = LETTERS - 1; k >= 0; --k, nRank /= 26) s[k] = static_cast<char>('a' + nRank % 26);
    return s;
}

// The same word with some letters in upper case, chosen by a hash of the
// rank: its case-blind order is still the order of its rank.
std::string MixedCaseLetters(std::uint32_t nRank)
{
    std::string s = Letters(nRank);
    const std::uint32_t uHash = nRank * 2654435761u;
    for (int k = 0; k < LETTERS; ++k)
        if ((uHash >> (16 + k)) & 1) s[k] = static_cast<char>(s[k] - 'a' + 'A');
    return s;
}

// "CUSTOMER-RECORD-000123": all keys alike in their first 16 bytes.
std::string RecordName(std::uint32_t nRank)
{
    char szDigits[RECORD_DIGITS + 1];
    std::snprintf(szDigits, sizeof szDigits, "%0*u", RECORD_DIGITS, nRank);
    return RECORD_STEM + std::string(szDigits);
}

// Integers with the cells a script leaves for missing values; the empty
// text sorts before every number's text and the words after, so numbers
// and words cannot be put in two blocks.
Value BlankCell(std::uint32_t nRank, LONG lInteger)
{
    static const char *const BLANKS[] = {"n/a", "none", ""};
    if (nRank % RARE_SHARE != 0) return Value(lInteger);
    return Value(BLANKS[nRank / RARE_SHARE % std::size(BLANKS)]);
}

// Integers, and numbers typed as texts ("10", " 7", "3.5"), with a few
// words; the dash sorts among the numbers' texts.
Value NumberTextCell(std::uint32_t nRank, LONG lInteger)
{
    static const char *const WORDS[] = {"n/a", "-", "TBD"};
    const std::string sNumber = std::to_string(lInteger);
    switch (nRank % 10) {
    case 0: return Value(sNumber);
    case 1: return Value(" " + sNumber);
    case 2: return Value(sNumber + ".5");
    case 3:
        if (nRank % RARE_SHARE == 3) return Value(WORDS[nRank / RARE_SHARE % std::size(WORDS)]);
        return Value(lInteger);
    default: return Value(lInteger);
    }
}

// Words with a few integers, and a few words that begin with digits
// ("12th"), which sort among the numbers' texts.
Value WordCell(std::uint32_t nRank)
{
    if (nRank % RARE_SHARE == 0) return Value(static_cast<LONG>(nRank));
    if (nRank % RARE_SHARE == RARE_SHARE / 2) return Value(std::to_string(nRank % 100) + "th");
    return Value(Letters(nRank));
}

// A part number of a rank: an integer for one rank in nShare, else the
// same ten digits as a text with a letter.
Value PartNumber(std::uint32_t nRank, std::uint32_t nShare)
{
    const LONG lNumber = PART_NUMBER_BASE + static_cast<LONG>(nRank);
    if (nRank % nShare == 0) return Value(lNumber);
    return Value(std::to_string(lNumber) + "x");
}

// Part numbers as integers, as decimal texts ("1000000123.5") and with a
// letter, by thirds: the decimals are no integers, so no order of plain
// digits covers the column, yet every pair compares by the number.
Value DecimalPart(std::uint32_t nRank)
{
    const LONG lNumber = PART_NUMBER_BASE + static_cast<LONG>(nRank);
    if (nRank % 3 == 0) return Value(lNumber);
    if (nRank % 3 == 1) return Value(std::to_string(lNumber) + ".5");
    return Value(std::to_string(lNumber) + "x");
}

// The key of a rank: higher ranks sort later in the kinds of a total
// order. Mixed keys are integers, doubles and number texts for the lower
// half of the ranks and words above, so numbers and words form two blocks.
// The kinds that may cycle mix integers with texts. In int+123x every
// other key is a text of digits and a letter, of lengths that differ: its
// numbers and texts order in cycles, which break the killer arrangement,
// so it times the cyclic steps on keys that attack nothing. The part
// numbers, of one length, order by their rank in every pair, so the killer
// arrangement makes the plain steps quadratic on them.
Value KeyOf(Kind kind, std::uint32_t nRank, DWORD nRows)
{
    const LONG lInteger = static_cast<LONG>(nRank) * 2 - static_cast<LONG>(nRows);
    switch (kind) {
    case Kind::Integer:
        return Value(lInteger);
    case Kind::Floating:
        return Value(nRank * 1.25 - nRows * 0.5);
    case Kind::Text:
        return Value(Letters(nRank));
    case Kind::TextCaseBlind:
        return Value(MixedCaseLetters(nRank));
    case Kind::Prefix:
    case Kind::PrefixCaseBlind:
        return Value(RecordName(nRank));
    case Kind::Mixed:
        if (nRank >= nRows / 2) return Value(Letters(nRank));
        if (nRank % 3 == 0) return Value(static_cast<LONG>(nRank));
        if (nRank % 3 == 1) return Value(nRank + 0.5);
        return Value(std::to_string(nRank) + ".25");
    case Kind::Blanks:
        return BlankCell(nRank, lInteger);
    case Kind::NumberTexts:
        return NumberTextCell(nRank, lInteger);
    case Kind::Words:
        return WordCell(nRank);
    case Kind::Quantities:
        if (nRank % UNIT_SHARE == 0) return Value(std::to_string(nRank) + "kg");
        return Value(static_cast<LONG>(nRank));
    case Kind::Alternating:
        return nRank % 2 ? Value(static_cast<LONG>(nRank)) : Value(std::to_string(nRank) + "x");
    case Kind::PartNumbersHalf:
        return PartNumber(nRank, PART_INTEGER_HALF);
    case Kind::PartNumbersEighth:
        return PartNumber(nRank, PART_INTEGER_EIGHTH);
    case Kind::DecimalParts:
        return DecimalPart(nRank);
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
