// The extender's own number and text conversions. None uses the locale or a
// library parser or formatter; a parse reports a text that is not a number
// only through its result and writes its destination only on success.
#pragma once

#include "core/context.h"
#include "platform/platform.h"

// Room for the longest integer text, '-2147483648', and its NUL.
constexpr int LONG_TEXT_SIZE = 12;

// Reads a whole text as a decimal integer: 1 with *lpValue set, or 0.
LONG StringToLong(LPCSTR lpszText, LONG *lpValue);

// Writes n in decimal; the buffer holds at least LONG_TEXT_SIZE bytes.
// Returns the text's end (its NUL), so that a caller can go on writing.
LPSTR LongToString(LONG nValue, LPSTR lpszBuffer);

// Room for the longest floating text, '-99999999.99999998', and its NUL.
constexpr int DOUBLE_TEXT_SIZE = 19;

// The infinities DoubleToString tells apart by equality; every value below
// Infinite and not a NaN is an ordinary number.
extern const double Infinite;
extern const double NegativeInfinite;

// Reads a whole text as a decimal number: 1 with *lpValue set, or 0.
LONG StringToDouble(LPCSTR lpszText, double *lpValue);

// Writes d in the extender's own format; the buffer holds DOUBLE_TEXT_SIZE.
// Returns the text's end (its NUL), so that a caller can go on writing.
LPSTR DoubleToString(double dValue, LPSTR lpszBuffer);

// Orders two texts by unsigned byte, through LowerTable when bCaseBlind is
// not 0: -1, 0 or 1.
LONG CompareStrings(LPCSTR lpszFirst, LPCSTR lpszSecond, LONG bCaseBlind);

// The order of CompareStrings with the case switch fixed at compile time,
// for callers that compare in an inner loop (the sort) and must not test
// the switch at every byte. The first differing byte decides, so a proper
// prefix sorts first: its NUL is below every other byte. Case-blind, both
// sides are mapped before they are compared, and the mapped NUL ends both
// texts; LowerTable maps only 0 to 0, so the walk stops exactly where the
// shorter text ends.
template <bool bCaseBlind>
inline LONG CompareStringsAs(LPCSTR lpszFirst, LPCSTR lpszSecond)
{
    const BYTE *lpbFirst = reinterpret_cast<const BYTE *>(lpszFirst);
    const BYTE *lpbSecond = reinterpret_cast<const BYTE *>(lpszSecond);
    for (;; ++lpbFirst, ++lpbSecond) {
        const BYTE a = bCaseBlind ? LowerTable[*lpbFirst] : *lpbFirst;
        const BYTE b = bCaseBlind ? LowerTable[*lpbSecond] : *lpbSecond;
        if (a > b) return 1;
        if (a < b) return -1;
        if (a == 0) return 0;
    }
}

// Copies a text, NUL included, to lpszEnd and returns the new end (its NUL).
LPSTR AppendToString(LPSTR lpszEnd, LPCSTR lpszText);
