// Evaluation of statements against the reference host and the extender.
#include "session.h"

#include <algorithm>
#include <sstream>

namespace tessera {

using refhost::CommandExt;
using refhost::WV_ARRAY;

namespace {

// The only interface level this host speaks.
constexpr LONG INTERFACE_LEVEL = 4;
// What a successful initialization answers, as this host expects it: kept
// apart from the extender's own headers, so that an extender answering
// anything else is refused at start instead of agreed with.
constexpr LONG INITIALIZED_ANSWER = 10;
// A correct call makes exactly one result callback.
constexpr long RESULTS_PER_CALL = 1;
// An extender's message is at most 255 bytes; a longer one is cut here.
constexpr std::size_t MESSAGE_BYTES = 256;

// The request kinds a trace counts, in the order its summary lists them.
constexpr refhost::RequestKind TRACED_KINDS[] = {
    refhost::RequestKind::Describe, refhost::RequestKind::Create, refhost::RequestKind::Get,
    refhost::RequestKind::Store,    refhost::RequestKind::Clear,  refhost::RequestKind::Free,
    refhost::RequestKind::Other,
};

// Readies the extender and returns its table: a host offers its interface
// level, initializes, then enumerates until the extender answers 0. A table
// that does not end, or an entry whose name does not fit its field, is the
// extender's fault at startup.
std::vector<CommandExt> Start(const refhost::ExtenderModule &module, refhost::Host &host)
{
    if (module.QueryInterfaceLevel({INTERFACE_LEVEL}) != INTERFACE_LEVEL)
        throw StartupError("the extender does not speak interface level 4");
    std::string sMessage;
    if (host.Initialize(module, &sMessage) != INITIALIZED_ANSWER)
        throw StartupError("the extender refused to initialize: " + Printable(sMessage, MESSAGE_BYTES));
    std::vector<CommandExt> table;
    try {
        table = host.Enumerate();
    } catch (const std::runtime_error &e) {
        throw StartupError(e.what());
    }
    for (std::size_t n = 0; n < table.size(); ++n)
        if (!EntryName(table[n]))
            throw StartupError("entry " + std::to_string(n) + " of the function table gives " +
                               std::to_string(table[n].wNameLen) +
                               " as the length of a name that does not have it");
    return table;
}

// "exactly 1 argument", "at most 1 argument", "1 to 5 arguments".
std::string CountText(int nMin, int nMax)
{
    auto arguments = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
    if (nMin == nMax) return nMin == 0 ? "no arguments" : "exactly " + arguments(nMin);
    if (nMin == 0) return "at most " + arguments(nMax);
    return std::to_string(nMin) + " to " + arguments(nMax);
}

// "an integer", "a string", "an array", "any value".
std::string WithArticle(DWORD nType)
{
    std::string sName = TypeName(nType);
    if (nType == ARG_ANY) return "any value";
    return (sName[0] == 'a' || sName[0] == 'i' ? "an " : "a ") + sName;
}

}  // namespace

Session::Session(const refhost::ExtenderModule &module, const SessionOptions &options,
                 std::ostream &out, std::ostream &diag)
    : functions(Start(module, host)), options(options), out(out), diag(diag)
{
    nVersion = module.QueryNameAndVersion(&sDisplayName);
    sDisplayName = Printable(sDisplayName);
    host.SetLogging(options.bTrace);
    host.SetElementLimit(options.nElementLimit);
}

Session::~Session()
{
    for (LONG nId : owned)
        if (host.IsAlive({nId})) host.FreeArray({nId});
}

void Session::Execute(const Statement &statement)
{
    // Temporaries go also when the statement fails half-way.
    struct Sweep {
        Session *lpSession;
        ~Sweep() { lpSession->FreeUnnamedArrays(); }
    } sweep{this};
    refhost::Value value = Evaluate(statement.expr);
    if (statement.bAssign) variables[Lowered(statement.sTarget)] = value;
    else out << Show(value) << '\n' << std::flush;
}

refhost::Value Session::Evaluate(const Expr &expr)
{
    switch (expr.kind) {
    case Expr::Kind::Integer: return refhost::Value(expr.lValue);
    case Expr::Kind::Floating: return refhost::Value(expr.dValue);
    case Expr::Kind::Text: return refhost::Value(expr.sText);
    case Expr::Kind::Variable: return Variable(expr);
    case Expr::Kind::Array: return MakeArray(expr);
    case Expr::Kind::Call: return Call(expr);
    }
    throw ScriptError(expr.pos, "unknown expression");
}

// Variables are named without regard to letter case, like functions.
refhost::Value Session::Variable(const Expr &expr) const
{
    auto it = variables.find(Lowered(expr.sText));
    if (it != variables.end()) return it->second;
    std::string sName = Shown(expr.sText);
    if (functions.Find(expr.sText))
        throw ScriptError(expr.pos, "'" + sName + "' is a function: call it as " + sName + "(...)");
    throw ScriptError(expr.pos, "unknown variable '" + sName + "'");
}

// The parser has checked that the literal is rectangular and at most five
// levels deep; its first list at each level gives that dimension's size.
refhost::Value Session::MakeArray(const Expr &literal)
{
    refhost::ArrayContents contents;
    for (const Expr *lp = &literal; lp->kind == Expr::Kind::Array; lp = &lp->items[0])
        contents.dims.push_back(static_cast<DWORD>(lp->items.size()));
    Flatten(literal, &contents);
    refhost::ArrayHandle hArray = host.MakeArrayFrom(contents);
    owned.insert(hArray.nId);
    if (options.bTrace)
        diag << "array #" << hArray.nId << " made from the literal at " << literal.pos.nLine << ":"
             << literal.pos.nColumn << ", " << contents.elements.size()
             << (contents.elements.size() == 1 ? " element\n" : " elements\n");
    return refhost::Value(hArray);
}

// Elements in the walk order, the last index fastest; an element must be a
// single value, as a host array cannot hold an array.
void Session::Flatten(const Expr &node, refhost::ArrayContents *lpContents)
{
    if (node.kind == Expr::Kind::Array) {
        for (const Expr &item : node.items) Flatten(item, lpContents);
        return;
    }
    refhost::Value value = Evaluate(node);
    if (value.fType == WV_ARRAY)
        throw ScriptError(node.pos, "an array element cannot be an array; nest brackets instead");
    lpContents->elements.push_back(value);
}

// Checks the count before anything is evaluated, so a wrong count never
// reaches the extender; then evaluates and converts each argument in turn.
refhost::Value Session::Call(const Expr &call)
{
    const ScriptFunction *lpFunction = functions.Find(call.sText);
    std::string sName = Shown(call.sText);
    if (!lpFunction) throw ScriptError(call.pos, "unknown function '" + sName + "'");
    int nArgs = static_cast<int>(call.items.size());
    int nMax = lpFunction->nMinArgs + lpFunction->nOptArgs;
    if (nArgs < lpFunction->nMinArgs || nArgs > nMax)
        throw ScriptError(call.pos, sName + " takes " + CountText(lpFunction->nMinArgs, nMax) + ", " +
                                        std::to_string(nArgs) + " given");

    std::vector<refhost::Value> args;
    for (int k = 1; k <= nArgs; ++k) {
        const Expr &arg = call.items[k - 1];
        refhost::Value value = Evaluate(arg);
        DWORD nType = lpFunction->ArgType(k);
        std::optional<refhost::Value> converted = ConvertArgument(value, nType);
        if (!converted)
            throw ScriptError(arg.pos, sName + ": argument " + std::to_string(k) + " must be " +
                                           WithArticle(nType) + ", not " + DescribeValue(value));
        args.push_back(*converted);
    }

    if (options.bTrace) {
        std::ostringstream line;
        line << "call " << call.sText << '(';
        for (std::size_t k = 0; k < args.size(); ++k) line << (k ? ", " : "") << args[k];
        line << ") as code " << lpFunction->lId;
        diag << Printable(line.str()) << '\n';
        host.ResetLog();
    }
    long nLiveBefore = host.LiveArrays();
    refhost::Outcome outcome = host.CallWith(lpFunction->lId, args);
    if (options.bTrace) TraceRequests(host);
    CheckOwnedArrays(call.pos);

    if (outcome.nResults != RESULTS_PER_CALL)
        BreakOff(call.pos, "the extender made " + std::to_string(outcome.nResults) + " result callbacks for one call");
    if (!outcome.bEchoed) Warn("the result callback did not carry the call's host parameter and services");
    if (!outcome.bArgumentsIntact) Warn("the extender changed its argument records");
    bool bArray = outcome.nKind == 0 && outcome.value.fType == WV_ARRAY;
    long nLeft = host.LiveArrays() - nLiveBefore - (bArray ? 1 : 0);
    if (nLeft > 0)
        Warn("the call left " + std::to_string(nLeft) + (nLeft == 1 ? " array" : " arrays") +
             " in the host that it did not return");

    if (outcome.nKind != 0)
        throw ExtenderError(call.pos, "error (kind " + std::to_string(outcome.nKind) +
                                          "): " + Printable(outcome.Message(), MESSAGE_BYTES));
    if (bArray && !host.IsAlive(outcome.hArray))
        BreakOff(call.pos, "the extender returned array #" + std::to_string(outcome.hArray.nId) +
                               ", which the host does not hold");
    if (bArray) owned.insert(outcome.hArray.nId);
    return outcome.value;
}

// Arrays the script holds belong to the host and the script; a call that
// freed one broke the host's rules, and the script must not reach it again.
void Session::CheckOwnedArrays(SourcePos pos)
{
    auto it = std::find_if(owned.begin(), owned.end(), [this](LONG nId) { return !host.IsAlive({nId}); });
    if (it == owned.end()) return;
    LONG nId = *it;
    owned.erase(it);
    std::erase_if(variables, [nId](const auto &entry) {
        return entry.second.fType == WV_ARRAY && entry.second.hArray.nId == nId;
    });
    BreakOff(pos, "the extender freed array #" + std::to_string(nId) + ", which the script holds");
}

void Session::Warn(const std::string &sWhat)
{
    ++nBrokenRules;
    diag << "warning: " << sWhat << '\n';
}

void Session::BreakOff(SourcePos pos, const std::string &sWhat)
{
    ++nBrokenRules;
    throw ExtenderError(pos, "error: " + sWhat);
}

// Every request in the order the host served it, then a count by kind.
void Session::TraceRequests(const refhost::Host &host) const
{
    for (const refhost::LoggedRequest &request : host.Log()) {
        diag << "  " << request.kind << " #" << request.hArray.nId;
        if (request.kind == refhost::RequestKind::Get || request.kind == refhost::RequestKind::Store ||
            request.kind == refhost::RequestKind::Clear) {
            diag << " (";
            for (int k = 0; k < 5; ++k) diag << (k ? ", " : "") << request.dwIndex[k];
            diag << ')';
        }
        if (request.nStatus != 0) diag << " -> status " << request.nStatus;
        diag << '\n';
    }
    diag << "  " << host.Log().size() << (host.Log().size() == 1 ? " request" : " requests");
    const char *lpszSeparator = ": ";
    for (refhost::RequestKind kind : TRACED_KINDS) {
        if (long nCount = host.Count(kind)) {
            diag << lpszSeparator << nCount << ' ' << kind;
            lpszSeparator = ", ";
        }
    }
    diag << '\n';
}

std::string Session::Show(const refhost::Value &value) const
{
    if (value.fType != WV_ARRAY) return FormatScalar(value, false);
    return FormatArray(host.Contents(value.hArray), options.nShow);
}

std::size_t Session::NamedArrays() const
{
    std::set<LONG> named;
    for (const auto &[sName, value] : variables)
        if (value.fType == WV_ARRAY) named.insert(value.hArray.nId);
    return named.size();
}

bool Session::IsNamed(LONG nId) const
{
    for (const auto &[sName, value] : variables)
        if (value.fType == WV_ARRAY && value.hArray.nId == nId) return true;
    return false;
}

// Arrays live in the host while a variable names them; temporaries (array
// literals passed straight to a call, results not assigned) go after their
// statement, as do arrays whose last variable was reassigned. This runs
// while a failure unwinds, so it takes no memory.
void Session::FreeUnnamedArrays()
{
    for (auto it = owned.begin(); it != owned.end();) {
        if (IsNamed(*it)) {
            ++it;
            continue;
        }
        if (host.IsAlive({*it})) host.FreeArray({*it});
        if (options.bTrace) diag << "array #" << *it << " freed: no variable names it\n";
        it = owned.erase(it);
    }
}

}  // namespace tessera
