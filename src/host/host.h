// Every request the extender makes of the host's array services, and the
// row walk and copy built on them. A failed request leaves its numbered
// message in the context; the caller tests nError after each step.
#pragma once

#include "core/context.h"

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

// The mapping of a failed request, shared with the row copy, which uses its
// own limits: sets nError, kind -3 and the status as parameter.
void MapHostStatus(ExtenderContext *lpContext, LONG nStatus, LONG nBase, LONG nLimit);
// The variant rule after a successful get: 2000 with kind 0x200, released.
void RefuseVariant(ExtenderContext *lpContext, WilValue *lpvvValue);
