// One script through the session as the command runs it, with every
// promise checked on what it left behind.
#include "script_check.h"

#include <sstream>

#include "core/exports.h"
#include "platform/faults.h"
#include "runner.h"
#include "terminal_safe.h"

namespace command {

namespace {

// The longest line standard error may hold: an excerpt is 80 source bytes,
// each escaped in at most four, and a message quotes little more than one
// extender message (256 bytes, escaped) or a few names and texts.
constexpr std::size_t MAX_ERR_LINE = 1200;

// What is wrong with standard error's text, or "".
std::string CheckErr(const std::string &sErr)
{
    std::size_t nLine = 0;
    for (char ch : sErr) {
        nLine = ch == '\n' ? 0 : nLine + 1;
        if (nLine > MAX_ERR_LINE) return "a line of standard error is longer than " + std::to_string(MAX_ERR_LINE);
    }
    if (std::size_t nAt = FirstUnsafeByte(sErr); nAt != std::string::npos)
        return "standard error holds the byte " + std::to_string(static_cast<unsigned char>(sErr[nAt])) +
               " unescaped";
    return "";
}

}  // namespace

const refhost::ExtenderModule &LinkedExtender()
{
    static const refhost::ExtenderModule module = refhost::ExtenderModule::Linked(WILExtender2, WILExtenderQuery);
    return module;
}

std::string CheckScript(std::string_view sScript)
{
    std::ostringstream out, err;
    tessera::SessionOptions options;
    options.nElementLimit = CHECK_ELEMENT_LIMIT;
    const long nBlocks = platform::LiveBlocks();
    int nStatus = tessera::EXIT_DONE;
    std::string sSession;
    {
        tessera::Session session(LinkedExtender(), options, out, err);
        nStatus = tessera::Guarded(err, [&] { return tessera::RunScript(session, "script", sScript); });
        if (session.BrokenRules() != 0)
            sSession = "the extender is reported to break the host's rules: " + err.str().substr(0, MAX_ERR_LINE);
        else if (session.HostArrays() != static_cast<long>(session.NamedArrays()))
            sSession = "the host holds " + std::to_string(session.HostArrays()) + " arrays, the variables name " +
                       std::to_string(session.NamedArrays());
    }
    if (nStatus != tessera::EXIT_DONE && nStatus != tessera::EXIT_EXTENDER && nStatus != tessera::EXIT_SCRIPT)
        return "exit status " + std::to_string(nStatus) + ": " + err.str().substr(0, MAX_ERR_LINE);
    if (std::string sWrong = CheckErr(err.str()); !sWrong.empty()) return sWrong;
    if (!sSession.empty()) return sSession;
    if (platform::LiveBlocks() != nBlocks) return "the extender kept blocks after the session";
    return "";
}

}  // namespace command
