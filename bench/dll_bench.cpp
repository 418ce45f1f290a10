// Timings of ArraySort, ArraySortNC, ArrayItemLocate and ArrayToList in an
// extender loaded from its library, the Win32 DLL under wine above all,
// where Google Benchmark does not build. Each call is timed beside its
// floor (bench/floor.h), alternated in rounds, and each figure is the
// fastest of its rounds, since other work on the machine only ever adds
// time. Given two libraries, it times both in the same rounds, each with
// a host of its own, so that one run gives a before/after table.
//
//   dll_bench [--dll PATH [--dll PATH]] [--rows N,N...] [--filter REGEX]
//             [--min-time SECONDS] [--rounds N] [--arrangement NAME]
//
// Without --dll it times the library beside the program (tessera.dll, or
// libtessera.so natively). Benchmarks are named sort/KIND/rows:N,
// locate/KIND/rows:N and list/KIND/rows:N; --filter keeps those its
// regular expression finds in the name; an --arrangement other than random
// (sorted, reversed, organpipe, equal, killer: the middle pivot's worst)
// arranges the rows so and ends each name with it. Each runs at least --rounds rounds
// (5) and at least --min-time seconds (0.5). It ends with status 1 when a
// call or a floor failed, the libraries arranged a sort differently, or
// nothing was timed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "columns.h"
#include "floor.h"
#include "refhost/refhost.h"
#include "support/function_codes.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

using columns::Kind;
using refhost::ArrayHandle;
using refhost::Host;
using refhost::Outcome;

namespace {

// The row counts timed by default: the Win32 figures are judged at 10^5.
const std::vector<DWORD> DEFAULT_ROWS = {1000, 10000, 100000};
constexpr int DEFAULT_ROUNDS = 5;
constexpr double DEFAULT_MIN_SECONDS = 0.5;
// At most two libraries: a build and the one it is compared with.
constexpr std::size_t MAX_LIBRARIES = 2;
// Labels of the libraries in the tables, in the order given.
const char *const LABELS[MAX_LIBRARIES] = {"A", "B"};

#ifdef _WIN32
constexpr char LIBRARY_NAME[] = "tessera.dll";
#else
constexpr char LIBRARY_NAME[] = "libtessera.so";
#endif

enum class Function { Sort, Locate, List };

const char *FunctionName(Function fn)
{
    switch (fn) {
    case Function::Sort: return "sort";
    case Function::Locate: return "locate";
    case Function::List: return "list";
    }
    return "?";
}

struct Options {
    std::vector<std::string> libraries;
    std::vector<DWORD> rows = DEFAULT_ROWS;
    std::string sFilter;
    double dMinSeconds = DEFAULT_MIN_SECONDS;
    int nRounds = DEFAULT_ROUNDS;
    arrangements::Arrangement arrangement = arrangements::Arrangement::Random;
};

// One library with a host of its own, so that each keeps its own context
// and arrays.
struct Library {
    std::string sPath;
    refhost::ExtenderModule module;
    Host host;

    explicit Library(const std::string &sFile) : sPath(sFile), module(refhost::ExtenderModule::Load(sFile))
    {
        std::string sMessage;
        if (host.Initialize(module, &sMessage) == -1)
            throw std::runtime_error(sFile + " refused to start: " + sMessage);
    }
};

// The file the system loaded the library's entry point from: a second
// library of the same name may be taken for the first one already loaded.
std::string LoadedFile(const Library &library)
{
    void *lpEntry = reinterpret_cast<void *>(library.module.Extender2());
#ifdef _WIN32
    HMODULE hModule = nullptr;
    char szPath[MAX_PATH];
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(lpEntry), &hModule))
        return "?";
    const DWORD n = GetModuleFileNameA(hModule, szPath, sizeof szPath);
    return n > 0 && n < sizeof szPath ? std::string(szPath, n) : "?";
#else
    Dl_info info;
    return dladdr(lpEntry, &info) && info.dli_fname ? info.dli_fname : "?";
#endif
}

struct Case {
    Function fn;
    Kind kind;
    DWORD dwRows;
    arrangements::Arrangement arrangement;
    std::string sName;
};

