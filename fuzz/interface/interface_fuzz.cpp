// Fuzz target for the extender's whole interface, under ASan and UBSan: a
// reference host builds an array from the input, makes a few calls of the
// functions the extender enumerated with arguments near and past every
// edge, and fails host requests (any status, negative ones too) and
// allocations, runs calls in other floating-point states (which the host's
// own code may change in one of a call's callbacks) and hands texts out
// longer when a call reads them again, as the input asks. After every call
// it checks what a host relies on:
//
// - exactly one result callback, carrying this call's parameter and the
//   host's services, and WILExtender2 returning what the callback returned;
// - a result of kind 0, or an error whose kind and text are one of the
//   string table's messages, with the status of a failed request as its
//   parameter (tests/support/message_texts.h reads the table's source);
// - the argument records, every array the call did not clear, and the
//   VARIANT references the host handed out, as they were;
// - no array alive in the host but a returned one, and no block left with
//   the extender (the stand-in allocator's count of live blocks);
// - when the call ran in one of the host floating-point states the tests
//   use, the host's own state (the one its code last chose) in every
//   callback and after the return, and results as in the extender's own
//   state;
// - without a fault fired, the outcome the host's own model of the function
//   gives (interface/model.h), which for the sorts is a plain middle-pivot
//   quicksort over keys made from the host's copy of the elements; with a
//   fault fired, a failure that the fault, the fault-free outcome or the
//   failed allocation explains.
//
// A violated check prints the call and aborts, which libFuzzer reports.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/exports.h"
#include "interface/model.h"
#include "interface/scenario.h"
#include "platform/faults.h"
#include "refhost/refhost.h"
#include "support/float_states.h"

namespace interface_fuzz {

namespace {

using refhost::ArrayContents;
using refhost::ArrayHandle;
using refhost::LoggedRequest;
using refhost::Outcome;
using refhost::RequestKind;
using refhost::Value;

// What a successful initialization answers.
constexpr LONG INITIALIZED_ANSWER = 10;
// A finding shows at most this many elements of an array.
constexpr std::size_t SHOWN_ELEMENTS = 40;

std::vector<FunctionEntry> FunctionTable;
LONG nFunctionEntries;
LONG nOtherEntries;

// The extender linked into the fuzzer, so that the stand-in allocator it
// takes its blocks from can be counted and made to fail.
const refhost::ExtenderModule &Extender()
{
    static const refhost::ExtenderModule module =
        refhost::ExtenderModule::Linked(WILExtender2, WILExtenderQuery);
    return module;
}

// A finding: libFuzzer reports the abort and keeps the input.
[[noreturn]] void Fail(const std::string &sWhat, const std::string &sDetail)
{
    std::fprintf(stderr, "interface_fuzz: %s\n%s\n", sWhat.c_str(), sDetail.c_str());
    std::abort();
}

// An array's shape and its first elements.
std::string Shown(const ArrayContents &contents)
{
    ArrayContents shown = contents;
    if (shown.elements.size() > SHOWN_ELEMENTS) shown.elements.resize(SHOWN_ELEMENTS);
    std::ostringstream os;
    os << shown << (contents.elements.size() > SHOWN_ELEMENTS ? " ..." : "");
    return os.str();
}

// An expected outcome: the error, the result array, or the result value.
std::string Shown(const Expectation &e)
{
    std::ostringstream os;
    if (e.nKind != KIND_OK) os << "kind " << e.nKind << " \"" << e.sMessage << '"';
    else if (e.array) os << "array " << Shown(*e.array);
    else os << "result " << e.value;
    return os.str();
}

// What one call did, kept for the report of a finding.
struct CallRecord {
    const CallPlan *lpPlan;
    std::vector<Value> args;
};

// One input's run: its host, the interface its VARIANTs hold, the arrays
// alive in the host (the built one first) and the calls made so far.
class Run {
public:
    explicit Run(const Scenario &scenario) : scenario(scenario) {}

