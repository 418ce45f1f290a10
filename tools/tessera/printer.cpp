// Value display.
#include "printer.h"

#include <charconv>
#include <sstream>

namespace tessera {

using refhost::WV_FLOAT;
using refhost::WV_INT;
using refhost::WV_STRING;
using refhost::WV_UNICODE;

namespace {

// Quoted pieces of a script in messages are cut here: enough for any name
// or literal a script writer types, short enough for one screen line.
constexpr std::size_t SHOWN_BYTES = 40;
// The control bytes of ASCII: the 32 below the blank, and DEL.
constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char ASCII_DELETE = 0x7F;
// The C1 controls, U+0080 to U+009F, are 0xC2 followed by 0x80 to 0x9F.
constexpr unsigned char C1_LEAD = 0xC2;
constexpr unsigned char C1_END = 0xA0;
// The code points UTF-8 may carry: up to U+10FFFF, without the surrogates.
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
constexpr char32_t FIRST_SURROGATE = 0xD800;
constexpr char32_t LAST_SURROGATE = 0xDFFF;

// Room for the longest shortest form of a double (-2.2250738585072014e-308).
constexpr std::size_t FLOAT_TEXT_SIZE = 32;

// Walks the elements in order, level by level, until the budget is spent.
class ArrayPrinter {
public:
    ArrayPrinter(const refhost::ArrayContents &contents, std::size_t nShow)
        : contents(contents), nShow(nShow)
    {
    }

    std::string Text()
    {
        Level(0);
        if (nShown < contents.elements.size()) {
            sOut += "  (";
            for (std::size_t k = 0; k < contents.dims.size(); ++k)
                sOut += (k ? " x " : "") + std::to_string(contents.dims[k]);
            sOut += ": " + std::to_string(contents.elements.size() - nShown) + " of " +
                    std::to_string(contents.elements.size()) + " elements not shown)";
        }
        return sOut;
    }

private:
    // A level starts only while the budget lasts, so it shows at least one
    // item before it can run out.
    void Level(std::size_t nLevel)
    {
        sOut += '[';
        DWORD dwItems = contents.dims[nLevel];
        for (DWORD i = 0; i < dwItems; ++i) {
            if (i > 0) sOut += ", ";
            if (nShow != 0 && nShown >= nShow) {
                sOut += "... " + std::to_string(dwItems - i) + " more";
                break;
            }
            if (nLevel + 1 < contents.dims.size()) {
                Level(nLevel + 1);
            } else {
                sOut += FormatScalar(contents.elements[nShown], true);
                ++nShown;
            }
        }
        sOut += ']';
    }

    const refhost::ArrayContents &contents;
    std::size_t nShow;
    std::size_t nShown = 0;  // also the index of the next element
    std::string sOut;
};

// A text between double quotes, which are doubled inside.
std::string Quoted(const std::string &sText)
{
    std::string sQuoted = "\"";
    for (char ch : sText) sQuoted += ch == '"' ? "\"\"" : std::string(1, ch);
    return sQuoted + '"';
}

}  // namespace

std::string FormatFloating(double dValue)
{
    char szText[FLOAT_TEXT_SIZE];
    auto [lpEnd, ec] = std::to_chars(szText, szText + sizeof szText, dValue);
    std::string sText(szText, ec == std::errc() ? lpEnd : szText);
    if (sText.find_first_of(".en") == std::string::npos) sText += ".0";
    return sText;
}

// Forms are shown in the order integer, floating, text; anything else
// (a VARIANT, a UTF-16 text) as the host describes it. A text is escaped as
// a message is, since it may carry a terminal's control sequences.
std::string FormatScalar(const refhost::Value &value, bool bQuoted)
{
    if (value.fType == 0) return "<empty>";
    if (value.fType & WV_INT) return std::to_string(value.lValue);
    if (value.fType & WV_FLOAT) return FormatFloating(value.dValue);
    if ((value.fType & (WV_STRING | WV_UNICODE)) == WV_STRING)
        return bQuoted ? Quoted(Printable(value.sText)) : Printable(value.sText);
    std::ostringstream os;
    os << '<' << value << '>';
    return os.str();
}

std::size_t Utf8Length(std::string_view sText)
{
    if (sText.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(sText[0]);
    if (b0 < 0x80) return 1;
    // The length a lead byte announces, and the least code point of that
    // length, below which the form is overlong.
    std::size_t nLength;
    char32_t uLeast;
    if (b0 >= 0xC2 && b0 <= 0xDF) nLength = 2, uLeast = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) nLength = 3, uLeast = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) nLength = 4, uLeast = 0x10000;
    else return 0;
    if (sText.size() < nLength) return 0;
    char32_t uCode = b0 & (0x7F >> nLength);
    for (std::size_t k = 1; k < nLength; ++k) {
        const auto b = static_cast<unsigned char>(sText[k]);
        if ((b & 0xC0) != 0x80) return 0;
        uCode = uCode << 6 | (b & 0x3F);
    }
    if (uCode < uLeast || uCode > MAX_CODE_POINT || (uCode >= FIRST_SURROGATE && uCode <= LAST_SURROGATE))
        return 0;
    return nLength;
}

std::string PrintablePiece(std::string_view sText, std::size_t *lpnBytes)
{
    static constexpr char szHex[] = "0123456789abcdef";
    const std::size_t nLength = Utf8Length(sText);
    const auto b = static_cast<unsigned char>(sText[0]);
    // C1 controls are the two-byte characters U+0080 to U+009F.
    const bool bControl = nLength == 1 ? b < FIRST_PRINTABLE || b == ASCII_DELETE
                                       : nLength == 2 && b == C1_LEAD && static_cast<unsigned char>(sText[1]) < C1_END;
    if (nLength != 0 && !bControl) {
        *lpnBytes = nLength;
        return std::string(sText.substr(0, nLength));
    }
    // A control character is escaped byte by byte, as is a byte that
    // starts no character.
    *lpnBytes = 1;
    switch (sText[0]) {
    case '\0': return "\\0";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    }
    return std::string{'\\', 'x', szHex[b >> 4], szHex[b & 0xF]};
}

std::string Printable(std::string_view sText, std::size_t nMax)
{
    std::string sOut;
    sOut.reserve(sText.size());
    std::size_t nAt = 0;
    while (nAt < sText.size()) {
        std::size_t nBytes = 0;
        std::string sPiece = PrintablePiece(sText.substr(nAt), &nBytes);
        if (nMax != 0 && nAt + nBytes > nMax) break;
        sOut += sPiece;
        nAt += nBytes;
    }
    if (nAt < sText.size()) sOut += "...";
    return sOut;
}

std::string Shown(std::string_view sText) { return Printable(sText, SHOWN_BYTES); }

std::string FormatArray(const refhost::ArrayContents &contents, std::size_t nShow)
{
    return ArrayPrinter(contents, nShow).Text();
}

}  // namespace tessera
