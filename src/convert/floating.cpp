// Decimal text to and from doubles, digit by digit. Every floating step is
// one double operation rounded to nearest, in the order written here: the
// build keeps SSE2 arithmetic and forbids fused multiply-add, so both builds
// give the same bits. Nothing here goes through x87 or a library routine.
#include "convert/convert.h"

#include <cstdint>
#include <limits>

#include "convert/digits.h"
#include "convert/scan.h"

const double Infinite = std::numeric_limits<double>::infinity();
const double NegativeInfinite = -std::numeric_limits<double>::infinity();

namespace {

// Digits a mantissa keeps: 999999999999999999 still fits in 64 bits.
constexpr int MAX_COUNTED_DIGITS = 18;
// The largest decimal exponent of the integer mantissa: 1e308 is finite.
constexpr std::int64_t MAX_EXPONENT = 308;
// The smallest: 1 / 1e307 is still a normal double, so no text ever makes
// a subnormal.
constexpr std::int64_t MIN_EXPONENT = -307;
// A written exponent stops growing past this: no text could hold enough
// dropped digits to bring it back within the bounds, and ten times it plus
// any digit adjustment still fits in 64 bits, so it can never wrap.
constexpr std::int64_t EXPONENT_CEILING = 100000000000000000LL;

// 10^(2^k) for k = 0 to 8, then the starting product: every bit of an
// exponent up to 308 < 2^9 has its entry. Up to 1e16 the entries are exact.
constexpr double PowerTable[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256, 1.0};
// The bits of |e| that have an entry in PowerTable.
constexpr int POWER_BITS = 9;
// Where the product 10^|e| starts.
constexpr int POWER_START = 9;
static_assert(sizeof PowerTable / sizeof PowerTable[0] == POWER_START + 1);
static_assert(MAX_EXPONENT < (1 << POWER_BITS) && -MIN_EXPONENT < (1 << POWER_BITS));

// Significant bits of a double: integers up to 2^53 convert exactly.
constexpr int DOUBLE_BITS = 53;
// A mantissa converts in two halves of this many bits; each half fits a
// signed 32-bit integer, the widest integer SSE2 converts on the 32-bit build.
constexpr int HALF_BITS = 26;
// 2^26, which puts the upper half in its place without a rounding.
constexpr double HALF_SCALE = 67108864.0;

// The sign test and the zero test of DoubleToString.
constexpr double ZERO = 0.0;
// Below 1 a number is scaled up, at or above it down.
constexpr double ONE = 1.0;
// The magnitude of a number is the number times these, picked by whether it
// is negative: multiplying by 1 or -1 is exact, so the bits are those of -d.
constexpr double SignFactors[] = {ONE, -ONE};
// The last scaling step brings an exponent-notation number into [1, 10).
constexpr double TEN = 10.0;
// Coarse steps of a hundred decimal places, so that even the largest and the
// smallest double take only three of them.
constexpr LONG COARSE_PLACES = 100;
constexpr double COARSE_FACTOR = 1e100;
// Below this a number is scaled up by COARSE_FACTOR.
constexpr double COARSE_SMALL = 1e-100;
// Numbers up to this are written in fixed notation; above it they are scaled
// down by it, a fine step of eight places.
constexpr LONG FINE_PLACES = 8;
constexpr double FIXED_LARGE = 1e8;
// Numbers from this up to 1 are written in fixed notation; below it they are
// scaled up by FIXED_LARGE.
constexpr double FIXED_SMALL = 1e-8;
// Places of the fraction, which is cut there and never rounded.
constexpr int FRACTION_DIGITS = 8;
// 10^FRACTION_DIGITS: brings those places in front of the point.
constexpr double FRACTION_SCALE = 1e8;
// Trailing zeros of the fraction are dropped in these steps before it is
// written: each step drops half of what the one before may leave, so
// together they drop any count from 0 to 7, all that a fraction above 0 has
// (and of the eight zeros of 0, all but one).
struct ZeroStep {
    int nPlaces;
    DWORD dwScale;
};
constexpr ZeroStep TrailingZeroSteps[] = {{4, 10000}, {2, 100}, {1, 10}};
static_assert(4 + 2 + 1 == FRACTION_DIGITS - 1);
// The exponent has two digits at least: a one-digit one gets a leading zero.
constexpr int EXPONENT_MIN_DIGITS = 2;

// Texts of the values that are not numbers; no number text starts with
// these bytes, so they sort apart from every number.
constexpr CHAR szInfinite[] = "+\xFF";
constexpr CHAR szNegativeInfinite[] = "-\x01";
constexpr CHAR szNotANumber[] = "\xFF";

// A mantissa as read: its counted digits as one integer, and the decimal
// exponent that its digits after the point and its dropped integer digits
// give that integer.
struct MantissaDigits {
    std::uint64_t ullValue;
    int nCounted;
    // Dropped integer digits push it up, so it is bounded by the text's length.
    std::int64_t llAdjust;
};

// Appends one digit while fewer than MAX_COUNTED_DIGITS count; returns
// whether it counted.
bool CountDigit(MantissaDigits *lpMantissa, CHAR chDigit)
{
    if (lpMantissa->nCounted == MAX_COUNTED_DIGITS) return false;
    ++lpMantissa->nCounted;
    lpMantissa->ullValue = lpMantissa->ullValue * 10 + static_cast<unsigned>(chDigit - '0');
    return true;
}

// Reads digits with at most one point, which may come first; a digit must
// start the mantissa or follow a leading point. Digits count from the first
// significant integer digit or else from the point; later integer digits
// only move the exponent, later fraction digits are dropped. Returns where
// the mantissa ends, or null when the digit it must start with is missing.
LPCSTR ReadMantissa(LPCSTR lpsz, MantissaDigits *lpMantissa)
{
    *lpMantissa = {0, 0, 0};
    const bool bPointFirst = *lpsz == '.';
    if (bPointFirst) ++lpsz;
    if (!IsDigit(*lpsz)) return nullptr;
    if (!bPointFirst) {
        while (*lpsz == '0') ++lpsz;
        for (; IsDigit(*lpsz); ++lpsz)
            if (!CountDigit(lpMantissa, *lpsz)) ++lpMantissa->llAdjust;
        if (*lpsz != '.') return lpsz;
        ++lpsz;
    }
    for (; IsDigit(*lpsz); ++lpsz)
        if (CountDigit(lpMantissa, *lpsz)) --lpMantissa->llAdjust;
    return lpsz;
}

// Reads an exponent part, 'e' or 'E', a sign and digits, where no digits
// read as 0, into *lpllWritten (0 without an exponent part), and returns
// where it ends. Its magnitude stops growing past EXPONENT_CEILING.
LPCSTR ReadExponent(LPCSTR lpsz, std::int64_t *lpllWritten)
{
    *lpllWritten = 0;
    if (*lpsz != 'E' && *lpsz != 'e') return lpsz;
    ++lpsz;
    const bool bNegative = SkipSign(lpsz);
    std::int64_t llMagnitude = 0;
    for (; IsDigit(*lpsz); ++lpsz)
        if (llMagnitude <= EXPONENT_CEILING) llMagnitude = llMagnitude * 10 + (*lpsz - '0');
    *lpllWritten = bNegative ? -llMagnitude : llMagnitude;
    return lpsz;
}

// Converts a mantissa with one rounding to nearest, ties to even, done in
// integers: the 32-bit build has no SSE2 conversion of a 64-bit integer, and
// the x87 one would follow whatever rounding the host left in the x87 unit.
// The two partial conversions and the scalings by powers of two are exact.
double MantissaToDouble(std::uint64_t ullMantissa)
{
    int nDropped = 0;
    while ((ullMantissa >> nDropped) >> DOUBLE_BITS != 0) ++nDropped;
    std::uint64_t ullKept = ullMantissa >> nDropped;
    if (nDropped > 0) {
        const std::uint64_t ullHalf = std::uint64_t{1} << (nDropped - 1);
        const std::uint64_t ullRest = ullMantissa & ((ullHalf << 1) - 1);
        if (ullRest > ullHalf || (ullRest == ullHalf && (ullKept & 1) != 0)) ++ullKept;
    }
    // ullKept is at most 2^53 now, so both halves fit 27 bits; a mantissa
    // below 10^18 < 2^60 drops at most 7 bits.
    const LONG nHigh = static_cast<LONG>(ullKept >> HALF_BITS);
    const LONG nLow = static_cast<LONG>(ullKept & ((std::uint64_t{1} << HALF_BITS) - 1));
    return (static_cast<double>(nHigh) * HALF_SCALE + static_cast<double>(nLow)) *
           static_cast<double>(LONG{1} << nDropped);
}

// 10^nMagnitude for 0 <= nMagnitude < 2^POWER_BITS, multiplied together from
// the lowest bit up, as the exponent's own bits pick the entries.
double MakePower(LONG nMagnitude)
{
    double dPower = PowerTable[POWER_START];
    for (int k = 0; k < POWER_BITS; ++k)
        if ((nMagnitude >> k & 1) != 0) dPower *= PowerTable[k];
    return dPower;
}

// Scales m > 0 and returns the decimal exponent taken out of it: 0 when m is
// from 1e-8 to 1e8 (fixed notation, m unchanged), else m ends in [1, 10).
LONG ScaleToDigits(double &m)
{
    LONG x = 0;
    if (m < ONE) {
        for (; m < COARSE_SMALL; x -= COARSE_PLACES) m *= COARSE_FACTOR;
        for (; m < FIXED_SMALL; x -= FINE_PLACES) m *= FIXED_LARGE;
        if (x != 0)
            for (; m < ONE; --x) m *= TEN;
    } else {
        for (; m > COARSE_FACTOR; x += COARSE_PLACES) m /= COARSE_FACTOR;
        for (; m > FIXED_LARGE; x += FINE_PLACES) m /= FIXED_LARGE;
        if (x != 0)
            for (; m >= TEN; ++x) m /= TEN;
    }
    return x;
}

// Writes a non-negative integer in decimal, without leading zeros, and
// returns where it ends.
LPSTR WriteDecimal(LPSTR lpsz, LONG nValue)
{
    const DWORD dwValue = static_cast<DWORD>(nValue);
    return WriteDigits(lpsz, dwValue, DecimalDigits(dwValue));
}

// Writes 0 <= nFraction <= 99999999 as eight places with leading zeros and
// without trailing zeros, keeping one place at least: 0 is written '0'. The
// zeros are taken off the number before it is written, so that only kept
// places are written and nothing lands past the end of the text.
LPSTR WriteFraction(LPSTR lpsz, LONG nFraction)
{
    DWORD dwPlaces = static_cast<DWORD>(nFraction);
    int nKept = FRACTION_DIGITS;
    for (const ZeroStep &step : TrailingZeroSteps)
        if (dwPlaces % step.dwScale == 0) {
            dwPlaces /= step.dwScale;
            nKept -= step.nPlaces;
        }
    return WriteDigits(lpsz, dwPlaces, nKept);
}

// Writes the exponent's magnitude, 1 to 324, with two digits at least.
LPSTR WriteExponent(LPSTR lpsz, LONG nMagnitude)
{
    const DWORD dwMagnitude = static_cast<DWORD>(nMagnitude);
    const int nDigits = DecimalDigits(dwMagnitude);
    return WriteDigits(lpsz, dwMagnitude, nDigits < EXPONENT_MIN_DIGITS ? EXPONENT_MIN_DIGITS : nDigits);
}

}  // namespace

