// The reference host: a real implementation of the host side of the
// extender's interface, for tests, benchmarks and the interactive shell.
//
// It owns arrays of one to five dimensions whose elements keep the forms
// they were stored with (integer, floating, narrow text, UTF-16 text, an OLE
// VARIANT holding a counted interface), serves the two array services and
// the result callback through its own record layouts (refhost/interface.h),
// and drives an extender through its two exports only, linked in or loaded
// from a library. For tests it injects failing statuses into chosen requests,
// logs and counts requests, and keeps an account of live arrays.
//
// Typical use:
//
//     refhost::ExtenderModule module(WILExtender2, WILExtenderQuery);
//     refhost::Host host;
//     host.Initialize(module);
//     refhost::ArrayHandle a = host.MakeArray({{1, "x"}, {2, "y"}});
//     refhost::Outcome out = host.Call(13, a);           // ArrayDuplicate
//     ASSERT_TRUE(out.Succeeded());
//     EXPECT_EQ(host.Contents(out.hArray), host.Contents(a));
//
// The host's string space holds every text the host hands out in a get and
// every text of a script argument, for the length of one Call; a store whose
// text points into it fails with 17, and a successful store keeps the host's
// own copy of the text. The texts the arrays hold share a budget, as a
// host's own text space is bounded: a store whose text would take them past
// it fails with 15. A new array's elements, and cleared ones, are empty
// (fType 0). A record names an array when its fType is exactly WV_ARRAY; its
// lValue is then the array's number, never reused within one host.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "refhost/interface.h"

#ifdef _WIN32
#include <unknwn.h>
#endif

namespace refhost {

// ---------------------------------------------------------------------------
// The extender's two entry points.

// The two exports of one extender, linked into the program or loaded from a
// library, which stays loaded while the module lives.
class ExtenderModule {
public:
    // Entry points linked into this program.
    ExtenderModule(WILExtender2Fn lpfnExtender2, WILExtenderQueryFn lpfnQuery);
    // Entry points linked in as the extender declares them: the host takes
    // them as bare addresses, as it would from a library.
    template <typename Extender2, typename Query>
        requires std::is_function_v<Extender2> && std::is_function_v<Query>
    static ExtenderModule Linked(Extender2 *lpfnExtender2, Query *lpfnQuery)
    {
        return ExtenderModule(Across<WILExtender2Fn>(lpfnExtender2),
                              Across<WILExtenderQueryFn>(lpfnQuery));
    }
    // Loads a library and resolves both exports by name (dlopen natively,
    // LoadLibraryW of the UTF-8 path on Win32, where the names are the
    // decorated ones).
    // Throws std::runtime_error when the library or an export is missing.
    static ExtenderModule Load(const std::string &sPath);
#ifdef _WIN32
    // As Load, resolving WILExtender2 as ordinal 1 and WILExtenderQuery as 2.
    static ExtenderModule LoadByOrdinal(const std::string &sPath);
#endif

    ExtenderModule(ExtenderModule &&other) noexcept;
    ExtenderModule &operator=(ExtenderModule &&other) noexcept;
    ExtenderModule(const ExtenderModule &) = delete;
    ExtenderModule &operator=(const ExtenderModule &) = delete;
    ~ExtenderModule();

    WILExtender2Fn Extender2() const { return lpfnExtender2; }
    WILExtenderQueryFn Query() const { return lpfnQuery; }

    // WILExtenderQuery request 1: the display name, cut to a buffer of
    // nBufferSize bytes, and the version number it returns.
    LONG QueryNameAndVersion(std::string *lpsName, LONG nBufferSize = 256) const;
    // WILExtenderQuery request 2 with the interface levels the host offers.
    LONG QueryInterfaceLevel(const std::vector<LONG> &levels) const;

private:
    ExtenderModule() = default;
    void Unload();

