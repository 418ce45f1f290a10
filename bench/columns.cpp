// The benchmarks' column kinds and the keys of their rows.
#include "columns.h"

#include <cstdio>
#include <iterator>
#include <string>

using refhost::Value;

namespace columns {

namespace {

// Keys of five letters order 26^5 ranks, more than the largest row count.
constexpr int LETTERS = 5;
// The stem shared by every key of the shared-prefix column, 16 bytes, and
// the digits after it: 10^6 ranks, the largest row count.
constexpr char RECORD_STEM[] = "CUSTOMER-RECORD-";
constexpr int RECORD_DIGITS = 6;
// One key in this many is of the column's rarer sort in the realistic
// cyclic columns: a blank or a word among integers, a number among words.
constexpr std::uint32_t RARE_SHARE = 20;
// One quantity in this many carries its unit.
constexpr std::uint32_t UNIT_SHARE = 10;
// Part numbers: ten digits, all of one length, so that every pair of keys
// compares by the number whether as integers or as texts.
constexpr LONG PART_NUMBER_BASE = 1000000000;
// In the lettered part-number kinds one key in this many is an integer.
constexpr std::uint32_t PART_INTEGER_HALF = 2;
constexpr std::uint32_t PART_INTEGER_EIGHTH = 8;

// The stems and extensions of the file names: a folder's worth of
// documents, each stem the start of a run of numbered files.
const char *const FILE_STEMS[] = {"budget_", "invoice_", "notes_", "photo_", "report_", "scan_"};
const char *const FILE_EXTENSIONS[] = {".docx", ".jpg", ".pdf", ".txt"};

// A word whose byte order is the order of its rank.
std::string Letters(std::uint32_t nRank)
{
    std::string s(LETTERS, 'a');
    for (int k = LETTERS - 1; k >= 0; --k, nRank /= 26) s[k] = static_cast<char>('a' + nRank % 26);
    return s;
}

// The same word with some letters in upper case, chosen by a hash of the
// rank: its case-blind order is still the order of its rank.
std::string MixedCaseLetters(std::uint32_t nRank)
{
    std::string s = Letters(nRank);
    const std::uint32_t uHash = nRank * 2654435761u;
    for (int k = 0; k < LETTERS; ++k)
        if ((uHash >> (16 + k)) & 1) s[k] = static_cast<char>(s[k] - 'a' + 'A');
    return s;
}

// "CUSTOMER-RECORD-000123": all keys alike in their first 16 bytes.
std::string RecordName(std::uint32_t nRank)
{
    char szDigits[RECORD_DIGITS + 1];
    std::snprintf(szDigits, sizeof szDigits, "%0*u", RECORD_DIGITS, nRank);
    return RECORD_STEM + std::string(szDigits);
}

// "invoice_004711.pdf": the stem by the rank's share of the column, then
// the rank's digits, so that the names' byte order is the ranks' order;
// the names of one stem share their first 8 bytes or so.
std::string FileName(std::uint32_t nRank, DWORD nRows)
{
    const std::size_t nStem = static_cast<std::uint64_t>(nRank) * std::size(FILE_STEMS) / nRows;
    char szDigits[RECORD_DIGITS + 1];
    std::snprintf(szDigits, sizeof szDigits, "%0*u", RECORD_DIGITS, nRank);
    return FILE_STEMS[nStem] + std::string(szDigits) + FILE_EXTENSIONS[nRank % std::size(FILE_EXTENSIONS)];
}

// Integers with the cells a script leaves for missing values; the empty
// text sorts before every number's text and the words after, so numbers
// and words cannot be put in two blocks.
Value BlankCell(std::uint32_t nRank, LONG lInteger)
{
    static const char *const BLANKS[] = {"n/a", "none", ""};
    if (nRank % RARE_SHARE != 0) return Value(lInteger);
    return Value(BLANKS[nRank / RARE_SHARE % std::size(BLANKS)]);
}

// Integers, and numbers typed as texts ("10", " 7", "3.5"), with a few
// words; the dash sorts among the numbers' texts.
Value NumberTextCell(std::uint32_t nRank, LONG lInteger)
{
    static const char *const WORDS[] = {"n/a", "-", "TBD"};
    const std::string sNumber = std::to_string(lInteger);
    switch (nRank % 10) {
    case 0: return Value(sNumber);
    case 1: return Value(" " + sNumber);
    case 2: return Value(sNumber + ".5");
    case 3:
        if (nRank % RARE_SHARE == 3) return Value(WORDS[nRank / RARE_SHARE % std::size(WORDS)]);
        return Value(lInteger);
    default: return Value(lInteger);
    }
}

// Words with a few integers, and a few words that begin with digits
// ("12th"), which sort among the numbers' texts.
Value WordCell(std::uint32_t nRank)
{
    if (nRank % RARE_SHARE == 0) return Value(static_cast<LONG>(nRank));
    if (nRank % RARE_SHARE == RARE_SHARE / 2) return Value(std::to_string(nRank % 100) + "th");
    return Value(Letters(nRank));
}

// A part number of a rank: an integer for one rank in nShare, else the
// same ten digits as a text with a letter.
Value PartNumber(std::uint32_t nRank, std::uint32_t nShare)
{
    const LONG lNumber = PART_NUMBER_BASE + static_cast<LONG>(nRank);
    if (nRank % nShare == 0) return Value(lNumber);
    return Value(std::to_string(lNumber) + "x");
}

// Part numbers as integers, as decimal texts ("1000000123.5") and with a
// letter, by thirds: the decimals are no integers, so no order of plain
// digits covers the column, yet every pair compares by the number.
Value DecimalPart(std::uint32_t nRank)
{
    const LONG lNumber = PART_NUMBER_BASE + static_cast<LONG>(nRank);
    if (nRank % 3 == 0) return Value(lNumber);
    if (nRank % 3 == 1) return Value(std::to_string(lNumber) + ".5");
    return Value(std::to_string(lNumber) + "x");
}

// The other columns of a wide row: an integer, a double and a short text.
Value OtherColumn(DWORD dwColumn, DWORD dwRow)
{
    if (dwColumn == 1) return Value(static_cast<LONG>(dwRow));
    if (dwColumn == 2) return Value(dwRow * 0.5);
    return Value(std::string("v").append(std::to_string(dwRow % 1000)));
}

}  // namespace

const KindInfo KINDS[16] = {
    {Kind::Integer, "int", 0, Coverage::Arrangements},
    {Kind::Floating, "float", 0, Coverage::Arrangements},
    {Kind::Text, "text", 0, Coverage::Arrangements},
    {Kind::TextCaseBlind, "text-nc", 1, Coverage::RandomOnly},
    {Kind::Prefix, "prefix", 0, Coverage::RandomOnly},
    {Kind::PrefixCaseBlind, "prefix-nc", 1, Coverage::RandomOnly},
    {Kind::FileName, "filename", 0, Coverage::RandomOnly},
    {Kind::Mixed, "mixed", 0, Coverage::Arrangements},
    {Kind::Blanks, "int+blank", 0, Coverage::RandomOnly},
    {Kind::NumberTexts, "int+numtext", 0, Coverage::RandomOnly},
    {Kind::Words, "words+int", 0, Coverage::RandomOnly},
    {Kind::Quantities, "qty+unit", 0, Coverage::RandomOnly},
    {Kind::Alternating, "int+123x", 0, Coverage::Arrangements},
    {Kind::PartNumbersHalf, "partno/2", 0, Coverage::Killer},
    {Kind::PartNumbersEighth, "partno/8", 0, Coverage::Killer},
    {Kind::DecimalParts, "dec+partno", 0, Coverage::Killer},
};

const Kind SCAN_KINDS[4] = {Kind::Integer, Kind::Floating, Kind::Text, Kind::Mixed};

const KindInfo &InfoOf(Kind kind)
{
    for (const KindInfo &info : KINDS)
        if (info.kind == kind) return info;
    return KINDS[0];
}

bool MayCycle(Kind kind)
{
    switch (kind) {
    case Kind::Blanks:
    case Kind::NumberTexts:
    case Kind::Words:
    case Kind::Quantities:
    case Kind::Alternating:
    case Kind::PartNumbersHalf:
    case Kind::PartNumbersEighth:
    case Kind::DecimalParts: return true;
    default: return false;
    }
}

// Mixed keys are integers, doubles and number texts for the lower half of
// the ranks and words above, so numbers and words form two blocks. The
// kinds that may cycle mix integers with texts. In int+123x every other
// key is a text of digits and a letter, of lengths that differ: its
// numbers and texts order in cycles, which break the killer arrangement,
// so it times the cyclic steps on keys that attack nothing. The part
// numbers, of one length, order by their rank in every pair, so the killer
// arrangement makes the plain steps quadratic on them.
Value KeyOf(Kind kind, std::uint32_t nRank, DWORD nRows)
{
    const LONG lInteger = static_cast<LONG>(nRank) * 2 - static_cast<LONG>(nRows);
    switch (kind) {
    case Kind::Integer:
        return Value(lInteger);
    case Kind::Floating:
        return Value(nRank * 1.25 - nRows * 0.5);
    case Kind::Text:
        return Value(Letters(nRank));
    case Kind::TextCaseBlind:
        return Value(MixedCaseLetters(nRank));
    case Kind::Prefix:
    case Kind::PrefixCaseBlind:
        return Value(RecordName(nRank));
    case Kind::FileName:
        return Value(FileName(nRank, nRows));
    case Kind::Mixed:
        if (nRank >= nRows / 2) return Value(Letters(nRank));
        if (nRank % 3 == 0) return Value(static_cast<LONG>(nRank));
        if (nRank % 3 == 1) return Value(nRank + 0.5);
        return Value(std::to_string(nRank) + ".25");
    case Kind::Blanks:
        return BlankCell(nRank, lInteger);
    case Kind::NumberTexts:
        return NumberTextCell(nRank, lInteger);
    case Kind::Words:
        return WordCell(nRank);
    case Kind::Quantities:
        if (nRank % UNIT_SHARE == 0) return Value(std::to_string(nRank) + "kg");
        return Value(static_cast<LONG>(nRank));
    case Kind::Alternating:
        return nRank % 2 ? Value(static_cast<LONG>(nRank)) : Value(std::to_string(nRank) + "x");
    case Kind::PartNumbersHalf:
        return PartNumber(nRank, PART_INTEGER_HALF);
    case Kind::PartNumbersEighth:
        return PartNumber(nRank, PART_INTEGER_EIGHTH);
    case Kind::DecimalParts:
        return DecimalPart(nRank);
    }
    return Value();
}

Value AbsentValue(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return Value(0x7FFFFFF1);
    case Kind::Floating: return Value(-1e300);
    case Kind::Text: return Value("zzzzzz");
    default: return Value(-7.75);  // every number text is parsed
    }
}

refhost::ArrayHandle MakeColumnArray(refhost::Host &host, Kind kind, DWORD dwRows, DWORD dwColumns,
                                     arrangements::Arrangement arrangement)
{
    const std::vector<std::uint32_t> ranks = arrangements::Ranks(arrangement, dwRows);
    std::vector<DWORD> dims = {dwRows};
    if (dwColumns > 1) dims.push_back(dwColumns);
    return host.NewArray(dims, [&](const refhost::Subscript &s) {
        return s.dwIndex[1] == 0 ? KeyOf(kind, ranks[s.dwIndex[0]], dwRows)
                                 : OtherColumn(s.dwIndex[1], s.dwIndex[0]);
    });
}

}  // namespace columns
