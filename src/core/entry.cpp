// The library entry and the two exports: the host's queries, initialization,
// enumeration of the function table, termination and script function calls.
#include "core/exports.h"

#include "convert/convert.h"
#include "core/commands.h"
#include "core/context.h"
#include "core/float_guard.h"
#include "core/messages.h"

HINSTANCE hinstDLL;
BYTE LowerTable[256];

namespace {

// The oldest host version that offers the services the extender needs.
constexpr DWORD MIN_HOST_VERSION = 1004;
// The interface level the extender speaks.
constexpr LONG INTERFACE_LEVEL = 4;
// Texts of the string table are loaded through a buffer of this size.
constexpr int TEXT_BUFFER_SIZE = 256;
// The part of a table entry copied to the host as it stands: lId to wReserved.
constexpr int FIXED_ENTRY_BYTES = 20;

constexpr CHAR szHostTooOld[] = "Tessera requires DedEzova 2004B or later.";

// Copies a text into a caller's buffer of nSize bytes, cut to fit.
void CopyToBuffer(LPVOID lpBuffer, LONG nSize, LPCSTR lpszText)
{
    if (lpBuffer && nSize > 0) lstrcpynA(static_cast<LPSTR>(lpBuffer), lpszText, nSize);
}

// The number read from a string of the table, 0 when it does not convert.
LONG LoadNumber(UINT uId)
{
    CHAR szText[TEXT_BUFFER_SIZE] = "";
    LoadStringA(hinstDLL, uId, szText, sizeof szText);
    LONG nValue = 0;
    StringToLong(szText, &nValue);
    return nValue;
}

// Both builds fold case through the system's single-character lower-casing.
void BuildLowerTable()
{
    for (UINT b = 0; b < 256; ++b)
        LowerTable[b] = static_cast<BYTE>(
            reinterpret_cast<UINT_PTR>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(b)))));
}

LONG Initialize(const HostServices *lpHostServices, LPVOID *lppContext, LPVOID lpBuffer, LONG nSize)
{
    if (lpHostServices->dwHostVersion < MIN_HOST_VERSION) {
        CopyToBuffer(lpBuffer, nSize, szHostTooOld);
        return -1;
    }
    auto *lpContext =
        static_cast<ExtenderContext *>(Allocate(nullptr, sizeof(ExtenderContext), ALLOC_PLAIN));
    if (!lpContext) {
        if (lpBuffer && nSize > 0) LoadStringA(hinstDLL, MSG_NO_MEMORY, static_cast<LPSTR>(lpBuffer), nSize);
        return -1;
    }
    lpContext->lpMemChain = nullptr;
    // The context's block is uncleared, and both records reach the host:
    // every byte of them is set once here, the result's forms again by
    // every call.
    lpContext->vvZero = WilValue{};
    SetInteger(&lpContext->vvZero, 0);
    lpContext->vvResult = WilValue{};
    lpContext->nWorkSize = 0;
    lpContext->lpWork = nullptr;
    lpContext->lpFloatGuard = nullptr;
    *lppContext = lpContext;
    BuildLowerTable();
    return INITIALIZED;
}

// Copies entry N to the host with its name lower-cased; 0 past the end.
LONG Enumerate(CommandExt *lpRecord, LONG nEntry)
{
    if (nEntry < 0) return 0;
    for (LONG n = 0; n <= nEntry; ++n)
        if (CommandExtTable[n].cmd.lId == END_OF_TABLE) return 0;
    if (!lpRecord) return 1;
    const CommandExt &entry = CommandExtTable[nEntry].cmd;
    const BYTE *lpSource = reinterpret_cast<const BYTE *>(&entry);
    BYTE *lpDest = reinterpret_cast<BYTE *>(lpRecord);
    for (int i = 0; i < FIXED_ENTRY_BYTES; ++i) lpDest[i] = lpSource[i];
    WORD wLength = 0;
    while ((lpRecord->szName[wLength] = static_cast<CHAR>(
                LowerTable[static_cast<BYTE>(entry.szName[wLength])])) != '\0')
        ++wLength;
    lpRecord->wNameLen = wLength;
    return 1;
}

}  // namespace

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE hinstModule, DWORD, LPVOID)
{
    hinstDLL = hinstModule;
    return TRUE;
}
#else
// A shared object has no entry notification; its load is the one that counts.
[[gnu::constructor]] static void NoteModuleLoaded() { hinstDLL = reinterpret_cast<HINSTANCE>(&hinstDLL); }
#endif

extern "C" LONG TESSERA_STDCALL WILExtenderQuery(DWORD dwRequest, LPVOID lpData, LONG nData)
{
    switch (static_cast<short>(dwRequest & 0xFFFF)) {
    case QUERY_NAME_AND_VERSION:
        if (lpData && nData > 0) {
            CHAR szName[TEXT_BUFFER_SIZE] = "";
            LoadStringA(hinstDLL, STR_DISPLAY_NAME, szName, sizeof szName);
            CopyToBuffer(lpData, nData, szName);
        }
        return LoadNumber(STR_VERSION);
    case QUERY_INTERFACE_LEVEL: {
        const LONG *lpLevels = static_cast<const LONG *>(lpData);
        for (LONG n = 0; lpLevels && n < nData; ++n)
            if (lpLevels[n] == INTERFACE_LEVEL) return INTERFACE_LEVEL;
        return -1;
    }
    default:
        return 0;
    }
}

extern "C" LONG TESSERA_STDCALL WILExtender2(DWORD, DWORD, DWORD dwHostParam, DWORD dwCode,
                                             HostResult lpfnResult, HostServices *lpHostServices,
                                             LPVOID *lppContext, LPVOID lpData, LONG nData,
                                             WilValue *lpvvError)
{
    FloatGuard guard;
    const LONG nCode = static_cast<short>(dwCode & 0xFFFF);
    switch (nCode) {
    case CODE_INITIALIZE:
        return Initialize(lpHostServices, lppContext, lpData, nData);
    case CODE_ENUMERATE:
        return Enumerate(static_cast<CommandExt *>(lpData), nData);
    case CODE_TERMINATE:
        Free(*lppContext);
        return 1;
    default: {
        // Every call into the host (its services, the result callback, a
        // VARIANT's release) goes through this entry's guard, which the
        // context holds for the length of this call only.
        auto *lpContext = static_cast<ExtenderContext *>(*lppContext);
        lpContext->lpFloatGuard = &guard;
        const LONG nReturn = CallScriptFunction(lpContext, nCode, dwHostParam, lpfnResult,
                                                lpHostServices, static_cast<WilValue *>(lpData),
                                                nData, lpvvError);
        lpContext->lpFloatGuard = nullptr;
        return nReturn;
    }
    }
}
