// The one way the unit tests get a context: made by the extender's own
// initialization through its export, as a host makes it (which also builds
// LowerTable), and readied for each test as the dispatch readies a call,
// bound to a reference host; after each test the call memory is released
// as the end of a call releases it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/commands.h"
#include "core/context.h"
#include "core/exports.h"
#include "core/messages.h"
#include "refhost/refhost.h"
#include "support/call_context.h"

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

// A suite shares one context, as a host's calls share the one its
// initialization made; each test is a call of its own on it. A suite whose
// initialization fails runs none of its tests.
class ContextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { StartExtender(&lpSlot); }
    static void TearDownTestSuite() { EndExtender(&lpSlot); }
    void SetUp() override { PrepareContextFor(&ctx, host); }
    void TearDown() override
    {
        FreeMemChain(&ctx);
        FreeWorkSpace(&ctx);
        host.ReleaseStringSpace();
    }

    // The suite's context, for a test that passes it on by address.
    static ExtenderContext *Context() { return static_cast<ExtenderContext *>(lpSlot); }

    // Readies the call again with array services of the test's own in
    // place of the reference host's.
    void PrepareWithServices(HostArrayValue lpfnValue, HostArrayControl lpfnControl)
    {
        HostServices services{};
        services.lpfnArrayValue = lpfnValue;
        services.lpfnArrayControl = lpfnControl;
        PrepareContext(&ctx, &services);
    }
    // Sets the error a failed earlier step would have left.
    void Pend(LONG nError, LONG nKind, const char *lpszParam)
    {
        ctx.nError = nError;
        ctx.nErrorKind = nKind;
        std::strcpy(ctx.szErrorParam, lpszParam);
    }
    // Expects the error in all three of its fields.
    void ExpectError(LONG nError, LONG nKind, const char *lpszParam) const
    {
        EXPECT_EQ(ctx.nError, nError);
        EXPECT_EQ(ctx.nErrorKind, nKind);
        EXPECT_STREQ(ctx.szErrorParam, lpszParam);
    }
    // The host's record of a value, handed over as the extender declares it.
    WilValue ToRecord(const refhost::Value &value)
    {
        return refhost::Across<WilValue>(host.ToRecord(value));
    }
    // The value an extender's record holds, read as the host reads it.
    refhost::Value FromRecord(const WilValue &record) const
    {
        return host.FromRecord(refhost::Across<refhost::WilValue>(record));
    }

    static inline LPVOID lpSlot = nullptr;
    refhost::Host host;
    ExtenderContext &ctx = *Context();
};
