// Statements run in order; the first failure is reported with its place.
#include "runner.h"

#include <algorithm>

#include "printer.h"

namespace tessera {

namespace {

// Source bytes shown on each side of the mark: a long line is cut around
// the place, so that even a 10 MB line gives an excerpt of one screen line.
constexpr std::size_t EXCERPT_BEFORE = 40;
constexpr std::size_t EXCERPT_AFTER = 40;
constexpr std::string_view CUT_MARK = "...";
// The longest UTF-8 character.
constexpr std::size_t MAX_CHARACTER_BYTES = 4;
// A script saved with a byte-order mark starts with it; it is no part of
// the first statement.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// What an internal failure's own text may add to its line.
constexpr std::size_t FAILURE_TEXT_BYTES = 200;

// Line n of a text, counted from 1, without its line end.
std::string_view LineOf(std::string_view sSource, int nLine)
{
    std::size_t nStart = 0;
    for (int n = 1; n < nLine && nStart != std::string_view::npos; ++n) {
        nStart = sSource.find('\n', nStart);
        if (nStart != std::string_view::npos) ++nStart;
    }
    if (nStart == std::string_view::npos) return {};
    std::string_view sLine = sSource.substr(nStart, sSource.find('\n', nStart) - nStart);
    if (!sLine.empty() && sLine.back() == '\r') sLine.remove_suffix(1);
    return sLine;
}

// Where an excerpt may start at or before nAt: not inside a character, so
// that its first bytes are not shown escaped.
std::size_t CharacterStart(std::string_view sLine, std::size_t nAt)
{
    for (std::size_t nBack = 1; nBack < MAX_CHARACTER_BYTES && nBack <= nAt; ++nBack)
        if (Utf8Length(sLine.substr(nAt - nBack)) > nBack) return nAt - nBack;
    return nAt;
}

// Writes the part of the line around the place, its control bytes escaped,
// and under it the mark; tabs are kept so that the mark lines up, a
// character passed raw takes one column and an escaped byte as many as its
// escape.
void WriteExcerpt(std::ostream &err, std::string_view sLine, int nColumn)
{
    const std::size_t nMark = std::min(static_cast<std::size_t>(nColumn - 1), sLine.size());
    const std::size_t nStart = CharacterStart(sLine, nMark > EXCERPT_BEFORE ? nMark - EXCERPT_BEFORE : 0);
    const std::size_t nEnd = std::min(sLine.size(), nMark + EXCERPT_AFTER);
    std::string sShown, sUnder;
    if (nStart > 0) {
        sShown += CUT_MARK;
        sUnder.append(CUT_MARK.size(), ' ');
    }
    std::size_t n = nStart;
    while (n < nEnd) {
        std::size_t nBytes = 1;
        const std::string sPiece = sLine[n] == '\t' ? "\t" : PrintablePiece(sLine.substr(n), &nBytes);
        sShown += sPiece;
        if (n < nMark) sUnder += sLine[n] == '\t' ? std::string(1, '\t') : std::string(nBytes > 1 ? 1 : sPiece.size(), ' ');
        n += nBytes;
    }
    if (n < sLine.size()) sShown += CUT_MARK;
    err << "    " << sShown << "\n    " << sUnder << "^\n";
}

}  // namespace

void Report(std::ostream &out, std::ostream &err, const std::string &sName, std::string_view sSource,
            SourcePos pos, const std::string &sMessage)
{
    out << std::flush;
    if (!sName.empty()) err << Printable(sName) << ':' << pos.nLine << ':' << pos.nColumn << ": ";
    err << Printable(sMessage) << '\n';
    WriteExcerpt(err, LineOf(sSource, pos.nLine), pos.nColumn);
}

int RunStatements(Session &session, const std::vector<Statement> &statements, const std::string &sName,
                  std::string_view sSource, const std::function<bool()> &bStop)
{
    for (const Statement &statement : statements) {
        if (&statement != &statements.front() && bStop && bStop()) break;
        try {
            session.Execute(statement);
        } catch (const ScriptError &e) {
            Report(session.Out(), session.Diag(), sName, sSource, e.pos, std::string("error: ") + e.what());
            return EXIT_SCRIPT;
        } catch (const ExtenderError &e) {
            Report(session.Out(), session.Diag(), sName, sSource, e.pos, e.what());
            return EXIT_EXTENDER;
        }
    }
    return EXIT_DONE;
}

int RunScript(Session &session, const std::string &sName, std::string_view sSource)
{
    if (sSource.starts_with(BYTE_ORDER_MARK)) sSource.remove_prefix(BYTE_ORDER_MARK.size());
    std::vector<Statement> statements;
    try {
        statements = ParseScript(sSource);
    } catch (const ScriptError &e) {
        Report(session.Out(), session.Diag(), sName, sSource, e.pos, std::string("error: ") + e.what());
        return EXIT_SCRIPT;
    }
    return RunStatements(session, statements, sName, sSource);
}

// Writing the text of a failure may itself need memory; without it the
// line ends after the kind of failure.
int ReportEscaped(std::ostream &err)
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        err << "tessera: out of memory\n";
    } catch (const std::exception &e) {
        err << "tessera: internal error: ";
        try {
            err << Printable(e.what(), FAILURE_TEXT_BYTES);
        } catch (const std::bad_alloc &) {
        }
        err << '\n';
    } catch (...) {
        err << "tessera: internal error\n";
    }
    return EXIT_ENVIRONMENT;
}

}  // namespace tessera
