// What standard error may hold for a terminal to show it safely, checked
// apart from the command's own escaping.
#pragma once

#include <cstddef>
#include <string_view>

namespace command {

// The first byte of sText that could act on a terminal or be read as
// another character there: a control byte other than a line end or a tab,
// DEL, a control character U+0080 to U+009F, or a byte that is no part of
// valid UTF-8 (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a code point past U+10FFFF). npos for none.
inline std::size_t FirstUnsafeByte(std::string_view sText)
{
    for (std::size_t n = 0; n < sText.size();) {
        const auto b = static_cast<unsigned char>(sText[n]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) return n;
            ++n;
            continue;
        }
        const std::size_t nLength = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (nLength == 0 || b > 0xF4 || n + nLength > sText.size()) return n;
        unsigned long uCode = b & (0xFF >> (nLength + 1));
        for (std::size_t k = 1; k < nLength; ++k) {
            const auto c = static_cast<unsigned char>(sText[n + k]);
            if (c < 0x80 || c > 0xBF) return n;
            uCode = uCode << 6 | (c & 0x3F);
        }
        const unsigned long uLeast = nLength == 2 ? 0x80 : nLength == 3 ? 0x800 : 0x10000;
        if (uCode < uLeast || uCode > 0x10FFFF || (uCode >= 0xD800 && uCode <= 0xDFFF) || uCode <= 0x9F) return n;
        n += nLength;
    }
    return std::string_view::npos;
}

}  // namespace command
