// The model's own reading and writing of numbers, worked out from the
// rules the functions page gives for number texts and for the texts the
// extender writes, apart from the extender's conversions, so that a fault
// in those conversions shows as an outcome the model does not allow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace interface_fuzz {

// A text's floating reading: the nearest double to the value its counted
// digits and exponent name, and whether the extender is bound to give
// exactly that double. Outside that range its own arithmetic may land up
// to READING_STEPS doubles away.
struct FloatReading {
    double dValue = 0;
    bool bExact = true;
    // The counted digits and their exponent: texts that count alike read
    // alike, whatever the extender's arithmetic makes of them.
    std::uint64_t uDigits = 0;
    std::int64_t llExponent = 0;
};

// The most doubles by which the extender's reading of a text may lie from
// the nearest one.
constexpr int READING_STEPS = 4;

// The integer a text reads as: an optional sign and digits, blanks around,
// within 32 bits.
std::optional<LONG> ReadInteger(const std::string &sText);

// The floating value a text reads as: an optional sign, digits with at
// most one point, an optional exponent, blanks around, and an exponent of
// its counted digits from -307 to 308.
std::optional<FloatReading> ReadFloating(const std::string &sText);

// Whether two readings may compare either way in the extender: one of them
// inexact, the two not counted alike, and within their steps of each other.
bool ReadingsMayMeet(const FloatReading &r1, const FloatReading &r2);

// An integer in decimal.
std::string IntegerText(LONG n);

// A double as the extender writes it: fixed notation from 1e-8 to 1e8, else
// scaled into [1, 10) with an exponent; eight decimals cut from double
// arithmetic, trailing zeros dropped; the infinities and NaN as markers.
std::string FloatingText(double d);

}  // namespace interface_fuzz