    // Builds the array, makes the calls, frees what the host holds and ends
    // the extender, which must give back every block it took.
    void Go()
    {
        const long nBlocksAtStart = platform::LiveBlocks();
        host.SetElementLimit(MAX_ELEMENTS);
        if (host.Initialize(Extender()) != INITIALIZED_ANSWER) Fail("initialization failed", "");
        lpUnknown = host.NewUnknown();
        std::size_t n = 0;
        arrays.push_back(host.NewArray(scenario.dims, [&](const refhost::Subscript &) {
            return WithInterface(scenario.elements[n++]);
        }));
        hNewest = arrays[0];
        for (const CallPlan &call : scenario.calls) Call(call);
        for (ArrayHandle h : arrays) host.FreeArray(h);
        if (lpUnknown->References() != 0) Finding("a VARIANT reference was kept");
        if (host.Terminate() != 1) Finding("termination did not answer 1");
        if (platform::LiveBlocks() != nBlocksAtStart) Finding("the extender kept a block past termination");
    }

private:
    // The one interface of this host stands in every VARIANT.
    Value WithInterface(Value value) const
    {
        if (value.fType & refhost::WV_VARIANT) value.lpUnknown = lpUnknown;
        return value;
    }

    ArrayHandle ArrayOf(ArraySource source) const { return source == ArraySource::Newest ? hNewest : arrays[0]; }

    // Integer edges follow the array argument 1 names, or the built array.
    std::vector<Value> Arguments(const CallPlan &call) const
    {
        ArrayHandle hBase = arrays[0];
        if (!call.args.empty() && call.args[0].kind == Argument::Kind::Array) hBase = ArrayOf(call.args[0].array);
        const std::vector<DWORD> dims = host.Shape(hBase);
        std::vector<Value> args;
        for (const Argument &arg : call.args) {
            switch (arg.kind) {
            case Argument::Kind::Integer: args.push_back(Value(SettleEdge(arg.edge, dims))); break;
            case Argument::Kind::Value: args.push_back(WithInterface(arg.value)); break;
            case Argument::Kind::Array: args.push_back(Value(ArrayOf(arg.array))); break;
            }
        }
        return args;
    }

    // One call: the model's outcomes from the arrays before it, the call
    // with its faults planned, then every check on what came back.
    void Call(const CallPlan &plan)
    {
        calls.push_back({&plan, Arguments(plan)});
        const std::vector<Value> &args = calls.back().args;
        std::vector<ArrayContents> before;
        for (ArrayHandle h : arrays) before.push_back(host.Contents(h));
        const auto itArgument = args.empty() || args[0].fType != refhost::WV_ARRAY
                                    ? arrays.end()
                                    : std::find(arrays.begin(), arrays.end(), args[0].hArray);
        const ArrayContents *lpArgument = itArgument == arrays.end() ? nullptr : &before[itArgument - arrays.begin()];
        const CallView view = {plan.lpEntry, &args, lpArgument, MAX_ELEMENTS, plan.nLongerTexts,
                               nFunctionEntries, nOtherEntries};
        expected = Expect(view);

        const long nBlocks = platform::LiveBlocks();
        const long nLive = host.LiveArrays();
        const long nAllocations = platform::AllocationCount();
        host.ResetLog();
        for (const RequestFault &fault : plan.faults) host.FailRequest(fault.kind, fault.nNth, fault.nStatus, fault.nCount);
        platform::FailAllocationAt(plan.nFailAllocation);
        host.LengthenTextsOnReread(plan.nLongerTexts);
        const bool bChosenState = plan.nHostState != THREAD_STATE || plan.nChangeModesAt != 0;
        if (bChosenState) host.RunCallsIn(HostState(plan.nHostState));
        host.ChangeModesAtCallback(plan.nChangeModesAt, HostState(plan.nChangedState));
        out = host.CallWith(plan.nCode, args);
        const refhost::FloatChecks floatChecks = host.FloatStateChecks();
        host.ChangeModesAtCallback(0, {});
        host.RunCallsInThreadState();
        host.LengthenTextsOnReread(0);
        platform::FailAllocationAt(0);
        host.ClearFaults();
        fired = host.FiredFaults();
        bAllocationFailed = plan.nFailAllocation != 0 && platform::AllocationCount() - nAllocations >= plan.nFailAllocation;
        bOutcomeKnown = true;

        CheckCallback();
        if (bChosenState && floatChecks.nMismatches != 0) {
            std::ostringstream os;
            os << "the host found another floating-point state in a callback or after the return: "
               << floatChecks.firstMismatch;
            Finding(os.str());
        }
        if (platform::LiveBlocks() != nBlocks) Finding("a call block or the work space was left");
        CheckArrays(nLive);
        after.clear();
        for (ArrayHandle h : arrays) after.push_back(host.Contents(h));
        result.reset();
        if (out.nKind == KIND_OK && out.hArray) result = host.Contents(out.hArray);
        CheckArguments(plan, args, lpArgument ? itArgument - arrays.begin() : -1, before);
        const bool bFaulted = bAllocationFailed || std::any_of(fired.begin(), fired.end(), [](const LoggedRequest &r) {
                                  return r.kind != RequestKind::Free;
                              });
        if (bFaulted) CheckFaultedOutcome();
        else CheckOutcome();
        CheckReferences();
        if (out.nKind == KIND_OK && out.hArray) {
            arrays.push_back(out.hArray);
            hNewest = out.hArray;
        }
        bOutcomeKnown = false;
    }