// Reads blanks, a sign, a mantissa with at most one point, an exponent part
// and blanks. The exponent e of the integer mantissa must lie in -307..308,
// whatever the mantissa, and the double is made once at the end.
//
// The reading is the nearest double only for a mantissa of at most 15
// significant digits with e within -22..22: the mantissa and 10^|e| are then
// exact and the one scaling rounds once. A longer mantissa (rounded before
// it is scaled when above 2^53, cut after 18 digits) reads up to one double
// away there. Past |e| = 22 the power is itself a product of rounded
// entries: a text reads up to three doubles away with at most 15 digits,
// up to four with more, as measured against strtod in the unit tests. A
// text within the range whose value passes the largest double reads as an
// infinity ('10e308').
LONG StringToDouble(LPCSTR lpszText, double *lpValue)
{
    LPCSTR lpsz = SkipBlanks(lpszText);
    const bool bNegative = SkipSign(lpsz);
    MantissaDigits mantissa;
    lpsz = ReadMantissa(lpsz, &mantissa);
    if (!lpsz) return 0;
    std::int64_t llWritten;
    lpsz = ReadExponent(lpsz, &llWritten);
    if (*SkipBlanks(lpsz) != '\0') return 0;

    const std::int64_t llExponent = llWritten + mantissa.llAdjust;
    if (llExponent > MAX_EXPONENT || llExponent < MIN_EXPONENT) return 0;

    const double dPower = MakePower(static_cast<LONG>(llExponent < 0 ? -llExponent : llExponent));
    double dResult = MantissaToDouble(mantissa.ullValue);
    dResult = llExponent < 0 ? dResult / dPower : dResult * dPower;
    *lpValue = bNegative ? -dResult : dResult;
    return 1;
}

