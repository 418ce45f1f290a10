// The extender's own floating-point modes, kept apart from the host's. A
// host thread may arrive with exceptions unmasked, another rounding, or
// subnormals flushed, and its own code may change them again inside any
// call into the host; the conversions and comparisons are written for round
// to nearest with every exception masked and subnormals kept. One guard per
// entry reads the host's state only where the extender's own floating-point
// work begins (BeginFloatWork), loads the extender's modes there when the
// host's differ, and gives the host back exactly the state it was read in,
// sticky flags included, before the next call into the host and before the
// entry returns. Between a call into the host and the next floating-point
// work nothing is read or loaded: code without floating-point instructions
// runs alike in any modes: src/float_code.list names the functions that
// hold such instructions, each with the test that runs it in other modes,
// and scripts/check-float-code holds every build to that list.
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
// with is then not switched. The infinity bit has no effect and bit 6
// always reads as 1.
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
    // The entry reads nothing: a call that does no floating-point work
    // never touches the host's state.
    FloatGuard() = default;
    // The caller gets back the state its code last left, flags included,
    // all but the pending x87 exceptions a switch cleared.
    ~FloatGuard() { EndFloatWork(); }
    FloatGuard(const FloatGuard &) = delete;
    FloatGuard &operator=(const FloatGuard &) = delete;

    // Called before the extender's own floating-point work: from the last
    // call into the host up to here only the host's code chose the state,
    // so it is read now, once until the next call into the host.
    void BeginFloatWork()
    {
        if (!bWorking) EnterFloatWork();
    }

    // Runs one call into the host in the host's state. What the host leaves
    // on return (flags it raised, modes it chose) is looked at only when
    // floating-point work follows.
    template <typename Call>
    LONG CallHost(Call &&call)
    {
        EndFloatWork();
        return call();
    }

private:
    void EndFloatWork()
    {
        if (bWorking) LeaveFloatWork();
    }

    // Out of line, so that the only functions holding the x87 instructions
    // of the switch are these two and the code that calls into the host
    // carries no more than a test of bWorking.
    [[gnu::noinline]] void EnterFloatWork()
    {
        dwHostMxcsr = _mm_getcsr();
#ifdef __i386__
        __asm__ volatile("fnstcw %0" : "=m"(wHostX87) : : "memory");
#endif
        // The one switch decision: the modes alone, never the sticky flags,
        // which any inexact operation of the host raises. The flags the
        // extender's work raises go when the host's word is loaded back.
        bSwitched = FloatModes(dwHostMxcsr, wHostX87) != EXTENDER_MODES;
        if (bSwitched) {
            // The host's precision stays; only its masks and rounding are replaced.
            LoadX87(static_cast<WORD>((wHostX87 & ~X87_MODES) | EXTENDER_X87));
            _mm_setcsr(EXTENDER_MXCSR);
        }
        bWorking = true;
    }

    [[gnu::noinline]] void LeaveFloatWork()
    {
        if (bSwitched) LoadX87(wHostX87);
        _mm_setcsr(dwHostMxcsr);
        bWorking = false;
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

    DWORD dwHostMxcsr = 0;
    WORD wHostX87 = 0;
    bool bSwitched = false;  // the extender's modes are loaded in place of the host's
    bool bWorking = false;   // the host's state is read and must be given back
};

// A call into the host through the guard of the entry that is running; a
// context outside an entry (tests of single routines) calls straight.
template <typename Call>
LONG CallHost(const ExtenderContext *lpContext, Call &&call)
{
    // Inlined into several files, of which the linker keeps one copy for
    // each request: the counters of the others never run.
    return lpContext->lpFloatGuard ? lpContext->lpFloatGuard->CallHost(call) : call();  // GCOVR_EXCL_BR_LINE: see above
}

// Marks where the extender's own floating-point work begins: conversions,
// comparisons of doubles, the sort's floating passes. Outside an entry
// (tests of single routines) the thread's state is the caller's business.
inline void BeginFloatWork(const ExtenderContext *lpContext)
{
    if (lpContext->lpFloatGuard) lpContext->lpFloatGuard->BeginFloatWork();
}
