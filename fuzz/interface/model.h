// What a correct extender hands the host for one call made without any
// injected fault, worked out from the host's own view of the arguments and
// of the array's elements: the host's documented rules for each script
// function, written apart from the extender, number texts included
// (numbers.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/scenario.h"
#include "refhost/refhost.h"

namespace interface_fuzz {

using refhost::KIND_HOST_OR_MEMORY;
using refhost::KIND_OK;
using refhost::KIND_PLAIN;
using refhost::KIND_VARIANT_VALUE;

// One outcome the host may see.
struct Expectation {
    LONG nKind = KIND_OK;
    std::string sMessage;                                 // with a kind other than 0
    refhost::Value value;                                 // a result that is not an array
    std::optional<refhost::ArrayContents> array;          // a result array's contents
    // A result that turns on a text's floating reading which the extender's
    // own arithmetic may place a few doubles from the nearest: any result.
    bool bResultUndecided = false;
};

// A call as the host makes it: the entry (null for a code without one), its
// argument values, and the contents of the array argument 1 names.
struct CallView {
    const FunctionEntry *lpEntry;
    const std::vector<refhost::Value> *lpArgs;
    const refhost::ArrayContents *lpArray;  // null when argument 1 is no array
    std::uint64_t nElementLimit;            // the host's create limit
    std::size_t nLongerTexts;               // growth of a text read again in the call
    LONG nFunctions;                        // entries of kind 2, and of kind 3
    LONG nOtherEntries;
};

// The outcomes a correct extender may give without faults; one, except
// where the host's rules leave a choice (a sort range too long for memory,
// a list whose texts grew past or near the room measured for them).
std::vector<Expectation> Expect(const CallView &call);

// The errors a request of this kind that failed with nStatus may reach the
// host as: its family's message by each limit its wrappers map with.
std::vector<Expectation> FailedRequest(refhost::RequestKind kind, LONG nStatus);

// The error of a failed allocation.
Expectation OutOfMemory();

// The positions ArrayClear clears, as indexes into the array's elements in
// the order it clears them; nothing when it refuses an index (119).
std::optional<std::vector<std::size_t>> ClearedPositions(const std::vector<refhost::Value> &args,
                                                         const std::vector<DWORD> &dims);

// Whether the model knows a function of this name.
bool KnowsFunction(const std::string &sName);

// Values alike to the bit: unlike refhost::Value's comparison, a NaN equals
// itself and negative zero differs from zero, so that a copy must keep both.
bool SameValue(const refhost::Value &a, const refhost::Value &b);
bool SameContents(const refhost::ArrayContents &a, const refhost::ArrayContents &b);

}  // namespace interface_fuzz
