// Number texts as the functions page describes them, read and written by
// the model itself. The nearest double to a text's counted value comes from
// the C library, which reads decimal texts correctly rounded.
#include "interface/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

namespace interface_fuzz {

namespace {

// Only this many digits of a number text count.
constexpr int COUNTED_DIGITS = 18;
// A text reads as a floating value only with an exponent in this range.
constexpr std::int64_t LOWEST_EXPONENT = -307;
constexpr std::int64_t HIGHEST_EXPONENT = 308;
// Below 10^15 counted digits and within 10^22 either way, the one product
// of an exact mantissa and an exact power of ten is rounded once: the
// nearest double.
constexpr std::uint64_t EXACT_MANTISSA_END = 1000000000000000ull;
constexpr std::int64_t EXACT_EXPONENT = 22;
// A written exponent past this is as far out of range as any larger one.
constexpr std::int64_t EXPONENT_CAP = 1000000000;
// Eight decimals: the rest of a scaled value times 10^8, cut.
constexpr double DECIMALS_SCALE = 1e8;
constexpr int DECIMALS = 8;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Skips blanks (only ' ' is one) from i on.
std::size_t SkipBlanks(const std::string &s, std::size_t i)
{
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// The position of a double among all doubles in their order, both zeros
// at 0, so that neighbouring doubles lie one apart.
std::int64_t PlaceOf(double d)
{
    std::int64_t nBits;
    std::memcpy(&nBits, &d, sizeof nBits);
    return nBits < 0 ? -(nBits & INT64_MAX) : nBits;
}

}  // namespace

std::optional<LONG> ReadInteger(const std::string &sWhole)
{
    const std::string s = sWhole.c_str();
    std::size_t i = SkipBlanks(s, 0);
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) bNegative = s[i++] == '-';
    const std::size_t nFirstDigit = i;
    std::int64_t llValue = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i)
        llValue = std::min<std::int64_t>(llValue * 10 + (s[i] - '0'), INT64_C(1) << 32);
    if (i == nFirstDigit || SkipBlanks(s, i) != s.size()) return std::nullopt;
    if (bNegative) llValue = -llValue;
    if (llValue < INT32_MIN || llValue > INT32_MAX) return std::nullopt;
    return static_cast<LONG>(llValue);
}

std::optional<FloatReading> ReadFloating(const std::string &sWhole)
{
    const std::string s = sWhole.c_str();
    std::size_t i = SkipBlanks(s, 0);
    bool bNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) bNegative = s[i++] == '-';
    // Counting starts at the first digit other than 0 before the point, or
    // at the point; past the counted digits a digit before the point
    // raises the exponent and one after it is dropped.
    std::uint64_t uDigits = 0;
    int nCounted = 0;
    std::int64_t llExponent = 0;
    bool bCounting = false, bPoint = false, bDigit = false;
    for (; i < s.size() && (IsDigit(s[i]) || (s[i] == '.' && !bPoint)); ++i) {
        if (s[i] == '.') {
            bPoint = bCounting = true;
            continue;
        }
        bDigit = true;
        if (!bCounting && s[i] == '0') continue;
        bCounting = true;
        if (nCounted < COUNTED_DIGITS) {
            uDigits = uDigits * 10 + static_cast<std::uint64_t>(s[i] - '0');
            ++nCounted;
            if (bPoint) --llExponent;
        } else if (!bPoint) {
            ++llExponent;
        }
    }
    if (!bDigit) return std::nullopt;
    // An exponent's digits may be missing: 'e' alone, or with its sign, adds 0.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool bNegativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) bNegativeExponent = s[i++] == '-';
        std::int64_t llWritten = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i)
            llWritten = std::min<std::int64_t>(llWritten * 10 + (s[i] - '0'), EXPONENT_CAP);
        llExponent += bNegativeExponent ? -llWritten : llWritten;
    }
    if (SkipBlanks(s, i) != s.size()) return std::nullopt;
    if (llExponent < LOWEST_EXPONENT || llExponent > HIGHEST_EXPONENT) return std::nullopt;
    if (uDigits == 0) return FloatReading{bNegative ? -0.0 : 0.0, true, 0, llExponent};
    char szText[64];
    std::snprintf(szText, sizeof szText, "%llue%lld", static_cast<unsigned long long>(uDigits),
                  static_cast<long long>(llExponent));
    const double dNearest = std::strtod(szText, nullptr);
    const bool bExact = uDigits < EXACT_MANTISSA_END && std::llabs(llExponent) <= EXACT_EXPONENT;
    return FloatReading{bNegative ? -dNearest : dNearest, bExact, uDigits, llExponent};
}

bool ReadingsMayMeet(const FloatReading &r1, const FloatReading &r2)
{
    if (!r1.bExact && !r2.bExact && r1.uDigits == r2.uDigits && r1.llExponent == r2.llExponent &&
        std::signbit(r1.dValue) == std::signbit(r2.dValue))
        return false;
    const std::uint64_t uSteps = (r1.bExact ? 0 : READING_STEPS) + (r2.bExact ? 0 : READING_STEPS);
    // Apart by less than 2^64 places, which unsigned subtraction counts exactly.
    const std::int64_t n1 = PlaceOf(r1.dValue), n2 = PlaceOf(r2.dValue);
    const std::uint64_t uApart = n1 > n2 ? static_cast<std::uint64_t>(n1) - static_cast<std::uint64_t>(n2)
                                         : static_cast<std::uint64_t>(n2) - static_cast<std::uint64_t>(n1);
    return uSteps != 0 && uApart <= uSteps;
}

std::string IntegerText(LONG n) { return std::to_string(n); }

std::string FloatingText(double d)
{
    if (std::isnan(d)) return "\xFF";
    if (std::isinf(d)) return d > 0 ? "+\xFF" : "-\x01";
    double m = std::fabs(d);
    int nExponent = 0;
    const bool bFixed = m == 0 || (m >= 1e-8 && m <= 1e8);
    if (!bFixed && m > 1e8) {
        for (; m > 1e100; nExponent += 100) m /= 1e100;
        for (; m > 1e8; nExponent += 8) m /= 1e8;
        for (; m >= 10; ++nExponent) m /= 10;
    } else if (!bFixed) {
        for (; m < 1e-100; nExponent -= 100) m *= 1e100;
        for (; m < 1e-8; nExponent -= 8) m *= 1e8;
        for (; m < 1; --nExponent) m *= 10;
    }
    const double dWhole = std::floor(m);
    char szDecimals[16];
    std::snprintf(szDecimals, sizeof szDecimals, "%0*u", DECIMALS,
                  static_cast<unsigned>((m - dWhole) * DECIMALS_SCALE));
    std::string sDecimals = szDecimals;
    while (!sDecimals.empty() && sDecimals.back() == '0') sDecimals.pop_back();
    std::string sText = (d < 0 ? "-" : "") + std::to_string(static_cast<unsigned long>(dWhole));
    if (bFixed) return sText + "." + (sDecimals.empty() ? "0" : sDecimals);
    if (!sDecimals.empty()) sText += "." + sDecimals;
    char szExponent[16];
    std::snprintf(szExponent, sizeof szExponent, "e%c%02d", nExponent < 0 ? '-' : '+', std::abs(nExponent));
    return sText + szExponent;
}

}  // namespace interface_fuzz
