// The characters both number parsers agree on: blank is 0x20 alone (TAB and
// other white space are ordinary characters), a digit is '0' to '9' (a
// byte of 0x80 or above never is, whatever the sign of char) and a sign is
// one '+' or '-'.
#pragma once

#include "platform/platform.h"

constexpr CHAR BLANK = ' ';

inline bool IsDigit(CHAR ch) { return ch >= '0' && ch <= '9'; }

// The first character at or after lpsz that is not a blank.
inline LPCSTR SkipBlanks(LPCSTR lpsz)
{
    while (*lpsz == BLANK) ++lpsz;
    return lpsz;
}

// Whether a text beginning with ch may read as a number to either parser:
// each reads blanks, then a sign, then digits or a point, and nothing else
// can come first.
inline bool MayStartNumber(CHAR ch)
{
    return ch == BLANK || ch == '+' || ch == '-' || ch == '.' || IsDigit(ch);
}

// Steps over one '+' or '-' at lpsz, if there is one: true for '-'.
inline bool SkipSign(LPCSTR &lpsz)
{
    const CHAR chSign = *lpsz;
    if (chSign != '-' && chSign != '+') return false;
    ++lpsz;
    return chSign == '-';
}
