// Decimal text to and from signed 32-bit integers.
#include "convert/convert.h"

#include <cstdint>

#include "convert/scan.h"

// Accepts blanks, at most one sign, digits, blanks, end. The magnitude is held
// in 64 bits and tested after every digit, so no run of digits can wrap it.
LONG StringToLong(LPCSTR lpszText, LONG *lpValue)
{
    LPCSTR lpsz = SkipBlanks(lpszText);
    bool bNegative = false;
    std::int64_t llLimit = 2147483647;
    if (*lpsz == '-') {
        bNegative = true;
        llLimit = 2147483648LL;
        ++lpsz;
    } else if (*lpsz == '+') {
        ++lpsz;
    }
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

// The first division is signed so that -2147483648 needs no negation of
// itself: only its quotient and remainder are negated.
void LongToString(LONG nValue, LPSTR lpszBuffer)
{
    CHAR szDigits[LONG_TEXT_SIZE];
    LPSTR lpszEnd = szDigits + sizeof szDigits;
    LPSTR lpsz = lpszEnd;
    *--lpsz = '\0';
    LONG nQuotient = nValue / 10;
    LONG nRemainder = nValue % 10;
    if (nValue < 0) {
        nQuotient = -nQuotient;
        nRemainder = -nRemainder;
    }
    *--lpsz = static_cast<CHAR>('0' + nRemainder);
    for (; nQuotient > 0; nQuotient /= 10) *--lpsz = static_cast<CHAR>('0' + nQuotient % 10);
    if (nValue < 0) *--lpsz = '-';
    while ((*lpszBuffer++ = *lpsz++) != '\0') {
    }
}
