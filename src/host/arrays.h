// The records and calls of the host's two array services: the shape of an
// array, the position of one element, and the services' call shapes.
#pragma once

#include <cstddef>

#include "core/value.h"

// Dimensions an array can have; a Subscript carries one index for each.
constexpr int MAX_DIMS = 5;

// The shape of an array: five dimension sizes and how many are in use.
struct ArrayInfo {
    DWORD dwDim[MAX_DIMS];
    BYTE nDims;
    BYTE bHostOnly[11];
};

// The position of one element: one index per dimension, the row first.
struct Subscript {
    DWORD dwIndex[MAX_DIMS];
};

// The host's element service: get (1), store (2) or clear (3) one element.
typedef LONG(TESSERA_CDECL *HostArrayValue)(LPVOID hHost, WilValue *lpvvArray, DWORD dwIndex0,
                                            DWORD dwIndex1, DWORD dwIndex2, DWORD dwIndex3,
                                            DWORD dwIndex4, WilValue *lpvvValue, LONG nValueSize,
                                            LONG nRequest);

// The host's array service: describe (1), create (2) or free (4) an array.
typedef LONG(TESSERA_CDECL *HostArrayControl)(LPVOID hHost, WilValue *lpvvArray, LONG nArraySize,
                                              ArrayInfo *lpInfo, LONG nInfoSize, LONG nRequest);

static_assert(sizeof(ArrayInfo) == 32 && offsetof(ArrayInfo, nDims) == 0x14);
static_assert(sizeof(Subscript) == 20);
