// Decoding an input into a scenario. Every byte picks from a table of edge
// values (or reads a raw value), so that short inputs already reach the
// corners: extreme integers, special doubles, texts that look like numbers,
// UTF-16 texts, VARIANTs, the host's no-key flags, and arguments one either
// side of the array's sizes.
//
// Layout: the shape, a palette of up to eight element recipes, the calls,
// then one palette pick per element; elements past the input's end are
// picked by a generator seeded from what came before. A shape may instead
// name a column kind as scripts meet them, which needs no palette: each
// element's pick then chooses its cell within the kind.
#include "interface/scenario.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/float_states.h"

namespace interface_fuzz {

namespace {

using refhost::ARG_ARRAY;
using refhost::ARG_INTEGER;
using refhost::ARG_STRING;
using refhost::ARG_TYPE_BITS;
using refhost::ARG_TYPE_MASK;
using refhost::RequestKind;
using refhost::Value;

constexpr LONG LONG_MAX_VALUE = std::numeric_limits<LONG>::max();
constexpr LONG LONG_MIN_VALUE = std::numeric_limits<LONG>::min();

// Reads an input byte by byte; past its end every byte reads as 0, so that
// any input, however short, is a whole scenario.
class Reader {
public:
    Reader(const std::uint8_t *lpData, std::size_t nSize) : lpData(lpData), nSize(nSize) {}

    BYTE Byte() { return nNext < nSize ? lpData[nNext++] : 0; }
    bool AtEnd() const { return nNext >= nSize; }

