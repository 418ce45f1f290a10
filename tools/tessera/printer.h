// How the command shows values: as a user reads them, on one line.
#pragma once

#include <cstddef>
#include <string>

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

// An array as nested brackets, the last index innermost. Past nShow
// elements (0: no limit) each open level ends with "... N more" and a note
// gives the shape and how many elements were left out.
std::string FormatArray(const refhost::ArrayContents &contents, std::size_t nShow);

}  // namespace tessera
