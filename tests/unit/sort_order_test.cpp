// The order of sort keys (order.cpp): how each pair compares, the
// abbreviation of a text the comparisons read first, and the classes of
// order that can be proved total from the keys' forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "functions/sort/key.h"
#include "functions/sort/order.h"
#include "support/sort_keys.h"

namespace {

// ---------------------------------------------------------------------------
// Key1GreaterThanKey2: the form each pair compares by, and ties by row.

TEST_F(SortKeysTest, PairsCompareByTheRichestSharedForm)
{
    // One pair of keys and the answer expected for it in each mode. The first argument of the key
    // builders is the row, and the two rows of a pair must differ, because the row is what settles
    // a tie.
    struct Case {
        const char *lpszWhat;
        SortKey k1, k2;
        // 1 where k1 sorts after k2 and 0 where it sorts before. There is no third value for
        // equality: integers 5 and 5 give 1 when k1 has row 2 against row 1, and 0 with the rows
        // exchanged.
        LONG nExact, nBlind;
    };
    // The values are chosen so that comparing by the wrong form gives the wrong answer. "1e3"
    // against 999 is 1 as doubles, but as texts '1' sorts before '9' and it would be 0. Likewise
    // "10" against 9 is 0 because the plain text forces a text comparison; as numbers it would be
    // 1.
    const Case cases[] = {
        {"greater integer", Integer(0, 3), Integer(1, 2), 1, 1},
        {"smaller integer", Integer(0, 2), Integer(1, 3), 0, 0},
        {"negative integers", Integer(0, -5), Integer(1, -4), 0, 0},
        {"equal integers, later row", Integer(2, 5), Integer(1, 5), 1, 1},
        {"equal integers, earlier row", Integer(1, 5), Integer(2, 5), 0, 0},
        {"an integer's double against a double", Integer(0, 2, WV_FLOAT), Floating(1, 1.0), 1, 1},
        {"integer forms decide though doubles disagree",
         [&] {
             SortKey k = Integer(0, 2, WV_FLOAT);
             // The integers say 2 is below 3, while the doubles would say 9 is above 3. The
             // expected 0 can therefore only come from the integer form.
             k.dValue = 9;
             return k;
         }(),
         Integer(1, 3, WV_FLOAT), 0, 0},
        {"integer among doubles", Integer(0, 2, WV_FLOAT), Floating(1, 2.5), 0, 0},
        {"double above integer", Floating(0, 2.5), Integer(1, 2, WV_FLOAT), 1, 1},
        {"NaN ties, earlier row", Floating(0, NAN_VALUE), Floating(1, 1.0), 0, 0},
        {"NaN ties, later row", Floating(1, NAN_VALUE), Floating(0, 1.0), 1, 1},
        {"negative zero equals zero", Floating(1, -0.0), Floating(0, 0.0), 1, 1},
        {"infinity above the largest", Floating(0, INF), Floating(1, 1e308), 1, 1},
        {"minus infinity below all", Floating(0, -INF), Floating(1, -1e308), 0, 0},
        {"text byte order", Text(0, "a"), Text(1, "B"), 1, 0},
        {"prefix first", Text(0, "ab"), Text(1, "abc"), 0, 0},
        {"longer after its prefix", Text(0, "abc"), Text(1, "ab"), 1, 1},
        {"bytes are unsigned", Text(0, "\xE9"), Text(1, "z"), 1, 1},
        {"case differs only, later row", Text(1, "ABC"), Text(0, "abc"), 0, 1},
        {"accented capital folds", Text(1, "\xC9t\xC9"), Text(0, "\xE9t\xE9"), 0, 1},
        {"integer texts compare as integers", ParsedText(0, "10", 10), ParsedText(1, "9", 9), 1, 1},
        {"a non-number makes it text", Text(0, "10"), Number(1, 9), 0, 0},
        {"text '1e3' above 999 as doubles", Floating(0, 1000.0, "1e3"), Number(1, 999), 1, 1},
        {"equal texts tie by row", Text(3, "x"), Text(2, "x"), 1, 1},
        // Abbreviations that tie, and texts that end inside them or go on.
        {"equal in eight bytes, the ninth decides", Text(0, "abcdefghB"), Text(1, "abcdefgha"), 0, 1},
        {"eight bytes before nine", Text(0, "abcdefgh"), Text(1, "abcdefghi"), 0, 0},
        {"seven bytes before eight", Text(1, "abcdefg"), Text(0, "abcdefgh"), 0, 0},
        {"eight bytes equal, later row", Text(1, "abcdefgh"), Text(0, "abcdefgh"), 1, 1},
        {"case differs past eight bytes", Text(0, "abcdefghX"), Text(1, "ABCDEFGHx"), 1, 0},
        {"case differs in the prefix", Text(0, "a"), Text(1, "B"), 1, 0},
        {"high byte in the prefix", Text(0, "abcdefg\xE9"), Text(1, "abcdefgz"), 1, 1},
        {"high byte past the prefix", Text(0, "abcdefgh\x80"), Text(1, "abcdefgh\x7F"), 1, 1},
        {"folded high byte past the prefix", Text(1, "abcdefgh\xC9"), Text(0, "abcdefgh\xE9"), 0, 1},
        {"empty before a blank", Text(1, ""), Text(0, " "), 0, 0},
        {"empty texts tie by row", Text(1, ""), Text(0, ""), 1, 1},
        {"a shared 16-byte stem", Text(0, "CUSTOMER-RECORD-2"), Text(1, "CUSTOMER-RECORD-10"), 1, 1},
    };
    for (const Case &c : cases) {
        // The abbreviation depends on the case mode, so each mode needs its own pair of keys,
        // prepared with the same flag that the comparison is given below. Index 0 stays k1 and
        // index 1 stays k2.
        const std::vector<SortKey> exact = Abbreviated({c.k1, c.k2}, 0);
        const std::vector<SortKey> blind = Abbreviated({c.k1, c.k2}, 1);
        EXPECT_EQ(Key1GreaterThanKey2(&exact[0], &exact[1], 0), c.nExact) << c.lpszWhat;
        // Folding can reverse a pair or turn it into a tie. "a" is above "B" as bytes (0x61
        // against 0x42) but below it when folded (0x61 against 0x62). "ABC" in row 1 and "abc" in
        // row 0 become equal, so the later row wins and the answer turns from 0 to 1.
        EXPECT_EQ(Key1GreaterThanKey2(&blind[0], &blind[1], 1), c.nBlind) << c.lpszWhat << ", case-blind";
        // No two distinct records are equal: exactly one sorts after the other.
        EXPECT_NE(Key1GreaterThanKey2(&exact[0], &exact[1], 0), Key1GreaterThanKey2(&exact[1], &exact[0], 0))
            << c.lpszWhat;
        // The same must hold when folded, where texts that differ only in case have nothing but
        // their rows to separate them.
        EXPECT_NE(Key1GreaterThanKey2(&blind[0], &blind[1], 1), Key1GreaterThanKey2(&blind[1], &blind[0], 1))
            << c.lpszWhat;
    }
}

// The abbreviation of a text, packed by the extender, against literals and
// against the suite's own packing: the first byte highest, unsigned, NULs
// past the end, through the case map when folded, nothing past 8 bytes.
TEST_F(SortKeysTest, TextPrefixPacksTheFirstEightBytesInTheSortsOrder)
{
    struct Case {
        const char *lpszText;
        // With the first byte highest, comparing two of these as unsigned integers gives the same
        // result as comparing the bytes from left to right.
        std::uint64_t uExact, uBlind;
    };
    // "AB" puts 0x41 in the top byte, 0x42 in the next, and leaves six zero bytes. "ABCDEFGH" and
    // "ABCDEFGHIJ" pack to the same value, so equal abbreviations do not prove equal texts. In the
    // row of high bytes, folding changes only 0xC9, to 0xE9.
    const Case cases[] = {
        {"", 0, 0},
        {"a", 0x6100000000000000ull, 0x6100000000000000ull},
        {"AB", 0x4142000000000000ull, 0x6162000000000000ull},
        {"abcdefg", 0x6162636465666700ull, 0x6162636465666700ull},
        {"ABCDEFGH", 0x4142434445464748ull, 0x6162636465666768ull},
        {"ABCDEFGHIJ", 0x4142434445464748ull, 0x6162636465666768ull},
        {"\xC9\xE9\x80\xFF", 0xC9E980FF00000000ull, 0xE9E980FF00000000ull},
        {" 7", 0x2037000000000000ull, 0x2037000000000000ull},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextPrefix<false>(c.lpszText), c.uExact) << c.lpszText;
        EXPECT_EQ(TextPrefix<true>(c.lpszText), c.uBlind) << c.lpszText << ", case-blind";
        // The overload that takes the mode at run time must agree with the template instantiations
        // checked above.
        EXPECT_EQ(TextPrefix(c.lpszText, 0), c.uExact) << c.lpszText;
        EXPECT_EQ(TextPrefix(c.lpszText, 1), c.uBlind) << c.lpszText << ", case-blind";
        // The suite's packing is held to the literals here because the exhaustive loop below takes
        // its expected values from it.
        EXPECT_EQ(ExpectedPrefix(c.lpszText, 0), c.uExact) << "the suite's own packing, " << c.lpszText;
        EXPECT_EQ(ExpectedPrefix(c.lpszText, 1), c.uBlind) << "the suite's own packing, " << c.lpszText;
    }
    // Every byte in every place, folded or not, as the suite packs it.
    for (int b = 1; b < 256; ++b)
        for (int nPlace = 0; nPlace < 9; ++nPlace) {
            // The byte starts at 1 because a NUL would end the C string. Places 0 to 7 fall inside
            // the prefix; at place 8 the byte is the ninth, and the result must stay eight times
            // 'q'. The closing 'r' puts another byte behind the tested one, which at place 7 must
            // already be left out.
            const std::string s = std::string(static_cast<size_t>(nPlace), 'q') + static_cast<char>(b) + "r";
            for (LONG bCaseBlind : {0, 1})
                ASSERT_EQ(TextPrefix(s.c_str(), bCaseBlind), ExpectedPrefix(s.c_str(), bCaseBlind))
                    << "byte " << b << " at " << nPlace << (bCaseBlind ? ", case-blind" : "");
        }
}

