// The tessera command: loads the extender, hosts it with the reference host
// and runs statements from -e, a file, standard input or a prompt.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "session.h"
#include "system.h"
#include "usage.h"

namespace {

using tessera::ExtenderError;
using tessera::ScriptError;
using tessera::Session;
using tessera::SourcePos;

// Exit statuses, one per kind of failure, so that a script's caller can
// tell a refusing extender from a faulty script.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_EXTENDER = 1;
constexpr int EXIT_SCRIPT = 2;
constexpr int EXIT_USAGE = 3;

// Both prompts are as wide, so continued lines line up.
constexpr char szPrompt[] = "tessera> ";
constexpr char szContinue[] = "   ...> ";

struct CommandLine {
    std::string sLibrary;
    tessera::SessionOptions options;
    bool bHelp = false;
    bool bFunctions = false;
    std::optional<std::string> sStatements;  // -e
    std::optional<std::string> sFile;        // FILE, or "-" for standard input
};

// A fault of the command line, shown with the synopsis.
struct UsageError {
    std::string sMessage;
};

// The value of an option given as "--opt VALUE" or "--opt=VALUE".
std::string OptionValue(const std::string &sArg, const std::string &sName, int *lpnAt, int argc,
                        char **argv)
{
    if (sArg.size() > sName.size()) return sArg.substr(sName.size() + 1);
    if (*lpnAt + 1 >= argc) throw UsageError{sName + " needs a value"};
    return argv[++*lpnAt];
}

// Whether sArg is the option sName, alone or with "=VALUE".
bool IsOption(const std::string &sArg, const std::string &sName)
{
    return sArg == sName || sArg.rfind(sName + "=", 0) == 0;
}

CommandLine ParseCommandLine(int argc, char **argv)
{
    CommandLine line;
    for (int nAt = 1; nAt < argc; ++nAt) {
        std::string sArg = argv[nAt];
        if (sArg == "--help" || sArg == "-h") {
            line.bHelp = true;
        } else if (sArg == "--trace") {
            line.options.bTrace = true;
        } else if (sArg == "--functions") {
            line.bFunctions = true;
        } else if (IsOption(sArg, "--dll")) {
            line.sLibrary = OptionValue(sArg, "--dll", &nAt, argc, argv);
        } else if (IsOption(sArg, "--show")) {
            std::string sValue = OptionValue(sArg, "--show", &nAt, argc, argv);
            const char *lpLast = sValue.data() + sValue.size();
            auto [lpEnd, ec] = std::from_chars(sValue.data(), lpLast, line.options.nShow);
            if (sValue.empty() || ec != std::errc() || lpEnd != lpLast)
                throw UsageError{"--show needs a count of elements, not '" + sValue + "'"};
        } else if (sArg == "-e") {
            if (line.sStatements || line.sFile) throw UsageError{"give one of -e STATEMENTS or FILE"};
            if (nAt + 1 >= argc) throw UsageError{"-e needs statements"};
            line.sStatements = argv[++nAt];
        } else if (sArg.size() > 1 && sArg[0] == '-') {
            throw UsageError{"unknown option '" + sArg + "'"};
        } else {
            if (line.sStatements || line.sFile) throw UsageError{"give one of -e STATEMENTS or FILE"};
            line.sFile = sArg;
        }
    }
    return line;
}

// Line n of a text, counted from 1, without its line end.
std::string LineOf(const std::string &sSource, int nLine)
{
    std::size_t nStart = 0;
    for (int n = 1; n < nLine && nStart != std::string::npos; ++n) {
        nStart = sSource.find('\n', nStart);
        if (nStart != std::string::npos) ++nStart;
    }
    if (nStart == std::string::npos) return "";
    std::string sLine = sSource.substr(nStart, sSource.find('\n', nStart) - nStart);
    if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
    return sLine;
}

// "NAME:LINE:COL: MESSAGE" (no name at the prompt), then the line with a
// mark under the place; tabs are kept so that the mark lines up.
void Report(const std::string &sName, const std::string &sSource, SourcePos pos,
            const std::string &sMessage)
{
    std::cout << std::flush;
    if (!sName.empty()) std::cerr << sName << ':' << pos.nLine << ':' << pos.nColumn << ": ";
    std::cerr << sMessage << '\n';
    std::string sLine = LineOf(sSource, pos.nLine);
    std::string sMark;
    for (std::size_t n = 0; n + 1 < static_cast<std::size_t>(pos.nColumn) && n < sLine.size(); ++n)
        sMark += sLine[n] == '\t' ? '\t' : ' ';
    std::cerr << "    " << sLine << "\n    " << sMark << "^\n";
}

// Runs statements one after another; returns the exit status of the first
// failure, reported, or EXIT_DONE.
int RunStatements(Session &session, const std::vector<tessera::Statement> &statements,
                  const std::string &sName, const std::string &sSource)
{
    for (const tessera::Statement &statement : statements) {
        try {
            session.Execute(statement);
        } catch (const ScriptError &e) {
            Report(sName, sSource, e.pos, std::string("error: ") + e.what());
            return EXIT_SCRIPT;
        } catch (const ExtenderError &e) {
            Report(sName, sSource, e.pos, e.what());
            return EXIT_EXTENDER;
        }
    }
    return EXIT_DONE;
}

// A whole script is read before any of it runs, so that a syntax error
// anywhere stops it before it has done anything.
int RunScript(Session &session, const std::string &sName, const std::string &sSource)
{
    std::vector<tessera::Statement> statements;
    try {
        statements = tessera::ParseScript(sSource);
    } catch (const ScriptError &e) {
        Report(sName, sSource, e.pos, std::string("error: ") + e.what());
        return EXIT_SCRIPT;
    }
    return RunStatements(session, statements, sName, sSource);
}

// The prompt: each line is a script of its own, continued while a bracket
// or parenthesis is open; errors are reported and the session goes on.
int RunPrompt(Session &session)
{
    std::cout << session.DisplayName() << ' ' << session.Version() << ", "
              << session.Functions().All().size()
              << " functions (tessera --functions lists them). End with "
              << tessera::szEndOfInput << ".\n";
    std::string sSource;
    std::string sLine;
    for (;;) {
        std::cout << (sSource.empty() ? szPrompt : szContinue) << std::flush;
        if (!std::getline(std::cin, sLine)) break;
        sSource += sLine;
        std::vector<tessera::Statement> statements;
        try {
            statements = tessera::ParseScript(sSource);
        } catch (const ScriptError &e) {
            if (e.bIncomplete) {
                sSource += '\n';
                continue;
            }
            Report("", sSource, e.pos, std::string("error: ") + e.what());
            sSource.clear();
            continue;
        }
        RunStatements(session, statements, "", sSource);
        sSource.clear();
    }
    std::cout << '\n';
    if (!sSource.empty()) return RunScript(session, "", sSource);
    return EXIT_DONE;
}

// The enumerated table, one function a line with its code.
void ListFunctions(const Session &session)
{
    std::cout << session.DisplayName() << ' ' << session.Version() << '\n';
    std::size_t nWidth = 0;
    for (const tessera::ScriptFunction &function : session.Functions().All())
        nWidth = std::max(nWidth, function.Signature().size());
    for (const tessera::ScriptFunction &function : session.Functions().All()) {
        std::string sSignature = function.Signature();
        std::cout << "  " << sSignature << std::string(nWidth - sSignature.size() + 2, ' ') << "code "
                  << function.lId << '\n';
    }
}

// Reads a script file whole, or standard input for "-".
std::optional<std::string> ReadScript(const std::string &sFile)
{
    std::ostringstream text;
    if (sFile == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream in(sFile, std::ios::binary);
    if (!in) return std::nullopt;
    text << in.rdbuf();
    return text.str();
}

int Main(int argc, char **argv)
{
    CommandLine line;
    try {
        line = ParseCommandLine(argc, argv);
    } catch (const UsageError &e) {
        std::cerr << "tessera: " << e.sMessage << '\n' << tessera::szUsage
                  << "Try 'tessera --help' for more.\n";
        return EXIT_USAGE;
    }
    if (line.bHelp) {
        std::cout << tessera::szManual;
        return EXIT_DONE;
    }

    std::string sSource;
    std::string sName;
    bool bPrompt = false;
    if (line.sStatements) {
        sSource = *line.sStatements;
        sName = "-e";
    } else if (!line.bFunctions && (line.sFile || !tessera::InputIsTerminal())) {
        sName = line.sFile.value_or("-");
        std::optional<std::string> sRead = ReadScript(sName);
        if (!sRead) {
            std::cerr << "tessera: cannot read " << sName << ": " << std::strerror(errno) << '\n';
            return EXIT_USAGE;
        }
        sSource = *sRead;
        if (sName == "-") sName = "stdin";
    } else {
        bPrompt = !line.bFunctions;
    }

    std::string sLibrary = line.sLibrary.empty() ? tessera::DefaultLibrary() : line.sLibrary;
    std::optional<refhost::ExtenderModule> module;
    try {
        module.emplace(tessera::LoadExtender(sLibrary));
    } catch (const std::runtime_error &e) {
        std::cerr << "tessera: " << e.what() << '\n';
        return EXIT_USAGE;
    }
    try {
        Session session(*module, line.options, std::cout, std::cerr);
        if (line.bFunctions) {
            ListFunctions(session);
            return EXIT_DONE;
        }
        return bPrompt ? RunPrompt(session) : RunScript(session, sName, sSource);
    } catch (const tessera::StartupError &e) {
        std::cerr << "tessera: " << sLibrary << ": " << e.what() << '\n';
        return EXIT_USAGE;
    }
}

}  // namespace

// The arguments as bytes, and streams that pass them unchanged, before
// anything is read or printed.
int main(int argc, char **argv)
{
    tessera::UseBinaryStreams();
    std::vector<std::string> args;
    try {
        args = tessera::CommandArguments(argc, argv);
    } catch (const std::runtime_error &e) {
        std::cerr << "tessera: " << e.what() << '\n';
        return EXIT_USAGE;
    }
    std::vector<char *> argvBytes;
    for (std::string &sArg : args) argvBytes.push_back(sArg.data());
    argvBytes.push_back(nullptr);
    return Main(static_cast<int>(args.size()), argvBytes.data());
}
