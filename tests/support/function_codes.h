// The function codes the host calls the script functions by, for the
// end-to-end tests and the benchmarks. They are the codes enumeration
// hands out; the tests keep them apart from the extender's table so that a
// code the table gets wrong fails a call.
#pragma once

#include "platform/platform.h"

namespace function_codes {

enum : LONG {
    FN_VERSION = 10,
    FN_SORT = 11,
    FN_SORT_NC = 12,
    FN_DUPLICATE = 13,
    FN_RESIZE = 14,
    FN_ARRAYIZE_BYTES = 15,
    FN_TO_LIST = 16,
    FN_LOCATE = 17,
    FN_LOCATE_NC = 18,
    FN_CLEAR = 19,
};

}  // namespace function_codes
