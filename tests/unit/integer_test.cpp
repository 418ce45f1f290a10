// Decimal integer text in both directions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/convert.h"

namespace {

// Checks both directions of the conversion between decimal text and LONG. StringToLong runs over a
// table whose rows give a text, the expected return and the expected destination, and the
// destination is preset to a marker so that a refused text shows it was not written. LongToString
// runs over fixed values in a buffer filled with guard characters. The last test joins the two by
// feeding the text written by one to the other.
struct ParseCase {
    const char *lpszText;
    LONG nResult;
    LONG nValue;  // what the destination holds after the call
};

// Equals no value that an accepted row of the table yields, so a refused parse that wrote its
// destination anyway would show.
constexpr LONG UNTOUCHED = 123456;

class StringToLongTest : public testing::TestWithParam<ParseCase> {};

TEST_P(StringToLongTest, ReadsWholeTextOrLeavesDestination)
{
    const ParseCase &c = GetParam();
    LONG nValue = UNTOUCHED;
    EXPECT_EQ(StringToLong(c.lpszText, &nValue), c.nResult) << '"' << c.lpszText << '"';
    EXPECT_EQ(nValue, c.nValue) << '"' << c.lpszText << '"';
}

// Two refused rows catch a wrapped result: 4294967297 is 2^32 + 1 and would become 1 in 32 bits,
// and 99999999999999999999 does not fit 64 bits either. The smallest value is spelled -2147483647
// - 1 because the literal 2147483648 does not fit a 32-bit int before its sign is applied.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringToLongTest,
    testing::Values(ParseCase{"40000", 1, 40000}, ParseCase{"  42  ", 1, 42}, ParseCase{"+5", 1, 5},
                    ParseCase{"-0", 1, 0}, ParseCase{"007", 1, 7},
                    ParseCase{"2147483647", 1, 2147483647},
                    ParseCase{"-2147483648", 1, -2147483647 - 1},
                    ParseCase{"000000000000000000000000000000042", 1, 42},
                    ParseCase{"2147483648", 0, UNTOUCHED}, ParseCase{"-2147483649", 0, UNTOUCHED},
                    ParseCase{"99999999999999999999", 0, UNTOUCHED},
                    ParseCase{"4294967297", 0, UNTOUCHED}, ParseCase{"", 0, UNTOUCHED},
                    ParseCase{"   ", 0, UNTOUCHED}, ParseCase{"+", 0, UNTOUCHED},
                    ParseCase{"-", 0, UNTOUCHED}, ParseCase{"-+5", 0, UNTOUCHED},
                    ParseCase{"- 5", 0, UNTOUCHED}, ParseCase{"\t5", 0, UNTOUCHED},
                    ParseCase{"5\t", 0, UNTOUCHED}, ParseCase{"5x", 0, UNTOUCHED},
                    ParseCase{"1 2", 0, UNTOUCHED}, ParseCase{"1.0", 0, UNTOUCHED},
                    ParseCase{"1e3", 0, UNTOUCHED}, ParseCase{"0x1F", 0, UNTOUCHED},
                    ParseCase{"\xB2", 0, UNTOUCHED}));

TEST(LongToStringTest, WritesShortestDecimal)
{
    const std::pair<LONG, const char *> cases[] = {
        {0, "0"},         {7, "7"},
        {-7, "-7"},       {1000, "1000"},
        {-1, "-1"},       {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const auto &[nValue, lpszText] : cases) {
        // The four extra bytes leave guard characters to inspect even behind the longest text,
        // "-2147483648", which takes 11 characters and a null.
        char szBuffer[LONG_TEXT_SIZE + 4];
        std::string sGuard(sizeof szBuffer, '#');
        sGuard.copy(szBuffer, sizeof szBuffer);
        const LPSTR lpszEnd = LongToString(nValue, szBuffer);
        EXPECT_STREQ(szBuffer, lpszText);
        EXPECT_LE(std::string(szBuffer).size() + 1, static_cast<size_t>(LONG_TEXT_SIZE));
        // Callers go on writing from the returned end, and nothing after it
        // is touched: the sign is written before the digits are counted.
        EXPECT_EQ(lpszEnd, szBuffer + std::strlen(lpszText));
        // The returned end is the address of the terminating null, so the guard starts one byte
        // later.
        for (const char *lpch = lpszEnd + 1; lpch < szBuffer + sizeof szBuffer; ++lpch) EXPECT_EQ(*lpch, '#');
    }
}

TEST(LongToStringTest, RoundTripsThroughStringToLong)
{
    for (LONG n : {0, 1, -1, 9, 10, -10, 99999, 123456789, 2147483647, -2147483647 - 1}) {
        // No slack here: the smallest value has to fit LONG_TEXT_SIZE with its null.
        char szBuffer[LONG_TEXT_SIZE];
        LongToString(n, szBuffer);
        LONG nBack = 0;
        ASSERT_EQ(StringToLong(szBuffer, &nBack), 1) << szBuffer;
        EXPECT_EQ(nBack, n);
    }
}

}  // namespace
