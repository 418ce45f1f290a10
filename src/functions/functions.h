// The script functions' operations. Each takes the context first, leaves its
// result in vvResult and reports a failure only through the context.
#pragma once

#include "core/context.h"

void ArraySorter(ExtenderContext *lpContext, WilValue *lpvvArray, LONG bDescending, LONG bCaseBlind,
                 LONG nColumn, LONG nFirstRow, LONG nLastRow);
void ArrayDuplicate(ExtenderContext *lpContext, WilValue *lpvvArray);
void ArrayResize(ExtenderContext *lpContext, WilValue *lpvvArray, const WilValue *lpvvInitial,
                 LONG nSize1, LONG nSize2, LONG nSize3, LONG nSize4, LONG nSize5);
void ArrayizeBytes(ExtenderContext *lpContext, LPCSTR lpszText);
void ArrayToList(ExtenderContext *lpContext, WilValue *lpvvArray, LONG chDelimiter, LONG nColumn,
                 LONG nFirstRow, LONG nLastRow);
void ArrayItemLocate(ExtenderContext *lpContext, WilValue *lpvvArray, const WilValue *lpvvSought,
                     LONG bCaseBlind, LONG nColumn, LONG nFirstRow, LONG nLastRow);
void ArrayClear(ExtenderContext *lpContext, WilValue *lpvvArray, LONG nIndices, LONG nIndex1,
                LONG nIndex2, LONG nIndex3, LONG nIndex4, LONG nIndex5);
