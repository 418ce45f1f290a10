// The records the extender shares with the host byte for byte. On the 32-bit
// DLL their layout is the host's and is checked below; the 64-bit native
// build keeps the same fields in the same order with pointer-sized addresses.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// Type flags of a value. A value may carry several forms at once.
enum : DWORD {
    WV_INT = 0x1,          // lValue is valid
    WV_STRING = 0x2,       // lpString is a narrow text
    WV_NOKEY_INT = 0x4,    // host flag: with WV_INT, the value is no sort key
    WV_FLOAT = 0x20,       // dValue is valid
    WV_NOKEY_INT2 = 0x40,  // host flag: as WV_NOKEY_INT
    WV_UNICODE = 0x80,     // lpString is a UTF-16 text; wins over WV_STRING
    WV_ARRAY = 0x100,      // the record names a host array (tested by equality)
    WV_VARIANT = 0x200,    // varData holds an OLE VARIANT the extender cannot use
};

// The host's 40-byte value record: arguments, results, elements and arrays.
struct WilValue {
    VARIANT varData;
    double dValue;
    LONG lValue;
    DWORD fType;
    LPSTR lpString;
    DWORD dwHostOnly;  // the host's; never read or written here
};

// The shape of an array: five dimension sizes and how many are in use.
struct ArrayInfo {
    DWORD dwDim[5];
    BYTE nDims;
    BYTE bHostOnly[11];
};

// The position of one element: one index per dimension, the row first.
struct Subscript {
    DWORD dwIndex[5];
};

// The host's element service: get (1), store (2) or clear (3) one element.
typedef LONG(TESSERA_CDECL *HostArrayValue)(LPVOID hHost, WilValue *lpvvArray, DWORD dwIndex0,
                                            DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3,
                                            DWORD dwIndex4, WilValue *lpvvValue, LONG nValueSize,
                                            LONG nRequest);

// The host's array service: describe (1), create (2) or free (4) an array.
typedef LONG(TESSERA_CDECL *HostArrayControl)(LPVOID hHost, WilValue *lpvvArray, LONG nArraySize,
                                              ArrayInfo *lpInfo, LONG nInfoSize, LONG nRequest);

// The host's record of services; the extender reads only the named fields.
struct HostServices {
    BYTE bHostOnly0[8];
    DWORD dwHostVersion;
    BYTE bHostOnly1[8];
    LPVOID hHost;
    BYTE bHostOnly2[12];
    HostArrayValue lpfnArrayValue;
    HostArrayControl lpfnArrayControl;
};

// The host's result callback: kind, its own parameter, its services, value.
typedef LONG(TESSERA_STDCALL *HostResult)(LONG nKind, DWORD dwHostParam,
                                          HostServices *lpHostServices, WilValue *lpvvValue);

// One entry of the script function table, and the host's record that
// enumeration fills.
struct CommandExt {
    LONG lId;
    LONG lKind;
    DWORD dwArgTypes;
    DWORD dwReserved;
    BYTE bMinArgs;
    BYTE bOptArgs;
    WORD wReserved;
    WORD wNameLen;
    CHAR szName[34];
};

// Request sizes the host checks: always the 32-bit record sizes.
enum : LONG {
    WILVALUE_SIZE = 40,
    ARRAYINFO_SIZE = 32,
};

static_assert(sizeof(ArrayInfo) == 32 && offsetof(ArrayInfo, nDims) == 0x14);
static_assert(sizeof(Subscript) == 20);
static_assert(sizeof(CommandExt) == 56 && offsetof(CommandExt, bMinArgs) == 16 &&
              offsetof(CommandExt, wNameLen) == 20 && offsetof(CommandExt, szName) == 22);
static_assert(offsetof(WilValue, dValue) == 0x10 && offsetof(WilValue, lValue) == 0x18 &&
              offsetof(WilValue, fType) == 0x1C && offsetof(WilValue, lpString) == 0x20);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(WilValue) == 40);
static_assert(offsetof(HostServices, dwHostVersion) == 0x08 &&
              offsetof(HostServices, hHost) == 0x14 &&
              offsetof(HostServices, lpfnArrayValue) == 0x24 &&
              offsetof(HostServices, lpfnArrayControl) == 0x28);
#endif
