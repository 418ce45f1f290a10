// What a text of DoubleToString must satisfy, shared by the unit tests and
// the fuzz target: it stays within its buffer, has the house format, and
// reads back with StringToDouble to within the precision it shows.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "convert/convert.h"

namespace printed_text {

// A buffer far larger than any text, so that a write past the limit shows.
constexpr int GUARDED_SIZE = 48;
constexpr char GUARD = '\xA5';
// The most characters DoubleToString may write before its NUL.
constexpr size_t MAX_TEXT_LENGTH = DOUBLE_TEXT_SIZE - 1;

inline std::uint64_t BitsOf(double d)
{
    std::uint64_t ull;
    std::memcpy(&ull, &d, sizeof ull);
    return ull;
}

inline double DoubleOf(std::uint64_t ull)
{
    double d;
    std::memcpy(&d, &ull, sizeof d);
    return d;
}

// Writes dValue into a guard-filled buffer; on success returns the text and
// leaves sWhy empty, else says what went wrong.
inline std::string PrintGuarded(double dValue, std::string &sWhy)
{
    char szBuffer[GUARDED_SIZE];
    std::memset(szBuffer, GUARD, sizeof szBuffer);
    const LPSTR lpszEnd = DoubleToString(dValue, szBuffer);
    const void *lpNul = std::memchr(szBuffer, '\0', sizeof szBuffer);
    if (!lpNul) {
        sWhy = "no NUL in the buffer";
        return {};
    }
    if (lpszEnd != lpNul) sWhy = "the returned end is not the NUL";
    const size_t nLength = static_cast<const char *>(lpNul) - szBuffer;
    if (nLength > MAX_TEXT_LENGTH) sWhy = "text longer than 18 characters";
    for (size_t i = nLength + 1; i < sizeof szBuffer; ++i)
        if (szBuffer[i] != GUARD) sWhy = "written past the NUL";
    return std::string(szBuffer, nLength);
}

// 10^n as the nearest double (for the width of the last printed place).
inline double PowerOfTen(int n) { return std::strtod(("1e" + std::to_string(n)).c_str(), nullptr); }

// Checks a text written for dValue; returns "" when it holds, else why not.
//
// The bound: let a = |dValue| and b = |value read back|. The text cuts the
// number after its last place, whose unit U is 1e-8 in fixed notation and
// 10^(x-8) in exponent notation with exponent x (9 significant digits). So
// a - U <= b <= a would hold with exact arithmetic. The arithmetic adds a
// slack S relative to a: in fixed notation the cut fraction is one rounded
// product, and reading back a mantissa of up to 16 digits rounds twice, so
// S = 2^-50 a (four units of the last bit); in exponent notation up to about
// 26 rounded scaling steps in writing and 14 in reading (the inexact powers
// of ten included), so S = 2^-46 a. Required: a - U - S <= b <= a + S.
//
// Texts that are not numbers: the infinities and NaN are written as marker
// bytes that no number starts with; they must not read back at all. An
// exponent-notation text reads back only when the exponent of its integer
// mantissa, x minus its count of fraction digits, is at least -307: the
// smallest numbers (below about 1e-299) print but do not read back.
inline std::string CheckPrintedText(double dValue, const std::string &sText)
{
    const double dUntouched = -1234.5;
    double dBack = dUntouched;
    const LONG nRead = StringToDouble(sText.c_str(), &dBack);
    if (std::isnan(dValue) || std::isinf(dValue)) {
        const char *lpszMarker = std::isnan(dValue) ? "\xFF" : dValue > 0 ? "+\xFF" : "-\x01";
        if (sText != lpszMarker) return "wrong marker text";
        if (nRead != 0 || BitsOf(dBack) != BitsOf(dUntouched)) return "marker text read as a number";
        return {};
    }

    static const std::regex reFixed(R"(-?(0|[1-9][0-9]{0,8})\.(0|[0-9]{0,7}[1-9]))");
    static const std::regex reExponent(
        R"(-?[1-9](\.([0-9]{0,7}[1-9]))?e([-+])(0[1-9]|[1-9][0-9]{1,2}))");
    std::smatch match;
    const bool bFixed = std::regex_match(sText, match, reFixed);
    if (!bFixed && !std::regex_match(sText, match, reExponent)) return "not in the house format";
    if ((sText[0] == '-') != (dValue < 0)) return "wrong sign";

    int nExponent = 0;
    bool bReadable = true;
    if (!bFixed) {
        nExponent = std::atoi(match[4].str().c_str());
        if (match[3] == "-") nExponent = -nExponent;
        const int nPlaces = static_cast<int>(match[2].length());
        bReadable = nExponent - nPlaces >= -307;
    }
    if (nRead != (bReadable ? 1 : 0)) return bReadable ? "text does not read back" : "text read back";
    if (!bReadable) return BitsOf(dBack) == BitsOf(dUntouched) ? "" : "failed read wrote its destination";
    if (std::signbit(dBack) != (dValue < 0)) return "sign lost on reading back";

    const double a = std::fabs(dValue);
    const double b = std::fabs(dBack);
    const double dUnit = bFixed ? 1e-8 : PowerOfTen(nExponent - 8);
    const double dSlack = a * (bFixed ? std::ldexp(1.0, -50) : std::ldexp(1.0, -46));
    if (b > a + dSlack) return "reads back above the number";
    if (b < a - dUnit - dSlack) return "reads back more than one last place below the number";
    return {};
}

}  // namespace printed_text
