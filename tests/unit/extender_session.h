// Starts and ends the extender through its export, as a host does, for unit
// tests of routines that need what only initialization makes: LowerTable
// and a context with its call memory.
#pragma once

#include <gtest/gtest.h>

#include "core/exports.h"

// Initializes with the oldest host version the extender accepts and leaves
// the new context in *lppContext.
inline void StartExtender(LPVOID *lppContext)
{
    constexpr DWORD HOST_VERSION = 1004;
    HostServices hs{};
    hs.dwHostVersion = HOST_VERSION;
    char szMessage[256] = "";
    ASSERT_EQ(WILExtender2(0, 0, 0, static_cast<DWORD>(CODE_INITIALIZE), nullptr, &hs, lppContext,
                           szMessage, sizeof szMessage, nullptr),
              INITIALIZED)
        << szMessage;
}

// Releases the context that StartExtender made.
inline void EndExtender(LPVOID *lppContext)
{
    EXPECT_EQ(WILExtender2(0, 0, 0, static_cast<DWORD>(CODE_TERMINATE), nullptr, nullptr, lppContext,
                           nullptr, 0, nullptr),
              1);
}
