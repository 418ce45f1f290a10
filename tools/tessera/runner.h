// Running scripts in a session and reporting what stops them: the exit
// statuses of the command and the messages that go with them.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace tessera {

// Exit statuses, one per kind of failure, so that a script's caller can
// tell a refusing extender from a faulty script, and both from a fault of
// the machine or the command.
enum ExitStatus : int {
    EXIT_DONE = 0,         // every statement ran
    EXIT_EXTENDER = 1,     // the extender answered with an error or broke the host's rules
    EXIT_SCRIPT = 2,       // the script is faulty: syntax, names, arguments, limits
    EXIT_ENVIRONMENT = 3,  // the command line, a file, the library, memory, or the command itself
};

// "NAME:LINE:COL: MESSAGE" (no name at the prompt), then an excerpt of the
// line with a mark under the place. Output written so far is flushed first,
// so the message follows what ran before it.
void Report(std::ostream &out, std::ostream &err, const std::string &sName, std::string_view sSource,
            SourcePos pos, const std::string &sMessage);

// Runs statements one after another until one fails, which is reported;
// returns its exit status, or EXIT_DONE. bStop is asked before every
// statement but the first; when it answers true the rest are dropped.
int RunStatements(Session &session, const std::vector<Statement> &statements, const std::string &sName,
                  std::string_view sSource, const std::function<bool()> &bStop = {});

// Reads a whole script before any of it runs, so that a syntax error
// anywhere stops it before it has done anything, then runs it. A leading
// UTF-8 byte-order mark, which some editors save, is skipped.
int RunScript(Session &session, const std::string &sName, std::string_view sSource);

// The one line for a failure that escaped a run; returns EXIT_ENVIRONMENT.
// Must be called from a catch block.
int ReportEscaped(std::ostream &err);

// Runs fn, whose result is an exit status. Anything it throws (out of
// memory, or a fault in the command itself) is neither the script's fault
// nor the extender's: it is reported in one line and gives EXIT_ENVIRONMENT.
template <typename Fn>
int Guarded(std::ostream &err, Fn &&fn)
{
    try {
        return fn();
    } catch (...) {
        return ReportEscaped(err);
    }
}

}  // namespace tessera