    WILExtender2Fn lpfnExtender2 = nullptr;
    WILExtenderQueryFn lpfnQuery = nullptr;
    void *hLibrary = nullptr;  // null for entry points linked in
};

// ---------------------------------------------------------------------------
// Values as the host keeps them.

#ifdef _WIN32
typedef IUnknown UnknownInterface;
#else
typedef IUnknownStandIn UnknownInterface;
#endif

class Host;

// An interface object that counts its references, so that a test can see
// the extender release a VARIANT element (VT_UNKNOWN) through VariantClear.
// The host that made it owns it; a count of 0 does not destroy it.
class CountedUnknown {
public:
    // References held now: one per element holding the object, one per
    // VARIANT handed out in a get and not yet released.
    long References() const { return nReferences; }
    // Release calls ever made, by anyone.
    long Releases() const { return nReleases; }
    // The interface address a VARIANT carries.
    UnknownInterface *Interface();

    CountedUnknown(const CountedUnknown &) = delete;
    CountedUnknown &operator=(const CountedUnknown &) = delete;

private:
    friend class Host;
    friend struct CountedUnknownAccess;
    CountedUnknown();
    long AddReference();
    long ReleaseReference();
    // A release through the interface is the caller's: the owning host sees
    // the floating-point state it runs in, as in its services.
    long ReleaseThroughInterface();

#ifdef _WIN32
    struct Face final : IUnknown {
        CountedUnknown *lpOwner;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
    };
#else
    // The stand-in interface comes first, so its address is the Face's.
    struct Face {
        IUnknownStandIn base;
        CountedUnknown *lpOwner;
    };
#endif
    Face face;
    Host *lpHost = nullptr;
    long nReferences = 0;
    long nReleases = 0;
};

// One host array, by its number in the host. 0 names no array.
struct ArrayHandle {
    LONG nId = 0;
    explicit operator bool() const { return nId != 0; }
    bool operator==(const ArrayHandle &) const = default;
};

// A value with its forms, each announced by its flag in fType as in a
// WilValue: lValue with WV_INT, dValue with WV_FLOAT, sText with WV_STRING,
// wsText with WV_UNICODE (which wins over WV_STRING for the one text
// address a record carries), lpUnknown with WV_VARIANT, and hArray when
// fType is exactly WV_ARRAY. fType 0 is an empty element. Fields whose flag
// is not set are ignored in comparisons.
struct Value {
    DWORD fType = 0;
    LONG lValue = 0;
    double dValue = 0;
    std::string sText;
    std::u16string wsText;
    CountedUnknown *lpUnknown = nullptr;
    ArrayHandle hArray;

    Value() = default;
    // An integer (not a character or a switch).
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
    Value(T n) : fType(WV_INT), lValue(static_cast<LONG>(n))
    {
    }
    Value(double d) : fType(WV_FLOAT), dValue(d) {}
    Value(const char *lpsz) : fType(WV_STRING), sText(lpsz) {}
    Value(std::string s) : fType(WV_STRING), sText(std::move(s)) {}
    Value(const char16_t *lpsz) : fType(WV_UNICODE), wsText(lpsz) {}
    Value(std::u16string s) : fType(WV_UNICODE), wsText(std::move(s)) {}
    Value(ArrayHandle h) : fType(WV_ARRAY), hArray(h) {}

    // A VARIANT holding the interface; fExtra adds other flags (and the
    // caller fills their fields), as in a value of fType 0x202.
    static Value Variant(CountedUnknown *lpUnknown, DWORD fExtra = 0);

