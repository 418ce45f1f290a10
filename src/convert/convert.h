// The extender's own number and text conversions. None uses the locale or a
// library parser or formatter; a parse reports a text that is not a number
// only through its result and writes its destination only on success.
#pragma once

#include "core/context.h"
#include "platform/platform.h"

// Room for the longest integer text, '-2147483648', and its NUL.
constexpr int LONG_TEXT_SIZE = 12;

// Reads a whole text as a decimal integer: 1 with *lpValue set, or 0.
// '  42  ' reads as 42 and '007' as 7; '2147483648' (past the range),
// '1.0' and '\t5' (a TAB is no blank) read as nothing.
LONG StringToLong(LPCSTR lpszText, LONG *lpValue);

// Writes n in decimal; the buffer holds at least LONG_TEXT_SIZE bytes.
// Returns the text's end (its NUL), so that a caller can go on writing.
// 1000 is written '1000', -2147483648 '-2147483648'.
LPSTR LongToString(LONG nValue, LPSTR lpszBuffer);

// Room for the longest floating text, '-99999999.99999998', and its NUL.
constexpr int DOUBLE_TEXT_SIZE = 19;

// The infinities DoubleToString tells apart by equality; every value below
// Infinite and not a NaN is an ordinary number.
extern const double Infinite;
extern const double NegativeInfinite;

// Reads a whole text as a decimal number: 1 with *lpValue set, or 0.
// '  2.50  ' reads as 2.5, '.5' as 0.5, '5.' as 5 and '1e' as 1;
// '99999999999999999999' as 1e20, its digits past the 18th dropped; '1e309'
// and '1e-308' (exponents out of range), '0x10' and '1,000' as nothing.
LONG StringToDouble(LPCSTR lpszText, double *lpValue);

// Writes d in the extender's own format; the buffer holds DOUBLE_TEXT_SIZE.
// Returns the text's end (its NUL), so that a caller can go on writing.
// 19.99 is written '19.98999999' (the fraction is cut, not rounded), 1e8
// '100000000.0', 100000001 '1e+08', 1e10 '1e+10', 1e-9 '1e-09' and -0.0
// '0.0'.
LPSTR DoubleToString(double dValue, LPSTR lpszBuffer);

// Orders two texts by unsigned byte, through LowerTable when bCaseBlind is
// not 0: -1, 0 or 1. 'ABC' comes before 'abc' exactly and equals it
// case-blind; '10' comes before '9', and '\xE9' after 'z'.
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
