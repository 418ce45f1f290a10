// The thread's floating-point control state: read, loaded and compared the
// way a host that picks its own modes does it.
#include <iomanip>
#include <ostream>
#include <xmmintrin.h>

#include "refhost/refhost.h"

namespace refhost {

namespace {

// MXCSR above its six sticky flags: denormals-are-zero, the six exception
// masks, rounding and flush-to-zero.
constexpr DWORD MXCSR_MODES = 0xFFC0;
constexpr DWORD MXCSR_FLAGS = 0x003F;
#ifdef __i386__
// x87 control word: the six masks, precision, rounding and the infinity
// bit; bit 6 always reads as 1 and the top three bits are unused.
constexpr WORD X87_MODES = 0x1F3F;
#endif

}  // namespace

FloatState FloatState::Current()
{
    FloatState state;
    state.dwMxcsr = _mm_getcsr();
#ifdef __i386__
    WORD wControl;
    __asm__ volatile("fnstcw %0" : "=m"(wControl) : : "memory");
    state.wX87Control = wControl;
#endif
    return state;
}

void FloatState::Load() const
{
#ifdef __i386__
    const WORD wControl = wX87Control;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(wControl) : "memory");
#endif
    _mm_setcsr(dwMxcsr);
}

// Without x87 state to keep, its word is neither loaded nor compared.
bool FloatState::SameModes(const FloatState &other) const
{
#ifdef __i386__
    if ((wX87Control & X87_MODES) != (other.wX87Control & X87_MODES)) return false;
#endif
    return (dwMxcsr & MXCSR_MODES) == (other.dwMxcsr & MXCSR_MODES);
}

DWORD FloatState::Flags() const { return dwMxcsr & MXCSR_FLAGS; }

std::ostream &operator<<(std::ostream &os, const FloatState &state)
{
    const std::ios_base::fmtflags flags = os.flags();
    const char cFill = os.fill('0');
    os << "mxcsr 0x" << std::hex << std::setw(4) << state.dwMxcsr;
#ifdef __i386__
    os << ", x87 0x" << std::setw(4) << state.wX87Control;
#endif
    os.fill(cFill);
    os.flags(flags);
    return os;
}

}  // namespace refhost