    // Little-endian, as the host's records are.
    DWORD Dword()
    {
        DWORD dw = 0;
        for (int i = 0; i < 4; ++i) dw |= static_cast<DWORD>(Byte()) << (8 * i);
        return dw;
    }
    LONG Short() { return static_cast<std::int16_t>(Byte() | Byte() << 8); }
    double Double()
    {
        std::uint64_t u = Dword();
        u |= static_cast<std::uint64_t>(Dword()) << 32;
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    // One of a table's entries.
    template <typename T, std::size_t N>
    const T &Pick(const T (&table)[N])
    {
        return table[Byte() % N];
    }

private:
    const std::uint8_t *lpData;
    std::size_t nSize;
    std::size_t nNext = 0;
};

// ---------------------------------------------------------------------------
// Tables of edge values

const LONG Integers[] = {0, 1, -1, 2, 3, 5, 9, 10, -5, 999, 1000, 40000,
                         LONG_MAX_VALUE, LONG_MIN_VALUE, LONG_MAX_VALUE - 1, LONG_MIN_VALUE + 1};

const double Doubles[] = {
    0.0, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min() - std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(), 0.1, 0.5, 2.5, -2.5, 5.0, 1e8, 100000001.0, 1e-8, 9.9e-9,
    1e300, 2.5e300, 2147483647.0, 2147483648.0, -2147483649.0, 19.99, 1e10, 3.0, 1e-300, -1e-320};

// Numbers as texts in every reading the parsers tell apart, words, bytes
// above 0x7F, the markers of the infinities, and delimiters.
const char *const Texts[] = {
    "", "5", "05", " 5", "5 ", "+5", "-0", "1e3", "1E+5", "-", ".", "+", ".5", "5.", "5.0", "2.5",
    "0.1", "9e308", "1e309", "1e-308", "99999999999999999999", "2147483647", "2147483648",
    "-2147483648", "-2147483649", "abc", "ABC", "a", "B", "10", "9", "5x", "\xC9", "\xE9", "\xFF",
    "+\xFF", "-\x01", "x,y", ",", ", ", "\t", " ", "zz", "_", "0x10", "1,000", "1e", "-.5"};

// Pieces that compose number-like texts: signs, blanks, points, exponents,
// runs of digits past the counted places and past the integer range.
const char *const TextPieces[] = {" ",   "-",  "+", ".", "0", "5", "9", "1",
                                  "e",   "E",  "00000000000000000000",
                                  "99999999999999999999", "308", "-307", "2147483648", "x"};

const char16_t *const WideTexts[] = {u"",   u"5",      u"05",     u"ab",  u"AB",
                                     u"\u00e9", u"\u0100", u"1e3", u"a\u0101"};

// Texts around the work space the row copies reserve (1024 bytes: 1021
// narrow characters reuse it, 1022 replace it), and UTF-16 texts around 509
// units; for ArrayizeBytes also one past the host's element limit.
const std::size_t LongTextLengths[] = {1020, 1021, 1022, 1023};
const std::size_t LongWideLengths[] = {508, 509, 510};
const std::size_t LongArgumentLengths[] = {1021, 1022, MAX_ELEMENTS, MAX_ELEMENTS + 1};
const char LongTextCharacters[] = {'a', '5', ' ', '.', 'e', '\xE9'};

// Statuses a host may answer: every one with a message of its own in some
// family, one past every limit, negative ones, and the extremes.
const LONG Statuses[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         LONG_MAX_VALUE, -1, -2, -17, LONG_MIN_VALUE, 0x10008};

const IntegerEdge Edges[] = {
    {IntegerEdge::Base::Zero, 0},     {IntegerEdge::Base::Zero, 1},    {IntegerEdge::Base::Zero, -1},
    {IntegerEdge::Base::Zero, 2},     {IntegerEdge::Base::Zero, 3},    {IntegerEdge::Base::Zero, -2},
    {IntegerEdge::Base::Rows, -1},    {IntegerEdge::Base::Rows, 0},    {IntegerEdge::Base::Rows, 1},
    {IntegerEdge::Base::Columns, -1}, {IntegerEdge::Base::Columns, 0}, {IntegerEdge::Base::Columns, 1},
    {IntegerEdge::Base::Lowest, 0},   {IntegerEdge::Base::Lowest, 1},  {IntegerEdge::Base::Highest, 0},
    {IntegerEdge::Base::Highest, -1}};

// Codes with no entry in the table: below and above it, and ones whose low
// 16 bits (all that counts) are negative without being a control code.
const LONG UnknownCodes[] = {0, 9, 20, 21, 100, 0x7FFF, -4, -0x8000};
// Bits above the low 16 of a code, which the extender must ignore.
constexpr LONG IGNORED_CODE_BITS = 0x10000;

const RequestKind FaultKinds[] = {RequestKind::Any,   RequestKind::Describe, RequestKind::Create,
                                  RequestKind::Get,   RequestKind::Store,    RequestKind::Clear,
                                  RequestKind::Free};
const long FaultCounts[] = {1, 1, 2, refhost::Host::EVERY};

// ---------------------------------------------------------------------------
// Shapes

// Columns as scripts hold them: numbers and texts mixed so that the
// order is cyclic as a whole while most of the QuickSort's subranges are
// of one provable class, which it hands to the fast sort. Under Palette
// the elements come from the palette instead.
enum class Column : BYTE {
    Palette,
    IntegersWithBlanks,        // integers with 'n/a', 'none' and '' cells
    IntegersWithNumericTexts,  // integers, numbers as texts, a few words
    WordsWithNumbers,          // words with a few integers
    QuantitiesWithUnits,       // integers, a tenth of them texts with a unit
    IntegersAndSuffixedText,   // integers alternating with '123x'
    CodesWithWords,            // integers of four digits, words, units, and
                               // texts of digits that are not plain integers
};
constexpr BYTE COLUMN_KINDS = static_cast<BYTE>(Column::CodesWithWords);

// A row byte below the first mark gives a few rows; one from the first
// mark up names a column kind in its low bits, and the byte after it the
// rows: dozens to a few hundred, from the hand-off threshold of 16 keys
// up; one from the second mark up a column long enough for the radix sort
// (256 keys and more).
constexpr BYTE COLUMN_KIND_MARK = 0xE0;
constexpr BYTE MANY_ROWS_MARK = 0xF0;
constexpr DWORD FEW_ROWS = 12;
constexpr DWORD COLUMN_ROWS_FIRST = 16;
constexpr DWORD COLUMN_ROWS_STEP = 2;
constexpr DWORD MANY_ROWS_FIRST = 250;
constexpr DWORD MANY_ROWS_STEP = 3;
// Every dimension after the first has 1 to this many elements.
constexpr DWORD MAX_INNER_SIZE = 4;
constexpr int MAX_DIMS_IN_USE = refhost::MAX_DIMS;

std::vector<DWORD> DecodeShape(Reader &in, Column *lpColumn)
{
    const int nDims = 1 + in.Byte() % MAX_DIMS_IN_USE;
    const BYTE bRows = in.Byte();
    DWORD dwRows;
    *lpColumn = Column::Palette;
    if (bRows < COLUMN_KIND_MARK) {
        dwRows = 1 + bRows % FEW_ROWS;
    } else if (bRows < MANY_ROWS_MARK) {
        *lpColumn = static_cast<Column>(1 + (bRows - COLUMN_KIND_MARK) % COLUMN_KINDS);
        dwRows = COLUMN_ROWS_FIRST + in.Byte() * COLUMN_ROWS_STEP;
    } else {
        dwRows = MANY_ROWS_FIRST + (bRows - MANY_ROWS_MARK) * MANY_ROWS_STEP;
    }
    std::vector<DWORD> dims(1, 0);
    std::uint64_t nInner = 1;
    for (int k = 1; k < nDims; ++k) {
        dims.push_back(1 + in.Byte() % MAX_INNER_SIZE);
        nInner *= dims.back();
    }
    // The inner sizes are at most 4^4 = 256 elements a row, below the limit.
    dims[0] = static_cast<DWORD>(std::min<std::uint64_t>(dwRows, MAX_ELEMENTS / nInner));
    return dims;
}

// ---------------------------------------------------------------------------
// Element values

// The low four bits of a value's form byte choose its form.
enum class Form : BYTE {
    TableInteger, RawInteger, TableDouble, RawDouble, TableText, RawText, ComposedText, WideText,
    AllForms, Empty, Variant, VariantWithForms, IntegerSequence, TextSequence, DoubleSequence, LongText,
};
constexpr BYTE FORM_MASK = 0x0F;
// The high four bits add flags and forms to whatever the form made.
constexpr BYTE FLAG_NOKEY = 0x10;     // the host's 0x4
constexpr BYTE FLAG_NOKEY2 = 0x20;    // the host's 0x40
constexpr BYTE FLAG_INTEGER = 0x40;   // an integer form beside the others
constexpr BYTE FLAG_FLOATING = 0x80;  // a floating form beside the others
// A raw text is at most this long; it ends early at a NUL byte.
constexpr int MAX_RAW_TEXT = 32;
// A composed text has 1 to this many pieces.
constexpr int MAX_TEXT_PIECES = 4;
// Every third text of a text sequence is a word, so that numbers and words
// meet in one column and the sort's order can be cyclic; in a sequence
// whose step has both WORDS_ONLY_BITS set every text is one.
constexpr DWORD WORD_EVERY = 3;
constexpr LONG WORDS_ONLY_BITS = 0x0C;
// The stem of a sequence's words, picked by the low bits of its step: the
// words of a column of long stems tie in their first bytes (8 or 16 of
// them, in either case, or of bytes above 0x7F), which the sort's
// abbreviated keys must break as plain comparisons would.
const char *const WordStems[] = {"w", "CUSTOMER-RECORD-", "abcdefgh", "ABCDEFGH\xC9\xE9\x80-"};
constexpr LONG WORD_STEM_MASK = 3;
// A floating sequence counts in quarters.
constexpr double SEQUENCE_FRACTION = 4.0;
// A long text stands at every this many positions, its first two
// characters at the others: enough for the row copies to meet it, few
// enough that copying it does not take up the run.
constexpr std::size_t LONG_TEXT_EVERY = 16;
constexpr std::size_t LONG_TEXT_OTHERWISE = 2;

// How the elements that pick a palette entry get their values: one value
// for all, or one that moves with the element's position.
struct Recipe {
    Form form;
    Value value;       // the value, or the sequence's flags
    LONG nStart = 0;   // a sequence's first number
    LONG nStep = 0;    // and the step between positions
    BYTE bFlags = 0;
    LONG lExtra = 0;   // the forms FLAG_INTEGER and FLAG_FLOATING add
    double dExtra = 0;

