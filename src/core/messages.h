// Names for the string ids the code raises or loads. The ids and texts
// themselves live only in res/texts.inc.
#pragma once

#include "platform/platform.h"

enum : LONG {
#define TESSERA_NAMED(name, id, text) name = id,
#define TESSERA_TEXT(id, text)
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
};

// Kinds handed to the host with an error.
enum : LONG {
    KIND_RESULT = 0,       // a result, not an error
    KIND_ERROR = -1,       // the usual kind of an error
    KIND_FAILURE = -3,     // memory or a host service failed
    KIND_VARIANT = 0x200,  // an element held a VARIANT
};
