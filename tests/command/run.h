// Runs the tessera command as a child process and collects what it wrote.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace command {

// What one run left behind.
struct Finished {
    std::string sOut;
    std::string sErr;
    int nStatus = -1;  // the exit status, or -1 when the child did not exit
};

// How a child is started beyond its arguments.
struct Launch {
    std::string sInput;                 // fed on standard input (a pipe, so not a terminal)
    std::string sStdout;                // a file for standard output instead of a pipe
    std::size_t nAddressSpaceBytes = 0; // a limit on the child's memory, 0 for none
    bool bReaderGone = false;           // standard output a pipe that no one reads
};

// The command with the given arguments, fed sInput on standard input.
Finished RunCommand(const std::vector<std::string> &args, const std::string &sInput = "");
Finished RunCommand(const std::vector<std::string> &args, const Launch &launch);

// Typed at the terminal: Ctrl-C, which interrupts, and Ctrl-D, which ends
// the input.
constexpr char CTRL_C = '\x03';
constexpr char CTRL_D = '\x04';
// Typed before a key, passes the key on as a character instead of acting
// on it, as a console that does not know the key does.
constexpr char CTRL_V = '\x16';

// The command with the given arguments on a pseudo-terminal: the lines are typed
// one after another, each once a prompt shows, then Ctrl-D; a line that
// ends in Ctrl-C is typed without its line end. A session that ends before
// all is typed ends the run. sOut holds everything the
// terminal showed (the echo of the typing included), sErr stays empty.
Finished RunOnTerminal(const std::vector<std::string> &lines, const std::vector<std::string> &args = {});

}  // namespace command
