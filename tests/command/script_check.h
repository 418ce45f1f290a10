// The promises a run of the command keeps for any script, checked on one
// script in-process with the extender linked in: shared by the mutation
// test and the fuzz target of the command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "refhost/refhost.h"

namespace command {

// Arrays a checked script may create: enough for every function to copy,
// sort and resize, small enough that a script of a few bytes cannot spend
// seconds on one array.
constexpr std::uint64_t CHECK_ELEMENT_LIMIT = std::uint64_t{1} << 16;

// The extender linked into the program.
const refhost::ExtenderModule &LinkedExtender();

// Runs sScript as the command runs a script file, in a fresh session, and
// returns the first promise it broke, or "" when it kept them all:
//   - it ends with status 0, 1 (the extender refused a call) or 2 (the
//     script is faulty), and nothing it throws escapes;
//   - standard error holds no byte a terminal could act on (a control
//     byte but line ends and tabs, DEL, a C1 control, a byte outside valid
//     UTF-8), and no line longer than a message and an excerpt can make;
//   - the extender, which follows the host's rules, draws no warning and
//     no report of a broken rule;
//   - the host holds only the arrays that variables name once the script
//     has ended, and the extender has released every block when the
//     session is over.
std::string CheckScript(std::string_view sScript);

}  // namespace command
