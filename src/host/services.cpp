// Wrappers of the host's two array services. Each maps a failed request to
// one numbered message of its family; nothing else interprets host statuses.
#include "convert/convert.h"
#include "core/float_guard.h"
#include "core/messages.h"
#include "host/host.h"

// A negative status is mapped like one above the limit: the family's plain
// message with the status as parameter, never a number without a text.
void MapFailedStatus(ExtenderContext *lpContext, LONG nStatus, StatusFamily family)
{
    const LONG nOffset = nStatus >= 1 && nStatus <= family.nLimit ? nStatus : 1;
    SetErrorOfKind(lpContext, family.nBase + nOffset, KIND_FAILURE);
    LongToString(nStatus, lpContext->szErrorParam);
}

// An element holding an OLE VARIANT is refused, and its VARIANT released.
// Releasing it runs the host's own object code, so it runs in the host's
// floating-point state as the services do.
void RefuseVariant(ExtenderContext *lpContext, WilValue *lpvvValue)
{
    if (!(lpvvValue->fType & WV_VARIANT)) return;
    SetErrorOfKind(lpContext, MSG_VARIANT, KIND_VARIANT);
    CallHost(lpContext, [=] { return static_cast<LONG>(VariantClear(&lpvvValue->varData)); });
}

namespace {

LONG RequestArray(ExtenderContext *lpContext, WilValue *lpvvArray, ArrayInfo *lpInfo,
                  LONG nRequest)
{
    return CallHost(lpContext, [=] {
        return lpContext->lpfnArrayControl(lpContext->hHost, lpvvArray, WILVALUE_SIZE, lpInfo,
                                           lpInfo ? static_cast<LONG>(ARRAYINFO_SIZE) : 0,
                                           nRequest);
    });
}

}  // namespace

void GetArrayInfo(ExtenderContext *lpContext, WilValue *lpvvArray, ArrayInfo *lpInfo)
{
    MapStatus(lpContext, RequestArray(lpContext, lpvvArray, lpInfo, ARRAY_GET_INFO), ARRAY_FAMILY);
}

void CreateArray(ExtenderContext *lpContext, WilValue *lpvvArray, ArrayInfo *lpInfo)
{
    MapStatus(lpContext, RequestArray(lpContext, lpvvArray, lpInfo, ARRAY_CREATE), ARRAY_FAMILY);
}

void FreeArray(ExtenderContext *lpContext, WilValue *lpvvArray)
{
    RequestArray(lpContext, lpvvArray, nullptr, ARRAY_FREE);
}

// A failed get goes no further: the record the host may have touched is not
// looked at, so a stale VARIANT bit in it is not released.
void FetchArrayValue(ExtenderContext *lpContext, WilValue *lpvvArray, const Subscript *lpSub,
                     WilValue *lpvvValue)
{
    LONG nStatus = RequestValue(lpContext, lpvvArray, lpSub->dwIndex, lpvvValue, VALUE_GET);
    if (nStatus != 0) {
        MapStatus(lpContext, nStatus, GET_FAMILY);
        return;
    }
    RefuseVariant(lpContext, lpvvValue);
}

void StoreArrayValue(ExtenderContext *lpContext, WilValue *lpvvArray, const Subscript *lpSub,
                     WilValue *lpvvValue)
{
    MapStatus(lpContext, RequestValue(lpContext, lpvvArray, lpSub->dwIndex, lpvvValue, VALUE_STORE),
              STORE_FAMILY);
}

void ClearArrayItem(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwIndex0,
                    DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3, DWORD dwIndex4)
{
    const DWORD dwIndex[MAX_DIMS] = {dwIndex0, dwIndex1, dwIndex2, dwIndex3, dwIndex4};
    // The host gets a record it may look at, so none of it is left unset.
    WilValue vvScratch{};
    MapStatus(lpContext, RequestValue(lpContext, lpvvArray, dwIndex, &vvScratch, VALUE_CLEAR),
              CLEAR_FAMILY);
}
