// Values, literals and array contents as the host and its tests see them,
// and the counted interface that VARIANT elements carry.
#include <stdexcept>

#include "refhost/refhost.h"

namespace refhost {

// ---------------------------------------------------------------------------
// CountedUnknown

#ifdef _WIN32
HRESULT STDMETHODCALLTYPE CountedUnknown::Face::QueryInterface(REFIID riid, void **ppv)
{
    // A null out-pointer is refused first, because both paths below write through it.
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = this;
        // The pointer just stored counts as a reference of its own, which the caller gives back
        // through Release.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CountedUnknown::Face::AddRef()
{
    return static_cast<ULONG>(lpOwner->AddReference());
}

ULONG STDMETHODCALLTYPE CountedUnknown::Face::Release()
{
    return static_cast<ULONG>(lpOwner->ReleaseThroughInterface());
}

// Interface calls arrive with the Face's address alone; this back pointer is how they reach the
// counters.
CountedUnknown::CountedUnknown() { face.lpOwner = this; }

UnknownInterface *CountedUnknown::Interface() { return &face; }
#else
// The stand-in's methods are free functions in a function table; they reach
// the object through the Face, whose first member is the interface.
struct CountedUnknownAccess {
    static CountedUnknown *OwnerOf(IUnknownStandIn *lpInterface)
    {
        // The cast holds only while the interface is the Face's first member, so that both share
        // one address. Putting a field before it would make lpOwner be read from the wrong place.
        return reinterpret_cast<CountedUnknown::Face *>(lpInterface)->lpOwner;
    }
    // The stand-in knows no interface identifiers; nothing is ever found.
    static HRESULT QueryInterface(IUnknownStandIn *, const void *, void **ppv)
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE_STAND_IN;
    }
    static UINT AddRef(IUnknownStandIn *lpInterface)
    {
        return static_cast<UINT>(OwnerOf(lpInterface)->AddReference());
    }
    static UINT Release(IUnknownStandIn *lpInterface)
    {
        return static_cast<UINT>(OwnerOf(lpInterface)->ReleaseThroughInterface());
    }
    // The stand-in's answer for an interface it does not have, as Windows's.
    static constexpr HRESULT E_NOINTERFACE_STAND_IN = static_cast<HRESULT>(0x80004002u);
};

namespace {

// The entries are matched by position to the table's fields, so their order matters. All objects
// share this one table; what differs between them is found through lpOwner.
const IUnknownStandInVtbl StandInMethods = {CountedUnknownAccess::QueryInterface,
                                            CountedUnknownAccess::AddRef,
                                            CountedUnknownAccess::Release};

}  // namespace

CountedUnknown::CountedUnknown()
{
    face.base.lpVtbl = &StandInMethods;
    face.lpOwner = this;
}

UnknownInterface *CountedUnknown::Interface() { return &face.base; }
#endif

// The count starts at 0, not 1: a new object has no references until an element or a VARIANT takes
// one. The answer is the count after the change.
long CountedUnknown::AddReference() { return ++nReferences; }

// The two counters move apart: after two references and one release, References() is 1 and
// Releases() is 1. The count is signed and not stopped at 0, so one release too many leaves -1.
long CountedUnknown::ReleaseReference()
{
    ++nReleases;
    return --nReferences;
}

long CountedUnknown::ReleaseThroughInterface()
{
    // The guard lives until the function returns, so the count changes inside the stretch marked
    // as the host's own code. The host's own releases can use ReleaseReference, which has no such
    // guard.
    const Host::HostCode code(lpHost);
    return ReleaseReference();
}

// ---------------------------------------------------------------------------
// Value

Value Value::Variant(CountedUnknown *lpUnknown, DWORD fExtra)
{
    Value value;
    // The fields behind the fExtra flags keep their defaults until the caller fills them, and
    // comparisons already look at them.
    value.fType = WV_VARIANT | fExtra;
    value.lpUnknown = lpUnknown;
    return value;
}

// Only the forms the flags announce take part.
bool Value::operator==(const Value &other) const
{
    // The flags must match exactly, so Value(1) and Value(1.0) differ although their numbers are
    // equal.
    if (fType != other.fType) return false;
    // Only the number is compared. Handles from two hosts are equal when their numbers are,
    // whatever the arrays hold; compare Contents for that.
    if (fType == WV_ARRAY) return hArray == other.hArray;
    if ((fType & WV_INT) && lValue != other.lValue) return false;
    // This is the plain floating comparison: a NaN is unequal even to itself, and 0.0 equals -0.0.
    if ((fType & WV_FLOAT) && dValue != other.dValue) return false;
    // With both text flags set, only the UTF-16 text decides, and a differing sText goes
    // unnoticed.
    if (fType & WV_UNICODE) {
        if (wsText != other.wsText) return false;
    } else if ((fType & WV_STRING) && sText != other.sText) {
        return false;
    }
    if ((fType & WV_VARIANT) && lpUnknown != other.lpUnknown) return false;
    return true;
}

namespace {

// UTF-16 text shown with its units above 0x7E as \u escapes.
void PrintWide(std::ostream &os, const std::u16string &ws)
{
    os << "u\"";
    for (char16_t ch : ws) {
        if (ch >= 0x20 && ch < 0x7F) {
            os << static_cast<char>(ch);
        } else {
            const char szHex[] = "0123456789abcdef";
            os << "\\u" << szHex[ch >> 12 & 0xF] << szHex[ch >> 8 & 0xF] << szHex[ch >> 4 & 0xF]
               << szHex[ch & 0xF];
        }
    }
    os << '"';
}

}  // namespace

std::ostream &operator<<(std::ostream &os, const Value &value)
{
    if (value.fType == 0) return os << "empty";
    if (value.fType == WV_ARRAY) return os << value.hArray;
    const char *lpszSeparator = "";
    // Each form printed asks for the stream through this, which puts nothing before the first and
    // a bar before later ones: an integer 5 with the text x prints as 5|"x".
    auto next = [&]() -> std::ostream & {
        os << lpszSeparator;
        lpszSeparator = "|";
        return os;
    };
    if (value.fType & WV_INT) next() << value.lValue;
    // The suffix tells a floating 2 from an integer 2, since a stream prints 2.0 as 2 by default.
    if (value.fType & WV_FLOAT) next() << value.dValue << 'd';
    if (value.fType & WV_UNICODE) PrintWide(next(), value.wsText);
    else if (value.fType & WV_STRING) next() << '"' << value.sText << '"';
    if (value.fType & WV_VARIANT) next() << "variant@" << static_cast<const void *>(value.lpUnknown);
    // Flags without a printed form still show, so two values that differ only in them don't look
    // alike in a failure message.
    DWORD fOther = value.fType & ~(WV_INT | WV_FLOAT | WV_UNICODE | WV_STRING | WV_VARIANT);
    if (fOther) next() << "flags 0x" << std::hex << fOther << std::dec;
    return os;
}

std::ostream &operator<<(std::ostream &os, const ArrayHandle &h) { return os << "array #" << h.nId; }

// ---------------------------------------------------------------------------
// ArrayContents

struct NestedAccess {
    static bool IsList(const Nested &node) { return node.bList; }
    static const std::vector<Nested> &Items(const Nested &node) { return node.items; }
    static const Value &Leaf(const Nested &node) { return node.leaf; }
};

namespace {

// Walks a literal in order, checking that every list at a depth has the
// size the first one at that depth set.
void Flatten(const Nested &node, std::size_t nDepth, const std::vector<DWORD> &dims,
             std::vector<Value> *lpElements)
{
    // Past the last dimension only a plain value may stand. In {1, {2}} the first item sets one
    // dimension, so the list in second place is refused here.
    if (nDepth == dims.size()) {
        if (NestedAccess::IsList(node)) throw std::invalid_argument("array literal is not rectangular");
        lpElements->push_back(NestedAccess::Leaf(node));
        return;
    }
    const std::vector<Nested> &items = NestedAccess::Items(node);
    if (!NestedAccess::IsList(node) || items.size() != dims[nDepth])
        throw std::invalid_argument("array literal is not rectangular");
    // Going depth first puts the elements in walk order: {{1, 2}, {3, 4}} gives 1, 2, 3, 4. In
    // {{1, 2}, {3}} the second list has one item where dims says 2, and the call for it throws.
    for (const Nested &item : items) Flatten(item, nDepth + 1, dims, lpElements);
}

}  // namespace

// The sizes come from the first list at each depth.
ArrayContents ArrayContents::Of(const Nested &literal)
{
    ArrayContents contents;
    for (const Nested *lp = &literal; NestedAccess::IsList(*lp); lp = &NestedAccess::Items(*lp)[0]) {
        // This check must come before the loop steps on, because the step takes item 0 of the same
        // list.
        if (NestedAccess::Items(*lp).empty()) throw std::invalid_argument("empty array literal");
        contents.dims.push_back(static_cast<DWORD>(NestedAccess::Items(*lp).size()));
    }
    // One level of the literal per dimension.
    if (contents.dims.empty() || contents.dims.size() > static_cast<std::size_t>(MAX_DIMS))
        throw std::invalid_argument("an array literal has 1 to 5 levels");
    // So far only the first item at each depth has been looked at; the walk checks the others
    // against these sizes.
    Flatten(literal, 0, contents.dims, &contents.elements);
    return contents;
}

const Value &ArrayContents::At(std::initializer_list<DWORD> indices) const
{
    if (indices.size() != dims.size()) throw std::out_of_range("one index per dimension in use");
    std::size_t nPosition = 0;
    std::size_t k = 0;
    for (DWORD dwIndex : indices) {
        if (dwIndex >= dims[k]) throw std::out_of_range("index outside the array");
        // Each step scales the position by the next dimension's size. For sizes 2 x 3 and indices
        // {1, 2}: 0 * 2 + 1 = 1, then 1 * 3 + 2 = 5, the last of six elements. The range check
        // above must use k before it advances here.
        nPosition = nPosition * dims[k++] + dwIndex;
    }
    return elements[nPosition];
}

std::ostream &operator<<(std::ostream &os, const ArrayContents &contents)
{
    os << '(';
    for (std::size_t k = 0; k < contents.dims.size(); ++k) os << (k ? " x " : "") << contents.dims[k];
    os << ") {";
    for (std::size_t n = 0; n < contents.elements.size(); ++n)
        os << (n ? ", " : "") << contents.elements[n];
    return os << '}';
}

// ---------------------------------------------------------------------------
// Requests and outcomes

const char *RequestName(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Describe: return "describe";
    case RequestKind::Create: return "create";
    case RequestKind::Free: return "free";
    case RequestKind::Get: return "get";
    case RequestKind::Store: return "store";
    case RequestKind::Clear: return "clear";
    case RequestKind::Other: return "other";
    case RequestKind::Any: return "any";
    }
    // Reached only by a number cast to the enumeration that matches no enumerator. Without a
    // default label, compilers can warn when a new kind has no name.
    return "?";
}

std::ostream &operator<<(std::ostream &os, RequestKind kind) { return os << RequestName(kind); }

const std::string &Outcome::Message() const
{
    // Static, because a reference to it is returned and must outlive the call.
    static const std::string sNone;
    // For an error the reference points into this Outcome, so it must not be kept after the
    // Outcome is gone. Only the narrow text is looked at.
    return nKind != KIND_OK ? value.sText : sNone;
}

}  // namespace refhost
