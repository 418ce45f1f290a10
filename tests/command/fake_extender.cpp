// A stand-in extender that breaks the host's rules on purpose, so that the
// command's checks of an extender can be seen to work. Built five ways:
// FAKE_STARTUP 0 starts normally, 1 refuses to initialize, 2 does not
// offer interface level 4, 3 enumerates a name longer than its field, 4
// enumerates without end.
//
// Its one script function, misbehave(n [, value]), does by n:
//   0  no result callback at all
//   1  the result callback with a host parameter not of this call
//   2  creates a host array that it never returns, then answers 7
//   3  changes its argument record, then answers 7
//   5  answers an array the host never made
//   6  frees the array given as value, then answers 7
//   7  answers an error whose long text holds control bytes
//   8  is interrupted as by Ctrl-C, then answers 7
//   any other: two result callbacks
#include <csignal>
#include <cstring>

#include "core/exports.h"

namespace {

// What the real extender answers, where this one plays along; a successful
// initialization answers INITIALIZED from the real one's header.
constexpr LONG LEVEL = 4;
constexpr LONG REFUSED = -1;
constexpr LONG MISBEHAVE_CODE = 10;
constexpr char szRefusal[] = "this extender refuses every host";
// The array service's create and free requests, and the shape of the
// orphan array.
constexpr LONG CREATE_REQUEST = 2;
constexpr LONG FREE_REQUEST = 4;
constexpr DWORD ORPHAN_ELEMENTS = 3;
// An array number no host of the tests reaches.
constexpr LONG UNKNOWN_ARRAY = 999999;
// The error's kind, and its text: an escape sequence that would turn a
// terminal red, a NUL-free run far past any message's length.
constexpr LONG ERROR_KIND = -1;
constexpr char szMessageStart[] = "7: \x1b[31mred";
constexpr std::size_t LONG_MESSAGE_BYTES = 100000;
char szLongMessage[LONG_MESSAGE_BYTES + 1];
// A name that fills its field with no NUL, and the length it claims.
constexpr WORD BROKEN_NAME_LENGTH = 0xFFFF;

LONG context;  // the slot receives its address; nothing is kept in it

LONG Answer(HostResult lpfnResult, DWORD dwHostParam, HostServices *lpHostServices, LONG nValue)
{
    WilValue vvResult = {};
    vvResult.fType = WV_INT;
    vvResult.lValue = nValue;
    return lpfnResult(0, dwHostParam, lpHostServices, &vvResult);
}

LONG AnswerUnknownArray(HostResult lpfnResult, DWORD dwHostParam, HostServices *lpHostServices)
{
    WilValue vvResult = {};
    vvResult.fType = WV_ARRAY;
    vvResult.lValue = UNKNOWN_ARRAY;
    return lpfnResult(0, dwHostParam, lpHostServices, &vvResult);
}

LONG AnswerLongError(HostResult lpfnResult, DWORD dwHostParam, HostServices *lpHostServices)
{
    std::memset(szLongMessage, 'x', LONG_MESSAGE_BYTES);
    std::memcpy(szLongMessage, szMessageStart, sizeof szMessageStart - 1);
    WilValue vvError = {};
    vvError.fType = WV_STRING;
    vvError.lpString = szLongMessage;
    return lpfnResult(ERROR_KIND, dwHostParam, lpHostServices, &vvError);
}

}  // namespace

extern "C" {

LONG TESSERA_STDCALL WILExtenderQuery(DWORD dwRequest, LPVOID lpData, LONG nData)
{
    if ((dwRequest & 0xFFFF) != QUERY_INTERFACE_LEVEL) return 0;
    const LONG *lpLevels = static_cast<const LONG *>(lpData);
    for (LONG n = 0; n < nData; ++n)
        if (lpLevels[n] == LEVEL) return FAKE_STARTUP == 2 ? REFUSED : LEVEL;
    return REFUSED;
}

LONG TESSERA_STDCALL WILExtender2(DWORD, DWORD, DWORD dwHostParam, DWORD dwCode, HostResult lpfnResult,
                                  HostServices *lpHostServices, LPVOID *lppContext, LPVOID lpData,
                                  LONG nData, WilValue *)
{
    switch (static_cast<short>(dwCode)) {
    case CODE_INITIALIZE:
        if (FAKE_STARTUP == 1) {
            std::strncpy(static_cast<char *>(lpData), szRefusal, static_cast<std::size_t>(nData));
            return REFUSED;
        }
        *lppContext = &context;
        return INITIALIZED;
    case CODE_ENUMERATE: {
        if (nData != 0 && FAKE_STARTUP != 4) return 0;
        CommandExt entry = {MISBEHAVE_CODE, 2, 0xF0, 0, 1, 1, 0, 9, "misbehave"};
        if (FAKE_STARTUP == 3) {
            std::memset(entry.szName, 'm', sizeof entry.szName);
            entry.wNameLen = BROKEN_NAME_LENGTH;
        }
        if (lpData) std::memcpy(lpData, &entry, sizeof entry);
        return 1;
    }
    case CODE_TERMINATE:
        return 1;
    }

    WilValue *lpvvArgs = static_cast<WilValue *>(lpData);
    switch (lpvvArgs[0].lValue) {
    case 0:
        return 0;
    case 1:
        return Answer(lpfnResult, dwHostParam + 1, lpHostServices, 7);
    case 2: {
        WilValue vvOrphan = {};
        ArrayInfo info = {{ORPHAN_ELEMENTS, 0, 0, 0, 0}, 1, {}};
        lpHostServices->lpfnArrayControl(lpHostServices->hHost, &vvOrphan, WILVALUE_SIZE, &info,
                                         ARRAYINFO_SIZE, CREATE_REQUEST);
        return Answer(lpfnResult, dwHostParam, lpHostServices, 7);
    }
    case 3:
        lpvvArgs[0].lValue = -3;
        return Answer(lpfnResult, dwHostParam, lpHostServices, 7);
    case 5:
        return AnswerUnknownArray(lpfnResult, dwHostParam, lpHostServices);
    case 6:
        lpHostServices->lpfnArrayControl(lpHostServices->hHost, &lpvvArgs[1], WILVALUE_SIZE, nullptr, 0,
                                         FREE_REQUEST);
        return Answer(lpfnResult, dwHostParam, lpHostServices, 7);
    case 7:
        return AnswerLongError(lpfnResult, dwHostParam, lpHostServices);
    case 8:
        std::raise(SIGINT);
        return Answer(lpfnResult, dwHostParam, lpHostServices, 7);
    }
    Answer(lpfnResult, dwHostParam, lpHostServices, 1);
    return Answer(lpfnResult, dwHostParam, lpHostServices, 2);
}

}  // extern "C"
