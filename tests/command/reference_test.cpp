// The function reference, docs/functions.md, against what it documents:
// every example on the page runs through the tessera command and prints
// exactly what the page shows, every function has its section with an
// example, and the message catalogue holds every message of the string
// table with its exact text and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

// A fenced block of this kind holds examples; any other fence does not.
constexpr char szExampleFence[] = "```console";
constexpr char szFence[] = "```";
// An example's command line starts so; the lines after it are its output.
constexpr char szPrompt[] = "$ ";
constexpr char szCommand[] = "tessera";
// The headings of the function sections and of the catalogue.
constexpr char szFunctionsHeading[] = "## The functions";
constexpr char szMessagesHeading[] = "## Messages";
constexpr char szHeadingMark[] = "#";
constexpr char szSectionMark[] = "## ";
constexpr char szFunctionMark[] = "### ";
// Ids below this name the module and its version, not a failure.
constexpr unsigned FIRST_MESSAGE_ID = 100;
// The kinds a catalogue row may name; the dash marks a message never raised.
const std::set<std::string> CatalogueKinds = {"-1", "-3", "0x200", "—"};
constexpr char szNeverRaised[] = "—";
// Number, text, when, kind, what to do.
constexpr std::size_t CATALOGUE_COLUMNS = 5;

// The page as lines, without their line ends.
std::vector<std::string> PageLines()
{
    std::ifstream in(TESSERA_REFERENCE_PATH, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string sLine; std::getline(in, sLine);) lines.push_back(sLine);
    return lines;
}

// Whether a line opens with the mark that gives it its role on the page.
bool StartsWith(const std::string &s, const char *lpszPrefix) { return s.rfind(lpszPrefix, 0) == 0; }

// One example: its command line and the lines the page shows after it.
struct Example {
    int nLine;             // of the command line, counted from 1
    std::string sTyped;    // the command line after the prompt
    std::string sShown;    // the output, each line with its line end
    std::string sSection;  // the heading the example stands under
};

// The examples of the page, and what in its form would let one go unrun:
// a prompt outside an example block, or an example block that does not
// start with one.
struct PageExamples {
    std::vector<Example> examples;
    std::vector<std::string> faults;
};

// Reads the page once from the top: fences switch example blocks on and
// off, and headings outside fences name the section an example stands in.
PageExamples ExamplesOf(const std::vector<std::string> &lines)
{
    PageExamples page;
    bool bFenced = false, bExampleBlock = false, bBlockStarted = false;
    std::string sSection;
    for (int n = 1; n <= static_cast<int>(lines.size()); ++n) {
        const std::string &sLine = lines[n - 1];
        const std::string sWhere = "line " + std::to_string(n) + ": ";
        if (StartsWith(sLine, szFence)) {
            bFenced = !bFenced;
            bExampleBlock = bFenced && sLine == szExampleFence;
            bBlockStarted = false;
        } else if (bExampleBlock && StartsWith(sLine, szPrompt)) {
            page.examples.push_back({n, sLine.substr(std::strlen(szPrompt)), "", sSection});
            bBlockStarted = true;
        } else if (bExampleBlock && !bBlockStarted) {
            page.faults.push_back(sWhere + "an example block starts with output: " + sLine);
        } else if (bExampleBlock) {
            page.examples.back().sShown += sLine + '\n';
        } else if (StartsWith(sLine, (std::string(szPrompt) + szCommand).c_str())) {
            page.faults.push_back(sWhere + "a command outside an example block: " + sLine);
        } else if (!bFenced && StartsWith(sLine, szHeadingMark)) {
            sSection = sLine;
        }
    }
    if (bFenced) page.faults.push_back("the page ends inside a fenced block");
    return page;
}

// Characters a shell takes literally outside quotes.
bool IsPlainCharacter(char ch)
{
    return std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("-_./=,", ch) != nullptr;
}

// The words of a command line as a shell splits it, for the forms the page
// uses: plain words and texts in single quotes. Anything else a shell would
// interpret gives no words, so every example runs as typed in a shell.
std::optional<std::vector<std::string>> ShellWords(const std::string &sLine)
{
    std::vector<std::string> words;
    std::string sWord;
    bool bInWord = false;
    for (std::size_t i = 0; i < sLine.size(); ++i) {
        const char ch = sLine[i];
        if (ch == ' ') {
            if (bInWord) words.push_back(sWord);
            sWord.clear();
            bInWord = false;
        } else if (ch == '\'') {
            const std::size_t nClose = sLine.find('\'', i + 1);
            if (nClose == std::string::npos) return std::nullopt;
            sWord += sLine.substr(i + 1, nClose - i - 1);
            i = nClose;
            bInWord = true;
        } else if (IsPlainCharacter(ch)) {
            sWord += ch;
            bInWord = true;
        } else {
            return std::nullopt;
        }
    }
    if (bInWord) words.push_back(sWord);
    return words;
}

