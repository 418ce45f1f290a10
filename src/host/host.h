// Every request the extender makes of the host's array services, and the
// row walk and copy built on them. A failed request leaves its numbered
// message in the context; the caller tests nError after each step.
#pragma once

#include "core/context.h"
#include "core/float_guard.h"

// Request codes of the host's element service.
enum : LONG {
    VALUE_GET = 1,
    VALUE_STORE = 2,
    VALUE_CLEAR = 3,
};

// Request codes of the host's array service.
enum : LONG {
    ARRAY_GET_INFO = 1,
    ARRAY_CREATE = 2,
    ARRAY_FREE = 4,
};

// A family of messages: base + status names the status's own message when
// the status is 1 to the limit; any other failure gets the plain base + 1.
struct StatusFamily {
    LONG nBase;
    LONG nLimit;
};

// The wrappers' families; each limit is the highest status whose own
// message the family has for that request.
constexpr StatusFamily GET_FAMILY = {2000, 16};
constexpr StatusFamily STORE_FAMILY = {2100, 17};
constexpr StatusFamily ARRAY_FAMILY = {2200, 15};
constexpr StatusFamily CLEAR_FAMILY = {2300, 15};
// The element copy of a row copy maps both of its requests up to 15 only.
constexpr StatusFamily COPY_GET_FAMILY = {2000, 15};
constexpr StatusFamily COPY_STORE_FAMILY = {2100, 15};

// Row copies pass each element's text through the work space, which is
// reused only while larger than the request: reserving this much first lets
// every narrow text of up to 1021 characters (UTF-16: 509 units) reuse it.
constexpr LONG ROW_COPY_WORK_SPACE = 1024;

void GetArrayInfo(ExtenderContext *lpContext, WilValue *lpvvArray, ArrayInfo *lpInfo);
void CreateArray(ExtenderContext *lpContext, WilValue *lpvvArray, ArrayInfo *lpInfo);
void FetchArrayValue(ExtenderContext *lpContext, WilValue *lpvvArray, const Subscript *lpSub,
                     WilValue *lpvvValue);
void StoreArrayValue(ExtenderContext *lpContext, WilValue *lpvvArray, const Subscript *lpSub,
                     WilValue *lpvvValue);
void ClearArrayItem(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwIndex0,
                    DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3, DWORD dwIndex4);
// Releases an array the failed call had created; its status is not looked at.
void FreeArray(ExtenderContext *lpContext, WilValue *lpvvArray);

LONG NextInRow(const ArrayInfo *lpInfo, Subscript *lpSub);
LONG ExistsInRow(const ArrayInfo *lpInfo, const Subscript *lpSub);
void CopyArrayItem(ExtenderContext *lpContext, WilValue *lpvvSource, const Subscript *lpSourceSub,
                   WilValue *lpvvDest, const Subscript *lpDestSub);
void CopyArrayRow(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpSourceInfo,
                  DWORD dwSourceRow, WilValue *lpvvDest, const ArrayInfo *lpDestInfo,
                  DWORD dwDestRow, WilValue *lpvvFill);
void DedEzovaStringToLocal(ExtenderContext *lpContext, WilValue *lpvvValue, AllocMode nMode);

// Sets nError, kind -3 and the status as parameter for a failed request's
// status (nonzero), mapped through its family.
void MapFailedStatus(ExtenderContext *lpContext, LONG nStatus, StatusFamily family);

// Maps a request's status through its family: a failed request sets nError,
// kind -3 and the status as parameter. The row copy passes its own families.
// Inline, as the request below, since a row copy makes two requests an
// element and their calls cost it more than their tests.
inline void MapStatus(ExtenderContext *lpContext, LONG nStatus, StatusFamily family)
{
    if (nStatus != 0) MapFailedStatus(lpContext, nStatus, family);
}

// One request of the host's element service for the five indices, which
// it takes by value, the record by address.
inline LONG RequestValue(ExtenderContext *lpContext, WilValue *lpvvArray, const DWORD dwIndex[MAX_DIMS],
                         WilValue *lpvvValue, LONG nRequest)
{
    return CallHost(lpContext, [=] {
        return lpContext->lpfnArrayValue(lpContext->hHost, lpvvArray, dwIndex[0], dwIndex[1], dwIndex[2],
                                         dwIndex[3], dwIndex[4], lpvvValue, WILVALUE_SIZE, nRequest);
    });
}
// The variant rule after a successful get: 2000 with kind 0x200, released.
void RefuseVariant(ExtenderContext *lpContext, WilValue *lpvvValue);
