// The table of script functions and the path of one script function call.
#pragma once

#include "core/context.h"

// Runs one script function: unpacks the host's argument records, with the
// function's defaults, and calls its operation.
typedef void (*Operation)(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs);

// The host's view of a function (copied out by enumeration) and ours.
struct CommandEntry {
    CommandExt cmd;
    Operation lpfnOperation = nullptr;  // null: the code answers as an unknown function
};

// Entry kinds: every table entry is a script function.
enum : LONG {
    KIND_FUNCTION = 2,
    KIND_OTHER = 3,
};

// The ten functions, then the end marker whose lId is END_OF_TABLE (table.cpp).
constexpr LONG END_OF_TABLE = -1;
extern const CommandEntry CommandExtTable[];

// Readies the context for a call with the host's services of that call;
// the tests of internal routines start their calls through it too.
void PrepareContext(ExtenderContext *lpContext, const HostServices *lpHostServices);
LONG CallScriptFunction(ExtenderContext *lpContext, LONG nCode, DWORD dwHostParam,
                        HostResult lpfnResult, HostServices *lpHostServices, WilValue *lpvvArgs,
                        LONG nArgs, WilValue *lpvvError);
