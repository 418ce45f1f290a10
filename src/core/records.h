// The records the extender shares with the host byte for byte. On the 32-bit
// DLL their layout is the host's and is checked below; the 64-bit native
// build keeps the same fields in the same order with pointer-sized addresses.
#pragma once

#include <cstddef>

#include "core/value.h"
#include "host/arrays.h"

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
// enumeration fills. Every field starts at 0, so that a table entry names
// only the fields it sets.
struct CommandExt {
    LONG lId = 0;
    LONG lKind = 0;
    DWORD dwArgTypes = 0;
    DWORD dwReserved = 0;
    BYTE bMinArgs = 0;
    BYTE bOptArgs = 0;
    WORD wReserved = 0;
    WORD wNameLen = 0;
    CHAR szName[34] = "";
};

// Request sizes the host checks: always the 32-bit record sizes.
enum : LONG {
    WILVALUE_SIZE = 40,
    ARRAYINFO_SIZE = 32,
};

static_assert(sizeof(CommandExt) == 56 && offsetof(CommandExt, bMinArgs) == 16 &&
              offsetof(CommandExt, wNameLen) == 20 && offsetof(CommandExt, szName) == 22);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(HostServices, dwHostVersion) == 0x08 &&
              offsetof(HostServices, hHost) == 0x14 &&
              offsetof(HostServices, lpfnArrayValue) == 0x24 &&
              offsetof(HostServices, lpfnArrayControl) == 0x28);
#endif
