// The extender's two exported entry points, as the host sees them.
#pragma once

#include "core/records.h"

#ifdef _WIN32
#define TESSERA_EXPORT
#else
#define TESSERA_EXPORT __attribute__((visibility("default")))
#endif

// Control codes of WILExtender2; every other code is a script function.
enum : LONG {
    CODE_INITIALIZE = -1,
    CODE_ENUMERATE = -2,
    CODE_TERMINATE = -3,
};

// WILExtender2's answer to a successful initialization: the number of
// script functions, which is also the lowest function code.
constexpr LONG INITIALIZED = 10;

// Requests of WILExtenderQuery.
enum : LONG {
    QUERY_NAME_AND_VERSION = 1,
    QUERY_INTERFACE_LEVEL = 2,
};

extern "C" {
TESSERA_EXPORT LONG TESSERA_STDCALL WILExtenderQuery(DWORD dwRequest, LPVOID lpData, LONG nData);
TESSERA_EXPORT LONG TESSERA_STDCALL WILExtender2(DWORD dwArg1, DWORD dwArg2, DWORD dwHostParam,
                                                 DWORD dwCode, HostResult lpfnResult,
                                                 HostServices *lpHostServices, LPVOID *lppContext,
                                                 LPVOID lpData, LONG nData, WilValue *lpvvError);
}

typedef LONG(TESSERA_STDCALL *WILExtenderQueryFn)(DWORD, LPVOID, LONG);
typedef LONG(TESSERA_STDCALL *WILExtender2Fn)(DWORD, DWORD, DWORD, DWORD, HostResult,
                                              HostServices *, LPVOID *, LPVOID, LONG, WilValue *);