    bool operator==(const Value &other) const;
};

std::ostream &operator<<(std::ostream &os, const Value &value);
std::ostream &operator<<(std::ostream &os, const ArrayHandle &h);

// A nested literal of values for building arrays in tests: {1, 2, 3} is one
// dimension, {{1, 2}, {3, 4}} two, and so on up to five. It must be
// rectangular.
class Nested {
public:
    template <typename T>
        requires std::constructible_from<Value, T>
    Nested(T &&value) : leaf(std::forward<T>(value))
    {
    }
    Nested(std::initializer_list<Nested> list) : items(list), bList(true) {}

private:
    friend struct NestedAccess;
    Value leaf;
    std::vector<Nested> items;
    bool bList = false;
};

// An array read back from the host, or built from a literal to compare
// against: the sizes of its dimensions in use and its elements in the walk
// order (the last index fastest).
struct ArrayContents {
    std::vector<DWORD> dims;
    std::vector<Value> elements;

    // Throws std::invalid_argument for a literal that is not rectangular or
    // not 1 to 5 deep.
    static ArrayContents Of(const Nested &literal);
    // The element at the given indices, one per dimension in use.
    const Value &At(std::initializer_list<DWORD> indices) const;
    bool operator==(const ArrayContents &) const = default;
};

std::ostream &operator<<(std::ostream &os, const ArrayContents &contents);

// ---------------------------------------------------------------------------
// Requests, faults and the log.

// What a service request asks for. Any matches every request in a fault
// plan and in Count; Other is a request with an unknown code.
enum class RequestKind { Describe, Create, Free, Get, Store, Clear, Other, Any };

const char *RequestName(RequestKind kind);
std::ostream &operator<<(std::ostream &os, RequestKind kind);

// One request as the host served it.
struct LoggedRequest {
    RequestKind kind;
    ArrayHandle hArray;       // the array named (for create, the new one)
    DWORD dwIndex[5];         // element requests; zeros otherwise
    LONG nStatus;             // what the host answered
};

// ---------------------------------------------------------------------------
// Floating-point state.

// The floating-point control state of the calling thread, as a host sets it
// for a call: the SSE control/status register and, on 32-bit x86, the x87
// control word (ignored where the build has no x87 state to keep).
struct FloatState {
    DWORD dwMxcsr = 0;
    WORD wX87Control = 0;

    // The thread's state now.
    static FloatState Current();
    // Makes this the thread's state. Pending x87 exceptions are cleared
    // first, so that a control word with exceptions unmasked does not raise
    // one an earlier operation left behind.
    void Load() const;
    // Whether both select the same modes: rounding, exception masks,
    // flush-to-zero, denormals-are-zero and x87 precision. Sticky exception
    // flags are not compared: any code that runs may raise them.
    bool SameModes(const FloatState &other) const;
    // The six sticky exception flags of MXCSR.
    DWORD Flags() const;
};

std::ostream &operator<<(std::ostream &os, const FloatState &state);

// What the host found while it ran the extender in a chosen state: in each
// of its callbacks (every service request and every result) and right
// after each return from the extender.
struct FloatChecks {
    long nCallbacks = 0;
    long nReturns = 0;
    long nMismatches = 0;      // of both, those that found other modes
    FloatState firstMismatch;  // the state the first of them found
    long nModeChanges = 0;     // callbacks in which the host's code changed its modes
    // Of both, those that found other sticky MXCSR flags than the host's own
    // code last left: flags the extender raised and did not take back.
    long nFlagMismatches = 0;
    FloatState firstFlagMismatch;  // the state the first of them found
    FloatState lastReturn;         // the state right after the last return
};

// ---------------------------------------------------------------------------
// A function call's outcome.

// What the host received during one Call.
struct Outcome {
    long nResults = 0;           // HostResult callbacks; exactly 1 is right
    LONG nKind = KIND_OK;        // the kind of the last one
    Value value;                 // its value; the message text for an error
    ArrayHandle hArray;          // the result array, when value is one
    LONG nReturned = 0;          // what WILExtender2 returned
    bool bEchoed = true;         // every callback carried this call's
                                 // dwHostParam and the host's services
    bool bArgumentsIntact = true;  // argument records and texts unchanged