// The fastest of the rounds, seconds per call, for one library.
struct Figures {
    double dTotal = std::numeric_limits<double>::infinity();
    double dFloor = std::numeric_limits<double>::infinity();
};

struct Result {
    Case c;
    std::vector<Figures> figures;  // one per library
};

// The directory of the running program, where the build puts the library.
std::string ProgramDirectory(const char *lpszArgv0)
{
    std::string sPath = lpszArgv0;
#ifdef _WIN32
    char szPath[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    if (n > 0 && n < sizeof szPath) sPath.assign(szPath, n);
#else
    char szPath[4096];
    const ssize_t n = readlink("/proc/self/exe", szPath, sizeof szPath);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof szPath) sPath.assign(szPath, static_cast<std::size_t>(n));
#endif
    const std::size_t nSlash = sPath.find_last_of("\\/");
    return nSlash == std::string::npos ? "." : sPath.substr(0, nSlash);
}

[[noreturn]] void Usage(const std::string &sProblem)
{
    std::fprintf(stderr, "dll_bench: %s\n", sProblem.c_str());
    std::fprintf(stderr, "usage: dll_bench [--dll PATH [--dll PATH]] [--rows N,N...] [--filter REGEX] "
                         "[--min-time SECONDS] [--rounds N] [--arrangement random|sorted|reversed|organpipe|equal|killer]\n");
    std::exit(2);
}

std::vector<DWORD> ParseRows(const std::string &sList)
{
    std::vector<DWORD> rows;
    std::size_t nStart = 0;
    while (nStart <= sList.size()) {
        const std::size_t nComma = std::min(sList.find(',', nStart), sList.size());
        const std::string sItem = sList.substr(nStart, nComma - nStart);
        char *lpEnd = nullptr;
        const unsigned long n = std::strtoul(sItem.c_str(), &lpEnd, 10);
        if (sItem.empty() || *lpEnd || n < 2 || n > 1000000) Usage("a row count is 2 to 1000000: " + sItem);
        rows.push_back(static_cast<DWORD>(n));
        nStart = nComma + 1;
    }
    return rows;
}

// The rows' arrangement by the name the native benchmarks give it.
arrangements::Arrangement ParseArrangement(const std::string &sName)
{
    using arrangements::Arrangement;
    for (Arrangement a : {Arrangement::Random, Arrangement::Sorted, Arrangement::Reversed, Arrangement::OrganPipe,
                          Arrangement::AllEqual, Arrangement::MiddleKiller})
        if (sName == arrangements::NameOf(a)) return a;
    Usage("no arrangement " + sName);
}

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int n = 1; n < argc; ++n) {
        const std::string sArg = argv[n];
        if (n + 1 >= argc) Usage("missing value after " + sArg);
        const std::string sValue = argv[++n];
        if (sArg == "--dll") options.libraries.push_back(sValue);
        else if (sArg == "--rows") options.rows = ParseRows(sValue);
        else if (sArg == "--filter") options.sFilter = sValue;
        else if (sArg == "--min-time") options.dMinSeconds = std::atof(sValue.c_str());
        else if (sArg == "--rounds") options.nRounds = std::max(1, std::atoi(sValue.c_str()));
        else if (sArg == "--arrangement") options.arrangement = ParseArrangement(sValue);
        else Usage("unknown argument " + sArg);
    }
    if (options.libraries.size() > MAX_LIBRARIES) Usage("at most two libraries");
    if (options.libraries.empty()) options.libraries.push_back(ProgramDirectory(argv[0]) + "/" + LIBRARY_NAME);
    return options;
}