    Value At(std::size_t nPosition) const;
};

Value WithForms(Value value, DWORD fForms, LONG l, double d)
{
    value.fType |= fForms;
    value.lValue = l;
    value.dValue = d;
    return value;
}

// The number at a sequence position, in 32-bit arithmetic that wraps.
LONG SequenceNumber(LONG nStart, LONG nStep, std::size_t nPosition)
{
    return static_cast<LONG>(static_cast<DWORD>(nStart) +
                             static_cast<DWORD>(nStep) * static_cast<DWORD>(nPosition));
}

Value Recipe::At(std::size_t nPosition) const
{
    const LONG n = SequenceNumber(nStart, nStep, nPosition);
    Value out;
    switch (form) {
    case Form::IntegerSequence: out = Value(n); break;
    case Form::TextSequence: {
        const bool bWord =
            (nStep & WORDS_ONLY_BITS) == WORDS_ONLY_BITS || nPosition % WORD_EVERY == WORD_EVERY - 1;
        out = Value((bWord ? WordStems[nStep & WORD_STEM_MASK] : "") + std::to_string(n));
        break;
    }
    case Form::DoubleSequence: out = Value(n / SEQUENCE_FRACTION); break;
    case Form::LongText:
        out = value;
        if (nPosition % LONG_TEXT_EVERY == 0) break;
        out.sText.resize(std::min(out.sText.size(), LONG_TEXT_OTHERWISE));
        out.wsText.resize(std::min(out.wsText.size(), LONG_TEXT_OTHERWISE));
        break;
    default: out = value; break;
    }
    if (bFlags & FLAG_NOKEY) out.fType |= refhost::WV_NOKEY_INT;
    if (bFlags & FLAG_NOKEY2) out.fType |= refhost::WV_NOKEY_INT2;
    if ((bFlags & FLAG_INTEGER) && !(out.fType & refhost::WV_INT)) {
        out.fType |= refhost::WV_INT;
        out.lValue = lExtra;
    }
    if ((bFlags & FLAG_FLOATING) && !(out.fType & refhost::WV_FLOAT)) {
        out.fType |= refhost::WV_FLOAT;
        out.dValue = dExtra;
    }
    return out;
}

// Raw bytes up to a NUL, which would end the text the host hands over.
std::string RawText(Reader &in)
{
    std::string s;
    for (int n = in.Byte() % (MAX_RAW_TEXT + 1); n > 0; --n) {
        const char ch = static_cast<char>(in.Byte());
        if (ch == '\0') break;
        s += ch;
    }
    return s;
}

std::string ComposedText(Reader &in)
{
    std::string s;
    for (int n = 1 + in.Byte() % MAX_TEXT_PIECES; n > 0; --n) s += in.Pick(TextPieces);
    return s;
}

// A long narrow or UTF-16 text of one repeated character.
Value LongText(Reader &in)
{
    const BYTE b = in.Byte();
    const char ch = in.Pick(LongTextCharacters);
    constexpr std::size_t NARROW_CHOICES = std::size(LongTextLengths);
    if (b % (NARROW_CHOICES + std::size(LongWideLengths)) < NARROW_CHOICES)
        return Value(std::string(LongTextLengths[b % NARROW_CHOICES], ch));
    return Value(std::u16string(LongWideLengths[b % std::size(LongWideLengths)],
                                static_cast<char16_t>(static_cast<BYTE>(ch))));
}

// A UTF-16 text, with the narrow text flag beside it or not.
Value WideText(Reader &in)
{
    Value value(in.Pick(WideTexts));
    if (in.Byte() & 1) value.fType |= refhost::WV_STRING;
    return value;
}

// A VARIANT with an integer or a text beside it, as in fType 0x201 or 0x202.
Value VariantWithForms(Reader &in)
{
    Value value = in.Byte() & 1 ? Value(in.Pick(Integers)) : Value(in.Pick(Texts));
    value.fType |= refhost::WV_VARIANT;
    return value;
}

Value FixedValue(Form form, Reader &in)
{
    switch (form) {
    case Form::TableInteger: return Value(in.Pick(Integers));
    case Form::RawInteger: return Value(static_cast<LONG>(in.Dword()));
    case Form::TableDouble: return Value(in.Pick(Doubles));
    case Form::RawDouble: return Value(in.Double());
    case Form::TableText: return Value(in.Pick(Texts));
    case Form::RawText: return Value(RawText(in));
    case Form::ComposedText: return Value(ComposedText(in));
    case Form::WideText: return WideText(in);
    case Form::AllForms: {
        const LONG l = in.Pick(Integers);
        const double d = in.Pick(Doubles);
        return WithForms(Value(in.Pick(Texts)), refhost::WV_INT | refhost::WV_FLOAT, l, d);
    }
    case Form::Empty: {
        // The forms an empty element does not announce still reach the
        // extender in the record; nothing may read them.
        const LONG l = static_cast<LONG>(in.Dword());
        return WithForms(Value(), 0, l, in.Pick(Doubles));
    }
    case Form::Variant: return Value::Variant(nullptr);
    case Form::VariantWithForms: return VariantWithForms(in);
    case Form::LongText: return LongText(in);
    default: return Value();
    }
}

Recipe DecodeRecipe(Reader &in)
{
    const BYTE b = in.Byte();
    Recipe recipe;
    recipe.form = static_cast<Form>(b & FORM_MASK);
    recipe.bFlags = b & ~FORM_MASK;
    switch (recipe.form) {
    case Form::IntegerSequence:
    case Form::TextSequence:
    case Form::DoubleSequence:
        recipe.nStart = in.Pick(Integers);
        recipe.nStep = static_cast<signed char>(in.Byte());
        break;
    default:
        recipe.value = FixedValue(recipe.form, in);
        break;
    }
    if (recipe.bFlags & FLAG_INTEGER) recipe.lExtra = in.Pick(Integers);
    if (recipe.bFlags & FLAG_FLOATING) recipe.dExtra = in.Pick(Doubles);
    return recipe;
}

// ---------------------------------------------------------------------------
// Column kinds

// A cell of a column kind is its kind's odd one out when its pick's
// remainder by this is below the kind's share; the rest of the pick is its
// value, so that picks from the input (a byte) give many ties and picks
// past its end (16 bits) many values.
constexpr DWORD CELL_SHARES = 20;
constexpr DWORD BLANK_SHARE = 1;
constexpr DWORD NUMERIC_TEXT_SHARE = 4;
constexpr DWORD WORD_AMONG_NUMBERS_SHARE = 5;  // past the numeric texts' share
constexpr DWORD NUMBER_AMONG_WORDS_SHARE = 1;
constexpr DWORD UNIT_SHARE = 2;
// A word of a column of words has up to this many letters; one in
// DIGIT_WORD_EVERY begins with a digit, as '2nd' does, so that words and
// the numbers' texts interleave.
constexpr int MAX_WORD_LETTERS = 4;
constexpr DWORD LETTERS = 26;
constexpr DWORD DIGIT_WORD_EVERY = 8;
constexpr DWORD DIGITS = 10;

const char *const BlankCells[] = {"n/a", "none", ""};
// Numbers as a text read from a file holds them: blanks, a point, zeros.
const char *const NumericTextCells[] = {"10", " 7", "3.5", "007", "-2", "1e2", "7 ", "0.5"};
// Words among numbers, some of whose texts sort among the numbers' texts
// (so that the column is cyclic as a whole) and some after them.
const char *const WordCells[] = {"total", "-", "n/a", "1,200", "Total", "x"};
const char *const Units[] = {"kg", "g", "ml", " m"};
const char SUFFIXED_TEXT[] = "123x";
// Codes of four digits sort among words as texts; these texts read as
// integers or doubles without being four plain digits, and the words stand
// among the codes' texts, before and after them.
constexpr LONG FIRST_CODE = 1000;
constexpr DWORD CODES = 9000;
constexpr DWORD ODD_CODE_SHARE = 1;
constexpr DWORD CODE_WORD_SHARE = 3;  // past the odd codes' share
const char *const OddCodeCells[] = {"0042", "+1234", " 1234", "1234 ", "-1234", "12.5", "999", "10000"};
const char *const CodeWordCells[] = {"n/a", "N/A", "", "12th", "1234kg", "zz"};

// A word spelled by the base-26 digits of dw, capitalised when dw is odd,
// so that the case-blind sort meets case, and led by a digit once in
// DIGIT_WORD_EVERY.
std::string Word(DWORD dw)
{
    const bool bCapital = dw & 1;
    const bool bDigit = dw / CELL_SHARES % DIGIT_WORD_EVERY == 0;
    const char chDigit = static_cast<char>('0' + dw % DIGITS);
    std::string s;
    for (int n = 1 + static_cast<int>(dw % MAX_WORD_LETTERS); n > 0; --n, dw /= LETTERS)
        s += static_cast<char>('a' + dw % LETTERS);
    if (bCapital) s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return bDigit ? chDigit + s : s;
}

// One cell of a column kind, from the element's pick and its row.
Value ColumnCell(Column column, DWORD dwPick, DWORD dwRow)
{
    const DWORD dwShare = dwPick % CELL_SHARES;
    const DWORD dwValue = dwPick / CELL_SHARES;
    const Value number(static_cast<LONG>(dwValue));
    switch (column) {
    case Column::IntegersWithBlanks:
        return dwShare < BLANK_SHARE ? Value(BlankCells[dwValue % std::size(BlankCells)]) : number;
    case Column::IntegersWithNumericTexts:
        if (dwShare < NUMERIC_TEXT_SHARE) return Value(NumericTextCells[dwValue % std::size(NumericTextCells)]);
        return dwShare < WORD_AMONG_NUMBERS_SHARE ? Value(WordCells[dwValue % std::size(WordCells)]) : number;
    case Column::WordsWithNumbers: return dwShare < NUMBER_AMONG_WORDS_SHARE ? number : Value(Word(dwPick));
    case Column::QuantitiesWithUnits:
        return dwShare < UNIT_SHARE ? Value(std::to_string(dwValue) + Units[dwValue % std::size(Units)]) : number;
    case Column::IntegersAndSuffixedText: return dwRow % 2 ? Value(SUFFIXED_TEXT) : number;
    case Column::CodesWithWords:
        if (dwShare < ODD_CODE_SHARE) return Value(OddCodeCells[dwValue % std::size(OddCodeCells)]);
        if (dwShare < CODE_WORD_SHARE) return Value(CodeWordCells[dwValue % std::size(CodeWordCells)]);
        return Value(static_cast<LONG>(FIRST_CODE + dwValue % CODES));
    case Column::Palette: break;
    }
    return Value();
}

// ---------------------------------------------------------------------------
// Calls

// An "any" argument names an array once in this many (not at 0, which
// every byte past the input's end reads as).
constexpr BYTE ANY_IS_ARRAY_EVERY = 8;
constexpr BYTE ANY_IS_ARRAY = ANY_IS_ARRAY_EVERY - 1;
// Texts for string arguments: mostly from the table, some raw, some long.
constexpr BYTE STRING_CHOICES = 4;
// A fault's ordinal below this mark is small; above it, up to the most
// requests one call of the fuzzer's arrays makes.
constexpr BYTE FAR_FAULT_MARK = 0xC0;
constexpr long NEAR_FAULTS = 32;
constexpr long FAR_FAULTS = 4096;
constexpr int MAX_FAULTS = 3;
// An allocation byte with this bit set fails one of the call's first 16.
constexpr BYTE FAIL_ALLOCATION_FLAG = 0x80;
constexpr BYTE ALLOCATION_ORDINAL_MASK = 0x0F;
constexpr int MAX_CALLS = 3;
// The host byte of a call: its low two bits pick how much texts grow when
// read again, its high four bits a floating-point state (0, as past the
// input's end, and those past the table leave the thread's own).
const std::size_t LongerTexts[] = {0, 1, 3, 40};
constexpr BYTE LONGER_TEXTS_MASK = 0x03;
constexpr int HOST_STATE_SHIFT = 4;
// The modes byte of a call: its low four bits the callback in which the
// host's code changes its modes (0, as past the input's end, for none), its
// high four bits the state it changes to, one past the table for the
// extender's own modes.
constexpr BYTE CHANGE_AT_MASK = 0x0F;
constexpr int CHANGED_STATE_SHIFT = 4;
// A code without an entry takes up to this many integer arguments.
constexpr int UNKNOWN_CODE_ARGS = 2;

LONG DecodeStatus(Reader &in)
{
    const BYTE b = in.Byte() % (std::size(Statuses) + 1);
    if (b < std::size(Statuses)) return Statuses[b];
    const LONG nRaw = static_cast<LONG>(in.Dword());
    return nRaw != 0 ? nRaw : 1;
}

IntegerEdge DecodeEdge(Reader &in)
{
    const BYTE b = in.Byte() % (std::size(Edges) + 1);
    if (b < std::size(Edges)) return Edges[b];
    return {IntegerEdge::Base::Zero, in.Short()};
}

Value DecodeStringArgument(Reader &in)
{
    switch (in.Byte() % STRING_CHOICES) {
    case 0: return Value(RawText(in));
    case 1: return Value(std::string(in.Pick(LongArgumentLengths), in.Pick(LongTextCharacters)));
    default: return Value(in.Pick(Texts));
    }
}

Argument DecodeArgument(Reader &in, DWORD dwType)
{
    Argument arg{Argument::Kind::Integer, {IntegerEdge::Base::Zero, 0}, Value(), ArraySource::Built};
    switch (dwType) {
    case ARG_INTEGER: arg.edge = DecodeEdge(in); break;
    case ARG_STRING:
        arg.kind = Argument::Kind::Value;
        arg.value = DecodeStringArgument(in);
        break;
    case ARG_ARRAY:
        arg.kind = Argument::Kind::Array;
        arg.array = in.Byte() & 1 ? ArraySource::Newest : ArraySource::Built;
        break;
    default:
        if (in.Byte() % ANY_IS_ARRAY_EVERY == ANY_IS_ARRAY) {
            arg.kind = Argument::Kind::Array;
            arg.array = in.Byte() & 1 ? ArraySource::Newest : ArraySource::Built;
        } else {
            arg.kind = Argument::Kind::Value;
            arg.value = DecodeRecipe(in).At(0);
        }
        break;
    }
    return arg;
}

RequestFault DecodeFault(Reader &in)
{
    RequestFault fault;
    fault.kind = in.Pick(FaultKinds);
    const BYTE b = in.Byte();
    fault.nNth = 1 + (b < FAR_FAULT_MARK ? b % NEAR_FAULTS : static_cast<long>(in.Dword() % FAR_FAULTS));
    fault.nStatus = DecodeStatus(in);
    fault.nCount = in.Pick(FaultCounts);
    return fault;
}

// The entry, or a code without one, or an entry's code with bits above
// the low 16 set. A 0 byte, as past the input's end, picks the second
// entry: the first, the version, needs no array.
CallPlan DecodeCall(Reader &in, const std::vector<FunctionEntry> &table)
{
    CallPlan call{0, nullptr, {}, {}, 0, 0, THREAD_STATE, 0, EXTENDER_STATE_INDEX};
    const std::size_t nChoice = (in.Byte() + 1u) % (table.size() + 2);
    if (nChoice < table.size()) {
        call.lpEntry = &table[nChoice];
        call.nCode = call.lpEntry->lId;
    } else if (nChoice == table.size()) {
        call.nCode = in.Pick(UnknownCodes);
    } else {
        call.lpEntry = &table[in.Byte() % table.size()];
        call.nCode = call.lpEntry->lId | IGNORED_CODE_BITS;
    }
    if (call.lpEntry) {
        const int nArgs = call.lpEntry->nMinArgs + in.Byte() % (call.lpEntry->nOptArgs + 1);
        for (int k = 0; k < nArgs; ++k)
            call.args.push_back(DecodeArgument(in, call.lpEntry->dwArgTypes >> (ARG_TYPE_BITS * k) & ARG_TYPE_MASK));
    } else {
        for (int n = in.Byte() % (UNKNOWN_CODE_ARGS + 1); n > 0; --n)
            call.args.push_back(DecodeArgument(in, ARG_INTEGER));
    }
    for (int n = in.Byte() % (MAX_FAULTS + 1); n > 0; --n) call.faults.push_back(DecodeFault(in));
    const BYTE bAllocation = in.Byte();
    if (bAllocation & FAIL_ALLOCATION_FLAG) call.nFailAllocation = 1 + (bAllocation & ALLOCATION_ORDINAL_MASK);
    const BYTE bHost = in.Byte();
    call.nLongerTexts = LongerTexts[bHost & LONGER_TEXTS_MASK];
    const int nState = (bHost >> HOST_STATE_SHIFT) - 1;
    constexpr int HOST_STATES = static_cast<int>(std::size(float_states::HostStates));
    if (nState >= 0 && nState < HOST_STATES) call.nHostState = nState;
    const BYTE bModes = in.Byte();
    call.nChangeModesAt = bModes & CHANGE_AT_MASK;
    const int nChanged = (bModes >> CHANGED_STATE_SHIFT) % (HOST_STATES + 1);
    if (nChanged < HOST_STATES) call.nChangedState = nChanged;
    return call;
}

// A linear congruential generator (the C standard's example constants)
// picks the palette entries of elements past the input's end.
constexpr DWORD PICK_MULTIPLIER = 1103515245u;
constexpr DWORD PICK_INCREMENT = 12345u;
constexpr int PICK_SHIFT = 16;
constexpr int MAX_PALETTE = 8;

}  // namespace

Scenario DecodeScenario(const std::uint8_t *lpData, std::size_t nSize,
                        const std::vector<FunctionEntry> &table)
{
    Reader in(lpData, nSize);
    Scenario scenario;
    Column column;
    scenario.dims = DecodeShape(in, &column);
    std::vector<Recipe> palette;
    if (column == Column::Palette)
        for (int n = 1 + in.Byte() % MAX_PALETTE; n > 0; --n) palette.push_back(DecodeRecipe(in));
    for (int n = 1 + in.Byte() % MAX_CALLS; n > 0; --n) scenario.calls.push_back(DecodeCall(in, table));

    std::size_t nElements = 1;
    for (DWORD dw : scenario.dims) nElements *= dw;
    const std::size_t nRowSize = nElements / scenario.dims[0];
    DWORD dwPick = static_cast<DWORD>(nSize) ^ static_cast<DWORD>(palette.size() << PICK_SHIFT);
    for (std::size_t n = 0; n < nElements; ++n) {
        DWORD dwChoice;
        if (!in.AtEnd()) {
            dwChoice = in.Byte();
        } else {
            dwPick = dwPick * PICK_MULTIPLIER + PICK_INCREMENT;
            dwChoice = dwPick >> PICK_SHIFT;
        }
        scenario.elements.push_back(column == Column::Palette
                                        ? palette[dwChoice % palette.size()].At(n)
                                        : ColumnCell(column, dwChoice, static_cast<DWORD>(n / nRowSize)));
    }
    return scenario;
}

const refhost::FloatState &HostState(int nState)
{
    if (nState >= 0 && nState < static_cast<int>(std::size(float_states::HostStates)))
        return float_states::HostStates[nState].state;
    return float_states::EXTENDER_STATE;
}

LONG SettleEdge(const IntegerEdge &edge, const std::vector<DWORD> &dims)
{
    DWORD dwBase = 0;
    switch (edge.base) {
    case IntegerEdge::Base::Zero: break;
    case IntegerEdge::Base::Rows: dwBase = dims[0]; break;
    // The host describes a dimension not in use as 0.
    case IntegerEdge::Base::Columns: dwBase = dims.size() > 1 ? dims[1] : 0; break;
    case IntegerEdge::Base::Lowest: dwBase = static_cast<DWORD>(LONG_MIN_VALUE); break;
    case IntegerEdge::Base::Highest: dwBase = static_cast<DWORD>(LONG_MAX_VALUE); break;
    }
    return static_cast<LONG>(dwBase + static_cast<DWORD>(edge.nOffset));
}

}  // namespace interface_fuzz
