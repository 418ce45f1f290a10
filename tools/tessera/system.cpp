// The command's few system-dependent steps, for Linux and for Win32.
#include "system.h"

#include <csignal>
#include <filesystem>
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

extern "C" void OnInterrupt(int)
{
    bInterrupted = 1;
#ifdef _WIN32
    std::signal(SIGINT, OnInterrupt);  // the C run-time resets the handler before calling it
#endif
}

}  // namespace

bool Interrupted() { return bInterrupted != 0; }

void ClearInterrupt() { bInterrupted = 0; }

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

// A console read that Ctrl-C breaks off ends as the end of input does.
void CatchInterrupts(bool) { std::signal(SIGINT, OnInterrupt); }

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

// A read that Ctrl-C interrupts is not restarted only while bEndReads.
void CatchInterrupts(bool bEndReads)
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = bEndReads ? 0 : SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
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
