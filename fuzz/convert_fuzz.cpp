// Fuzz target for the extender's own conversions: the number parsers and
// printers and the byte-wise string routines, under ASan and UBSan.
//
// The input is split at its first NUL into two texts. The first is read
// with StringToDouble and StringToLong; the first eight bytes, taken as the
// bits of a double, are written with DoubleToString; both texts go through
// CompareStrings and AppendToString. Every property failure aborts with a
// message, which libFuzzer reports as a finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "convert/convert.h"
#include "core/context.h"
#include "core/exports.h"
#include "support/printed_text.h"

using printed_text::BitsOf;
using printed_text::DoubleOf;

namespace {

// A destination value no parse produces (a signalling NaN with a payload),
// so that a failed parse that writes shows.
constexpr std::uint64_t UNTOUCHED_BITS = 0x7FF4DEADBEEF0001ULL;
// A destination integer no short text reads as.
constexpr LONG UNTOUCHED_LONG = 0x5A5A5A5A;
// Digits that StringToDouble keeps; with no more than these the text's
// value is exactly the integer mantissa times a power of ten.
constexpr int MAX_COUNTED_DIGITS = 18;
// Relative bound of StringToDouble against the nearest double when no digit
// is dropped: the mantissa rounds once, the power of ten up to 12 times (4
// inexact entries, 8 products), the scaling once: 14 roundings < 2^-49.
const double PARSE_SLACK = std::ldexp(1.0, -49);

HostServices hsHost;
LPVOID lpContext;

void Fail(const char *lpszWhat, const std::string &sDetail)
{
    std::fprintf(stderr, "convert_fuzz: %s: %s\n", lpszWhat, sDetail.c_str());
    std::abort();
}

std::string Quoted(const std::string &s)
{
    std::string sOut = "\"";
    for (unsigned char ch : s) {
        char szHex[8];
        std::snprintf(szHex, sizeof szHex, ch >= 0x20 && ch < 0x7F && ch != '"' ? "%c" : "\\x%02X", ch);
        sOut += szHex;
    }
    return sOut + '"';
}

// The mantissa digits StringToDouble would count, or more than it keeps:
// leading integer zeros do not count, every other digit before the
// exponent letter does. Only called on texts the parser accepted.
int CountMantissaDigits(const std::string &sText)
{
    size_t i = sText.find_first_not_of(" +-");
    bool bLeading = true;
    int nDigits = 0;
    for (; i < sText.size() && (sText[i] == '.' || (sText[i] >= '0' && sText[i] <= '9')); ++i) {
        if (sText[i] != '.' && (!bLeading || sText[i] != '0')) ++nDigits;
        if (sText[i] != '0') bLeading = false;
    }
    return nDigits;
}

// The text written for dValue must keep to its buffer and its format and
// read back within the place it was cut at (bound in support/printed_text.h).
void CheckPrinted(double dValue)
{
    std::string sWhy;
    const std::string sText = printed_text::PrintGuarded(dValue, sWhy);
    if (sWhy.empty()) sWhy = printed_text::CheckPrintedText(dValue, sText);
    if (!sWhy.empty()) {
        char szBits[32];
        std::snprintf(szBits, sizeof szBits, "%016llX", static_cast<unsigned long long>(BitsOf(dValue)));
        Fail(sWhy.c_str(), std::string("bits ") + szBits + " written as " + Quoted(sText));
    }
}

// A failed parse leaves the destination; a successful one gives a number
// that, when no digit was dropped, is the nearest double to within a few
// roundings, and whose own text reads back.
void CheckStringToDouble(const std::string &sText)
{
    double dValue = DoubleOf(UNTOUCHED_BITS);
    const LONG nResult = StringToDouble(sText.c_str(), &dValue);
    if (nResult == 0) {
        if (BitsOf(dValue) != UNTOUCHED_BITS) Fail("failed parse wrote its destination", Quoted(sText));
        return;
    }
    if (nResult != 1 || std::isnan(dValue)) Fail("parse gave no number", Quoted(sText));
    if (CountMantissaDigits(sText) <= MAX_COUNTED_DIGITS) {
        const double dNearest = std::strtod(sText.c_str(), nullptr);
        const double dLargest = std::numeric_limits<double>::max() * (1 - PARSE_SLACK);
        const bool bAgrees =
            std::isinf(dValue) || std::isinf(dNearest)
                ? std::signbit(dValue) == std::signbit(dNearest) &&
                      std::fabs(dValue) >= dLargest && std::fabs(dNearest) >= dLargest
                : std::fabs(dValue - dNearest) <= PARSE_SLACK * std::fabs(dNearest) &&
                      std::signbit(dValue) == std::signbit(dNearest);
        if (!bAgrees) {
            char szValues[80];
            std::snprintf(szValues, sizeof szValues, " read as %.17g, nearest %.17g", dValue, dNearest);
            Fail("parse far from the nearest double", Quoted(sText) + szValues);
        }
    }
    CheckPrinted(dValue);
}

// The same for integers: untouched on failure, and what was read agrees
// with the library's reading and survives a trip through LongToString.
void CheckStringToLong(const std::string &sText)
{
    LONG nValue = UNTOUCHED_LONG;
    const LONG nResult = StringToLong(sText.c_str(), &nValue);
    if (nResult == 0) {
        if (nValue != UNTOUCHED_LONG) Fail("failed integer parse wrote its destination", Quoted(sText));
        return;
    }
    if (nResult != 1 || std::strtoll(sText.c_str(), nullptr, 10) != nValue)
        Fail("integer parse disagrees with the library", Quoted(sText));
    char szBuffer[printed_text::GUARDED_SIZE];
    std::memset(szBuffer, printed_text::GUARD, sizeof szBuffer);
    LongToString(nValue, szBuffer);
    LONG nBack = UNTOUCHED_LONG;
    if (std::strlen(szBuffer) >= LONG_TEXT_SIZE || StringToLong(szBuffer, &nBack) != 1 || nBack != nValue)
        Fail("integer text does not read back", Quoted(sText));
}

int Sign(int n) { return (n > 0) - (n < 0); }

// Orders must be antisymmetric and agree with the library's unsigned byte
// order, applied case-blind to texts lowered through LowerTable first.
void CheckStrings(const std::string &sFirst, const std::string &sSecond)
{
    std::string sLowFirst = sFirst, sLowSecond = sSecond;
    for (char &ch : sLowFirst) ch = static_cast<char>(LowerTable[static_cast<BYTE>(ch)]);
    for (char &ch : sLowSecond) ch = static_cast<char>(LowerTable[static_cast<BYTE>(ch)]);
    const int nExpected[2] = {Sign(std::strcmp(sFirst.c_str(), sSecond.c_str())),
                              Sign(std::strcmp(sLowFirst.c_str(), sLowSecond.c_str()))};
    for (LONG bCaseBlind = 0; bCaseBlind <= 1; ++bCaseBlind) {
        const LONG nForward = CompareStrings(sFirst.c_str(), sSecond.c_str(), bCaseBlind);
        const LONG nBackward = CompareStrings(sSecond.c_str(), sFirst.c_str(), bCaseBlind);
        if (nForward != nExpected[bCaseBlind] || nBackward != -nForward ||
            CompareStrings(sFirst.c_str(), sFirst.c_str(), bCaseBlind) != 0)
            Fail(bCaseBlind ? "case-blind order wrong" : "exact order wrong",
                 Quoted(sFirst) + " vs " + Quoted(sSecond));
    }

    std::string sBuffer(sFirst.size() + sSecond.size() + 1 + printed_text::GUARDED_SIZE, printed_text::GUARD);
    LPSTR lpszStart = sBuffer.data();
    LPSTR lpszMiddle = AppendToString(lpszStart, sFirst.c_str());
    LPSTR lpszEnd = AppendToString(lpszMiddle, sSecond.c_str());
    const size_t nLength = sFirst.size() + sSecond.size();
    if (lpszMiddle != lpszStart + sFirst.size() || lpszEnd != lpszStart + nLength ||
        sBuffer.compare(0, nLength + 1, sFirst + sSecond + '\0') != 0 ||
        sBuffer.find_first_not_of(printed_text::GUARD, nLength + 1) != std::string::npos)
        Fail("appending went wrong", Quoted(sFirst) + " + " + Quoted(sSecond));
}

}  // namespace

// LowerTable exists only once the extender is initialized; the context
// stays for the whole run, reachable through the slot.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    hsHost.dwHostVersion = 1004;
    char szMessage[256] = "";
    if (WILExtender2(0, 0, 0, static_cast<DWORD>(CODE_INITIALIZE), nullptr, &hsHost, &lpContext, szMessage,
                     sizeof szMessage, nullptr) < 0)
        Fail("initialization failed", szMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *lpData, size_t nSize)
{
    const std::string sInput(reinterpret_cast<const char *>(lpData), nSize);
    const size_t nNul = sInput.find('\0');
    const std::string sFirst = sInput.substr(0, nNul);
    std::string sSecond = nNul == std::string::npos ? "" : sInput.substr(nNul + 1);
    sSecond.resize(std::strlen(sSecond.c_str()));

    CheckStringToDouble(sFirst);
    CheckStringToLong(sFirst);
    if (nSize >= sizeof(double)) {
        std::uint64_t ullBits;
        std::memcpy(&ullBits, lpData, sizeof ullBits);
        CheckPrinted(DoubleOf(ullBits));
    }
    CheckStrings(sFirst, sSecond);
    return 0;
}
