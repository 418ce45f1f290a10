// The command's language, session and reports in-process, with the extender
// linked in: mutated scripts over the seed corpus of the command's fuzz
// target, and every allocation of a script run failed in turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "runner.h"
#include "script_check.h"

namespace {

// ---------------------------------------------------------------------------
// Allocations of the whole program go through here, so that a test can make
// the nth one from a point on fail as a full machine would.

long nNewCalls = 0;
long nFailNewAt = 0;  // 0: none fails

}  // namespace

void *operator new(std::size_t nBytes)
{
    if (nFailNewAt != 0 && ++nNewCalls == nFailNewAt) throw std::bad_alloc();
    if (void *lp = std::malloc(nBytes ? nBytes : 1)) return lp;
    throw std::bad_alloc();
}

// Kept out of line: inlined into a caller, the compiler would pair the
// standard operator new it knows with this free and warn of a mismatch.
[[gnu::noinline]] void operator delete(void *lp) noexcept { std::free(lp); }
[[gnu::noinline]] void operator delete(void *lp, std::size_t) noexcept { std::free(lp); }

namespace {

using tessera::EXIT_DONE;
using tessera::EXIT_ENVIRONMENT;
using tessera::EXIT_EXTENDER;

// ---------------------------------------------------------------------------
// Mutated scripts: each seed of the fuzz target's corpus changed a few
// times over by tokens of its dictionary, dropped and repeated pieces and
// stray bytes, for a fixed budget and a fixed random seed, so that a
// failure repeats.

constexpr int MUTANTS = 20000;
constexpr int MAX_EDITS = 4;
constexpr std::size_t MAX_MUTANT_BYTES = 4096;
constexpr std::size_t MAX_PIECE_BYTES = 64;
constexpr unsigned RANDOM_SEED = 20250611;

// A text file of the fuzz target's dictionary: one quoted entry a line,
// with \\, \" and \xHH escapes; lines that do not start with a quote are
// comments.
std::vector<std::string> Dictionary()
{
    std::vector<std::string> tokens;
    std::ifstream in(TESSERA_COMMAND_DICT);
    for (std::string sLine; std::getline(in, sLine);) {
        if (sLine.size() < 2 || sLine.front() != '"' || sLine.back() != '"') continue;
        std::string sToken;
        for (std::size_t n = 1; n + 1 < sLine.size(); ++n) {
            if (sLine[n] != '\\') {
                sToken += sLine[n];
            } else if (sLine[n + 1] == 'x') {
                sToken += static_cast<char>(std::stoi(sLine.substr(n + 2, 2), nullptr, 16));
                n += 3;
            } else {
                sToken += sLine[++n];
            }
        }
        tokens.push_back(sToken);
    }
    return tokens;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const auto &entry : std::filesystem::directory_iterator(TESSERA_COMMAND_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

class Mutator {
public:
    Mutator(std::vector<std::string> seeds, std::vector<std::string> tokens)
        : seeds(std::move(seeds)), tokens(std::move(tokens)), random(RANDOM_SEED)
    {
    }

    std::string Next()
    {
        std::string sScript = seeds[Below(seeds.size())];
        for (std::size_t nEdits = 1 + Below(MAX_EDITS); nEdits > 0; --nEdits) Edit(&sScript);
        if (sScript.size() > MAX_MUTANT_BYTES) sScript.resize(MAX_MUTANT_BYTES);
        return sScript;
    }

private:
    std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

    void Edit(std::string *lpsScript)
    {
        std::string &s = *lpsScript;
        const std::size_t nAt = Below(s.size() + 1);
        const std::size_t nLength = std::min(s.size() - nAt, 1 + Below(MAX_PIECE_BYTES));
        switch (Below(5)) {
        case 0: s.insert(nAt, tokens[Below(tokens.size())]); break;
        case 1: s.erase(nAt, nLength); break;
        case 2: s.insert(Below(s.size() + 1), s.substr(nAt, nLength)); break;
        case 3: if (nAt < s.size()) s[nAt] = static_cast<char>(Below(256)); break;
        default: {
            const std::string &sOther = seeds[Below(seeds.size())];
            const std::size_t nFrom = Below(sOther.size());
            s.insert(nAt, sOther.substr(nFrom, 1 + Below(MAX_PIECE_BYTES)));
        }
        }
    }

    std::vector<std::string> seeds;
    std::vector<std::string> tokens;
    std::mt19937 random;
};

TEST(MutatedScripts, KeepEveryPromise)
{
    std::vector<std::string> seeds = Seeds();
    std::vector<std::string> tokens = Dictionary();
    ASSERT_FALSE(seeds.empty());
    ASSERT_FALSE(tokens.empty());
    for (const std::string &sSeed : seeds) ASSERT_EQ(command::CheckScript(sSeed), "") << sSeed;
    Mutator mutator(seeds, tokens);
    for (int n = 0; n < MUTANTS; ++n) {
        std::string sScript = mutator.Next();
        std::string sBroken = command::CheckScript(sScript);
        ASSERT_EQ(sBroken, "") << "mutant " << n << ":\n" << sScript;
    }
}

// ---------------------------------------------------------------------------
// Allocation faults: a script run with its first allocation failed, then
// its second, and so on, until a run needs fewer.

constexpr long MAX_SWEEP_RUNS = 20000;
constexpr std::size_t STREAM_BYTES = 1 << 16;

// The output of a sweep run, kept in a fixed buffer so that writing it
// takes no memory: a message of a failed allocation can still be read.
class FixedStream : private std::streambuf, public std::ostream {
public:
    FixedStream() : std::ostream(this) { setp(szText, szText + sizeof szText); }
    std::string Text() const { return std::string(pbase(), pptr()); }

private:
    char szText[STREAM_BYTES];
};

// Every function, arrays of each form, a result printed after each step.
const char szSweepScript[] =
    "a = [[3, 'c'], [1, 'a'], [2.5, 'b']]\n"
    "b = ArraySort(a, 1); b\n"
    "ArraySortNC(a, 0, 1); ArrayDuplicate(a)\n"
    "ArrayResize(a, 'fill', 4, 2); ArrayizeBytes('xyz')\n"
    "ArrayToList(b, ',', 1); ArrayItemLocate(a, 'a', 1); ArrayItemLocateNC(a, 'C', 1)\n"
    "ArrayClear(b, 0); TesseraVersion(1)\n";

// One run as the command makes it: the session started inside, output that
// could not be written counted as a failure of the environment.
int RunWithFaultAt(long nAt, FixedStream *lpOut, FixedStream *lpErr)
{
    nNewCalls = 0;
    nFailNewAt = nAt;
    int nStatus = tessera::Guarded(*lpErr, [&] {
        tessera::Session session(command::LinkedExtender(), {}, *lpOut, *lpErr);
        return tessera::RunScript(session, "sweep", szSweepScript);
    });
    nFailNewAt = 0;
    if (!*lpOut) nStatus = EXIT_ENVIRONMENT;
    return nStatus;
}

TEST(AllocationFaults, EndInOneLineWithNothingLeftBehind)
{
    FixedStream cleanOut, cleanErr;
    ASSERT_EQ(RunWithFaultAt(0, &cleanOut, &cleanErr), EXIT_DONE) << cleanErr.Text();
    const std::string sFullOutput = cleanOut.Text();

    for (long nAt = 1; nAt < MAX_SWEEP_RUNS; ++nAt) {
        SCOPED_TRACE("allocation " + std::to_string(nAt));
        platform::ResetAllocations();
        FixedStream out, err;
        int nStatus = RunWithFaultAt(nAt, &out, &err);
        EXPECT_EQ(platform::LiveBlocks(), 0) << "the extender kept blocks";
        EXPECT_EQ(sFullOutput.compare(0, out.Text().size(), out.Text()), 0) << out.Text();
        if (nNewCalls < nAt) {
            EXPECT_EQ(nStatus, EXIT_DONE) << err.Text();
            EXPECT_EQ(out.Text(), sFullOutput);
            return;
        }
        // A host without memory for a new array answers its own status,
        // which the extender reports; any other failure is the command's.
        if (nStatus == EXIT_EXTENDER) {
            EXPECT_NE(err.Text().find("error (kind -3): 2211: "), std::string::npos) << err.Text();
        } else {
            EXPECT_EQ(nStatus, EXIT_ENVIRONMENT) << err.Text();
            EXPECT_EQ(err.Text(), "tessera: out of memory\n");
        }
    }
    ADD_FAILURE() << "the sweep did not end";
}

}  // namespace
