// The command's few system-dependent steps, for Linux and for Win32.
#include "system.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "refhost/wide.h"
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessera {

// The extender library the build puts beside the command, and the keys that
// end input at a terminal.
#ifdef _WIN32
constexpr char szDefaultLibrary[] = "tessera.dll";
// The longest path a wide Win32 call takes, in UTF-16 units with its NUL,
// far past MAX_PATH: a program may lie deep in a user's folders.
constexpr DWORD MAX_WIDE_PATH = 32768;
const char szEndOfInput[] = "Ctrl-Z, Enter (Ctrl-D, Enter at a wine console)";
#else
constexpr char szDefaultLibrary[] = "libtessera.so";
const char szEndOfInput[] = "Ctrl-D";
#endif

namespace {

// Set by Ctrl-C; read and cleared by the prompt's loop.
volatile std::sig_atomic_t bInterrupted = 0;

}  // namespace

bool Interrupted() { return bInterrupted != 0; }

#ifdef _WIN32

std::vector<std::string> CommandArguments(int, char **)
{
    int nArgs = 0;
    LPWSTR *lplpszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (!lplpszArgs) throw std::runtime_error("cannot read the command line");
    std::vector<std::string> args;
    try {
        for (int n = 0; n < nArgs; ++n) args.push_back(refhost::Utf8FromWide(lplpszArgs[n]));
    } catch (...) {
        LocalFree(lplpszArgs);
        throw;
    }
    LocalFree(lplpszArgs);
    return args;
}

bool InputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void FailWritesToClosedPipes() {}

bool IsDirectory(const std::string &sPath)
{
    std::error_code ec;
    return std::filesystem::is_directory(refhost::WideFromUtf8(sPath), ec);
}

std::FILE *OpenForReading(const std::string &sPath) { return _wfopen(refhost::WideFromUtf8(sPath).c_str(), L"rb"); }

// NUL, CON and the other device names open with any extension.
bool IsDevice(std::FILE *lpFile)
{
    auto hFile = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(lpFile)));
    return GetFileType(hFile) == FILE_TYPE_CHAR;
}

namespace {

// A Windows console ends a read at Ctrl-C with nothing read, and runs the
// handler on a thread of its own, maybe after the read has ended: the
// ended read waits this long for it.
constexpr DWORD INTERRUPT_WAIT_MS = 1000;
// A wine console drops what was typed but lets the read go on: a Ctrl-C
// whose read has not ended after this long shows the fresh prompt itself.
constexpr DWORD READ_END_WAIT_MS = 200;
// UTF-16 units a console read takes at a time.
constexpr DWORD READ_UNITS = 4096;
// What a terminal shows of a Ctrl-C before the fresh prompt.
constexpr char szInterruptEcho[] = "^C\n";

// The read at the prompt that a Ctrl-C may come in; the handler's thread
// and the prompt's share it under lock. nRead tells one read from the
// next, so that a late handler leaves a newer read alone.
struct PromptRead {
    SRWLOCK lock = SRWLOCK_INIT;
    LONG nRead = 0;
    bool bReading = false;
    bool bPrompted = false;  // the handler showed sFreshPrompt during the read
    std::string sFreshPrompt;
};
PromptRead promptRead;
// Signalled with every Ctrl-C, reset with the mark.
HANDLE hInterruptEvent = nullptr;

// Writes bytes to standard output past the C run-time, whose stream the
// prompt's thread flushed before its read.
void WriteOutput(std::string_view sText)
{
    DWORD dwWritten = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), sText.data(), static_cast<DWORD>(sText.size()), &dwWritten, nullptr);
}

// Ctrl-C and Ctrl-Break mark the command interrupted; during a read that
// goes on past them, the terminal is left as a read that ends leaves it.
BOOL WINAPI OnConsoleControl(DWORD dwEvent)
{
    if (dwEvent != CTRL_C_EVENT && dwEvent != CTRL_BREAK_EVENT) return FALSE;
    bInterrupted = 1;
    SetEvent(hInterruptEvent);
    AcquireSRWLockExclusive(&promptRead.lock);
    const bool bReading = promptRead.bReading;
    const LONG nRead = promptRead.nRead;
    ReleaseSRWLockExclusive(&promptRead.lock);
    if (!bReading) return TRUE;
    Sleep(READ_END_WAIT_MS);
    AcquireSRWLockExclusive(&promptRead.lock);
    if (promptRead.bReading && promptRead.nRead == nRead && !promptRead.bPrompted) {
        promptRead.bPrompted = true;
        WriteOutput(szInterruptEcho);
        WriteOutput(promptRead.sFreshPrompt);
    }
    ReleaseSRWLockExclusive(&promptRead.lock);
    return TRUE;
}

// One console read of a line, with its line end, as UTF-16; false when
// the read ended before the line did (a Ctrl-C, the end of input, or an
// input that is no console).
bool ReadConsoleLine(std::wstring *lpsLine)
{
    const HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t szUnits[READ_UNITS];
    DWORD dwRead = 0;
    while (ReadConsoleW(hInput, szUnits, READ_UNITS, &dwRead, nullptr) && dwRead > 0) {
        lpsLine->append(szUnits, dwRead);
        if (lpsLine->back() == L'\n') return true;
    }
    return false;
}

}  // namespace