    bool Succeeded() const { return nResults == 1 && nKind == KIND_OK; }
    // The error text, or "" for a result.
    const std::string &Message() const;
};

// ---------------------------------------------------------------------------
// The host.

// A host with its arrays, its string space and one extender context. Not
// copyable: the services find the host through the hHost it hands out.
class Host {
public:
    // The host version the extender sees unless a test asks for another.
    static constexpr DWORD DEFAULT_HOST_VERSION = 1004;
    // The buffer the host offers for a failed initialization's message.
    static constexpr LONG INIT_MESSAGE_SIZE = 256;
    // Creating more elements than this answers status 10; large enough for
    // benchmarks of 10^6 rows with a few columns.
    static constexpr std::uint64_t DEFAULT_ELEMENT_LIMIT = std::uint64_t{1} << 23;
    // The bytes of text all arrays together may hold before a store is
    // refused with status 15: far more than any test or benchmark stores,
    // and within what a 32-bit process can allocate beside its arrays.
    static constexpr std::uint64_t DEFAULT_TEXT_BUDGET = std::uint64_t{1} << 30;

    explicit Host(DWORD dwHostVersion = DEFAULT_HOST_VERSION);
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // -- The extender's life. Initialize first; the destructor terminates.

    // Code -1: returns the extender's answer (10, or -1 with the message
    // left in *lpsMessage). The module must outlive the host's use of it.
    LONG Initialize(const ExtenderModule &module, std::string *lpsMessage = nullptr,
                    LONG nBufferSize = INIT_MESSAGE_SIZE);
    bool Initialized() const { return bInitialized; }
    // Code -2 for one entry: the extender's answer; lpRecord may be null.
    LONG EnumerateEntry(LONG nEntry, CommandExt *lpRecord);
    // Code -2 for N = 0, 1, ... until the extender answers 0.
    std::vector<CommandExt> Enumerate();
    // Code -3.
    LONG Terminate();

    // A script function call with the given arguments. Texts of arguments
    // are put into the string space, arrays passed by their handle. The
    // string space is emptied when the call returns. A failure of the host
    // itself while it serves the call (out of memory) never runs through the
    // extender: the request answers a status, and the failure is thrown
    // here once the extender has returned.
    Outcome CallWith(LONG nCode, const std::vector<Value> &args);
    template <typename... Args>
        requires(std::constructible_from<Value, Args> && ...)
    Outcome Call(LONG nCode, Args &&...args)
    {
        return CallWith(nCode, {Value(std::forward<Args>(args))...});
    }

    // The record the extender receives with every call; hHost is this host.
    HostServices *Services() { return &services; }
    LPVOID *ContextSlot() { return &lpContext; }

    // -- Arrays.

    ArrayHandle MakeArray(const Nested &literal);
    // An array with the contents read back from this or another host.
    ArrayHandle MakeArrayFrom(const ArrayContents &contents);
    // An array of the given sizes (1 to 5 of them), each element from
    // fill(position), or empty without fill.
    ArrayHandle NewArray(const std::vector<DWORD> &dims,
                         const std::function<Value(const Subscript &)> &fill = {});
    ArrayContents Contents(ArrayHandle h) const;
    std::vector<DWORD> Shape(ArrayHandle h) const;
    Value At(ArrayHandle h, std::initializer_list<DWORD> indices) const;
    void Put(ArrayHandle h, std::initializer_list<DWORD> indices, const Value &value);
    bool IsAlive(ArrayHandle h) const;
    long LiveArrays() const { return nLiveArrays; }
    // Frees an array as the free request does.
    void FreeArray(ArrayHandle h);
    void SetElementLimit(std::uint64_t nLimit) { nElementLimit = nLimit; }
    // The bytes of text the arrays may hold together, and what they hold
    // now (a UTF-16 text counts two bytes a character).
    void SetTextBudget(std::uint64_t nBytes) { nTextBudget = nBytes; }
    std::uint64_t HeldTextBytes() const { return nHeldTextBytes; }
    // A host whose answers change: from the second get of an element within
    // one call on, a text element that is not empty is handed out with
    // nExtra more characters ('+'), the element itself unchanged. 0 answers
    // alike again.
    void LengthenTextsOnReread(std::size_t nExtra) { nRereadGrowth = nExtra; }

