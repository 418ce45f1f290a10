// The host: its arrays, its string space, the two array services and the
// result callback, and the calls that drive the extender.
#include <cstring>
#include <new>
#include <stdexcept>

#include "refhost/refhost.h"

namespace refhost {

namespace {

// A misbehaving extender that never ends its table must not hang the host.
constexpr LONG MAX_TABLE_ENTRIES = 1000;
// The string space's first chunk; later ones double, so a call that hands
// out n bytes of text uses about log2(n) chunks.
constexpr std::size_t FIRST_CHUNK_SIZE = 4096;
// Texts in the string space start on this boundary: enough for UTF-16.
constexpr std::size_t TEXT_ALIGNMENT = 8;

constexpr int Slot(RequestKind kind) { return static_cast<int>(kind); }

// Runs a service's work for the extender, which is built without exceptions:
// a failure of the host (out of memory, above all) is kept in *lpFailure,
// the first one only, and the request answers nFailedStatus.
template <typename Work>
LONG Shielded(std::exception_ptr *lpFailure, LONG nFailedStatus, Work work) noexcept
{
    try {
        return work();
    } catch (...) {
        if (!*lpFailure) *lpFailure = std::current_exception();
        return nFailedStatus;
    }
}

// Puts an interface into a VARIANT without touching its reference count.
void PutInterface(VARIANT *lpvar, UnknownInterface *lpInterface)
{
#ifdef _WIN32
    VariantInit(lpvar);
    V_VT(lpvar) = VT_UNKNOWN;
    V_UNKNOWN(lpvar) = lpInterface;
#else
    lpvar->vt = VT_UNKNOWN;
    lpvar->punkVal = lpInterface;
#endif
}

void PutEmpty(VARIANT *lpvar)
{
#ifdef _WIN32
    VariantInit(lpvar);
#else
    lpvar->vt = VT_EMPTY;
    lpvar->ullPayload = 0;
#endif
}

// The interface a VARIANT holds, or null when it holds none.
const void *InterfaceIn(const VARIANT &var)
{
#ifdef _WIN32
    return V_VT(&var) == VT_UNKNOWN ? V_UNKNOWN(&var) : nullptr;
#else
    return var.vt == VT_UNKNOWN ? var.punkVal : nullptr;
#endif
}

bool IsEmptyVariant(const VARIANT &var)
{
#ifdef _WIN32
    return V_VT(&var) == VT_EMPTY;
#else
    return var.vt == VT_EMPTY;
#endif
}

bool HasText(DWORD fType) { return (fType & (WV_STRING | WV_UNICODE)) != 0; }

// The texts of two values with the same flags: the other forms are compared
// as record bytes, where a NaN equals itself.
bool SameText(const Value &a, const Value &b)
{
    return a.fType & WV_UNICODE ? a.wsText == b.wsText : a.sText == b.sText;
}

// The bytes of text a value holds, which count against the text budget.
std::uint64_t TextBytes(const Value &value)
{
    return value.sText.size() + value.wsText.size() * sizeof(char16_t);
}

// The bytes of text a store record carries, measured before anything is
// copied, so that a refused store costs no memory.
std::uint64_t RecordTextBytes(const WilValue &record)
{
    if (!HasText(record.fType) || !record.lpString) return 0;
    if (!(record.fType & WV_UNICODE)) return std::strlen(record.lpString);
    const auto *lpsz = reinterpret_cast<const char16_t *>(record.lpString);
    return std::char_traits<char16_t>::length(lpsz) * sizeof(char16_t);
}

// The number of elements of a shape, or false when it exceeds nLimit. Every
// size in use is at least 1, so the running product only grows.
bool CountElements(const DWORD dwDim[], int nDims, std::uint64_t nLimit, std::uint64_t *lpCount)
{
    std::uint64_t nCount = 1;
    for (int k = 0; k < nDims; ++k) {
        nCount *= dwDim[k];
        if (nCount > nLimit) return false;
    }
    *lpCount = nCount;
    return true;
}

}  // namespace

// One array: its shape, the distance between neighbours of each dimension in
// the element vector, and the elements in walk order (the last index fastest).
struct Host::Array {
    DWORD dwDim[MAX_DIMS] = {};
    int nDims = 0;
    std::size_t nStride[MAX_DIMS] = {};
    std::vector<Value> elements;

