// Decimal text to and from doubles, compared bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "support/printed_text.h"

namespace {

using printed_text::BitsOf;
using printed_text::DoubleOf;

// A destination value no case produces, so that an untouched one shows.
constexpr double UNTOUCHED = -8765.4321;
// The seed of every random sequence here: failures repeat.
constexpr std::uint64_t SEED = 20040402;

struct ParseCase {
    std::string sText;
    LONG nResult;
    double dValue;  // what the destination holds after the call
};

void PrintTo(const ParseCase &c, std::ostream *lpOut) { *lpOut << '"' << c.sText << '"'; }

class StringToDoubleTest : public testing::TestWithParam<ParseCase> {};

TEST_P(StringToDoubleTest, ReadsWholeTextOrLeavesDestination)
{
    const ParseCase &c = GetParam();
    double dValue = UNTOUCHED;
    EXPECT_EQ(StringToDouble(c.sText.c_str(), &dValue), c.nResult);
    EXPECT_EQ(BitsOf(dValue), BitsOf(c.dValue)) << dValue << " instead of " << c.dValue;
}

const double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Numbers, StringToDoubleTest,
    testing::Values(
        ParseCase{"0", 1, 0.0}, ParseCase{"-0", 1, -0.0}, ParseCase{"-0e-307", 1, -0.0},
        ParseCase{"0e308", 1, 0.0}, ParseCase{"  2.50  ", 1, 2.5}, ParseCase{".5", 1, 0.5},
        ParseCase{"-.5", 1, -0.5}, ParseCase{"5.", 1, 5.0}, ParseCase{"+7", 1, 7.0},
        ParseCase{"1.e5", 1, 1e5}, ParseCase{"1e5", 1, 1e5}, ParseCase{"1E+5", 1, 1e5},
        ParseCase{"1e-5", 1, 1e-5}, ParseCase{"1e", 1, 1.0}, ParseCase{"1e+", 1, 1.0},
        ParseCase{"1e-", 1, 1.0}, ParseCase{"123.456", 1, 123.456},
        ParseCase{"00000000000000000000000001.5", 1, 1.5},
        // The full value of the exponent counts, leading zeros and all.
        ParseCase{"1e0000000000000000000000000000005", 1, 1e5},
        ParseCase{"1e308", 1, 1e308}, ParseCase{"10e308", 1, INF}, ParseCase{"-10e308", 1, -INF},
        // 1 divided by the product of powers for 307: the double next above 1e-307.
        ParseCase{"1e-307", 1, 1.0000000000000001e-307},
        ParseCase{"0.1e-306", 1, 1.0000000000000001e-307},
        // Zeros after the point use up the 18 counted places.
        ParseCase{"0.0000000000000000001", 1, 0.0}, ParseCase{"0.00000000000000000123", 1, 1e-18},
        // Digits past the 18th are dropped, not rounded: 18 nines, then two places.
        ParseCase{"99999999999999999999", 1, 1e20},
        // 400 zeros after the 1: 383 dropped places bring e-400 back to e-17.
        ParseCase{"1" + std::string(400, '0') + "e-400", 1, 1.0},
        // A mantissa above 2^53 is rounded to even before it is scaled ...
        ParseCase{"9007199254740993", 1, 9007199254740992.0},
        ParseCase{"9007199254740995", 1, 9007199254740996.0},
        // ... and so takes two roundings: the nearest double is 24411559361931.09.
        ParseCase{"24411559361931091e-3", 1, 24411559361931.094},
        ParseCase{"1e309", 0, UNTOUCHED}, ParseCase{"1e-308", 0, UNTOUCHED},
        ParseCase{"0.1e-307", 0, UNTOUCHED}, ParseCase{"123e-309", 0, UNTOUCHED},
        ParseCase{"0e500", 0, UNTOUCHED}, ParseCase{"0e-400", 0, UNTOUCHED},
        ParseCase{"1" + std::string(400, '0'), 0, UNTOUCHED},
        // Exponents that would wrap a 32-bit or 64-bit integer into range.
        ParseCase{"1e4294967297", 0, UNTOUCHED}, ParseCase{"1e-4294967297", 0, UNTOUCHED},
        ParseCase{"1e18446744073709551617", 0, UNTOUCHED},
        ParseCase{"1e-18446744073709551615", 0, UNTOUCHED},
        ParseCase{"1e9223372036854775808", 0, UNTOUCHED},
        ParseCase{"1e100000000000000000000000000000", 0, UNTOUCHED},
        ParseCase{"1e-100000000000000000000000000000", 0, UNTOUCHED},
        ParseCase{"", 0, UNTOUCHED}, ParseCase{"  ", 0, UNTOUCHED}, ParseCase{".", 0, UNTOUCHED},
        ParseCase{"-", 0, UNTOUCHED}, ParseCase{"+.", 0, UNTOUCHED}, ParseCase{"e5", 0, UNTOUCHED},
        ParseCase{".e5", 0, UNTOUCHED}, ParseCase{"1 e5", 0, UNTOUCHED},
        ParseCase{"1e 5", 0, UNTOUCHED}, ParseCase{"1e5 x", 0, UNTOUCHED},
        ParseCase{"1e+-5", 0, UNTOUCHED}, ParseCase{"0x10", 0, UNTOUCHED},
        ParseCase{"1,000", 0, UNTOUCHED}, ParseCase{"1.2.3", 0, UNTOUCHED},
        ParseCase{"- 1", 0, UNTOUCHED}, ParseCase{"+-1", 0, UNTOUCHED},
        ParseCase{"--1", 0, UNTOUCHED}, ParseCase{"\t1", 0, UNTOUCHED},
        ParseCase{"1\t", 0, UNTOUCHED}, ParseCase{"1\xB9", 0, UNTOUCHED},
        ParseCase{"\xB9", 0, UNTOUCHED}, ParseCase{"+\xFF", 0, UNTOUCHED},
        ParseCase{"-\x01", 0, UNTOUCHED}));

