// Floating-point states a host may run its calls in, for the end-to-end
// tests, the interface fuzzer and the benchmarks: the extender's own modes,
// and the ones hosts are known to arrive with.
#pragma once

#include <ostream>

#include "refhost/refhost.h"

namespace float_states {

// Round to nearest with every exception masked and subnormals kept: the
// modes the conversions are written for, and the extender's own.
inline constexpr refhost::FloatState EXTENDER_STATE = {0x1F80, 0x027F};
// Invalid operation, division by zero and overflow unmasked: what programs
// of some Windows toolchains run with.
inline constexpr refhost::FloatState UNMASKED_STATE = {0x1900, 0x1332};

struct StateCase {
    const char *lpszName;
    refhost::FloatState state;
};

inline void PrintTo(const StateCase &c, std::ostream *lpOut) { *lpOut << c.lpszName << " (" << c.state << ')'; }

// Exceptions unmasked, then states that change rounding or flush
// subnormals, flush-to-zero and denormals-are-zero also each alone. The x87
// words matter only on 32-bit x86.
inline constexpr StateCase HostStates[] = {
    {"ExceptionsUnmasked", UNMASKED_STATE},
    {"RoundingUp", {0x5F80, 0x0A7F}},
    {"RoundingDown", {0x3F80, 0x067F}},
    {"RoundingTowardZero", {0x7F80, 0x0E7F}},
    {"SubnormalsFlushed", {0x9FC0, 0x027F}},
    {"ExtendedX87Precision", {0x1F80, 0x037F}},
    {"FlushToZeroAlone", {0x9F80, 0x027F}},
    {"DenormalsAreZeroAlone", {0x1FC0, 0x027F}},
};

}  // namespace float_states