    // A new counted interface, owned by this host.
    CountedUnknown *NewUnknown();

    // -- Records, for tests that call the extender's internals directly.

    // A record for a value as the host passes an argument: its text copied
    // into the string space. An array value names the array.
    WilValue ToRecord(const Value &value);
    // The value a record holds, reading only the forms its flags announce.
    Value FromRecord(const WilValue &record) const;
    // The array a record names, or no array.
    static ArrayHandle HandleOf(const WilValue &record);
    // Whether an address lies in the host's string space.
    bool InStringSpace(const void *lp) const;
    // Empties the string space, as the end of a Call does.
    void ReleaseStringSpace();

    // -- Floating-point state. Every entry into the extender (initialization,
    // enumeration, termination and calls) runs in the given state from here
    // on: the host loads it right before entering and takes its own back
    // right after, and checks the state in each callback and on each return.
    // Starts the checks afresh.
    void RunCallsIn(const FloatState &state);
    // Entries run in whatever state the thread has, unchecked.
    void RunCallsInThreadState() { bCallState = false; }
    // A host whose own code changes its modes inside a call, as a library
    // it calls into may do: in the nth callback of every entry run in a
    // chosen state (a service request, the result or a VARIANT's release; 1
    // the first) it loads the given state, and from there to the return it
    // expects that state where it expected its own. 0 changes nothing.
    void ChangeModesAtCallback(long nNth, const FloatState &changed)
    {
        nChangeAtCallback = nNth;
        changedState = changed;
    }
    const FloatChecks &FloatStateChecks() const { return floatChecks; }

    // -- Faults. The nth request of a kind from now (1 the next) and the
    // nCount - 1 after it fail with nStatus, without being served. Plans add
    // up; the first plan that matches a request wins.

    static constexpr long EVERY = -1;  // nCount: all later requests
    void FailRequest(RequestKind kind, long nNth, LONG nStatus, long nCount = 1);
    void ClearFaults();
    // The requests a fault plan failed, oldest first.
    const std::vector<LoggedRequest> &FiredFaults() const { return fired; }

    // -- Log and counters. Counters always run; the log only when on.

    void SetLogging(bool bOn) { bLogging = bOn; }
    const std::vector<LoggedRequest> &Log() const { return log; }
    long Count(RequestKind kind) const { return nCounts[static_cast<int>(kind)]; }
    // Forgets counts, the log and the fired faults (not the plans).
    void ResetLog();

private:
    struct Array;
    struct Fault {
        RequestKind kind;
        long nFirst;  // counter values, inclusive; nLast < 0 for no end
        long nLast;
        LONG nStatus;
    };
    // Texts the host hands out during one call: chunks that double in size,
    // so a store's check walks a few ranges at most.
    class StringSpace {
    public:
        void *Take(std::size_t nBytes);
        bool Contains(const void *lp) const;
        void Reset();

    private:
        struct Chunk {
            std::unique_ptr<char[]> lpData;
            std::size_t nSize;
        };
        std::vector<Chunk> chunks;
        std::size_t nUsed = 0;  // in the newest chunk
    };

    static LONG REFHOST_CDECL ServeArrayValue(LPVOID hHost, WilValue *lpvvArray, DWORD dwIndex0,
                                              DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3,
                                              DWORD dwIndex4, WilValue *lpvvValue, LONG nValueSize,
                                              LONG nRequest);
    static LONG REFHOST_CDECL ServeArrayControl(LPVOID hHost, WilValue *lpvvArray, LONG nArraySize,
                                                ArrayInfo *lpInfo, LONG nInfoSize, LONG nRequest);
    static LONG REFHOST_STDCALL TakeResult(LONG nKind, DWORD dwHostParam,
                                           HostServices *lpHostServices, WilValue *lpvvValue);

