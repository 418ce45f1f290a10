// Byte order of texts, exact and case-blind, and appending text pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/convert.h"
#include "core/exports.h"
#include "support/context_test.h"

namespace {

// Case-blind comparison needs LowerTable, which only initialization builds.
using CompareStringsTest = ContextTest;

struct CompareCase {
    const char *lpszFirst;
    const char *lpszSecond;
    LONG nExact;  // the result with bCaseBlind 0
    LONG nBlind;  // the result with bCaseBlind not 0
};

void PrintTo(const CompareCase &c, std::ostream *lpOut)
{
    *lpOut << testing::PrintToString(c.lpszFirst) << " vs " << testing::PrintToString(c.lpszSecond);
}

class CompareStringsCases : public CompareStringsTest, public testing::WithParamInterface<CompareCase> {};

// Each pair is compared both ways round and in both modes, and any nonzero
// switch means case-blind, so one row checks the sign of both results.
TEST_P(CompareStringsCases, OrdersByUnsignedBytes)
{
    const CompareCase &c = GetParam();
    EXPECT_EQ(CompareStrings(c.lpszFirst, c.lpszSecond, 0), c.nExact);
    EXPECT_EQ(CompareStrings(c.lpszSecond, c.lpszFirst, 0), -c.nExact);
    EXPECT_EQ(CompareStrings(c.lpszFirst, c.lpszSecond, 1), c.nBlind);
    EXPECT_EQ(CompareStrings(c.lpszSecond, c.lpszFirst, -7), -c.nBlind);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompareStringsCases,
    testing::Values(CompareCase{"abc", "abd", -1, -1}, CompareCase{"abc", "abc", 0, 0},
                    CompareCase{"ab", "abc", -1, -1}, CompareCase{"ABC", "abcd", -1, -1},
                    CompareCase{"", "", 0, 0},
                    CompareCase{"", "a", -1, -1}, CompareCase{"ABC", "abc", -1, 0},
                    CompareCase{"a", "B", 1, -1}, CompareCase{"Zebra", "apple", -1, 1},
                    // The first difference decides, whatever follows it.
                    CompareCase{"aZ", "Ba", 1, -1}, CompareCase{"abC", "ABd", 1, -1},
                    // Bytes above 0x7F are not negative.
                    CompareCase{"\xE9", "z", 1, 1}, CompareCase{"a\xE9", "a", 1, 1},
                    CompareCase{"\xFF", "\x01", 1, 1},
                    // Letters of the ANSI code page beyond ASCII fold too.
                    CompareCase{"\xC9t\xC9", "\xE9t\xE9", -1, 0}, CompareCase{"\xC9", "f", 1, 1},
                    // Texts, not numbers.
                    CompareCase{"10", "9", -1, -1}, CompareCase{"[", "a", -1, -1},
                    CompareCase{"[", "A", 1, -1}));

// The case-blind walks (CompareStrings, the sort's abbreviations) take a
// byte that folds to 0 for the end of its text, so only the end may: the
// table the extender's initialization builds, from nothing, maps no other
// byte there.
TEST(LowerTableTest, InitializationMapsOnlyZeroToZero)
{
    std::memset(LowerTable, 0, sizeof LowerTable);
    LPVOID lpSlot = nullptr;
    StartExtender(&lpSlot);
    EXPECT_EQ(LowerTable[0], 0);
    for (int b = 1; b < 256; ++b) EXPECT_NE(LowerTable[b], 0) << "byte " << b;
    EndExtender(&lpSlot);
}

// Each call copies its piece and the NUL and nothing more, and hands back
// the place where the next piece goes.
TEST(AppendToStringTest, BuildsTextPieceByPiece)
{
    char szBuffer[16];
    std::memset(szBuffer, '#', sizeof szBuffer);
    szBuffer[0] = '\0';
    EXPECT_EQ(AppendToString(szBuffer, ""), szBuffer);
    EXPECT_EQ(std::string(szBuffer, 2), std::string("\0#", 2));

    LPSTR lpszEnd = AppendToString(szBuffer, "ab");
    lpszEnd = AppendToString(lpszEnd, ",");
    EXPECT_EQ(lpszEnd, szBuffer + 3);
    lpszEnd = AppendToString(lpszEnd, "");
    lpszEnd = AppendToString(lpszEnd, "\xE9z");
    EXPECT_EQ(lpszEnd, szBuffer + 5);
    EXPECT_EQ(std::string(szBuffer, 7), std::string("ab,\xE9z\0#", 7));
}

}  // namespace
