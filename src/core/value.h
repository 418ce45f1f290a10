// The host's 40-byte value record and its type flags, shared byte for byte
// with the host: arguments, results, array elements and arrays themselves.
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
    DWORD dwHostOnly;  // the host's; never read, set only in records made here
};

static_assert(offsetof(WilValue, dValue) == 0x10 && offsetof(WilValue, lValue) == 0x18 &&
              offsetof(WilValue, fType) == 0x1C && offsetof(WilValue, lpString) == 0x20);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(WilValue) == 40);
#endif
