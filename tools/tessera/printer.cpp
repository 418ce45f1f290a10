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
// (a VARIANT, a UTF-16 text) as the host describes it.
std::string FormatScalar(const refhost::Value &value, bool bQuoted)
{
    if (value.fType == 0) return "<empty>";
    if (value.fType & WV_INT) return std::to_string(value.lValue);
    if (value.fType & WV_FLOAT) return FormatFloating(value.dValue);
    if ((value.fType & (WV_STRING | WV_UNICODE)) == WV_STRING)
        return bQuoted ? Quoted(value.sText) : value.sText;
    std::ostringstream os;
    os << '<' << value << '>';
    return os.str();
}

std::string Printable(std::string_view sText, std::size_t nMax)
{
    static constexpr char szHex[] = "0123456789abcdef";
    bool bCut = nMax != 0 && sText.size() > nMax;
    if (bCut) sText = sText.substr(0, nMax);
    std::string sOut;
    sOut.reserve(sText.size());
    for (char ch : sText) {
        auto b = static_cast<unsigned char>(ch);
        if (b >= FIRST_PRINTABLE && b != ASCII_DELETE) {
            sOut += ch;
            continue;
        }
        switch (ch) {
        case '\0': sOut += "\\0"; break;
        case '\t': sOut += "\\t"; break;
        case '\n': sOut += "\\n"; break;
        case '\r': sOut += "\\r"; break;
        default:
            sOut += "\\x";
            sOut += szHex[b >> 4];
            sOut += szHex[b & 0xF];
        }
    }
    if (bCut) sOut += "...";
    return sOut;
}

std::string Shown(std::string_view sText) { return Printable(sText, SHOWN_BYTES); }

std::string FormatArray(const refhost::ArrayContents &contents, std::size_t nShow)
{
    return ArrayPrinter(contents, nShow).Text();
}

}  // namespace tessera