// ---------------------------------------------------------------------------
// ClassifyKeys: a total order is claimed only where every pair provably
// compares by the one form named.

TEST_F(SortKeysTest, ClassifiesOnlyProvablyTotalOrders)
{
    struct Case {
        const char *lpszWhat;
        std::vector<SortKey> keys;
        KeyOrder order;
        // Rows that omit this expect the same class in both modes. The initializer reads order, so
        // order has to be declared first.
        KeyOrder blindOrder = order;  // the class when texts are folded
    };
    SortKey disagreeing = Integer(1, 2, WV_FLOAT);
    // Harmless while all keys compare as integers, but a key with only a double, such as 2.2,
    // brings the 2.5 into play. The three keys of that row happen to form no cycle; the expected
    // class still declines to claim an order.
    disagreeing.dValue = 2.5;
    // A cycle arises when pairs use different forms. With "1x", 9 and 10, the integers put 9
    // before 10, but the texts put "10" before "1x" and "1x" before "9", so the order runs in a
    // circle. One number among texts cannot do this, since each of its pairs compares as text.
    // Words that all lie on one side of the numbers' texts are harmless too: 'b' is above the
    // digits and '-', while '#' and '!' are below them.
    const Case cases[] = {
        {"integers", {Integer(0, 3), Integer(1, -3), Integer(2, 3)}, ORDER_INTEGER},
        {"integers whose doubles disagree still compare as integers",
         {Integer(0, 3, WV_FLOAT), disagreeing},
         ORDER_INTEGER},
        {"integer texts", {Text(0, "10", WV_INT), Integer(1, 9)}, ORDER_INTEGER},
        {"doubles", {Floating(0, 1.5), Floating(1, -0.0), Floating(2, INF)}, ORDER_FLOAT},
        {"integers among doubles", {Integer(0, 2, WV_FLOAT), Floating(1, 2.5)}, ORDER_FLOAT},
        {"a NaN can be cyclic",
         {Floating(0, 1.5), Floating(1, NAN_VALUE), Floating(2, 2.5)},
         ORDER_MAY_BE_CYCLIC},
        {"an integer form that disagrees",
         {disagreeing, Integer(2, 3, WV_FLOAT), Floating(0, 2.2)},
         ORDER_MAY_BE_CYCLIC},
        {"texts", {Text(0, "b"), Text(1, "a"), Text(2, "")}, ORDER_TEXT},
        {"one number among texts", {Text(0, "b"), Number(1, 9), Text(2, "a")}, ORDER_TEXT},
        {"one double among texts", {Text(0, "b"), Floating(1, 1.5, "1.5")}, ORDER_TEXT},
        {"one integer and another double",
         {Text(0, "b"), Text(1, "12", WV_INT), Floating(2, 1.5, "1.5")},
         ORDER_TEXT},
        {"two integers among interleaving texts",
         {Text(0, "1x"), Number(1, 9), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"two doubles among interleaving texts",
         {Text(0, "1x"), Floating(1, 1.5, "1.5"), Floating(2, 2.5, "2.5")},
         ORDER_MAY_BE_CYCLIC},
        {"a text missing", {Text(0, "b"), Floating(1, 1.5)}, ORDER_MAY_BE_CYCLIC},
        {"numbers before words",
         {Text(0, "b"), Number(1, 9), Number(2, -10), Floating(3, 1.5, "1.5")},
         ORDER_NUMBERS_FIRST},
        {"words before numbers",
         {Text(0, "#b"), Number(1, 9), Number(2, -10), Text(3, "!")},
         ORDER_WORDS_FIRST},
        {"a word among the numbers' texts",
         {Text(0, "5x"), Number(1, 9), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"a word equal to a number's text",
         {Text(0, "9"), Number(1, 9), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"a NaN among words",
         {Text(0, "b"), Floating(1, NAN_VALUE, "\xFF"), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        {"an integer without a double among words",
         {Text(0, "b"), Text(1, "12", WV_INT), Number(2, 10)},
         ORDER_MAY_BE_CYCLIC},
        // '_' (0x5F) sorts after 'E' but before 'e': folding moves the word.
        {"separation depends on the case switch",
         {Text(0, "1_"), Floating(1, 1e5, "1E5"), Floating(2, 1e6, "1E6")},
         ORDER_NUMBERS_FIRST,
         ORDER_WORDS_FIRST},
    };
    for (const Case &c : cases) {
        const LONG nKeys = static_cast<LONG>(c.keys.size());
        EXPECT_EQ(ClassifyKeys(c.keys.data(), nKeys, 0), c.order) << c.lpszWhat;
        // The same keys are classified again with folding on, since the case mode alone can change
        // the class.
        EXPECT_EQ(ClassifyKeys(c.keys.data(), nKeys, 1), c.blindOrder) << c.lpszWhat << ", case-blind";
    }
}

}  // namespace