// Function names are compared without regard to letter case, as the
// command takes them.
std::string Lowered(std::string s)
{
    for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// An example that is not read, or not a plain command line, would not run.
TEST(ReferencePage, EveryExampleIsOneRunOfTheCommand)
{
    PageExamples page = ExamplesOf(PageLines());
    ASSERT_FALSE(page.examples.empty()) << "no examples read from " << TESSERA_REFERENCE_PATH;
    for (const std::string &sFault : page.faults) ADD_FAILURE() << sFault;
    for (const Example &example : page.examples) {
        std::optional<std::vector<std::string>> words = ShellWords(example.sTyped);
        EXPECT_TRUE(words && !words->empty() && words->front() == szCommand)
            << "line " << example.nLine << " is not a plain tessera command: " << example.sTyped;
    }
}

// What the page shows is what a terminal shows: the output, then what went
// to standard error; an example shows an error exactly when the command
// fails.
TEST(ReferencePage, EveryExamplePrintsWhatThePageShows)
{
    PageExamples page = ExamplesOf(PageLines());
    ASSERT_FALSE(page.examples.empty());
    for (const Example &example : page.examples) {
        std::optional<std::vector<std::string>> words = ShellWords(example.sTyped);
        if (!words || words->empty() || words->front() != szCommand) continue;  // reported above
        SCOPED_TRACE("line " + std::to_string(example.nLine) + ": " + example.sTyped);
        command::Finished run = command::RunCommand({words->begin() + 1, words->end()});
        EXPECT_EQ(run.sOut + run.sErr, example.sShown);
        EXPECT_EQ(run.nStatus == 0, run.sErr.empty()) << "exit status " << run.nStatus;
    }
}

// The functions the extender enumerates, as the command lists them: one a
// line, the name and its argument list, then its code. Keyed by the
// lower-cased name; the value is the call form up to its closing bracket.
std::map<std::string, std::string> EnumeratedFunctions()
{
    command::Finished run = command::RunCommand({"--functions"});
    std::map<std::string, std::string> forms;
    std::istringstream lines(run.sOut);
    for (std::string sLine; std::getline(lines, sLine);) {
        const std::size_t nStart = sLine.find_first_not_of(' ');
        const std::size_t nOpen = sLine.find('(');
        const std::size_t nClose = sLine.rfind(')');
        if (nStart != std::string::npos && nOpen != std::string::npos && nStart < nOpen && nClose > nOpen)
            forms[Lowered(sLine.substr(nStart, nOpen - nStart))] = sLine.substr(nStart, nClose + 1 - nStart);
    }
    return forms;
}

// A function section: its heading and the call form it opens with, the
// first line that is all code.
struct FunctionSection {
    std::string sHeading;
    std::string sCallForm;
};

// Each function the extender offers has its own section, which opens with
// the call form the command lists, so the page's argument names and
// defaults cannot drift from the command's, and shows the function called.
TEST(ReferencePage, EveryFunctionHasASectionWithItsCallFormAndAnExample)
{
    const std::vector<std::string> lines = PageLines();
    std::map<std::string, FunctionSection> sections;  // by lower-cased name
    bool bInFunctions = false;
    FunctionSection *lpSection = nullptr;
    for (const std::string &sLine : lines) {
        if (StartsWith(sLine, szSectionMark)) {
            bInFunctions = sLine == szFunctionsHeading;
            lpSection = nullptr;
        } else if (bInFunctions && StartsWith(sLine, szFunctionMark)) {
            lpSection = &sections[Lowered(sLine.substr(std::strlen(szFunctionMark)))];
            lpSection->sHeading = sLine;
        } else if (lpSection && lpSection->sCallForm.empty() && sLine.size() > 2 && sLine.front() == '`' &&
                   sLine.back() == '`') {
            lpSection->sCallForm = sLine.substr(1, sLine.size() - 2);
        }
    }
    const std::map<std::string, std::string> functions = EnumeratedFunctions();
    ASSERT_FALSE(functions.empty()) << "tessera --functions listed nothing";
    std::set<std::string> sectioned, enumerated;
    for (const auto &entry : sections) sectioned.insert(entry.first);
    for (const auto &entry : functions) enumerated.insert(entry.first);
    EXPECT_EQ(sectioned, enumerated);

    const PageExamples page = ExamplesOf(lines);
    for (const auto &[sName, section] : sections) {
        const auto found = functions.find(sName);
        if (found != functions.end()) {
            EXPECT_EQ(section.sCallForm, found->second) << section.sHeading;
        }
        bool bCalled = std::any_of(page.examples.begin(), page.examples.end(), [&](const Example &e) {
            return e.sSection == section.sHeading && Lowered(e.sTyped).find(sName + "(") != std::string::npos;
        });
        EXPECT_TRUE(bCalled) << section.sHeading << " has no example that calls it";
    }
}

// Every message of the string table, by id, with its text.
std::map<unsigned, std::string> StringTableMessages()
{
    const std::map<unsigned, std::string> texts = {
#define TESSERA_NAMED(name, id, text) {id, text},
#define TESSERA_TEXT(id, text) {id, text},
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
    };
    std::map<unsigned, std::string> messages;
    for (const auto &[uId, sText] : texts)
        if (uId >= FIRST_MESSAGE_ID) messages[uId] = sText;
    return messages;
}

// The cells of a table row "| a | b | c |", trimmed; none for other lines.
std::vector<std::string> TableCells(const std::string &sLine)
{
    std::vector<std::string> cells;
    if (sLine.size() < 2 || sLine.front() != '|' || sLine.back() != '|') return cells;
    std::size_t nAt = 1;
    for (std::size_t nBar; (nBar = sLine.find('|', nAt)) != std::string::npos; nAt = nBar + 1) {
        const std::string sCell = sLine.substr(nAt, nBar - nAt);
        const std::size_t nFirst = sCell.find_first_not_of(' ');
        if (nFirst == std::string::npos) cells.push_back("");
        else cells.push_back(sCell.substr(nFirst, sCell.find_last_not_of(' ') - nFirst + 1));
    }
    return cells;
}

// A catalogue row: | number | `text` | when | kind | what to do |.
struct CatalogueRow {
    unsigned uId;
    std::string sText;
    std::string sKind;
    std::string sAdvice;
};

// The rows of the catalogue section; a row whose first cell is a number
// but whose form is wrong is a fault, so that it cannot drop out unseen.
std::vector<CatalogueRow> CatalogueRows(const std::vector<std::string> &lines,
                                        std::vector<std::string> *lpFaults)
{
    std::vector<CatalogueRow> rows;
    bool bInCatalogue = false;
    for (const std::string &sLine : lines) {
        if (StartsWith(sLine, szSectionMark)) bInCatalogue = sLine == szMessagesHeading;
        if (!bInCatalogue) continue;
        std::vector<std::string> cells = TableCells(sLine);
        if (cells.empty() || cells[0].empty() || !std::isdigit(static_cast<unsigned char>(cells[0][0])))
            continue;
        const std::string &sText = cells.size() > 1 ? cells[1] : "";
        const bool bQuoted = sText.size() >= 2 && sText.front() == '`' && sText.back() == '`' &&
                             sText.find('`', 1) == sText.size() - 1;
        if (cells.size() != CATALOGUE_COLUMNS || cells[0].find_first_not_of("0123456789") != std::string::npos ||
            !bQuoted) {
            lpFaults->push_back(sLine);
            continue;
        }
        rows.push_back({static_cast<unsigned>(std::stoul(cells[0])), sText.substr(1, sText.size() - 2),
                        cells[3], cells[4]});
    }
    return rows;
}

// The catalogue and the string table cannot drift apart: every message
// once, with its exact text and a kind, and no number the table lacks.
// A message that is raised says what to do about it; one never raised
// has nothing to say.
TEST(ReferencePage, CatalogueHoldsEveryMessageWithItsExactText)
{
    std::vector<std::string> faults;
    const std::vector<CatalogueRow> rows = CatalogueRows(PageLines(), &faults);
    for (const std::string &sFault : faults) ADD_FAILURE() << "not a catalogue row: " << sFault;

    std::map<unsigned, std::string> listed;
    for (const CatalogueRow &row : rows) {
        EXPECT_TRUE(listed.emplace(row.uId, row.sText).second) << row.uId << " is listed twice";
        EXPECT_TRUE(CatalogueKinds.count(row.sKind)) << row.uId << " has the kind '" << row.sKind << "'";
        if (row.sKind == szNeverRaised) EXPECT_EQ(row.sAdvice, szNeverRaised) << row.uId;
        else EXPECT_TRUE(!row.sAdvice.empty() && row.sAdvice != szNeverRaised) << row.uId << " says no remedy";
    }
    const std::map<unsigned, std::string> messages = StringTableMessages();
    for (const auto &[uId, sText] : messages) {
        auto it = listed.find(uId);
        if (it == listed.end()) ADD_FAILURE() << uId << " is missing from the catalogue";
        else EXPECT_EQ(it->second, sText) << "the text of " << uId;
    }
    for (const auto &entry : listed)
        EXPECT_TRUE(messages.count(entry.first)) << entry.first << " is not a message of the string table";
}

}  // namespace
