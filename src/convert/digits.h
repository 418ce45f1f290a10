// Decimal digits written straight into their place, two at a time: both
// number writers know how many digits a number takes before they write it,
// so nothing is built aside and copied.
#pragma once

#include "platform/platform.h"

// The texts "00" to "99", so that one division by 100 yields two digits.
struct DigitPairTable {
    CHAR chPair[100][2];
};

constexpr DigitPairTable MakeDigitPairs()
{
    DigitPairTable table{};
    for (int n = 0; n < 100; ++n) {
        table.chPair[n][0] = static_cast<CHAR>('0' + n / 10);
        table.chPair[n][1] = static_cast<CHAR>('0' + n % 10);
    }
    return table;
}

inline constexpr DigitPairTable DigitPairs = MakeDigitPairs();

// 10^n for n = 0 to 9: a number at or above entry n has more than n
// digits; entry 9 is the largest power of ten a 32-bit word holds.
constexpr DWORD PowersOfTen[] = {1u,      10u,      100u,      1000u,      10000u,
                                 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
// A 32-bit unsigned number has at most this many digits (4294967295).
constexpr int MAX_DWORD_DIGITS = sizeof PowersOfTen / sizeof PowersOfTen[0];

// The digits dwValue takes without leading zeros; 0 takes one.
inline int DecimalDigits(DWORD dwValue)
{
    int nDigits = 1;
    while (nDigits < MAX_DWORD_DIGITS && dwValue >= PowersOfTen[nDigits]) ++nDigits;
    return nDigits;
}

// Writes the last nDigits digits of dwValue, leading zeros included, at
// lpsz and returns where they end; no NUL is written. The caller has room
// for them and picks nDigits so that no digit of dwValue is left out.
inline LPSTR WriteDigits(LPSTR lpsz, DWORD dwValue, int nDigits)
{
    LPSTR lpszEnd = lpsz + nDigits;
    LPSTR lpszDigit = lpszEnd;
    for (; nDigits >= 2; nDigits -= 2, dwValue /= 100) {
        const CHAR *lpchPair = DigitPairs.chPair[dwValue % 100];
        *--lpszDigit = lpchPair[1];
        *--lpszDigit = lpchPair[0];
    }
    if (nDigits == 1) *--lpszDigit = static_cast<CHAR>('0' + dwValue % 10);
    return lpszEnd;
}
