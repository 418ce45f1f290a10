// The tessera command: loads the extender, hosts it with the reference host
// and runs statements from -e, a file, standard input or a prompt.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "printer.h"
#include "runner.h"
#include "session.h"
#include "system.h"
#include "usage.h"

namespace {

using tessera::EXIT_DONE;
using tessera::EXIT_ENVIRONMENT;
using tessera::Input;
using tessera::Printable;
using tessera::ScriptError;
using tessera::Session;

// Both prompts are as wide, so continued lines line up.
constexpr char szPrompt[] = "tessera> ";
constexpr char szContinue[] = "   ...> ";
// Script files are read in pieces of this size.
constexpr std::size_t READ_CHUNK = 65536;
// The byte-order marks a script saved as UTF-16 starts with.
constexpr std::string_view UTF16_LITTLE_ENDIAN_MARK = "\xFF\xFE";
constexpr std::string_view UTF16_BIG_ENDIAN_MARK = "\xFE\xFF";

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

// The count of --show: any decimal count, so that both builds take the same
// ones. No array holds more elements than a std::size_t counts, so a count
// past it shows them all, as that largest count does.
std::size_t ShowCount(const std::string &sValue)
{
    std::size_t nShow = 0;
    const char *lpLast = sValue.data() + sValue.size();
    auto [lpEnd, ec] = std::from_chars(sValue.data(), lpLast, nShow);
    if (sValue.empty() || lpEnd != lpLast || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw UsageError{"--show needs a count of elements, not '" + sValue + "'"};
    return ec == std::errc() ? nShow : SIZE_MAX;
}

// The refusal of a second script. cmd.exe passes single quotes on and
// splits at the blanks between them, so statements quoted so arrive as -e
// with the text up to the first blank, its quote left open, and the rest
// as more arguments: the message then says how to quote them there.
UsageError SecondScript(const CommandLine &line)
{
    std::string sMessage = "give one of -e STATEMENTS or FILE";
    const std::optional<std::string> &sStatements = line.sStatements;
    if (sStatements && sStatements->starts_with('\'') && std::ranges::count(*sStatements, '\'') % 2 == 1)
        sMessage += " (cmd.exe passes single quotes on: put the statements in double quotes)";
    return UsageError{sMessage};
}

// Takes FILE, of which there is one, and only without -e.
void TakeFile(CommandLine *lpLine, const std::string &sArg)
{
    if (lpLine->sStatements || lpLine->sFile) throw SecondScript(*lpLine);
    lpLine->sFile = sArg;
}

// Options come before "--"; every argument after it is a FILE, so that a
// script whose name starts with '-' can be run.
CommandLine ParseCommandLine(int argc, char **argv)
{
    CommandLine line;
    bool bOptions = true;
    for (int nAt = 1; nAt < argc; ++nAt) {
        std::string sArg = argv[nAt];
        if (!bOptions) {
            TakeFile(&line, sArg);
        } else if (sArg == "--") {
            bOptions = false;
        } else if (sArg == "--help" || sArg == "-h") {
            line.bHelp = true;
        } else if (sArg == "--trace") {
            line.options.bTrace = true;
        } else if (sArg == "--functions") {
            line.bFunctions = true;
        } else if (IsOption(sArg, "--dll")) {
            line.sLibrary = OptionValue(sArg, "--dll", &nAt, argc, argv);
        } else if (IsOption(sArg, "--show")) {
            line.options.nShow = ShowCount(OptionValue(sArg, "--show", &nAt, argc, argv));
        } else if (sArg == "-e") {
            if (line.sStatements || line.sFile) throw SecondScript(line);
            if (nAt + 1 >= argc) throw UsageError{"-e needs statements"};
            line.sStatements = argv[++nAt];
        } else if (sArg.size() > 1 && sArg[0] == '-') {
            throw UsageError{"unknown option '" + sArg + "'"};
        } else {
            TakeFile(&line, sArg);
        }
    }
    // The list is all that --functions prints: statements given with it
    // would go unrun.
    if (line.bFunctions && (line.sStatements || line.sFile))
        throw UsageError{"--functions runs no statements: give it without -e STATEMENTS or FILE"};
    return line;
}

// A line of nothing but an end-of-input key, for a console that passes the
// key on as a character instead of ending the input (a wine console passes
// Ctrl-D, and swallows Ctrl-Z).
bool IsEndOfInputLine(const std::string &sLine)
{
    const std::size_t nFirst = sLine.find_first_not_of(" \t\r");
    const std::size_t nLast = sLine.find_last_not_of(" \t\r");
    return nFirst != std::string::npos && nFirst == nLast &&
           (sLine[nFirst] == tessera::CTRL_D || sLine[nFirst] == tessera::CTRL_Z);
}

// A Ctrl-C while a line runs lets the running statement end (a call of the
// extender cannot be broken off halfway) and drops the rest of the line.
bool DropRestOfLine()
{
    if (!tessera::Interrupted()) return false;
    std::cerr << "interrupted: the rest of the line is dropped\n";
    return true;
}

// The statements of one line at the prompt; an incomplete line waits for
// the next (*lpbIncomplete).
int RunLine(Session &session, const std::string &sSource, bool *lpbIncomplete)
{
    std::vector<tessera::Statement> statements;
    *lpbIncomplete = false;
    try {
        statements = tessera::ParseScript(sSource);
    } catch (const ScriptError &e) {
        if (e.bIncomplete) {
            *lpbIncomplete = true;
            return EXIT_DONE;
        }
        tessera::Report(std::cout, std::cerr, "", sSource, e.pos, std::string("error: ") + e.what());
        return tessera::EXIT_SCRIPT;
    }
    return tessera::RunStatements(session, statements, "", sSource, DropRestOfLine);
}

// The prompt: each line is a script of its own, continued while a bracket
// or parenthesis is open; errors are reported and the session goes on, and
// Ctrl-C drops the line being typed, not the session and its variables.
int RunPrompt(Session &session)
{
    std::cout << session.DisplayName() << ' ' << session.Version() << ", "
              << session.Functions().All().size()
              << " functions (tessera --functions lists them). End with "
              << tessera::szEndOfInput << ".\n";
    tessera::CatchInterrupts();
    std::string sSource;
    std::string sLine;
    for (;;) {
        tessera::ClearInterrupt();
        std::cout << (sSource.empty() ? szPrompt : szContinue) << std::flush;
        const Input input = tessera::ReadTerminalLine(&sLine, szPrompt);
        if (input == Input::Interrupted) {
            std::cout << '\n';
            sSource.clear();
            continue;
        }
        if (input == Input::LineAfterInterrupt) sSource.clear();
        if (input == Input::End || IsEndOfInputLine(sLine)) break;
        sSource += sLine;
        bool bIncomplete = false;
        tessera::Guarded(std::cerr, [&] { return RunLine(session, sSource, &bIncomplete); });
        if (bIncomplete) sSource += '\n';
        else sSource.clear();
    }
    std::cout << '\n';
    if (!sSource.empty()) return tessera::RunScript(session, "", sSource);
    return EXIT_DONE;
}

// The enumerated table, one function a line with its call form and code.
void ListFunctions(const Session &session)
{
    std::cout << session.DisplayName() << ' ' << session.Version() << '\n';
    std::vector<std::string> signatures;
    std::size_t nWidth = 0;
    for (const tessera::ScriptFunction &function : session.Functions().All()) {
        signatures.push_back(Printable(function.Signature()));
        nWidth = std::max(nWidth, signatures.back().size());
    }
    for (std::size_t n = 0; n < signatures.size(); ++n)
        std::cout << "  " << signatures[n] << std::string(nWidth - signatures[n].size() + 2, ' ') << "code "
                  << session.Functions().All()[n].lId << '\n';
}

// Whether a script starts with a UTF-16 byte-order mark, either way round,
// as Windows editors save "Unicode" text: its every other byte is NUL.
bool IsUtf16(std::string_view sText)
{
    return sText.starts_with(UTF16_LITTLE_ENDIAN_MARK) || sText.starts_with(UTF16_BIG_ENDIAN_MARK);
}

// Reads a script file whole, or standard input for "-". A file that cannot
// be opened or read gives the system's reason, one saved as UTF-16 the
// advice to save it as UTF-8; a directory or a device named as the script
// is refused alike on both systems (Win32 cannot open a directory, and
// opens a name such as nul.tsr as its NUL device).
bool ReadScript(const std::string &sFile, std::string *lpsText, std::string *lpsReason)
{
    if (sFile != "-" && tessera::IsDirectory(sFile)) {
        *lpsReason = "it is a directory";
        return false;
    }
    auto close = [](std::FILE *lpFile) {
        if (lpFile != stdin) std::fclose(lpFile);
    };
    std::unique_ptr<std::FILE, decltype(close)> file(sFile == "-" ? stdin : tessera::OpenForReading(sFile),
                                                     close);
    if (!file) {
        *lpsReason = std::strerror(errno);
        return false;
    }
    if (sFile != "-" && tessera::IsDevice(file.get())) {
        *lpsReason = "it is a device, not a file";
        return false;
    }
    std::unique_ptr<char[]> lpBuffer(new char[READ_CHUNK]);
    std::size_t nRead;
    while ((nRead = std::fread(lpBuffer.get(), 1, READ_CHUNK, file.get())) > 0) lpsText->append(lpBuffer.get(), nRead);
    if (std::ferror(file.get())) {
        *lpsReason = std::strerror(errno);
        return false;
    }
    if (IsUtf16(*lpsText)) {
        *lpsReason = "it is saved as UTF-16; save it as UTF-8";
        return false;
    }
    return true;
}

int Main(int argc, char **argv)
{
    CommandLine line;
    try {
        line = ParseCommandLine(argc, argv);
    } catch (const UsageError &e) {
        std::cerr << "tessera: " << Printable(e.sMessage) << '\n' << tessera::szUsage
                  << "Try 'tessera --help' for more.\n";
        return EXIT_ENVIRONMENT;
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
        std::string sReason;
        const bool bRead = ReadScript(sName, &sSource, &sReason);
        if (sName == "-") sName = "stdin";
        if (!bRead) {
            std::cerr << "tessera: cannot read " << Printable(sName) << ": " << sReason << '\n';
            return EXIT_ENVIRONMENT;
        }
    } else {
        bPrompt = !line.bFunctions;
    }

    std::string sLibrary = line.sLibrary.empty() ? tessera::DefaultLibrary() : line.sLibrary;
    std::optional<refhost::ExtenderModule> module;
    try {
        module.emplace(tessera::LoadExtender(sLibrary));
    } catch (const std::runtime_error &e) {
        std::cerr << "tessera: " << Printable(e.what()) << '\n';
        return EXIT_ENVIRONMENT;
    }
    try {
        Session session(*module, line.options, std::cout, std::cerr);
        if (line.bFunctions) {
            ListFunctions(session);
            return EXIT_DONE;
        }
        return bPrompt ? RunPrompt(session) : tessera::RunScript(session, sName, sSource);
    } catch (const tessera::StartupError &e) {
        std::cerr << "tessera: " << Printable(sLibrary) << ": " << e.what() << '\n';
        return EXIT_ENVIRONMENT;
    }
}

// Output that could not be written is a failure, not a finished run.
int FinishOutput(int nStatus)
{
    if (std::cout.flush()) return nStatus;
    std::cerr << "tessera: cannot write the output\n";
    return EXIT_ENVIRONMENT;
}

// The arguments as bytes, and streams that pass them unchanged, before
// anything is read or printed.
int Start(int argc, char **argv)
{
    tessera::UseBinaryStreams();
    tessera::FailWritesToClosedPipes();
    std::vector<std::string> args;
    try {
        args = tessera::CommandArguments(argc, argv);
    } catch (const std::runtime_error &e) {
        std::cerr << "tessera: " << Printable(e.what()) << '\n';
        return EXIT_ENVIRONMENT;
    }
    std::vector<char *> argvBytes;
    for (std::string &sArg : args) argvBytes.push_back(sArg.data());
    argvBytes.push_back(nullptr);
    return Main(static_cast<int>(args.size()), argvBytes.data());
}

}  // namespace

int main(int argc, char **argv)
{
    return FinishOutput(tessera::Guarded(std::cerr, [&] { return Start(argc, argv); }));
}