    // One callback that echoes the call, its answer returned, the argument
    // records left alone, and an error as a text.
    void CheckCallback() const
    {
        if (out.nResults != 1) Finding(std::to_string(out.nResults) + " result callbacks");
        if (!out.bEchoed) Finding("the callback lost the call's parameter or the host's services");
        if (out.nReturned != out.nResults) Finding("WILExtender2 did not return the callback's answer");
        if (!out.bArgumentsIntact) Finding("an argument record or its text changed");
        if (out.nKind != KIND_OK && out.value.fType != refhost::WV_STRING) Finding("an error came without its text");
    }

    // A result array is alive and new; a failed call's array is gone,
    // unless the host refused to free it: the host then frees it itself.
    void CheckArrays(long nLive)
    {
        long nExpected = nLive;
        if (out.nKind == KIND_OK && out.hArray) {
            if (!host.IsAlive(out.hArray)) Finding("the result names no live array");
            if (std::find(arrays.begin(), arrays.end(), out.hArray) != arrays.end())
                Finding("the result is an argument array");
            ++nExpected;
        }
        std::vector<ArrayHandle> refused;
        for (const LoggedRequest &request : fired)
            if (request.kind == RequestKind::Free && host.IsAlive(request.hArray)) refused.push_back(request.hArray);
        nExpected += static_cast<long>(refused.size());
        if (host.LiveArrays() != nExpected)
            Finding("an array was left alive in the host (" + std::to_string(host.LiveArrays()) + " against " +
                    std::to_string(nExpected) + ")");
        for (ArrayHandle h : refused) host.FreeArray(h);
    }

    // Every array the call did not clear is as it was; the one ArrayClear
    // works on has a first run of its positions cleared, all of them on
    // success, and nothing else changed.
    void CheckArguments(const CallPlan &plan, const std::vector<Value> &args, std::ptrdiff_t nArgument,
                        const std::vector<ArrayContents> &before) const
    {
        const bool bClear = plan.lpEntry && plan.lpEntry->sName == "arrayclear";
        for (std::size_t n = 0; n < before.size(); ++n) {
            if (bClear && static_cast<std::ptrdiff_t>(n) == nArgument) CheckCleared(args, before[n], after[n]);
            else if (!SameContents(after[n], before[n])) Finding("an argument array changed", &after[n]);
        }
    }

