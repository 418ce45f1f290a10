// A context readied for a call on a reference host, shared by the unit tests
// and the benchmarks that call the extender's internal routines directly.
#pragma once

#include "core/commands.h"
#include "refhost/refhost.h"

// The dispatch's own preparation with the host's services, so that these
// callers start each call exactly as a script function call starts; the one
// place where the reference host's services record meets the extender's.
inline void PrepareContextFor(ExtenderContext *lpContext, refhost::Host &host)
{
    PrepareContext(lpContext, refhost::Across<const HostServices *>(host.Services()));
}
