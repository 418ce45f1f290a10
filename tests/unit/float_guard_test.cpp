// The floating-point guard on its own, with the thread's state read and
// loaded the host's way: what the host's code leaves in a call into the
// host (flags and modes) stays the host's, it finds it again in its next
// call and gets it back at the return, the guard switches on modes alone,
// never on a sticky flag that any inexact operation raises, and it touches
// the state only where the extender's floating-point work begins.
#include <gtest/gtest.h>

#include "core/float_guard.h"
#include "refhost/refhost.h"

namespace {

using refhost::FloatState;

// MXCSR's inexact and invalid-operation flags, and the six flags together.
constexpr DWORD INEXACT_FLAG = 0x0020;
constexpr DWORD INVALID_FLAG = 0x0001;
constexpr DWORD MXCSR_FLAGS = 0x003F;

constexpr FloatState OWN_MODES = {0x1F80, 0x027F};
constexpr FloatState ROUNDING_DOWN = {0x3F80, 0x067F};
constexpr FloatState ROUNDING_UP = {0x5F80, 0x0A7F};

constexpr FloatState WithFlags(FloatState state, DWORD dwFlags)
{
    state.dwMxcsr |= dwFlags;
    return state;
}

// The test program's own state comes back after each test.
class FloatGuardTest : public testing::Test {
protected:
    void SetUp() override { saved = FloatState::Current(); }
    void TearDown() override { saved.Load(); }

    FloatState saved;
};

// The state exactly: MXCSR with its flags, and the modes of the x87 word.
void ExpectState(const FloatState &found, const FloatState &expected)
{
    EXPECT_EQ(found.dwMxcsr, expected.dwMxcsr);
    EXPECT_TRUE(found.SameModes(expected)) << found << " against " << expected;
}

// The extender's modes are what runs between calls into the host.
void ExpectExtendersModes()
{
    const FloatState found = FloatState::Current();
    EXPECT_EQ(found.dwMxcsr & ~MXCSR_FLAGS, OWN_MODES.dwMxcsr) << found;
    EXPECT_TRUE(found.SameModes(OWN_MODES)) << found;
}

TEST_F(FloatGuardTest, WhatTheHostLeavesInACallStaysAndIsGivenBackAtTheReturn)
{
    struct Case {
        FloatState entry;  // the host's state at the entry
        FloatState left;   // what its code leaves in the first call into it
    };
    const Case cases[] = {
        {OWN_MODES, WithFlags(ROUNDING_DOWN, INEXACT_FLAG)},
        {ROUNDING_DOWN, WithFlags(OWN_MODES, INEXACT_FLAG)},
        {ROUNDING_DOWN, WithFlags(ROUNDING_UP, INVALID_FLAG)},
        {OWN_MODES, WithFlags(OWN_MODES, INEXACT_FLAG | INVALID_FLAG)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << ", left " << c.left);
        FloatState found, after;
        c.entry.Load();
        {
            FloatGuard guard;
            guard.BeginFloatWork();
            ExpectExtendersModes();
            guard.CallHost([&] {
                c.left.Load();
                return 0L;
            });
            guard.BeginFloatWork();
            ExpectExtendersModes();
            guard.CallHost([&] {
                found = FloatState::Current();
                return 0L;
            });
            guard.BeginFloatWork();
            ExpectExtendersModes();
        }
        after = FloatState::Current();
        saved.Load();
        ExpectState(found, c.left);
        ExpectState(after, c.left);
    }
}

TEST_F(FloatGuardTest, ARaisedFlagAloneDoesNotSwitch)
{
    const FloatState entry = WithFlags(OWN_MODES, INEXACT_FLAG);
    FloatState inGuard, afterCall;
    entry.Load();
    {
        FloatGuard guard;
        guard.BeginFloatWork();
        // A switch would load the extender's modes with no flag raised.
        inGuard = FloatState::Current();
        guard.CallHost([] {
            WithFlags(FloatState::Current(), INVALID_FLAG).Load();
            return 0L;
        });
        afterCall = FloatState::Current();
    }
    saved.Load();
    ExpectState(inGuard, entry);
    ExpectState(afterCall, WithFlags(entry, INVALID_FLAG));
}

// Where no floating-point work begins the guard neither reads nor loads:
// the host's code may change its state inside one call into the host and
// find that state in the next, untouched, and at the return.
TEST_F(FloatGuardTest, WithoutFloatingWorkTheHostsStateIsNeverTouched)
{
    const FloatState changed = WithFlags(ROUNDING_UP, INVALID_FLAG);
    FloatState inGuard, found, after;
    ROUNDING_DOWN.Load();
    {
        FloatGuard guard;
        inGuard = FloatState::Current();
        guard.CallHost([&] {
            changed.Load();
            return 0L;
        });
        guard.CallHost([&] {
            found = FloatState::Current();
            return 0L;
        });
    }
    after = FloatState::Current();
    saved.Load();
    ExpectState(inGuard, ROUNDING_DOWN);
    ExpectState(found, changed);
    ExpectState(after, changed);
}

// The flags the extender's own work raises stay the extender's: in its
// modes or switched, the host finds in its next call and at the return
// only the flags its state held when the work began.
TEST_F(FloatGuardTest, TheFlagsOfTheExtendersWorkDoNotReachTheHost)
{
    for (const FloatState &entry : {OWN_MODES, WithFlags(OWN_MODES, INVALID_FLAG), ROUNDING_DOWN}) {
        SCOPED_TRACE(testing::Message() << "entry " << entry);
        FloatState found, after;
        entry.Load();
        {
            FloatGuard guard;
            guard.BeginFloatWork();
            // One third is inexact: it raises the inexact flag.
            volatile double dThree = 3.0;
            volatile double dThird = 1.0 / dThree;
            (void)dThird;
            EXPECT_NE(FloatState::Current().dwMxcsr & INEXACT_FLAG, 0u);
            guard.CallHost([&] {
                found = FloatState::Current();
                return 0L;
            });
            guard.BeginFloatWork();
            dThird = 1.0 / dThree;
        }
        after = FloatState::Current();
        saved.Load();
        ExpectState(found, entry);
        ExpectState(after, entry);
    }
}

}  // namespace