    // The shape must be valid; throws std::bad_alloc without memory.
    Array(const DWORD dwSizes[], int nDimsInUse, std::uint64_t nCount) : nDims(nDimsInUse)
    {
        std::size_t nStep = 1;
        for (int k = nDims - 1; k >= 0; --k) {
            dwDim[k] = dwSizes[k];
            nStride[k] = nStep;
            nStep *= dwSizes[k];
        }
        elements.resize(static_cast<std::size_t>(nCount));
    }

    // The element's place, or false when a subscript lies outside the array.
    bool Locate(const DWORD dwIndex[MAX_DIMS], std::size_t *lpPosition) const
    {
        std::size_t nPosition = 0;
        for (int k = 0; k < MAX_DIMS; ++k) {
            if (k >= nDims) {
                if (dwIndex[k] != 0) return false;
            } else {
                if (dwIndex[k] >= dwDim[k]) return false;
                nPosition += dwIndex[k] * nStride[k];
            }
        }
        *lpPosition = nPosition;
        return true;
    }
};

// ---------------------------------------------------------------------------
// The string space

void *Host::StringSpace::Take(std::size_t nBytes)
{
    nUsed = (nUsed + TEXT_ALIGNMENT - 1) & ~(TEXT_ALIGNMENT - 1);
    if (chunks.empty() || nUsed + nBytes > chunks.back().nSize) {
        std::size_t nSize = chunks.empty() ? FIRST_CHUNK_SIZE : 2 * chunks.back().nSize;
        if (nSize < nBytes) nSize = nBytes;
        chunks.push_back({std::unique_ptr<char[]>(new char[nSize]), nSize});
        nUsed = 0;
    }
    void *lp = chunks.back().lpData.get() + nUsed;
    nUsed += nBytes;
    return lp;
}

bool Host::StringSpace::Contains(const void *lp) const
{
    auto uAddress = reinterpret_cast<std::uintptr_t>(lp);
    for (const Chunk &chunk : chunks) {
        auto uStart = reinterpret_cast<std::uintptr_t>(chunk.lpData.get());
        if (uAddress >= uStart && uAddress - uStart < chunk.nSize) return true;
    }
    return false;
}

// Keeps the largest chunk, the newest, for the next call.
void Host::StringSpace::Reset()
{
    if (chunks.size() > 1) chunks.erase(chunks.begin(), chunks.end() - 1);
    nUsed = 0;
}

// ---------------------------------------------------------------------------
// Life of the host

Host::Host(DWORD dwHostVersion)
{
    std::memset(&services, 0, sizeof services);
    services.dwHostVersion = dwHostVersion;
    services.hHost = this;
    services.lpfnArrayValue = ServeArrayValue;
    services.lpfnArrayControl = ServeArrayControl;
}

Host::~Host()
{
    if (bInitialized) Terminate();
}

// The chosen state is loaded last before the entry and read first after it,
// so that nothing of the host's own runs in between.
template <typename Entry>
LONG Host::EnterExtender(Entry &&entry)
{
    if (!bCallState) return entry();
    const FloatState ownState = FloatState::Current();
    bInExtender = true;
    nEntryCallbacks = 0;
    expectedState = callState;
    dwOwnFlags = callState.Flags();
    callState.Load();
    const LONG nAnswer = entry();
    const FloatState returnState = FloatState::Current();
    ownState.Load();
    bInExtender = false;
    ++floatChecks.nReturns;
    floatChecks.lastReturn = returnState;
    NoteFloatState(returnState);
    return nAnswer;
}

void Host::RunCallsIn(const FloatState &state)
{
    bCallState = true;
    callState = state;
    floatChecks = FloatChecks{};
}

// A callback's first act, before any floating work of the host's own,
// which may then choose other modes.
void Host::CheckFloatState()
{
    if (!bCallState || !bInExtender) return;
    const FloatState found = FloatState::Current();
    ++floatChecks.nCallbacks;
    NoteFloatState(found);
    if (++nEntryCallbacks != nChangeAtCallback) return;
    changedState.Load();
    expectedState = changedState;
    ++floatChecks.nModeChanges;
}

void Host::NoteFloatState(const FloatState &found)
{
    if (!found.SameModes(expectedState) && floatChecks.nMismatches++ == 0)
        floatChecks.firstMismatch = found;
    if (found.Flags() != dwOwnFlags && floatChecks.nFlagMismatches++ == 0)
        floatChecks.firstFlagMismatch = found;
}

Host::HostCode::HostCode(Host *lpHost) : lpHost(lpHost)
{
    if (lpHost) lpHost->CheckFloatState();
}

// Whatever the host's code raised, whether or not it changed its modes,
// is what it should find again.
Host::HostCode::~HostCode()
{
    if (lpHost && lpHost->bInExtender) lpHost->dwOwnFlags = FloatState::Current().Flags();
}

LONG Host::Initialize(const ExtenderModule &module, std::string *lpsMessage, LONG nBufferSize)
{
    lpModule = &module;
    std::string sBuffer(nBufferSize > 0 ? static_cast<std::size_t>(nBufferSize) : 1, '\0');
    LONG nAnswer = EnterExtender([&] {
        return module.Extender2()(0, 0, 0, static_cast<DWORD>(CODE_INITIALIZE), nullptr, &services,
                                  &lpContext, sBuffer.data(), nBufferSize, nullptr);
    });
    if (lpsMessage) *lpsMessage = sBuffer.c_str();
    bInitialized = nAnswer != -1;
    return nAnswer;
}

LONG Host::EnumerateEntry(LONG nEntry, CommandExt *lpRecord)
{
    if (!lpModule) throw std::logic_error("enumeration before initialization");
    return EnterExtender([&] {
        return lpModule->Extender2()(0, 0, 0, static_cast<DWORD>(CODE_ENUMERATE), nullptr,
                                     &services, &lpContext, lpRecord, nEntry, nullptr);
    });
}

std::vector<CommandExt> Host::Enumerate()
{
    std::vector<CommandExt> table;
    for (LONG n = 0;; ++n) {
        if (n == MAX_TABLE_ENTRIES) throw std::runtime_error("the function table does not end");
        CommandExt record;
        std::memset(&record, 0, sizeof record);
        if (EnumerateEntry(n, &record) != 1) break;
        table.push_back(record);
    }
    return table;
}

LONG Host::Terminate()
{
    if (!bInitialized) throw std::logic_error("termination without initialization");
    bInitialized = false;
    return EnterExtender([&] {
        return lpModule->Extender2()(0, 0, 0, static_cast<DWORD>(CODE_TERMINATE), nullptr,
                                     &services, &lpContext, nullptr, 0, nullptr);
    });
}

// Argument records and their texts are compared before and after the call:
// the extender must leave the host's records alone.
Outcome Host::CallWith(LONG nCode, const std::vector<Value> &args)
{
    if (!bInitialized) throw std::logic_error("a call before initialization");
    current = Outcome{};
    readThisCall.clear();
    ++dwCallSerial;
    const std::size_t nArgs = args.size();
    std::vector<WilValue> records(nArgs);
    for (std::size_t i = 0; i < nArgs; ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        records[i] = ToRecord(args[i]);
    }
    std::vector<unsigned char> before(nArgs * sizeof(WilValue));
    if (nArgs) std::memcpy(before.data(), records.data(), before.size());

    WilValue vvError;
    std::memset(&vvError, 0, sizeof vvError);
    lpHostFailure = nullptr;
    current.nReturned = EnterExtender([&] {
        return lpModule->Extender2()(0, 0, dwCallSerial, static_cast<DWORD>(nCode), TakeResult,
                                     &services, &lpContext, nArgs ? records.data() : nullptr,
                                     static_cast<LONG>(nArgs), &vvError);
    });
    if (lpHostFailure) {
        ReleaseStringSpace();
        std::rethrow_exception(std::exchange(lpHostFailure, nullptr));
    }

    bool bIntact = !nArgs || std::memcmp(before.data(), records.data(), before.size()) == 0;
    for (std::size_t i = 0; bIntact && i < nArgs; ++i)
        if (HasText(args[i].fType)) bIntact = SameText(FromRecord(records[i]), args[i]);
    current.bArgumentsIntact = bIntact;
    ReleaseStringSpace();
    return current;
}

// ---------------------------------------------------------------------------
// Records

// Struct assignment need not copy padding, so the record is cleared in place.
WilValue Host::ToRecord(const Value &value)
{
    WilValue record;
    std::memset(&record, 0, sizeof record);
    record.fType = value.fType;
    if (value.fType == WV_ARRAY) {
        record.lValue = value.hArray.nId;
        return record;
    }
    record.lValue = value.lValue;
    record.dValue = value.dValue;
    if (HasText(value.fType)) record.lpString = CopyText(value);
    if ((value.fType & WV_VARIANT) && value.lpUnknown)
        PutInterface(&record.varData, value.lpUnknown->Interface());
    return record;
}

// Reads only the forms the flags announce.
Value Host::FromRecord(const WilValue &record) const
{
    Value value;
    value.fType = record.fType;
    if (record.fType == WV_ARRAY) {
        value.hArray = HandleOf(record);
        return value;
    }
    if (record.fType & WV_INT) value.lValue = record.lValue;
    if (record.fType & WV_FLOAT) value.dValue = record.dValue;
    if (HasText(record.fType) && record.lpString) {
        if (record.fType & WV_UNICODE) value.wsText = reinterpret_cast<const char16_t *>(record.lpString);
        else value.sText = record.lpString;
    }
    if (record.fType & WV_VARIANT) value.lpUnknown = FindUnknown(record.varData);
    return value;
}

ArrayHandle Host::HandleOf(const WilValue &record)
{
    return record.fType == WV_ARRAY ? ArrayHandle{record.lValue} : ArrayHandle{};
}

bool Host::InStringSpace(const void *lp) const { return strings.Contains(lp); }

void Host::ReleaseStringSpace() { strings.Reset(); }

// A copy of the value's text in the string space, terminator included.
LPSTR Host::CopyText(const Value &value)
{
    if (value.fType & WV_UNICODE) {
        const std::size_t nBytes = (value.wsText.size() + 1) * sizeof(char16_t);
        void *lp = strings.Take(nBytes);
        std::memcpy(lp, value.wsText.c_str(), nBytes);
        return static_cast<LPSTR>(lp);
    }
    const std::size_t nBytes = value.sText.size() + 1;
    void *lp = strings.Take(nBytes);
    std::memcpy(lp, value.sText.c_str(), nBytes);
    return static_cast<LPSTR>(lp);
}

// A get hands out the element's forms, its text through the string space and
// its VARIANT with a reference of the caller's own.
void Host::WriteGet(const Value &element, WilValue *lpvvValue)
{
    lpvvValue->fType = element.fType;
    lpvvValue->lValue = element.lValue;
    lpvvValue->dValue = element.dValue;
    lpvvValue->lpString = HasText(element.fType) ? CopyText(element) : nullptr;
    if ((element.fType & WV_VARIANT) && element.lpUnknown) {
        element.lpUnknown->AddReference();
        PutInterface(&lpvvValue->varData, element.lpUnknown->Interface());
    } else {
        PutEmpty(&lpvvValue->varData);
    }
}

// While texts grow on rereading, whether this get reads a text element a
// second time in the current call; an empty text stays empty.
bool Host::GrowsOnThisRead(const Value &element, ArrayHandle hArray, std::size_t nPosition)
{
    if (nRereadGrowth == 0 || !HasText(element.fType)) return false;
    if (element.sText.empty() && element.wsText.empty()) return false;
    return !readThisCall.insert({hArray.nId, nPosition}).second;
}

// A store takes the host's own copy of everything the flags announce, and
// refuses texts it handed out itself and texts past the budget, counting
// the text of the element it replaces as freed.
LONG Host::ReadStore(const WilValue &record, const Value &replaced, Value *lpValue) const
{
    if (record.fType & WV_ARRAY) return HOST_EMBEDDED_ARRAY;
    if (HasText(record.fType)) {
        if (!record.lpString) return HOST_BAD_TEXT;
        if (strings.Contains(record.lpString)) return HOST_IN_STRING_SPACE;
    }
    if ((record.fType & WV_VARIANT) && !IsEmptyVariant(record.varData) &&
        !FindUnknown(record.varData))
        return HOST_FOREIGN_VARIANT;
    const std::uint64_t nKept = nHeldTextBytes - TextBytes(replaced);
    if (nKept > nTextBudget || RecordTextBytes(record) > nTextBudget - nKept) return HOST_NO_TEXT_MEMORY;
    *lpValue = FromRecord(record);
    return 0;
}

// Elements hold one reference to the interface of their VARIANT.
void Host::Assign(Value &element, Value value)
{
    if ((value.fType & WV_VARIANT) && value.lpUnknown) value.lpUnknown->AddReference();
    if ((element.fType & WV_VARIANT) && element.lpUnknown) element.lpUnknown->ReleaseReference();
    nHeldTextBytes += TextBytes(value);
    nHeldTextBytes -= TextBytes(element);
    element = std::move(value);
}

CountedUnknown *Host::FindUnknown(const VARIANT &var) const
{
    auto it = unknownByInterface.find(InterfaceIn(var));
    return it == unknownByInterface.end() ? nullptr : it->second;
}

CountedUnknown *Host::NewUnknown()
{
    unknowns.push_back(std::unique_ptr<CountedUnknown>(new CountedUnknown()));
    CountedUnknown *lpUnknown = unknowns.back().get();
    lpUnknown->lpHost = this;
    unknownByInterface[lpUnknown->Interface()] = lpUnknown;
    return lpUnknown;
}

// ---------------------------------------------------------------------------
// Arrays

Host::Array *Host::Find(ArrayHandle h) const
{
    if (h.nId < 1 || static_cast<std::size_t>(h.nId) > arrays.size()) return nullptr;
    return arrays[static_cast<std::size_t>(h.nId) - 1].get();
}

Host::Array &Host::Existing(ArrayHandle h) const
{
    Array *lpArray = Find(h);
    if (!lpArray) throw std::invalid_argument("no live array with that handle");
    return *lpArray;
}

ArrayHandle Host::AddArray(std::unique_ptr<Array> lpArray)
{
    arrays.push_back(std::move(lpArray));
    ++nLiveArrays;
    return ArrayHandle{static_cast<LONG>(arrays.size())};
}

// The array's elements give up their interface references with it.
void Host::DropArray(ArrayHandle h)
{
    Array &array = Existing(h);
    for (Value &element : array.elements) Assign(element, Value());
    arrays[static_cast<std::size_t>(h.nId) - 1].reset();
    --nLiveArrays;
}

LONG Host::Resolve(const WilValue *lpvvArray, Array **lplpArray) const
{
    if (!lpvvArray || lpvvArray->fType != WV_ARRAY) return HOST_NOT_AN_ARRAY;
    *lplpArray = Find(HandleOf(*lpvvArray));
    if (!*lplpArray) return HOST_NO_SUCH_ARRAY;
    return 0;
}

ArrayHandle Host::NewArray(const std::vector<DWORD> &dims,
                           const std::function<Value(const Subscript &)> &fill)
{
    std::uint64_t nCount = 0;
    if (dims.empty() || dims.size() > MAX_DIMS) throw std::invalid_argument("1 to 5 dimensions");
    for (DWORD dwSize : dims)
        if (dwSize == 0) throw std::invalid_argument("a dimension of size 0");
    if (!CountElements(dims.data(), static_cast<int>(dims.size()), nElementLimit, &nCount))
        throw std::invalid_argument("more elements than the host's limit");
    auto lpArray = std::make_unique<Array>(dims.data(), static_cast<int>(dims.size()), nCount);
    if (fill) {
        Subscript sub = {};
        for (Value &element : lpArray->elements) {
            Value value = fill(sub);
            if (value.fType & WV_ARRAY) throw std::invalid_argument("an array inside an array");
            Assign(element, std::move(value));
            // The next position in walk order: the last index fastest.
            for (int k = lpArray->nDims - 1; k >= 0 && ++sub.dwIndex[k] == lpArray->dwDim[k]; --k)
                sub.dwIndex[k] = 0;
        }
    }
    return AddArray(std::move(lpArray));
}

ArrayHandle Host::MakeArrayFrom(const ArrayContents &contents)
{
    std::size_t n = 0;
    if (contents.elements.empty()) throw std::invalid_argument("no elements");
    ArrayHandle h = NewArray(contents.dims, [&](const Subscript &) { return contents.elements[n++]; });
    if (n != contents.elements.size()) {
        DropArray(h);
        throw std::invalid_argument("the element count does not fit the dimensions");
    }
    return h;
}

ArrayHandle Host::MakeArray(const Nested &literal) { return MakeArrayFrom(ArrayContents::Of(literal)); }

ArrayContents Host::Contents(ArrayHandle h) const
{
    const Array &array = Existing(h);
    ArrayContents contents;
    contents.dims.assign(array.dwDim, array.dwDim + array.nDims);
    contents.elements = array.elements;
    return contents;
}

std::vector<DWORD> Host::Shape(ArrayHandle h) const
{
    const Array &array = Existing(h);
    return std::vector<DWORD>(array.dwDim, array.dwDim + array.nDims);
}

namespace {

// Up to five indices, the missing ones 0.
void ToSubscript(std::initializer_list<DWORD> indices, DWORD dwIndex[MAX_DIMS])
{
    if (indices.size() > MAX_DIMS) throw std::out_of_range("more than five indices");
    std::size_t k = 0;
    for (DWORD dw : indices) dwIndex[k++] = dw;
    for (; k < MAX_DIMS; ++k) dwIndex[k] = 0;
}

}  // namespace

Value Host::At(ArrayHandle h, std::initializer_list<DWORD> indices) const
{
    DWORD dwIndex[MAX_DIMS];
    ToSubscript(indices, dwIndex);
    std::size_t nPosition;
    const Array &array = Existing(h);
    if (!array.Locate(dwIndex, &nPosition)) throw std::out_of_range("index outside the array");
    return array.elements[nPosition];
}

void Host::Put(ArrayHandle h, std::initializer_list<DWORD> indices, const Value &value)
{
    DWORD dwIndex[MAX_DIMS];
    ToSubscript(indices, dwIndex);
    std::size_t nPosition;
    Array &array = Existing(h);
    if (!array.Locate(dwIndex, &nPosition)) throw std::out_of_range("index outside the array");
    if (value.fType & WV_ARRAY) throw std::invalid_argument("an array inside an array");
    Assign(array.elements[nPosition], value);
}

bool Host::IsAlive(ArrayHandle h) const { return Find(h) != nullptr; }

void Host::FreeArray(ArrayHandle h) { DropArray(h); }

// ---------------------------------------------------------------------------
// Faults, log and counters

void Host::FailRequest(RequestKind kind, long nNth, LONG nStatus, long nCount)
{
    if (nNth < 1 || nStatus == 0 || (nCount < 1 && nCount != EVERY))
        throw std::invalid_argument("a fault needs n >= 1, a status other than 0 and a count");
    const long nFirst = nSerials[Slot(kind)] + nNth;
    faults.push_back({kind, nFirst, nCount == EVERY ? -1 : nFirst + nCount - 1, nStatus});
}

void Host::ClearFaults() { faults.clear(); }

void Host::ResetLog()
{
    for (long &n : nCounts) n = 0;
    log.clear();
    fired.clear();
}

// Counts the request and answers the status a fault plan gives it, or 0.
LONG Host::Injected(RequestKind kind, ArrayHandle hArray, const DWORD dwIndex[MAX_DIMS])
{
    ++nCounts[Slot(kind)];
    ++nCounts[Slot(RequestKind::Any)];
    const long nOfKind = ++nSerials[Slot(kind)];
    const long nOfAll = ++nSerials[Slot(RequestKind::Any)];
    for (const Fault &fault : faults) {
        if (fault.kind != RequestKind::Any && fault.kind != kind) continue;
        const long n = fault.kind == RequestKind::Any ? nOfAll : nOfKind;
        if (n < fault.nFirst || (fault.nLast >= 0 && n > fault.nLast)) continue;
        LoggedRequest request = {kind, hArray, {}, fault.nStatus};
        std::memcpy(request.dwIndex, dwIndex, sizeof request.dwIndex);
        fired.push_back(request);
        return fault.nStatus;
    }
    return 0;
}

void Host::Note(RequestKind kind, ArrayHandle hArray, const DWORD dwIndex[MAX_DIMS], LONG nStatus)
{
    if (!bLogging) return;
    LoggedRequest request = {kind, hArray, {}, nStatus};
    std::memcpy(request.dwIndex, dwIndex, sizeof request.dwIndex);
    log.push_back(request);
}

// ---------------------------------------------------------------------------
// The services

LONG REFHOST_CDECL Host::ServeArrayValue(LPVOID hHost, WilValue *lpvvArray, DWORD dwIndex0,
                                         DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3,
                                         DWORD dwIndex4, WilValue *lpvvValue, LONG nValueSize,
                                         LONG nRequest)
{
    Host &host = *static_cast<Host *>(hHost);
    const HostCode code(&host);
    return Shielded(&host.lpHostFailure, HOST_NO_TEXT_MEMORY, [&] {
        const DWORD dwIndex[MAX_DIMS] = {dwIndex0, dwIndex1, dwIndex2, dwIndex3, dwIndex4};
        const RequestKind kind = nRequest == VALUE_GET     ? RequestKind::Get
                                 : nRequest == VALUE_STORE ? RequestKind::Store
                                 : nRequest == VALUE_CLEAR ? RequestKind::Clear
                                                           : RequestKind::Other;
        const ArrayHandle hArray = lpvvArray ? HandleOf(*lpvvArray) : ArrayHandle{};
        LONG nStatus = host.Injected(kind, hArray, dwIndex);
        if (nStatus == 0 && kind == RequestKind::Other) nStatus = HOST_INVALID_REQUEST;
        else if (nStatus == 0) nStatus = host.ElementRequest(kind, lpvvArray, dwIndex, lpvvValue, nValueSize);
        host.Note(kind, hArray, dwIndex, nStatus);
        return nStatus;
    });
}

LONG Host::ElementRequest(RequestKind kind, WilValue *lpvvArray, const DWORD dwIndex[MAX_DIMS],
                          WilValue *lpvvValue, LONG nValueSize)
{
    if (!lpvvValue || nValueSize != WILVALUE_SIZE) return HOST_VALUE_RECORD_SIZE;
    Array *lpArray;
    if (LONG nStatus = Resolve(lpvvArray, &lpArray)) return nStatus;
    std::size_t nPosition;
    if (!lpArray->Locate(dwIndex, &nPosition)) return HOST_OUT_OF_BOUNDS;
    Value &element = lpArray->elements[nPosition];
    switch (kind) {
    case RequestKind::Get:
        if (GrowsOnThisRead(element, HandleOf(*lpvvArray), nPosition)) {
            Value longer = element;
            longer.sText.append(nRereadGrowth, '+');
            longer.wsText.append(nRereadGrowth, u'+');
            WriteGet(longer, lpvvValue);
        } else {
            WriteGet(element, lpvvValue);
        }
        return 0;
    case RequestKind::Store: {
        Value value;
        if (LONG nStatus = ReadStore(*lpvvValue, element, &value)) return nStatus;
        Assign(element, std::move(value));
        return 0;
    }
    default:
        Assign(element, Value());
        return 0;
    }
}

LONG REFHOST_CDECL Host::ServeArrayControl(LPVOID hHost, WilValue *lpvvArray, LONG nArraySize,
                                           ArrayInfo *lpInfo, LONG nInfoSize, LONG nRequest)
{
    static constexpr DWORD dwNoIndex[MAX_DIMS] = {};
    Host &host = *static_cast<Host *>(hHost);
    const HostCode code(&host);
    return Shielded(&host.lpHostFailure, HOST_NO_MEMORY, [&] {
        const RequestKind kind = nRequest == ARRAY_GET_INFO ? RequestKind::Describe
                                 : nRequest == ARRAY_CREATE ? RequestKind::Create
                                 : nRequest == ARRAY_FREE   ? RequestKind::Free
                                                            : RequestKind::Other;
        ArrayHandle hArray =
            kind != RequestKind::Create && lpvvArray ? HandleOf(*lpvvArray) : ArrayHandle{};
        LONG nStatus = host.Injected(kind, hArray, dwNoIndex);
        if (nStatus == 0) {
            if (nArraySize != WILVALUE_SIZE) nStatus = HOST_ARRAY_RECORD_SIZE;
            else if (kind == RequestKind::Describe) nStatus = host.Describe(lpvvArray, lpInfo, nInfoSize);
            else if (kind == RequestKind::Create) nStatus = host.Create(lpvvArray, lpInfo, nInfoSize, &hArray);
            else if (kind == RequestKind::Free) nStatus = host.Release(lpvvArray, lpInfo, nInfoSize);
            else nStatus = HOST_INVALID_REQUEST;
        }
        host.Note(kind, hArray, dwNoIndex, nStatus);
        return nStatus;
    });
}

// The host fills the whole description: sizes not in use and its own bytes 0.
LONG Host::Describe(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nInfoSize)
{
    Array *lpArray;
    if (LONG nStatus = Resolve(lpvvArray, &lpArray)) return nStatus;
    if (!lpInfo || nInfoSize != ARRAYINFO_SIZE) return HOST_INFO_SIZE;
    std::memset(lpInfo, 0, sizeof *lpInfo);
    for (int k = 0; k < lpArray->nDims; ++k) lpInfo->dwDim[k] = lpArray->dwDim[k];
    lpInfo->nDims = static_cast<BYTE>(lpArray->nDims);
    return 0;
}

// The record receives the new array only when everything else succeeded.
LONG Host::Create(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nInfoSize, ArrayHandle *lpNew)
{
    if (!lpvvArray) return HOST_NOT_AN_ARRAY;
    if (!lpInfo || nInfoSize != ARRAYINFO_SIZE) return HOST_INFO_SIZE;
    const int nDims = lpInfo->nDims;
    if (nDims < 1 || nDims > MAX_DIMS) return HOST_BAD_DIMENSION;
    for (int k = 0; k < nDims; ++k)
        if (lpInfo->dwDim[k] == 0) return HOST_BAD_DIMENSION;
    for (int k = nDims; k < MAX_DIMS; ++k)
        if (lpInfo->dwDim[k] != 0) return HOST_ZERO_THEN_NONZERO;
    std::uint64_t nCount = 0;
    if (!CountElements(lpInfo->dwDim, nDims, nElementLimit, &nCount)) return HOST_TOO_LARGE;
    std::unique_ptr<Array> lpArray;
    try {
        lpArray = std::make_unique<Array>(lpInfo->dwDim, nDims, nCount);
    } catch (const std::bad_alloc &) {
        return HOST_NO_MEMORY;
    }
    *lpNew = AddArray(std::move(lpArray));
    lpvvArray->fType = WV_ARRAY;
    lpvvArray->lValue = lpNew->nId;
    return 0;
}

LONG Host::Release(WilValue *lpvvArray, ArrayInfo *lpInfo, LONG nInfoSize)
{
    Array *lpArray;
    if (LONG nStatus = Resolve(lpvvArray, &lpArray)) return nStatus;
    if (lpInfo || nInfoSize != 0) return HOST_INFO_SIZE;
    DropArray(HandleOf(*lpvvArray));
    return 0;
}

// The one callback of a call: the outcome keeps what it carried.
LONG REFHOST_STDCALL Host::TakeResult(LONG nKind, DWORD dwHostParam, HostServices *lpHostServices,
                                      WilValue *lpvvValue)
{
    Host &host = *static_cast<Host *>(lpHostServices->hHost);
    const HostCode code(&host);
    Outcome &outcome = host.current;
    ++outcome.nResults;
    outcome.nKind = nKind;
    outcome.bEchoed = outcome.bEchoed && dwHostParam == host.dwCallSerial &&
                      lpHostServices == &host.services;
    outcome.hArray = lpvvValue ? HandleOf(*lpvvValue) : ArrayHandle{};
    return Shielded(&host.lpHostFailure, 0, [&] {
        outcome.value = lpvvValue ? host.FromRecord(*lpvvValue) : Value();
        return static_cast<LONG>(outcome.nResults);
    });
}

}  // namespace refhost
