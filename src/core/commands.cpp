// The dispatch of one script function call, and the end of a call that
// turns its outcome into exactly one callback to the host.
#include "core/commands.h"

#include "core/exports.h"
#include "core/float_guard.h"
#include "core/messages.h"
#include "host/host.h"

namespace {

// A message from the string table is at most this long; with the longest
// parameter it fits the formatted buffer.
constexpr int MESSAGE_SIZE = 128;
constexpr int FORMATTED_SIZE = 256;

// The operation serving a function code, or null for a code without one.
Operation FindOperation(LONG nCode)
{
    for (const CommandEntry *lpEntry = CommandExtTable; lpEntry->cmd.lId != END_OF_TABLE; ++lpEntry)
        if (lpEntry->cmd.lId == nCode) return lpEntry->lpfnOperation;
    return nullptr;
}

// Loads the message of nError and puts the parameter in place of its "%s";
// an id without a text gives an empty message.
void FormatError(const ExtenderContext *lpContext, LPSTR lpszOut)
{
    CHAR szMessage[MESSAGE_SIZE];
    szMessage[0] = '\0';
    LoadStringA(hinstDLL, static_cast<UINT>(lpContext->nError), szMessage, sizeof szMessage);
    wsprintfA(lpszOut, szMessage, lpContext->szErrorParam);
}

}  // namespace

// Every call starts from no error, kind -1, an empty parameter and the
// integer 0 as result, with the host's services of this call.
void PrepareContext(ExtenderContext *lpContext, const HostServices *lpHostServices)
{
    lpContext->hHost = lpHostServices->hHost;
    lpContext->lpfnArrayValue = lpHostServices->lpfnArrayValue;
    lpContext->lpfnArrayControl = lpHostServices->lpfnArrayControl;
    lpContext->nError = 0;
    lpContext->nErrorKind = KIND_ERROR;
    lpContext->szErrorParam[0] = '\0';
    SetInteger(&lpContext->vvResult, 0);
}

// One script function call, from the host's arguments to its one result
// callback. Whatever the outcome, the call memory is released before return.
LONG CallScriptFunction(ExtenderContext *lpContext, LONG nCode, DWORD dwHostParam,
                        HostResult lpfnResult, HostServices *lpHostServices, WilValue *lpvvArgs,
                        LONG nArgs, WilValue *lpvvError)
{
    PrepareContext(lpContext, lpHostServices);
    if (Operation lpfnOperation = FindOperation(nCode))
        lpfnOperation(lpContext, lpvvArgs, nArgs);
    else
        SetError(lpContext, MSG_UNKNOWN_FUNCTION);

    LONG nReturn;
    if (lpContext->nError == 0) {
        nReturn = CallHost(lpContext, [&] {
            return lpfnResult(KIND_RESULT, dwHostParam, lpHostServices, &lpContext->vvResult);
        });
    } else {
        // The host must not keep an array that a failed call created.
        if (lpContext->vvResult.fType == WV_ARRAY) FreeArray(lpContext, &lpContext->vvResult);
        CHAR szText[FORMATTED_SIZE];
        FormatError(lpContext, szText);
        lpvvError->fType = WV_STRING;
        lpvvError->lpString = szText;
        nReturn = CallHost(lpContext, [&] {
            return lpfnResult(lpContext->nErrorKind, dwHostParam, lpHostServices, lpvvError);
        });
    }
    FreeMemChain(lpContext);
    FreeWorkSpace(lpContext);
    return nReturn;
}
