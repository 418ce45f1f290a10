// The host's side of the interface an extender plugs into: the records the
// host shares with an extender byte for byte, the calls it makes and serves,
// its request codes, statuses and record sizes. An extender declares the
// same things for itself; the two are kept apart on purpose, so that a code
// or an offset one side gets wrong shows up as a failed call instead of
// being agreed on by both.
//
// On 32-bit Windows every record is the host's own layout, checked below.
// The 64-bit native build keeps the same fields in the same order with
// pointer-sized addresses; its offsets are checked too. Only the system's
// types (LONG, DWORD, VARIANT: windows.h, or natively the stand-in for it)
// are taken from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"

#ifdef _WIN32
#define REFHOST_STDCALL __stdcall
#define REFHOST_CDECL __cdecl
#else
#define REFHOST_STDCALL
#define REFHOST_CDECL
#endif

namespace refhost {

// The build's address width picks which of the checked layouts applies.
constexpr bool ADDRESSES_32 = sizeof(void *) == 4;

// ---------------------------------------------------------------------------
// The value record

// Type flags of a value; a value may carry several forms at once.
enum : DWORD {
    WV_INT = 0x1,          // lValue holds the integer form
    WV_STRING = 0x2,       // lpString is a narrow text
    WV_NOKEY_INT = 0x4,    // with WV_INT: an integer the host keeps out of sorts
    WV_FLOAT = 0x20,       // dValue holds the floating form
    WV_NOKEY_INT2 = 0x40,  // as WV_NOKEY_INT
    WV_UNICODE = 0x80,     // lpString is a UTF-16 text, which wins over WV_STRING
    WV_ARRAY = 0x100,      // exactly this value: the record names one of the host's arrays
    WV_VARIANT = 0x200,    // varData holds an OLE VARIANT
};

// The host's value record: script arguments, results, error texts, array
// elements, and arrays themselves (by their number in lValue).
struct WilValue {
    VARIANT varData;    // 0x00
    double dValue;      // 0x10
    LONG lValue;        // 0x18
    DWORD fType;        // 0x1C
    LPSTR lpString;     // 0x20
    DWORD dwHostOnly;   // the host's own word; an extender leaves it alone
};

static_assert(sizeof(VARIANT) == 16);
static_assert(offsetof(WilValue, varData) == 0x00 && offsetof(WilValue, dValue) == 0x10 &&
              offsetof(WilValue, lValue) == 0x18 && offsetof(WilValue, fType) == 0x1C &&
              offsetof(WilValue, lpString) == 0x20);
static_assert(ADDRESSES_32 ? offsetof(WilValue, dwHostOnly) == 0x24 && sizeof(WilValue) == 40
                           : offsetof(WilValue, dwHostOnly) == 0x28 && sizeof(WilValue) == 48);

// ---------------------------------------------------------------------------
// The array services' records

// Dimensions a host array can have; a subscript carries an index for each.
constexpr int MAX_DIMS = 5;

// The shape of an array: the size of each dimension and how many are in use.
struct ArrayInfo {
    DWORD dwDim[MAX_DIMS];  // 0x00; the dimensions not in use are 0
    BYTE nDims;             // 0x14
    BYTE bHostOnly[11];     // 0x15; the host's own bytes
};

// The position of one element, the row first. The element service takes
// the five indices by value; this is the host's way of holding them.
struct Subscript {
    DWORD dwIndex[MAX_DIMS];
};

static_assert(sizeof(ArrayInfo) == 32 && offsetof(ArrayInfo, nDims) == 0x14 &&
              offsetof(ArrayInfo, bHostOnly) == 0x15);
static_assert(sizeof(Subscript) == 20);

// The record sizes the host expects with every request. They are the 32-bit
// sizes in every build: the native build's value record is wider, but a
// request still names 40 bytes.
enum : LONG {
    WILVALUE_SIZE = 40,
    ARRAYINFO_SIZE = 32,
};

// Request codes of the element service.
enum : LONG {
    VALUE_GET = 1,
    VALUE_STORE = 2,
    VALUE_CLEAR = 3,
};

// Request codes of the array service.
enum : LONG {
    ARRAY_GET_INFO = 1,
    ARRAY_CREATE = 2,
    ARRAY_FREE = 4,
};

// The statuses both services answer; 0 is success. An extender turns them
// into its messages by number, so each number means what its message says.
enum : LONG {
    HOST_ARRAY_RECORD_SIZE = 2,   // array service: the array record is not 40 bytes
    HOST_NOT_AN_ARRAY = 3,        // the array record does not name an array
    HOST_NO_SUCH_ARRAY = 4,       // the array record names no live array
    HOST_BAD_TEXT = 5,            // store: a text flag with a null text address
    HOST_VALUE_RECORD_SIZE = 6,   // element service: no value record, or not 40 bytes
    HOST_INFO_SIZE = 7,           // describe, create: no description, or not 32 bytes;
                                    // free: a description passed
    HOST_OUT_OF_BOUNDS = 8,       // an index at or past the size of a dimension in use,
                                    // or other than 0 for a dimension not in use
    HOST_BAD_DIMENSION = 8,       // create: a dimension count outside 1 to 5, or a
                                    // size of 0 in use
    HOST_ZERO_THEN_NONZERO = 9,   // create: a size other than 0 past the dimensions in use
    HOST_TOO_LARGE = 10,          // create: more elements than the host's limit
    HOST_NO_MEMORY = 11,          // create: no memory for the elements
    HOST_EMBEDDED_ARRAY = 13,     // store: the value is itself an array
    HOST_FOREIGN_VARIANT = 14,    // store: a VARIANT that holds none of this host's interfaces
    HOST_NO_TEXT_MEMORY = 15,     // get, store, clear: no memory for a text or the request;
                                    // store: a text past the host's text budget
    HOST_INVALID_REQUEST = 16,    // an unknown request code
    HOST_IN_STRING_SPACE = 17,    // store: the value's text lies in the host's string space
};

// The element service: get, store or clear the element at five indices.
typedef LONG(REFHOST_CDECL *HostArrayValue)(LPVOID hHost, WilValue *lpvvArray, DWORD dwIndex0,
                                            DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3,
                                            DWORD dwIndex4, WilValue *lpvvValue, LONG nValueSize,
                                            LONG nRequest);

// The array service: describe, create or free a whole array.
typedef LONG(REFHOST_CDECL *HostArrayControl)(LPVOID hHost, WilValue *lpvvArray, LONG nArraySize,
                                              ArrayInfo *lpInfo, LONG nInfoSize, LONG nRequest);

// ---------------------------------------------------------------------------
// The entry records and calls

// The host's record of services, handed to the extender with every call.
// The words around the named fields are the host's own.
struct HostServices {
    DWORD dwHostOnly0[2];
    DWORD dwHostVersion;
    DWORD dwHostOnly1[2];
    LPVOID hHost;  // passed back first with every service request
    DWORD dwHostOnly2[3];
    HostArrayValue lpfnArrayValue;
    HostArrayControl lpfnArrayControl;
};

static_assert(offsetof(HostServices, dwHostVersion) == 0x08);
static_assert(ADDRESSES_32 ? offsetof(HostServices, hHost) == 0x14 &&
                                 offsetof(HostServices, lpfnArrayValue) == 0x24 &&
                                 offsetof(HostServices, lpfnArrayControl) == 0x28
                           : offsetof(HostServices, hHost) == 0x18 &&
                                 offsetof(HostServices, lpfnArrayValue) == 0x30 &&
                                 offsetof(HostServices, lpfnArrayControl) == 0x38);

// The host's result callback: the kind (0 for a result), the host's own
// parameter of the call, its services, and the result or error text.
typedef LONG(REFHOST_STDCALL *HostResult)(LONG nKind, DWORD dwHostParam,
                                          HostServices *lpHostServices, WilValue *lpvvValue);

// Kinds the host receives with a result or an error.
enum : LONG {
    KIND_OK = 0,                // a result, not an error
    KIND_PLAIN = -1,            // any other error
    KIND_HOST_OR_MEMORY = -3,   // no memory, a failed host request, or an array
                                // where ArrayResize takes its initial value
    KIND_VARIANT_VALUE = 0x200, // an element held a VARIANT, which is not read
};

// The record enumeration fills: one script function the extender offers.
struct CommandExt {
    LONG lId;           // its function code; -1 ends the table
    LONG lKind;         // ENTRY_FUNCTION for a script function
    DWORD dwArgTypes;   // ARG_TYPE_BITS per argument, the first lowest
    DWORD dwReserved;
    BYTE bMinArgs;
    BYTE bOptArgs;
    WORD wReserved;
    WORD wNameLen;      // the name's length, set by enumeration
    CHAR szName[34];
};

static_assert(sizeof(CommandExt) == 56 && offsetof(CommandExt, dwArgTypes) == 8 &&
              offsetof(CommandExt, bMinArgs) == 16 && offsetof(CommandExt, bOptArgs) == 17 &&
              offsetof(CommandExt, wNameLen) == 20 && offsetof(CommandExt, szName) == 22);

// Kinds of an enumerated entry: a script function, and the other kind,
// which TesseraVersion counts apart.
enum : LONG {
    ENTRY_FUNCTION = 2,
    ENTRY_OTHER = 3,
};

// The types an entry declares for its arguments, as the host converts a
// script's values to them.
enum : DWORD {
    ARG_INTEGER = 0x0,
    ARG_STRING = 0x1,
    ARG_ARRAY = 0x3,
    ARG_ANY = 0xF,
};
// Each argument's type takes four bits of dwArgTypes, argument 1 lowest;
// the word has room for eight, and later arguments have no declared type.
constexpr int ARG_TYPE_BITS = 4;
constexpr DWORD ARG_TYPE_MASK = (DWORD{1} << ARG_TYPE_BITS) - 1;
constexpr int TYPED_ARGS = 32 / ARG_TYPE_BITS;

// Control codes of the main entry point; every other code calls a function.
enum : LONG {
    CODE_INITIALIZE = -1,
    CODE_ENUMERATE = -2,
    CODE_TERMINATE = -3,
};

// Requests of the query entry point.
enum : LONG {
    QUERY_NAME_AND_VERSION = 1,
    QUERY_INTERFACE_LEVEL = 2,
};

// The main entry point: two words the host does not use, the call's own
// parameter, the code, the result callback, the services, the context
// slot, the data (argument records, or a buffer), its count, and the
// record that receives an error text.
typedef LONG(REFHOST_STDCALL *WILExtender2Fn)(DWORD dwArg1, DWORD dwArg2, DWORD dwHostParam,
                                              DWORD dwCode, HostResult lpfnResult,
                                              HostServices *lpHostServices, LPVOID *lppContext,
                                              LPVOID lpData, LONG nData, WilValue *lpvvError);
// The query entry point: request, data, count.
typedef LONG(REFHOST_STDCALL *WILExtenderQueryFn)(DWORD dwRequest, LPVOID lpData, LONG nData);

// ---------------------------------------------------------------------------

// A record, or a function address, handed to the other side of the
// interface as its bytes, read through that side's own declaration. A
// program that links the host and the extender's internals together passes
// them this way, as a host and a loaded library do, so that each side reads
// the bytes with its own layout.
template <typename To, typename From>
To Across(const From &from)
{
    static_assert(sizeof(To) == sizeof(From), "both sides must agree on the record's size");
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(static_cast<void *>(&to), &from, sizeof to);
    return to;
}

}  // namespace refhost
