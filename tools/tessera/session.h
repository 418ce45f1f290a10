// One run of the command: the reference host with the extender initialized
// and enumerated, the script's variables, and the evaluation of statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include "functions.h"
#include "printer.h"
#include "refhost/refhost.h"
#include "script.h"

namespace tessera {

struct SessionOptions {
    bool bTrace = false;               // print every host request of each call
    std::size_t nShow = DEFAULT_SHOW;  // array elements shown, 0 for all
    // The most elements the host creates in one array.
    std::uint64_t nElementLimit = refhost::Host::DEFAULT_ELEMENT_LIMIT;
};

// A call the extender answered with an error (message "error (kind K):
// TEXT"), or a call that broke the host's contract; at the call's place.
class ExtenderError : public std::runtime_error {
public:
    ExtenderError(SourcePos pos, const std::string &sMessage) : std::runtime_error(sMessage), pos(pos) {}
    SourcePos pos;
};

// The extender could not be made ready: a refused initialization or
// interface level.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Session {
public:
    // Asks the interface level, initializes and enumerates; throws
    // StartupError when the extender refuses. Results go to out, traces
    // and warnings to diag.
    Session(const refhost::ExtenderModule &module, const SessionOptions &options, std::ostream &out,
            std::ostream &diag);
    // Frees every array the session still holds; the host then terminates
    // the extender.
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const FunctionTable &Functions() const { return functions; }
    // Where results go, and traces, warnings and errors.
    std::ostream &Out() const { return out; }
    std::ostream &Diag() const { return diag; }
    // The display name and version the extender reports.
    const std::string &DisplayName() const { return sDisplayName; }
    LONG Version() const { return nVersion; }

    // Arrays the host holds, and how many different ones the variables
    // name; between statements the two agree.
    long HostArrays() const { return host.LiveArrays(); }
    std::size_t NamedArrays() const;
    // How often the extender broke the host's rules: each warning and each
    // call broken off for it.
    long BrokenRules() const { return nBrokenRules; }

    // Runs one statement, then frees the arrays that no variable names.
    // Throws ScriptError or ExtenderError.
    void Execute(const Statement &statement);

private:
    refhost::Value Evaluate(const Expr &expr);
    refhost::Value Variable(const Expr &expr) const;
    refhost::Value MakeArray(const Expr &literal);
    void Flatten(const Expr &node, refhost::ArrayContents *lpContents);
    refhost::Value Call(const Expr &call);
    void CheckOwnedArrays(SourcePos pos);
    // A broken rule of the host that the session can go on from, and one
    // that ends the call's statement.
    void Warn(const std::string &sWhat);
    [[noreturn]] void BreakOff(SourcePos pos, const std::string &sWhat);
    bool IsNamed(LONG nId) const;
    void TraceRequests(const refhost::Host &host) const;
    std::string Show(const refhost::Value &value) const;
    void FreeUnnamedArrays();

    refhost::Host host;
    FunctionTable functions;
    std::string sDisplayName;
    LONG nVersion = 0;
    SessionOptions options;
    std::ostream &out;
    std::ostream &diag;
    std::map<std::string, refhost::Value> variables;  // by lower-case name
    std::set<LONG> owned;  // ids of arrays the session made or received
    long nBrokenRules = 0;
};

}  // namespace tessera
