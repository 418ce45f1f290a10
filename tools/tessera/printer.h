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
// an element never stored as <empty>, texts raw or, inside arrays, quoted
// as a script writes them ("say ""hi""").
std::string FormatScalar(const refhost::Value &value, bool bQuoted);

// A text as a message may quote it: control bytes (NUL, ESC, line ends,
// DEL) written as \0, \t, \n, \r or \xHH so that they cannot act on the
// terminal, and cut to nMax bytes of the original, "..." marking the cut
// (0: no cut).
std::string Printable(std::string_view sText, std::size_t nMax = 0);

// A piece of the script or of a value quoted in a message: printable, and
// short enough that a 10 MB text or name does not fill the screen.
std::string Shown(std::string_view sText);

// An array as nested brackets, the last index innermost. Past nShow
// elements (0: no limit) each open level ends with "... N more" and a note
// gives the shape and how many elements were left out.
std::string FormatArray(const refhost::ArrayContents &contents, std::size_t nShow);

}  // namespace tessera