void ClearInterrupt()
{
    bInterrupted = 0;
    if (hInterruptEvent) ResetEvent(hInterruptEvent);
}

void CatchInterrupts()
{
    if (hInterruptEvent) return;
    hInterruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!hInterruptEvent || !SetConsoleCtrlHandler(OnConsoleControl, TRUE))
        throw std::runtime_error("cannot catch Ctrl-C");
}

// The line is read as UTF-16 and kept as UTF-8, so that what is typed
// reaches the extender as the bytes a script file would hold.
Input ReadTerminalLine(std::string *lpsLine, std::string_view sFreshPrompt)
{
    CatchInterrupts();
    if (Interrupted()) return Input::Interrupted;
    AcquireSRWLockExclusive(&promptRead.lock);
    ++promptRead.nRead;
    promptRead.bReading = true;
    promptRead.bPrompted = false;
    promptRead.sFreshPrompt = sFreshPrompt;
    ReleaseSRWLockExclusive(&promptRead.lock);
    std::wstring sLine;
    const bool bLine = ReadConsoleLine(&sLine);
    AcquireSRWLockExclusive(&promptRead.lock);
    promptRead.bReading = false;
    const bool bPrompted = promptRead.bPrompted;
    ReleaseSRWLockExclusive(&promptRead.lock);
    if (!bLine) {
        WaitForSingleObject(hInterruptEvent, INTERRUPT_WAIT_MS);
        return Interrupted() ? Input::Interrupted : Input::End;
    }
    sLine.pop_back();
    if (!sLine.empty() && sLine.back() == L'\r') sLine.pop_back();
    *lpsLine = refhost::Utf8FromWide(sLine);
    return bPrompted ? Input::LineAfterInterrupt : Input::Line;
}

// A console keeps text mode for its input, where Ctrl-Z ends it and the
// line end arrives as a plain LF.
void UseBinaryStreams()
{
    if (!InputIsTerminal()) _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// A program path that cannot be read leaves the name alone, which the
// system then looks for in its DLL search order.
std::string DefaultLibrary()
{
    std::wstring sProgram(MAX_WIDE_PATH, L'\0');
    const DWORD dwLength = GetModuleFileNameW(nullptr, sProgram.data(), MAX_WIDE_PATH);
    if (dwLength == 0 || dwLength >= MAX_WIDE_PATH) return szDefaultLibrary;
    sProgram.resize(sProgram.find_last_of(L"\\/", dwLength) + 1);
    return refhost::Utf8FromWide(sProgram) + szDefaultLibrary;
}

// Both loads take the same module; the second only adds a reference, which
// goes when byOrdinal does.
refhost::ExtenderModule LoadExtender(const std::string &sPath)
{
    refhost::ExtenderModule byName = refhost::ExtenderModule::Load(sPath);
    refhost::ExtenderModule byOrdinal = refhost::ExtenderModule::LoadByOrdinal(sPath);
    if (byName.Extender2() != byOrdinal.Extender2() || byName.Query() != byOrdinal.Query())
        throw std::runtime_error(sPath + ": the exports by name and by ordinal are not the same functions");
    return byName;
}

#else

std::vector<std::string> CommandArguments(int argc, char **argv) { return {argv, argv + argc}; }

bool InputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

void FailWritesToClosedPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool IsDirectory(const std::string &sPath)
{
    std::error_code ec;
    return std::filesystem::is_directory(sPath, ec);
}

std::FILE *OpenForReading(const std::string &sPath) { return std::fopen(sPath.c_str(), "rb"); }

// A named pipe or a process substitution (/dev/fd/N) is a script; a
// character device such as /dev/null is not, as on Win32.
bool IsDevice(std::FILE *lpFile)
{
    struct stat status = {};
    return fstat(fileno(lpFile), &status) == 0 && S_ISCHR(status.st_mode);
}

namespace {

extern "C" void OnInterrupt(int) { bInterrupted = 1; }

// A read that Ctrl-C interrupts is not restarted only while bEndReads.
void CatchInterrupts(bool bEndReads)
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = bEndReads ? 0 : SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void ClearInterrupt() { bInterrupted = 0; }

void CatchInterrupts() { CatchInterrupts(false); }

// Ctrl-C ends the read that waits, and what was typed of the line goes
// with it; the terminal shows the fresh prompt once the caller writes it.
Input ReadTerminalLine(std::string *lpsLine, std::string_view)
{
    CatchInterrupts(true);
    const bool bRead = !Interrupted() && static_cast<bool>(std::getline(std::cin, *lpsLine));
    CatchInterrupts(false);
    if (Interrupted()) {
        std::cin.clear();
        std::clearerr(stdin);
        return Input::Interrupted;
    }
    return bRead ? Input::Line : Input::End;
}

// Linux streams already pass bytes unchanged.
void UseBinaryStreams() {}

std::string DefaultLibrary()
{
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (program.parent_path() / szDefaultLibrary).string();
}

refhost::ExtenderModule LoadExtender(const std::string &sPath) { return refhost::ExtenderModule::Load(sPath); }

#endif

}  // namespace tessera