// Every sort kind, then locate and list of the scan kinds, each at every
// row count, as the native benchmarks name them.
std::vector<Case> CasesOf(const Options &options)
{
    std::vector<Case> cases;
    const std::regex filter(options.sFilter);
    auto add = [&](Function fn, Kind kind, DWORD dwRows) {
        std::string sName = std::string(FunctionName(fn)) + "/" + columns::NameOf(kind) + "/rows:" +
                            std::to_string(dwRows);
        if (options.arrangement != arrangements::Arrangement::Random)
            sName += std::string("/") + arrangements::NameOf(options.arrangement);
        if (std::regex_search(sName, filter))
            cases.push_back({fn, kind, dwRows, options.arrangement, std::move(sName)});
    };
    for (DWORD dwRows : options.rows)
        for (const columns::KindInfo &info : columns::KINDS) add(Function::Sort, info.kind, dwRows);
    for (Function fn : {Function::Locate, Function::List})
        for (DWORD dwRows : options.rows)
            for (Kind kind : columns::SCAN_KINDS) add(fn, kind, dwRows);
    return cases;
}

template <typename Work>
double Seconds(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A floor the host refused does not count: the run stops with its status.
std::runtime_error Refused(LONG nStatus)
{
    return std::runtime_error("the host refused a request of the floor with status " + std::to_string(nStatus));
}

LONG SortCode(Kind kind)
{
    return columns::CaseBlindOf(kind) ? function_codes::FN_SORT_NC : function_codes::FN_SORT;
}

// One library's part of a case: its array, the order its sort gives, and
// the call and floor on them.
class Subject {
public:
    Subject(Library &library, const Case &c)
        : lib(library), c(c),
          hArray(columns::MakeColumnArray(lib.host, c.kind, c.dwRows, 1, c.arrangement))
    {
        if (c.fn == Function::Sort) order = hostfloor::SortedOrder(lib.host, hArray, 0, SortCode(c.kind));
    }
    ~Subject() { lib.host.FreeArray(hArray); }
    Subject(const Subject &) = delete;
    Subject &operator=(const Subject &) = delete;

    const std::vector<DWORD> &Order() const { return order; }

    // The call, whose result is freed after the clock stops.
    double TimeCall()
    {
        Outcome out;
        const double dSeconds = Seconds([&] { out = Call(); });
        Release(out);
        return dSeconds;
    }

    // The floor, up to the release of the string space, which the call's
    // end makes too; its result is freed after the clock stops.
    double TimeFloor()
    {
        ArrayHandle hResult;
        LONG nStatus = 0;
        const double dSeconds = Seconds([&] {
            nStatus = Floor(&hResult);
            lib.host.ReleaseStringSpace();
        });
        if (hResult) lib.host.FreeArray(hResult);
        if (nStatus != 0) throw Refused(nStatus);
        return dSeconds;
    }

    // Once, untimed: the call succeeds, and a sort's floor makes the very
    // array the sort makes, so that it stores what the sort stores.
    void Check()
    {
        const Outcome out = Call();
        if (c.fn != Function::Sort) {
            Release(out);
            return;
        }
        ArrayHandle hFloor;
        const LONG nStatus = Floor(&hFloor);
        lib.host.ReleaseStringSpace();
        const bool bSame = nStatus == 0 && lib.host.Contents(hFloor) == lib.host.Contents(out.hArray);
        if (hFloor) lib.host.FreeArray(hFloor);
        Release(out);
        if (nStatus != 0) throw Refused(nStatus);
        if (!bSame) throw std::runtime_error("the floor does not make the array the sort makes");
    }

private:
    Outcome Call()
    {
        Outcome out;
        switch (c.fn) {
        case Function::Sort: out = lib.host.Call(SortCode(c.kind), hArray); break;
        case Function::Locate: out = lib.host.Call(function_codes::FN_LOCATE, hArray, columns::AbsentValue(c.kind)); break;
        case Function::List: out = lib.host.Call(function_codes::FN_TO_LIST, hArray, ","); break;
        }
        if (!out.Succeeded()) throw std::runtime_error("the call failed: " + out.Message());
        return out;
    }

    void Release(const Outcome &out)
    {
        if (out.hArray) lib.host.FreeArray(out.hArray);
    }

    LONG Floor(ArrayHandle *lphResult)
    {
        switch (c.fn) {
        case Function::Sort: return hostfloor::SortFloor(lib.host, hArray, 0, order, lphResult);
        case Function::Locate: return hostfloor::ScanFloor(lib.host, hArray, 1);
        case Function::List: return hostfloor::ScanFloor(lib.host, hArray, 2);
        }
        return 0;
    }

    Library &lib;
    const Case &c;
    ArrayHandle hArray;
    std::vector<DWORD> order;
};

// Rounds of each library's floor and call in turn, the libraries taking
// turns at going first, until there have been enough of them for long
// enough. The floor is the host's work alone, the same for every library,
// so each library's call is set against the fastest floor of them all:
// the two hosts' floors differ only by noise.
Result Measure(std::vector<std::unique_ptr<Library>> &libraries, const Case &c, const Options &options)
{
    std::vector<std::unique_ptr<Subject>> subjects;
    for (auto &lpLibrary : libraries) subjects.push_back(std::make_unique<Subject>(*lpLibrary, c));
    for (auto &lpSubject : subjects) {
        if (lpSubject->Order() != subjects.front()->Order())
            throw std::runtime_error("the libraries arrange the rows differently");
        lpSubject->Check();
    }
    Result result{c, std::vector<Figures>(subjects.size())};
    double dFloor = std::numeric_limits<double>::infinity();
    double dElapsed = 0;
    for (int nRound = 0; nRound < options.nRounds || dElapsed < options.dMinSeconds; ++nRound)
        for (std::size_t k = 0; k < subjects.size(); ++k) {
            const std::size_t n = (k + static_cast<std::size_t>(nRound)) % subjects.size();
            const double dRoundFloor = subjects[n]->TimeFloor();
            const double dTotal = subjects[n]->TimeCall();
            dFloor = std::min(dFloor, dRoundFloor);
            result.figures[n].dTotal = std::min(result.figures[n].dTotal, dTotal);
            dElapsed += dRoundFloor + dTotal;
        }
    for (Figures &f : result.figures) f.dFloor = dFloor;
    return result;
}

double TotalOverFloor(const Figures &f) { return f.dTotal / f.dFloor; }

const Result *Find(const std::vector<Result> &results, Function fn, Kind kind, DWORD dwRows)
{
    for (const Result &r : results)
        if (r.c.fn == fn && r.c.kind == kind && r.c.dwRows == dwRows) return &r;
    return nullptr;
}

// A table of one figure, a kind a line and a row count a column; "-" where
// the case was not timed. nLibrary < 0 gives the second library's time over
// the first's.
void PrintTable(const std::vector<Result> &results, const Options &options, Function fn, int nLibrary,
                const std::string &sTitle)
{
    std::vector<Kind> kinds;
    if (fn == Function::Sort)
        for (const columns::KindInfo &info : columns::KINDS) kinds.push_back(info.kind);
    else
        kinds.assign(std::begin(columns::SCAN_KINDS), std::end(columns::SCAN_KINDS));
    bool bAny = false;
    for (Kind kind : kinds)
        for (DWORD dwRows : options.rows) bAny = bAny || Find(results, fn, kind, dwRows);
    if (!bAny) return;
    std::printf("\n%s\n%-11s", sTitle.c_str(), "kind");
    for (DWORD dwRows : options.rows) std::printf(" %8u", static_cast<unsigned>(dwRows));
    std::printf("\n");
    for (Kind kind : kinds) {
        if (std::none_of(options.rows.begin(), options.rows.end(),
                         [&](DWORD dwRows) { return Find(results, fn, kind, dwRows); }))
            continue;
        std::printf("%-11s", columns::NameOf(kind));
        for (DWORD dwRows : options.rows) {
            const Result *lpResult = Find(results, fn, kind, dwRows);
            if (!lpResult) {
                std::printf(" %8s", "-");
                continue;
            }
            const std::vector<Figures> &f = lpResult->figures;
            std::printf(" %8.2f", nLibrary < 0 ? f[1].dTotal / f[0].dTotal : TotalOverFloor(f[nLibrary]));
        }
        std::printf("\n");
    }
}

// The chart's data for one library, as the native benchmarks print it: a
// comment numbering the columns of the kinds that may cycle, a header of
// the kinds timed, then total/floor of the sorts a row count a line (none
// for a row count of which no kind was timed, NaN for a kind not timed).
void PrintChartData(const std::vector<Result> &results, const Options &options, std::size_t nLibrary)
{
    std::vector<Kind> charted;
    for (const columns::KindInfo &info : columns::KINDS)
        for (DWORD dwRows : options.rows)
            if (Find(results, Function::Sort, info.kind, dwRows)) {
                charted.push_back(info.kind);
                break;
            }
    if (charted.empty()) return;
    std::printf("\nChart %s: total/floor of a sort of one column of random rows\n# may cycle:", LABELS[nLibrary]);
    for (std::size_t n = 0; n < charted.size(); ++n)
        if (columns::MayCycle(charted[n])) std::printf(" %zu", n + 2);
    std::printf("\nrows");
    for (Kind kind : charted) std::printf(" %s", columns::NameOf(kind));
    std::printf("\n");
    for (DWORD dwRows : options.rows) {
        std::string sLine = std::to_string(dwRows);
        bool bAny = false;
        for (Kind kind : charted) {
            const Result *lpResult = Find(results, Function::Sort, kind, dwRows);
            char szRatio[16] = "NaN";
            if (lpResult) std::snprintf(szRatio, sizeof szRatio, "%.3f", TotalOverFloor(lpResult->figures[nLibrary]));
            sLine.append(" ").append(szRatio);
            bAny = bAny || lpResult;
        }
        if (bAny) std::printf("%s\n", sLine.c_str());
    }
}

void PrintSummary(const std::vector<Result> &results, const Options &options)
{
    for (std::size_t n = 0; n < options.libraries.size(); ++n) {
        const std::string sOf = std::string(" (") + LABELS[n] + ")";
        PrintTable(results, options, Function::Sort, static_cast<int>(n),
                   "Sort of one column of random rows: total/floor" + sOf);
        PrintTable(results, options, Function::Locate, static_cast<int>(n), "Locate: total/floor" + sOf);
        PrintTable(results, options, Function::List, static_cast<int>(n), "List: total/floor" + sOf);
    }
    if (options.libraries.size() == 2) {
        PrintTable(results, options, Function::Sort, -1, "Sort: time of B over time of A");
        PrintTable(results, options, Function::Locate, -1, "Locate: time of B over time of A");
        PrintTable(results, options, Function::List, -1, "List: time of B over time of A");
    }
    for (std::size_t n = 0; n < options.libraries.size(); ++n) PrintChartData(results, options, n);
}

int Run(const Options &options)
{
    const std::vector<Case> cases = CasesOf(options);
    if (cases.empty()) {
        std::fprintf(stderr, "dll_bench: no benchmark matches the filter\n");
        return 1;
    }
    std::vector<std::unique_ptr<Library>> libraries;
    std::vector<std::string> files;
    for (std::size_t n = 0; n < options.libraries.size(); ++n) {
        libraries.push_back(std::make_unique<Library>(options.libraries[n]));
        files.push_back(LoadedFile(*libraries.back()));
        std::printf("%s: %s, loaded from %s\n", LABELS[n], options.libraries[n].c_str(), files.back().c_str());
    }
    if (files.size() == 2 && files[0] == files[1] && options.libraries[0] != options.libraries[1]) {
        std::fprintf(stderr, "dll_bench: both paths load one library; give the second another file name\n");
        return 1;
    }
    std::printf("%-28s", "benchmark");
    for (std::size_t n = 0; n < libraries.size(); ++n) std::printf("  %s total/floor   ns/row", LABELS[n]);
    std::printf("\n");
    std::vector<Result> results;
    for (const Case &c : cases) {
        std::fflush(stdout);
        try {
            results.push_back(Measure(libraries, c, options));
        } catch (const std::exception &e) {
            std::printf("%-28s  FAILED: %s\n", c.sName.c_str(), e.what());
            return 1;
        }
        std::printf("%-28s", c.sName.c_str());
        for (const Figures &f : results.back().figures)
            std::printf("  %13.2f %8.1f", TotalOverFloor(f), f.dTotal * 1e9 / c.dwRows);
        std::printf("\n");
    }
    PrintSummary(results, options);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dll_bench: %s\n", e.what());
        return 1;
    }
}