// A text whose mantissa has at most 15 significant digits and whose integer
// mantissa has an exponent within +-22 names a double that the product of
// exact powers of ten gives with a single rounding: the nearest one. Texts
// are built in every accepted shape (signs, blanks, points before, inside
// and after the digits, zeros in front, written exponents that the point's
// place offsets) and compared with the library's correctly rounded reading.
TEST(StringToDoubleTest, ShortMantissasAreCorrectlyRounded)
{
    std::mt19937_64 random(SEED);
    auto pick = [&random](int nLow, int nHigh) {
        return nLow + static_cast<int>(random() % static_cast<std::uint64_t>(nHigh - nLow + 1));
    };
    constexpr int CASES = 200000;
    int nFailures = 0;
    for (int n = 0; n < CASES && nFailures < 10; ++n) {
        const int nDigits = pick(1, 15);
        std::string sDigits(1, static_cast<char>('1' + pick(0, 8)));
        for (int i = 1; i < nDigits; ++i) sDigits += static_cast<char>('0' + pick(0, 9));
        // The point goes after nPoint digits; below 0 it stands before zeros.
        const int nPoint = pick(-3, nDigits + 1);
        std::string sMantissa;
        int nAdjust;  // exponent of the last digit written
        if (nPoint < 0) {
            sMantissa = "0." + std::string(-nPoint, '0') + sDigits;
            nAdjust = nPoint - nDigits;
        } else if (nPoint > nDigits) {
            sMantissa = sDigits;  // no point at all
            nAdjust = 0;
        } else {
            sMantissa = sDigits.substr(0, nPoint) + "." + sDigits.substr(nPoint);
            nAdjust = nPoint - nDigits;
        }
        if (pick(0, 3) == 0) sMantissa = std::string(pick(1, 30), '0') + sMantissa;
        const int nExponent = pick(-22, 22);
        const int nWritten = nExponent - nAdjust;
        std::string sText = std::string(pick(0, 2), ' ') + (pick(0, 2) == 0 ? "-" : pick(0, 1) ? "+" : "");
        sText += sMantissa;
        if (nWritten != 0 || pick(0, 1) == 0) {
            sText += pick(0, 1) ? 'e' : 'E';
            if (nWritten >= 0 && pick(0, 1) == 0) sText += '+';
            sText += std::to_string(nWritten);
        }
        sText += std::string(pick(0, 2), ' ');

        const double dExpected = std::strtod(sText.c_str(), nullptr);
        double dValue = UNTOUCHED;
        const LONG nResult = StringToDouble(sText.c_str(), &dValue);
        if (nResult != 1 || BitsOf(dValue) != BitsOf(dExpected)) {
            ++nFailures;
            ADD_FAILURE() << '"' << sText << "\" read as " << nResult << ", " << dValue << " instead of "
                          << dExpected;
        }
    }
}

