// Byte-wise ordering of texts and piecewise building of a text. Order is
// that of unsigned byte values; the only case folding is LowerTable.
#include "convert/convert.h"

#include "core/context.h"

// The first differing byte decides, so a proper prefix sorts first: its NUL
// is below every other byte. Case-blind, both sides are mapped before they
// are compared, and the mapped NUL ends both texts; LowerTable maps only 0 to
// 0, so the walk stops exactly where the shorter text ends.
LONG CompareStrings(LPCSTR lpszFirst, LPCSTR lpszSecond, LONG bCaseBlind)
{
    const BYTE *lpbFirst = reinterpret_cast<const BYTE *>(lpszFirst);
    const BYTE *lpbSecond = reinterpret_cast<const BYTE *>(lpszSecond);
    for (;; ++lpbFirst, ++lpbSecond) {
        BYTE a = *lpbFirst;
        BYTE b = *lpbSecond;
        if (bCaseBlind != 0) {
            a = LowerTable[a];
            b = LowerTable[b];
        }
        if (a > b) return 1;
        if (a < b) return -1;
        if (a == 0) return 0;
    }
}

// Returning the new end lets a caller append piece after piece without
// measuring what it has built; the caller has made room for every piece.
LPSTR AppendToString(LPSTR lpszEnd, LPCSTR lpszText)
{
    while ((*lpszEnd = *lpszText++) != '\0') ++lpszEnd;
    return lpszEnd;
}
