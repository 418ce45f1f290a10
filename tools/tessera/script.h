// The command's script language: statements of assignments and expressions
// over literals, variables, array literals and calls of script functions.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tessera {

// A place in the script, both counted from 1; columns count bytes.
struct SourcePos {
    int nLine = 1;
    int nColumn = 1;
};

// A fault of the script itself (syntax, names, arguments), at its place.
// bIncomplete marks a script that only lacks its end: an open bracket or
// parenthesis, which an interactive reader completes with the next line.
class ScriptError : public std::runtime_error {
public:
    ScriptError(SourcePos pos, const std::string &sMessage, bool bIncomplete = false)
        : std::runtime_error(sMessage), pos(pos), bIncomplete(bIncomplete)
    {
    }
    SourcePos pos;
    bool bIncomplete;
};

// One expression. sText is the text of a literal or the name of a variable
// or function as written; items are a call's arguments or an array's
// elements.
struct Expr {
    enum class Kind { Integer, Floating, Text, Variable, Call, Array };
    Kind kind = Kind::Integer;
    SourcePos pos;
    LONG lValue = 0;
    double dValue = 0;
    std::string sText;
    std::vector<Expr> items;
};

// `name = expression`, or a bare expression whose value is printed.
struct Statement {
    bool bAssign = false;
    std::string sTarget;
    Expr expr;
};

// Reads a whole script: statements end at a line end or ';', except inside
// brackets and parentheses; '#' starts a comment to the end of the line.
// Throws ScriptError at the first fault.
std::vector<Statement> ParseScript(std::string_view sSource);

}  // namespace tessera
