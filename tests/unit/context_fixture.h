// A context as a function call finds it after the dispatch has prepared it,
// bound to a reference host, for tests of the extender's internal routines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/context.h"
#include "core/messages.h"
#include "refhost/refhost.h"
#include "support/call_context.h"

class ContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&ctx, 0, sizeof ctx);
        SetInteger(&ctx.vvZero, 0);
        ctx.vvZero.lpString = nullptr;
        PrepareContextFor(&ctx, host);
    }
    // Call memory is released as the end of a call releases it.
    void TearDown() override
    {
        FreeMemChain(&ctx);
        FreeWorkSpace(&ctx);
        host.ReleaseStringSpace();
    }
    // Sets the error a failed earlier step would have left.
    void Pend(LONG nError, LONG nKind, const char *lpszParam)
    {
        ctx.nError = nError;
        ctx.nErrorKind = nKind;
        std::strcpy(ctx.szErrorParam, lpszParam);
    }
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

    refhost::Host host;
    ExtenderContext ctx;
};