// Doubles between a text's reading and strtod's, the nearest double to the
// text: negative when the reading lies below. Positive doubles, infinity
// included, order as their bits do.
std::int64_t StepsFromNearest(const std::string &sText)
{
    double dValue = UNTOUCHED;
    EXPECT_EQ(StringToDouble(sText.c_str(), &dValue), 1) << sText;
    const double dNearest = std::strtod(sText.c_str(), nullptr);
    return static_cast<std::int64_t>(BitsOf(std::fabs(dValue))) -
           static_cast<std::int64_t>(BitsOf(std::fabs(dNearest)));
}

struct ProbeCase {
    const char *lpszText;
    std::int64_t llSteps;
};

void PrintTo(const ProbeCase &c, std::ostream *lpOut) { *lpOut << '"' << c.lpszText << '"'; }

class ReadingProbeTest : public testing::TestWithParam<ProbeCase> {};

// Single texts whose reading a script writer can meet: the function
// reference's examples and the farthest readings the bands below found.
TEST_P(ReadingProbeTest, LiesSoManyDoublesFromTheNearest)
{
    EXPECT_EQ(StepsFromNearest(GetParam().lpszText), GetParam().llSteps);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadingProbeTest,
    testing::Values(ProbeCase{"19.99", 0}, ProbeCase{"0.125", 0}, ProbeCase{"-1234567.891", 0},
                    ProbeCase{"123456789012345", 0}, ProbeCase{"1e22", 0}, ProbeCase{"2.5e22", 0},
                    ProbeCase{"3e-23", 0}, ProbeCase{"1e308", 0},
                    // Inside the exponent range but past the largest double.
                    ProbeCase{"10e308", 0}, ProbeCase{"2e308", 0}, ProbeCase{"-20e308", 0},
                    ProbeCase{"7e-300", -1}, ProbeCase{"59e-45", -1},
                    ProbeCase{"0.42451918914251396", -1}, ProbeCase{"1e-307", 1},
                    ProbeCase{"4366603471485e-249", -3}, ProbeCase{"8578246e121", 3},
                    ProbeCase{"75111678672341463e-249", -4},
                    ProbeCase{"9273369194992979e121", 4}));

// Texts of one kind: so many significant digits, the decimal exponent of
// the integer mantissa (counted on its first 18 digits) in a range.
struct ReadingBand {
    const char *lpszName;
    int nMinDigits;
    int nMaxDigits;
    int nMinExponent;
    int nMaxExponent;
    std::int64_t llMostSteps;  // the farthest any reading of the kind lies
};

void PrintTo(const ReadingBand &band, std::ostream *lpOut) { *lpOut << band.lpszName; }

class ReadingBandTest : public testing::TestWithParam<ReadingBand> {};

// The farthest reading found among texts of every exponent of the band,
// many random digit strings each, is the band's figure: not farther, and
// no nearer either, so that the figure the reference states stays true.
TEST_P(ReadingBandTest, FarthestReadingIsTheBandsFigure)
{
    const ReadingBand &band = GetParam();
    std::mt19937_64 random(SEED);
    auto pick = [&random](int nLow, int nHigh) {
        return nLow + static_cast<int>(random() % static_cast<std::uint64_t>(nHigh - nLow + 1));
    };
    constexpr int TEXTS_PER_EXPONENT = 300;
    constexpr int COUNTED_DIGITS = 18;
    std::int64_t llMost = 0;
    std::string sFarthest;
    for (int nExponent = band.nMinExponent; nExponent <= band.nMaxExponent; ++nExponent)
        for (int n = 0; n < TEXTS_PER_EXPONENT; ++n) {
            const int nDigits = pick(band.nMinDigits, band.nMaxDigits);
            std::string sText(1, static_cast<char>('1' + pick(0, 8)));
            for (int i = 1; i < nDigits; ++i) sText += static_cast<char>('0' + pick(0, 9));
            const int nDropped = nDigits > COUNTED_DIGITS ? nDigits - COUNTED_DIGITS : 0;
            sText += "e" + std::to_string(nExponent - nDropped);
            const std::int64_t llSteps = std::abs(StepsFromNearest(sText));
            if (llSteps > llMost) {
                llMost = llSteps;
                sFarthest = sText;
            }
        }
    EXPECT_EQ(llMost, band.llMostSteps) << "farthest: " << sFarthest;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadingBandTest,
    testing::Values(ReadingBand{"ShortNear", 1, 15, -22, 22, 0},
                    ReadingBand{"ShortSmall", 1, 15, -307, -23, 3},
                    ReadingBand{"ShortLarge", 1, 15, 23, 308, 3},
                    ReadingBand{"LongNear", 16, 25, -22, 22, 1},
                    ReadingBand{"LongSmall", 16, 25, -307, -23, 4},
                    ReadingBand{"LongLarge", 16, 25, 23, 308, 4}),
    [](const testing::TestParamInfo<ReadingBand> &info) { return std::string(info.param.lpszName); });

