// Child processes for the command tests: pipes for scripts, a
// pseudo-terminal for the prompt.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace command {

namespace {

// A child that writes nothing for this long is taken to hang and is killed,
// so that a fault fails its test instead of the whole run.
constexpr int QUIET_LIMIT_MS = 20000;
constexpr std::size_t CHUNK = 4096;

// argv for execv: the command first, then the arguments.
std::vector<char *> Argv(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(TESSERA_COMMAND_PATH));
    for (const std::string &s : args) argv.push_back(const_cast<char *>(s.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child and turns its end into an exit status.
int Reap(pid_t pid, bool bKill)
{
    if (bKill) kill(pid, SIGKILL);
    int nWait = 0;
    while (waitpid(pid, &nWait, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1;
}

// Appends what a descriptor has; false at its end (or on a pty's EIO).
bool Drain(int fd, std::string *lpsOut)
{
    char buffer[CHUNK];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    lpsOut->append(buffer, static_cast<std::size_t>(n));
    return true;
}

// The child's side of RunCommand once its pipes are in place: standard
// output moved to a file when asked, the memory limit, then the command,
// with SIGPIPE as a shell leaves it (this test program ignores it, which a
// child would inherit).
[[noreturn]] void StartChild(char **argv, const Launch &launch)
{
    signal(SIGPIPE, SIG_DFL);
    if (!launch.sStdout.empty()) {
        int fdFile = open(launch.sStdout.c_str(), O_WRONLY);
        if (fdFile < 0 || dup2(fdFile, STDOUT_FILENO) < 0) _exit(126);
        close(fdFile);
    }
    if (launch.nAddressSpaceBytes != 0) {
        rlimit limit = {launch.nAddressSpaceBytes, launch.nAddressSpaceBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

Finished RunCommand(const std::vector<std::string> &args, const std::string &sInput)
{
    return RunCommand(args, Launch{sInput, "", 0, false});
}

// Feeds standard input and reads both outputs together, so that a child
// writing much to one of them never blocks on a full pipe.
Finished RunCommand(const std::vector<std::string> &args, const Launch &launch)
{
    const std::string &sInput = launch.sInput;
    int fdIn[2], fdOut[2], fdErr[2];
    if (pipe(fdIn) || pipe(fdOut) || pipe(fdErr)) std::abort();
    // Closed before the fork, the read end is held by no process at all, so
    // that the child's first write already meets a pipe no one reads.
    if (launch.bReaderGone) close(fdOut[0]);
    std::vector<char *> argv = Argv(args);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fdIn[0], STDIN_FILENO);
        dup2(fdOut[1], STDOUT_FILENO);
        dup2(fdErr[1], STDERR_FILENO);
        for (int fd : {fdIn[0], fdIn[1], fdOut[1], fdErr[0], fdErr[1]}) close(fd);
        if (!launch.bReaderGone) close(fdOut[0]);
        StartChild(argv.data(), launch);
    }
    close(fdIn[0]);
    close(fdOut[1]);
    close(fdErr[1]);
    signal(SIGPIPE, SIG_IGN);

    Finished run;
    std::size_t nWritten = 0;
    int fdWrite = fdIn[1];
    if (sInput.empty()) {
        close(fdWrite);
        fdWrite = -1;
    }
    bool bOutOpen = !launch.bReaderGone, bErrOpen = true, bHung = false;
    while (bOutOpen || bErrOpen) {
        pollfd fds[3] = {{fdOut[0], POLLIN, 0}, {fdErr[0], POLLIN, 0}, {fdWrite, POLLOUT, 0}};
        if (!bOutOpen) fds[0].fd = -1;
        if (!bErrOpen) fds[1].fd = -1;
        int nReady = poll(fds, 3, QUIET_LIMIT_MS);
        if (nReady == 0) {
            bHung = true;
            break;
        }
        if (nReady < 0) continue;
        if (fds[0].revents) bOutOpen = Drain(fdOut[0], &run.sOut);
        if (fds[1].revents) bErrOpen = Drain(fdErr[0], &run.sErr);
        if (fdWrite >= 0 && fds[2].revents) {
            ssize_t n = write(fdWrite, sInput.data() + nWritten, sInput.size() - nWritten);
            if (n > 0) nWritten += static_cast<std::size_t>(n);
            if (n <= 0 || nWritten == sInput.size()) {
                close(fdWrite);
                fdWrite = -1;
            }
        }
    }
    if (fdWrite >= 0) close(fdWrite);
    if (!launch.bReaderGone) close(fdOut[0]);
    close(fdErr[0]);
    run.nStatus = Reap(pid, bHung);
    if (bHung) run.nStatus = -1;
    return run;
}

// Types each line once the command shows a prompt, so that the screen reads
// as a session does: prompt, typed line, answer.
Finished RunOnTerminal(const std::vector<std::string> &lines, const std::vector<std::string> &args)
{
    std::vector<char *> argv = Argv(args);
    int fdMaster = -1;
    pid_t pid = forkpty(&fdMaster, nullptr, nullptr, nullptr);
    if (pid < 0) std::abort();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }

    Finished run;
    std::size_t nTypedAt = 0;  // what the screen held when the last line was typed
    // A prompt after the last typing, the end of the session (the terminal
    // closed), or silence past the limit.
    enum class Screen { Prompt, Ended, Hung };
    auto waitForPrompt = [&]() {
        while (run.sOut.size() < nTypedAt + 2 || run.sOut.compare(run.sOut.size() - 2, 2, "> ") != 0) {
            pollfd fd = {fdMaster, POLLIN, 0};
            if (poll(&fd, 1, QUIET_LIMIT_MS) <= 0) return Screen::Hung;
            if (!Drain(fdMaster, &run.sOut)) return Screen::Ended;
        }
        return Screen::Prompt;
    };
    Screen screen = Screen::Prompt;
    for (const std::string &sLine : lines) {
        if ((screen = waitForPrompt()) != Screen::Prompt) break;
        nTypedAt = run.sOut.size();
        std::string sTyped = !sLine.empty() && sLine.back() == CTRL_C ? sLine : sLine + "\n";
        if (write(fdMaster, sTyped.data(), sTyped.size()) != static_cast<ssize_t>(sTyped.size())) std::abort();
    }
    if (screen == Screen::Prompt && (screen = waitForPrompt()) == Screen::Prompt) {
        if (write(fdMaster, &CTRL_D, 1) != 1) std::abort();
        pollfd fd = {fdMaster, POLLIN, 0};
        while (poll(&fd, 1, QUIET_LIMIT_MS) > 0 && Drain(fdMaster, &run.sOut)) {
        }
    }
    const bool bHung = screen == Screen::Hung;
    close(fdMaster);
    run.nStatus = Reap(pid, bHung);
    if (bHung) run.nStatus = -1;
    std::string sScreen;
    for (char ch : run.sOut)
        if (ch != '\r') sScreen += ch;
    run.sOut = sScreen;
    return run;
}

}  // namespace command
