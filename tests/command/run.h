// Runs the tessera command as a child process and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace command {

// What one run left behind.
struct Finished {
    std::string sOut;
    std::string sErr;
    int nStatus = -1;  // the exit status, or -1 when the child did not exit
};

// The command with the given arguments, fed sInput on standard input
// (a pipe, so not a terminal).
Finished RunCommand(const std::vector<std::string> &args, const std::string &sInput = "");

// The command with no arguments on a pseudo-terminal: the lines are typed
// one after another, then Ctrl-D; sOut holds everything the terminal
// showed (the echo of the typing included), sErr stays empty.
Finished RunOnTerminal(const std::vector<std::string> &lines);

}  // namespace command