// Writes the infinities and NaN as marker texts; other numbers from 1e-8 to
// 1e8 in fixed notation, the rest scaled into [1, 10) with an exponent; in
// both cases the fraction is cut after eight places. The longest text is
// '-99999999.99999998', 18 characters. Returns where the text ends.
LPSTR DoubleToString(double dValue, LPSTR lpszBuffer)
{
    LPSTR lpsz = lpszBuffer;
    if (dValue == Infinite) return AppendToString(lpsz, szInfinite);
    if (dValue == NegativeInfinite) return AppendToString(lpsz, szNegativeInfinite);
    if (!(dValue < Infinite)) return AppendToString(lpsz, szNotANumber);

    // Negative zero is not below zero and so is written without a sign. The
    // '-' is always written and kept by stepping over it, and the magnitude
    // is taken by an exact multiplication by -1 or 1: branches on the sign
    // would be mispredicted for values of mixed signs.
    const int nNegative = dValue < ZERO ? 1 : 0;
    *lpsz = '-';
    lpsz += nNegative;
    double m = dValue * SignFactors[nNegative];

    // Zero would never leave the scaling loops; it is written as it stands.
    const LONG x = m == ZERO ? 0 : ScaleToDigits(m);

    // m is at most 1e8 here, so its integer part fits and f is exact.
    const LONG nInteger = static_cast<LONG>(m);
    lpsz = WriteDecimal(lpsz, nInteger);
    const double f = m - static_cast<double>(nInteger);
    // f is at most 1 - 2^-53, and f * 1e8 then rounds to the double below 1e8
    // (they lie 2^-26 apart there), so the cut never carries into the integer.
    const LONG nFraction = static_cast<LONG>(f * FRACTION_SCALE);

    // Fixed notation always has a point; a fraction of 0 then reads '.0'.
    if (x == 0) {
        *lpsz++ = '.';
        lpsz = WriteFraction(lpsz, nFraction);
        *lpsz = '\0';
        return lpsz;
    }
    if (nFraction != 0) {
        *lpsz++ = '.';
        lpsz = WriteFraction(lpsz, nFraction);
    }
    *lpsz++ = 'e';
    *lpsz++ = x < 0 ? '-' : '+';
    lpsz = WriteExponent(lpsz, x < 0 ? -x : x);
    *lpsz = '\0';
    return lpsz;
}
