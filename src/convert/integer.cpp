// Decimal text to and from signed 32-bit integers.
#include "convert/convert.h"

#include <cstdint>

#include "convert/digits.h"
#include "convert/scan.h"

// Shifts a 32-bit word's sign bit down to bit 0.
constexpr int SIGN_SHIFT = 31;

// Accepts blanks, at most one sign, digits, blanks, end. The magnitude is held
// in 64 bits and tested after every digit, so no run of digits can wrap it.
LONG StringToLong(LPCSTR lpszText, LONG *lpValue)
{
    LPCSTR lpsz = SkipBlanks(lpszText);
    const bool bNegative = SkipSign(lpsz);
    const std::int64_t llLimit = bNegative ? 2147483648LL : 2147483647;
    if (!IsDigit(*lpsz)) return 0;
    std::int64_t llMagnitude = 0;
    for (; IsDigit(*lpsz); ++lpsz) {
        llMagnitude = llMagnitude * 10 + (*lpsz - '0');
        if (llMagnitude > llLimit) return 0;
    }
    if (*SkipBlanks(lpsz) != '\0') return 0;
    *lpValue = static_cast<LONG>(bNegative ? -llMagnitude : llMagnitude);
    return 1;
}

// The magnitude is taken as an unsigned word, where -2147483648 has its
// 2147483648; its digits are counted first and then written in their place.
// Returns where the text ends.
LPSTR LongToString(LONG nValue, LPSTR lpszBuffer)
{
    // The sign bit, 1 for a negative value: the '-' is always written and
    // kept by stepping over it, as a branch would be mispredicted for
    // values of mixed signs.
    const DWORD dwNegative = static_cast<DWORD>(nValue) >> SIGN_SHIFT;
    const DWORD dwMagnitude = dwNegative ? 0u - static_cast<DWORD>(nValue) : static_cast<DWORD>(nValue);
    *lpszBuffer = '-';
    LPSTR lpszDigits = lpszBuffer + dwNegative;
    LPSTR lpszEnd = WriteDigits(lpszDigits, dwMagnitude, DecimalDigits(dwMagnitude));
    *lpszEnd = '\0';
    return lpszEnd;
}