    // Against the positions ArrayClear clears, in its order.
    void CheckCleared(const std::vector<Value> &args, const ArrayContents &before, const ArrayContents &now) const
    {
        const std::optional<std::vector<std::size_t>> positions = ClearedPositions(args, before.dims);
        std::vector<bool> bSelected(before.elements.size(), false);
        if (positions) {
            std::size_t nCleared = 0;
            for (std::size_t n : *positions) bSelected[n] = true;
            while (nCleared < positions->size() && now.elements[(*positions)[nCleared]].fType == 0) ++nCleared;
            for (std::size_t i = nCleared; i < positions->size(); ++i)
                if (!SameValue(now.elements[(*positions)[i]], before.elements[(*positions)[i]]))
                    Finding("ArrayClear changed a position after one it left", &now);
            if (out.nKind == KIND_OK && nCleared != positions->size())
                Finding("ArrayClear succeeded without clearing every position", &now);
        }
        for (std::size_t n = 0; n < before.elements.size(); ++n)
            if (!bSelected[n] && !SameValue(now.elements[n], before.elements[n]))
                Finding("ArrayClear changed a position it was not given", &now);
    }

    // Whether the host received this outcome: the same kind, and the same
    // text, result array (to the bit) or result value.
    bool Meets(const Expectation &e) const
    {
        if (out.nKind != e.nKind) return false;
        if (e.nKind != KIND_OK) return out.value.sText == e.sMessage;
        if (e.bResultUndecided) return !e.array || result;
        if (e.array) return result && SameContents(*result, *e.array);
        return SameValue(out.value, e.value);
    }

    // Without a fault, the outcome is one the model allows.
    void CheckOutcome() const
    {
        for (const Expectation &e : expected)
            if (Meets(e)) return;
        Finding("the outcome is not the fault-free one");
    }

    // A fired fault must fail the call, with the fault-free outcome's error,
    // the failed request's message in its family, or 913 for the allocation.
    void CheckFaultedOutcome() const
    {
        if (out.nKind == KIND_OK) Finding("a call succeeded past a failed request or allocation");
        std::vector<Expectation> explained;
        for (const Expectation &e : expected)
            if (e.nKind != KIND_OK) explained.push_back(e);
        for (const LoggedRequest &request : fired) {
            const std::vector<Expectation> failures = FailedRequest(request.kind, request.nStatus);
            explained.insert(explained.end(), failures.begin(), failures.end());
        }
        if (bAllocationFailed) explained.push_back(OutOfMemory());
        for (const Expectation &e : explained)
            if (Meets(e)) return;
        Finding("an error no fault explains");
    }

    // The elements of an array that hold the host's interface.
    long Holding(const ArrayContents &contents) const
    {
        long nHolding = 0;
        for (const Value &value : contents.elements)
            nHolding += (value.fType & refhost::WV_VARIANT) && value.lpUnknown == lpUnknown;
        return nHolding;
    }

    // The host's interface has one reference for each element holding it;
    // the references of the VARIANTs the extender read are given back.
    void CheckReferences() const
    {
        long nHolding = result ? Holding(*result) : 0;
        for (const ArrayContents &contents : after) nHolding += Holding(contents);
        if (lpUnknown->References() != nHolding)
            Finding("VARIANT references: " + std::to_string(lpUnknown->References()) + " held, " +
                    std::to_string(nHolding) + " elements");
    }

    // Where a result array first differs from the fault-free one.
    static std::string FirstDifference(const ArrayContents &got, const ArrayContents &want)
    {
        std::ostringstream os;
        for (std::size_t n = 0; n < got.elements.size() && n < want.elements.size(); ++n) {
            if (SameValue(got.elements[n], want.elements[n])) continue;
            os << "\nfirst difference at element " << n << ": got " << got.elements[n] << ", fault-free "
               << want.elements[n];
            break;
        }
        return os.str();
    }

