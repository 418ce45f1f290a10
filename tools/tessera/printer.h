// How the command shows values: as a user reads them, on one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "refhost/refhost.h"

namespace tessera {

// Arrays show this many elements unless --show says otherwise: enough for a
// screen line or two, so a 10,000-byte ArrayizeBytes stays readable.
constexpr std::size_t DEFAULT_SHOW = 100;

// The shortest text that reads back as the same double, with a fraction or
// exponent so that it reads as floating: 5.0, 0.1, 1e+300.
std::string FormatFloating(double dValue);

// A value that is not an array: integers and floating values as numbers,
// an element never stored as <empty>, texts with their control bytes
// escaped as Printable does, bare or, inside arrays, quoted as a script
// writes them ("say ""hi""").
std::string FormatScalar(const refhost::Value &value, bool bQuoted);

// The bytes of the UTF-8 character that sText starts with, or 0 when it
// does not start with one: a byte that begins no sequence, a sequence cut
// short, an overlong form, a surrogate or a code point past U+10FFFF.
std::size_t Utf8Length(std::string_view sText);

// A text as a message may quote it: control characters (NUL, ESC, line
// ends, DEL, and U+0080 to U+009F) and every byte that is not part of valid
// UTF-8 written as \0, \t, \n, \r or \xHH, so that nothing can act on the
// terminal; other characters pass as they are. Cut to at most nMax bytes of
// the original, never inside a character, "..." marking the cut (0: no cut).
std::string Printable(std::string_view sText, std::size_t nMax = 0);

// The piece of a text, which must not be empty, that Printable makes of
// its first character, or of its first byte when that starts no character:
// what a message shows of it, and *lpnBytes the bytes of the original it
// stands for.
std::string PrintablePiece(std::string_view sText, std::size_t *lpnBytes);

// A piece of the script or of a value quoted in a message: printable, and
// short enough that a 10 MB text or name does not fill the screen.
std::string Shown(std::string_view sText);

// An array as nested brackets, the last index innermost. Past nShow
// elements (0: no limit) each open level ends with "... N more" and a note
// gives the shape and how many elements were left out.
std::string FormatArray(const refhost::ArrayContents &contents, std::size_t nShow);

}  // namespace tessera
