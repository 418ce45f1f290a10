// The extender's own floating-point modes, kept apart from the host's. A
// host thread may arrive with exceptions unmasked, another rounding, or
// subnormals flushed, and its own code may change them again inside any
// call into the host; the conversions and comparisons are written for round
// to nearest with every exception masked and subnormals kept. One guard per
// entry compares the host's modes with those at the entry and after every
// call into the host, switches to the extender's modes whenever they
// differ, and gives the host back the state its code last left: around
// every call into the host and before the entry returns.
#pragma once

#include <xmmintrin.h>

#include "core/context.h"

// MXCSR above its six sticky flags: denormals-are-zero, the exception
// masks, rounding and flush-to-zero.
constexpr DWORD MXCSR_MODES = 0xFFC0;
// Round to nearest, all six exceptions masked, no flush-to-zero, no
// denormals-are-zero, and no flags raised.
constexpr DWORD EXTENDER_MXCSR = 0x1F80;
#ifdef __i386__
// x87 control word: the exception masks and rounding. Precision control is
// left as the host set it: the arithmetic is SSE2 in double precision, so
// the x87 unit only moves doubles and converts integers, which is exact at
// either precision; a host on the 64-bit precision some toolchains start
// with is then not switched at every request. The infinity bit has no
// effect and bit 6 always reads as 1.
constexpr WORD X87_MODES = 0x0C3F;
// All exceptions masked and round to nearest.
constexpr WORD EXTENDER_X87 = 0x003F;
#else
// The 64-bit build does its floating work in SSE alone.
constexpr WORD X87_MODES = 0;
constexpr WORD EXTENDER_X87 = 0;
#endif

// Both registers' modes in one word, so that one comparison tells
// whether the host runs in the extender's modes.
constexpr DWORD FloatModes(DWORD dwMxcsr, WORD wX87)
{
    return (dwMxcsr & MXCSR_MODES) | static_cast<DWORD>(wX87 & X87_MODES) << 16;
}
constexpr DWORD EXTENDER_MODES = FloatModes(EXTENDER_MXCSR, EXTENDER_X87);

class FloatGuard {
public:
    // Saves the caller's state and switches when its modes are not the
    // extender's.
    FloatGuard() { SwitchFromHostState(); }
    // The caller gets back the state its code last left, flags included,
    // all but the pending x87 exceptions a switch cleared.
    ~FloatGuard()
    {
        if (bSwitched) LoadX87(wHostX87);
        _mm_setcsr(dwHostMxcsr);
    }
    FloatGuard(const FloatGuard &) = delete;
    FloatGuard &operator=(const FloatGuard &) = delete;

    // Runs one call into the host in the host's state. What the host leaves
    // on return (flags it raised, modes it chose) becomes its state to give
    // back later, and its modes are looked at again: host code may change
    // them whether or not the entry switched.
    template <typename Call>
    LONG CallHost(Call &&call)
    {
        if (bSwitched) LoadHostState();
        const LONG nStatus = call();
        SwitchFromHostState();
        return nStatus;
    }

private:
    void SaveHostState()
    {
        dwHostMxcsr = _mm_getcsr();
#ifdef __i386__
        __asm__ volatile("fnstcw %0" : "=m"(wHostX87) : : "memory");
#endif
    }

    // Pending x87 exceptions are cleared before a control word is loaded, so
    // that neither side's word raises an exception the other side left.
    static void LoadX87(WORD wControl)
    {
#ifdef __i386__
        __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(wControl) : "memory");
#else
        (void)wControl;
#endif
    }

    // The host's precision stays; only its masks and rounding are replaced.
    void LoadExtenderState()
    {
        LoadX87(static_cast<WORD>((wHostX87 & ~X87_MODES) | EXTENDER_X87));
        _mm_setcsr(EXTENDER_MXCSR);
    }

    void LoadHostState()
    {
        LoadX87(wHostX87);
        _mm_setcsr(dwHostMxcsr);
    }

    // The one switch decision: the modes alone, never the sticky flags,
    // which any inexact operation of the host raises.
    void SwitchFromHostState()
    {
        SaveHostState();
        bSwitched = FloatModes(dwHostMxcsr, wHostX87) != EXTENDER_MODES;
        if (bSwitched) LoadExtenderState();
    }

    DWORD dwHostMxcsr;
    WORD wHostX87 = 0;
    bool bSwitched;  // the extender's modes are loaded in place of the host's
};

// A call into the host through the guard of the entry that is running; a
// context outside an entry (tests of single routines) calls straight.
template <typename Call>
LONG CallHost(const ExtenderContext *lpContext, Call &&call)
{
    return lpContext->lpFloatGuard ? lpContext->lpFloatGuard->CallHost(call) : call();
}