    // The input as the host built it, every call made so far, and the last
    // call's outcome beside the fault-free one.
    [[noreturn]] void Finding(const std::string &sWhat, const ArrayContents *lpNow = nullptr) const
    {
        ArrayContents built{scenario.dims, scenario.elements};
        std::ostringstream os;
        os << "built " << Shown(built) << '\n';
        for (const CallRecord &record : calls) {
            const CallPlan &plan = *record.lpPlan;
            os << "call of code " << plan.nCode << " (" << (plan.lpEntry ? plan.lpEntry->sName : "no entry") << ")";
            for (const Value &arg : record.args) os << ", " << arg;
            for (const RequestFault &fault : plan.faults)
                os << "; fail " << fault.kind << " #" << fault.nNth << " x" << fault.nCount << " with " << fault.nStatus;
            if (plan.nFailAllocation) os << "; fail allocation #" << plan.nFailAllocation;
            if (plan.nLongerTexts) os << "; texts read again grow by " << plan.nLongerTexts;
            if (plan.nHostState != THREAD_STATE) os << "; in the host state " << float_states::HostStates[plan.nHostState].lpszName;
            if (plan.nChangeModesAt)
                os << "; the host's code changes its modes to " << HostState(plan.nChangedState) << " in callback #"
                   << plan.nChangeModesAt;
            os << '\n';
        }
        if (bOutcomeKnown) {
            os << "got kind " << out.nKind << ' ' << out.value;
            if (out.hArray && host.IsAlive(out.hArray)) os << ' ' << Shown(host.Contents(out.hArray));
            for (const LoggedRequest &request : fired) os << "; fired " << request.kind << " with " << request.nStatus;
            if (bAllocationFailed) os << "; the allocation failed";
            for (const Expectation &e : expected) {
                os << "\nfault-free outcome: " << Shown(e);
                if (result && e.array) os << FirstDifference(*result, *e.array);
            }
        }
        if (lpNow) os << "\nthe array now: " << Shown(*lpNow);
        Fail(sWhat, os.str());
    }

    const Scenario &scenario;
    refhost::Host host;
    refhost::CountedUnknown *lpUnknown = nullptr;
    std::vector<ArrayHandle> arrays;
    ArrayHandle hNewest;
    std::vector<CallRecord> calls;
    // The current call: its fault-free outcomes, what the host received,
    // the faults that fired, every tracked array after it and its result
    // array.
    std::vector<Expectation> expected;
    Outcome out;
    std::vector<LoggedRequest> fired;
    bool bAllocationFailed = false;
    bool bOutcomeKnown = false;
    std::vector<ArrayContents> after;
    std::optional<ArrayContents> result;
};

}  // namespace

}  // namespace interface_fuzz

using namespace interface_fuzz;

// The host learns the functions once, as a host does when it loads the
// extender, and the model must know every one of them.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    refhost::Host host;
    if (host.Initialize(Extender()) != INITIALIZED_ANSWER) Fail("initialization failed", "");
    for (const refhost::CommandExt &record : host.Enumerate()) {
        const std::string sName(record.szName, record.wNameLen);
        if (!KnowsFunction(sName)) Fail("the extender enumerated a function the host does not know", sName);
        FunctionTable.push_back({record.lId, record.lKind, sName, record.dwArgTypes, record.bMinArgs, record.bOptArgs});
        nFunctionEntries += record.lKind == refhost::ENTRY_FUNCTION;
        nOtherEntries += record.lKind == refhost::ENTRY_OTHER;
    }
    if (FunctionTable.empty()) Fail("the extender enumerated no function", "");
    return 0;
}

// One input: decoded into a scenario and run on a host of its own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *lpData, std::size_t nSize)
{
    const Scenario scenario = DecodeScenario(lpData, nSize, FunctionTable);
    Run(scenario).Go();
    return 0;
}