    friend class CountedUnknown;
    template <typename Entry>
    LONG EnterExtender(Entry &&entry);
    // A callback's stretch of the host's own code: the state is checked as
    // it starts, and the flags the host's code leaves are its own as it ends.
    class HostCode {
    public:
        explicit HostCode(Host *lpHost);
        ~HostCode();
        HostCode(const HostCode &) = delete;
        HostCode &operator=(const HostCode &) = delete;

    private:
        Host *lpHost;
    };
    void CheckFloatState();
    void NoteFloatState(const FloatState &found);
    LONG Injected(RequestKind kind, ArrayHandle hArray, const DWORD dwIndex[5]);
    void Note(RequestKind kind, ArrayHandle hArray, const DWORD dwIndex[5], LONG nStatus);
    LONG ElementRequest(RequestKind kind, WilValue *lpvvArray, const DWORD dwIndex[5],
                        WilValue *lpvvValue, LONG nValueSize);
    LONG Describe(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nInfoSize);
    LONG Create(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nInfoSize, ArrayHandle *lpNew);
    LONG Release(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nInfoSize);
    LONG Resolve(const WilValue *lpvvArray, Array **lplpArray) const;
    LONG ReadStore(const WilValue &record, const Value &replaced, Value *lpValue) const;
    void WriteGet(const Value &element, WilValue *lpvvValue);
    bool GrowsOnThisRead(const Value &element, ArrayHandle hArray, std::size_t nPosition);
    LPSTR CopyText(const Value &value);
    void Assign(Value &element, Value value);
    Array *Find(ArrayHandle h) const;
    Array &Existing(ArrayHandle h) const;
    ArrayHandle AddArray(std::unique_ptr<Array> lpArray);
    void DropArray(ArrayHandle h);
    CountedUnknown *FindUnknown(const VARIANT &var) const;

    HostServices services;
    LPVOID lpContext = nullptr;
    const ExtenderModule *lpModule = nullptr;
    bool bInitialized = false;

    std::vector<std::unique_ptr<Array>> arrays;  // by id - 1; null once freed
    long nLiveArrays = 0;
    std::uint64_t nElementLimit = DEFAULT_ELEMENT_LIMIT;
    std::uint64_t nTextBudget = DEFAULT_TEXT_BUDGET;
    std::uint64_t nHeldTextBytes = 0;  // of every element of every array
    std::size_t nRereadGrowth = 0;
    // Elements got during the current call, by array and place, while
    // texts grow on rereading.
    std::set<std::pair<LONG, std::size_t>> readThisCall;
    std::vector<std::unique_ptr<CountedUnknown>> unknowns;
    std::unordered_map<const void *, CountedUnknown *> unknownByInterface;
    StringSpace strings;

    std::vector<Fault> faults;
    std::vector<LoggedRequest> fired;
    bool bLogging = false;
    std::vector<LoggedRequest> log;
    long nCounts[static_cast<int>(RequestKind::Any) + 1] = {};   // since ResetLog
    long nSerials[static_cast<int>(RequestKind::Any) + 1] = {};  // ever; faults count these

    bool bCallState = false;  // entries run in callState
    FloatState callState;
    long nChangeAtCallback = 0;  // the callback of an entry that loads changedState; 0 none
    FloatState changedState;
    long nEntryCallbacks = 0;  // callbacks of the running entry
    FloatState expectedState;  // the state the running entry should leave the host in
    bool bInExtender = false;  // between entering the extender and its return
    DWORD dwOwnFlags = 0;      // the sticky MXCSR flags the host's own code last left
    FloatChecks floatChecks;

    DWORD dwCallSerial = 0;  // the dwHostParam of the current call
    Outcome current;
    std::exception_ptr lpHostFailure;  // the first failure of the host in the current call
};

}  // namespace refhost
