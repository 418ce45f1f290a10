// The gathering of a column's keys into a key block of call memory.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "functions/sort/key.h"

// Reads the key element of llRows rows from dwFirstRow on into a new key
// block of call memory: usable keys from the front in row order, keyless
// rows from the back. Gives each usable key the forms the comparisons need,
// its text abbreviated in the byte order of the case switch the keys will
// be sorted with.
void ArraySortGetKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow,
                      std::int64_t llRows, DWORD dwColumn, LONG bCaseBlind, SortKey **lplpKeys,
                      LONG *lpnUsable);
