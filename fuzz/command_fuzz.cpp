// Fuzz target for the tessera command's lexer, parser and evaluator with
// the extender linked in: every input is a script, run in a fresh session
// as the command runs a script file. A broken promise (see CheckScript)
// aborts with its description, which libFuzzer reports as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *lpData, std::size_t nSize)
{
    const std::string_view sScript(reinterpret_cast<const char *>(lpData), nSize);
    const std::string sBroken = command::CheckScript(sScript);
    if (!sBroken.empty()) {
        std::fprintf(stderr, "the command broke a promise: %s\n", sBroken.c_str());
        std::abort();
    }
    return 0;
}
