// Byte-wise ordering of texts and piecewise building of a text. Order is
// that of unsigned byte values; the only case folding is LowerTable.
#include "convert/convert.h"

// One walk for both modes; the switch is tested once, not at every byte.
LONG CompareStrings(LPCSTR lpszFirst, LPCSTR lpszSecond, LONG bCaseBlind)
{
    return bCaseBlind != 0 ? CompareStringsAs<true>(lpszFirst, lpszSecond)
                           : CompareStringsAs<false>(lpszFirst, lpszSecond);
}

// Returning the new end lets a caller append piece after piece without
// measuring what it has built; the caller has made room for every piece.
LPSTR AppendToString(LPSTR lpszEnd, LPCSTR lpszText)
{
    while ((*lpszEnd = *lpszText++) != '\0') ++lpszEnd;
    return lpszEnd;
}
