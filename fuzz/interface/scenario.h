// What one input of the interface fuzzer asks for: an argument array of 1
// to 5 dimensions whose elements take every form a host hands out, and a
// few calls of the script functions the extender enumerated, each with its
// arguments near the edges of the array it works on, the host-request and
// allocation failures to inject while it runs, the floating-point state the
// host runs it in, whether the host's own code changes those modes in one of
// the call's callbacks, and whether texts the call reads again come back
// longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "refhost/refhost.h"

namespace interface_fuzz {

// One script function as the host learned it by enumeration.
struct FunctionEntry {
    LONG lId;
    LONG lKind;
    std::string sName;  // lower case, as enumeration hands it over
    DWORD dwArgTypes;   // four bits per argument, the first lowest
    int nMinArgs;
    int nOptArgs;
};

// An integer argument relative to the array the call works on, so that the
// edges follow the array: its row count, its second dimension, and the
// extremes of a 32-bit integer, each with a small offset.
struct IntegerEdge {
    enum class Base { Zero, Rows, Columns, Lowest, Highest };
    Base base;
    LONG nOffset;
};

// Which array an array argument names: the one the input built, or the
// newest array a call of this input returned (the built one before any).
enum class ArraySource { Built, Newest };

struct Argument {
    enum class Kind { Integer, Value, Array };
    Kind kind;
    IntegerEdge edge;      // for Kind::Integer
    refhost::Value value;  // for Kind::Value; a VARIANT's interface is the host's, set when the call is made
    ArraySource array;     // for Kind::Array
};

// A host request to fail: the nth of its kind from the call's start, and
// the nCount - 1 after it (refhost::Host::EVERY: all), with nStatus.
struct RequestFault {
    refhost::RequestKind kind;
    long nNth;
    LONG nStatus;
    long nCount;
};

// A call runs in the thread's own floating-point state unless it names one
// of float_states::HostStates, or unless the host's code changes its modes
// in the call: it then starts in the extender's own modes.
constexpr int THREAD_STATE = -1;
// The number that names float_states::EXTENDER_STATE, the extender's own
// modes, which a host's code may change to.
constexpr int EXTENDER_STATE_INDEX = -2;

// The modes of a state the host starts a call in or changes to: one of
// float_states::HostStates, else the extender's own.
const refhost::FloatState &HostState(int nState);

struct CallPlan {
    LONG nCode;                          // as handed to WILExtender2
    const FunctionEntry *lpEntry;        // null for a code without an entry
    std::vector<Argument> args;
    std::vector<RequestFault> faults;
    long nFailAllocation;                // the nth allocation of the call fails; 0 for none
    std::size_t nLongerTexts;            // texts read again in the call grow by this; 0 for none
    int nHostState;                      // the host's floating-point state, or THREAD_STATE
    long nChangeModesAt;                 // the callback (1 the first) in which the host's code
                                         // changes its modes; 0 for none
    int nChangedState;                   // the state it changes to, or EXTENDER_STATE_INDEX
};

struct Scenario {
    std::vector<DWORD> dims;
    std::vector<refhost::Value> elements;  // in walk order, the last index fastest
    std::vector<CallPlan> calls;
};

// The most elements an array of the fuzzer's host may have: enough for
// sorts past the radix threshold, small enough for thousands of runs a
// second, and a limit an ArrayResize or ArrayizeBytes can reach.
constexpr std::uint64_t MAX_ELEMENTS = 2048;

// Reads a whole scenario from any input: bytes past its end read as 0.
Scenario DecodeScenario(const std::uint8_t *lpData, std::size_t nSize,
                        const std::vector<FunctionEntry> &table);

// The value of an integer argument for an array of the given sizes.
LONG SettleEdge(const IntegerEdge &edge, const std::vector<DWORD> &dims);

}  // namespace interface_fuzz