struct PrintCase {
    double dValue;
    const char *lpszText;
};

class DoubleToStringTest : public testing::TestWithParam<PrintCase> {};

TEST_P(DoubleToStringTest, WritesHouseFormat)
{
    const PrintCase &c = GetParam();
    std::string sWhy;
    const std::string sText = printed_text::PrintGuarded(c.dValue, sWhy);
    EXPECT_EQ(sWhy, "");
    EXPECT_EQ(sText, c.lpszText) << "for " << c.dValue;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DoubleToStringTest,
    testing::Values(PrintCase{0.0, "0.0"}, PrintCase{-0.0, "0.0"}, PrintCase{1.0, "1.0"},
                    PrintCase{-2.5, "-2.5"}, PrintCase{0.5, "0.5"}, PrintCase{0.1, "0.1"},
                    PrintCase{100.0, "100.0"}, PrintCase{3.14159265358979, "3.14159265"},
                    PrintCase{2.0 / 3.0, "0.66666666"}, PrintCase{19.99, "19.98999999"},
                    PrintCase{12345678.9, "12345678.9"}, PrintCase{1e8, "100000000.0"},
                    PrintCase{100000001.0, "1e+08"}, PrintCase{123456789.0, "1.23456788e+08"},
                    PrintCase{1e10, "1e+10"}, PrintCase{2147483647.0, "2.14748364e+09"},
                    PrintCase{1.5e300, "1.5e+300"},
                    PrintCase{std::numeric_limits<double>::max(), "1.79769313e+308"},
                    PrintCase{1e-8, "0.00000001"}, PrintCase{1.5e-8, "0.00000001"},
                    PrintCase{1.234e-5, "0.00001234"}, PrintCase{9.9e-9, "9.89999999e-09"},
                    PrintCase{1e-9, "1e-09"}, PrintCase{5e-9, "5e-09"}, PrintCase{1e-100, "1e-100"},
                    PrintCase{1e100, "1e+100"},
                    PrintCase{std::numeric_limits<double>::denorm_min(), "4.94065645e-324"},
                    // The nearest double to 1e23 lies below it, and the cut shows that.
                    PrintCase{1e23, "9.99999999e+22"},
                    PrintCase{-99999999.99999999, "-99999999.99999998"},
                    // The largest fraction, 1 - 2^-53: times 1e8 it stays below 1e8.
                    PrintCase{1.0 - std::ldexp(1.0, -53), "0.99999999"},
                    PrintCase{Infinite, "+\xFF"}, PrintCase{NegativeInfinite, "-\x01"},
                    PrintCase{std::numeric_limits<double>::quiet_NaN(), "\xFF"},
                    PrintCase{-std::numeric_limits<double>::quiet_NaN(), "\xFF"}));

// Every double, whatever its bits, gives a text within 18 characters that
// reads back to within its last printed place (see support/printed_text.h); random
// bit patterns cover every binary exponent, and the neighbours of the powers
// of ten and of the notation bounds are where scaling and cutting go wrong.
TEST(DoubleToStringTest, TextReadsBackWithinItsLastPlace)
{
    std::mt19937_64 random(SEED);
    std::vector<double> values;
    for (int n = 0; n < 100000; ++n) values.push_back(DoubleOf(random()));
    constexpr int NEIGHBOURS = 3;
    for (int k = -323; k <= 308; ++k) {
        double d = printed_text::PowerOfTen(k);
        for (int i = 0; i < NEIGHBOURS; ++i) d = std::nextafter(d, 0.0);
        for (int i = 0; i <= 2 * NEIGHBOURS; ++i, d = std::nextafter(d, INF)) {
            values.push_back(d);
            values.push_back(-d);
        }
    }
    int nFailures = 0;
    for (double d : values) {
        std::string sWhy;
        const std::string sText = printed_text::PrintGuarded(d, sWhy);
        if (sWhy.empty()) sWhy = printed_text::CheckPrintedText(d, sText);
        if (!sWhy.empty() && ++nFailures <= 10)
            ADD_FAILURE() << sWhy << ": " << d << " (bits " << std::hex << BitsOf(d) << std::dec
                          << ") written as \"" << sText << '"';
    }
    EXPECT_EQ(nFailures, 0);
}

}  // namespace
