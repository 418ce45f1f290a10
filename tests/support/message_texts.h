// The texts of the module's string table as a host reads them, from the one
// source the extender is built from, for the end-to-end tests and the
// interface fuzzer: which ids have a text, and the text a failed call hands
// the host.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace message_texts {

// The names texts.inc gives to the ids a caller looks for by name.
enum : LONG {
#define TESSERA_NAMED(name, id, text) name = id,
#define TESSERA_TEXT(id, text)
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
};

struct TextEntry {
    LONG nId;
    const char *lpszText;
};

inline constexpr TextEntry Texts[] = {
#define TESSERA_NAMED(name, id, text) {id, text},
#define TESSERA_TEXT(id, text) {id, text},
#include "texts.inc"
#undef TESSERA_NAMED
#undef TESSERA_TEXT
};

// The string-table text of nId, or null for an id without one.
inline const char *FindText(LONG nId)
{
    for (const TextEntry &entry : Texts)
        if (entry.nId == nId) return entry.lpszText;
    return nullptr;
}

// The text of a string-table message with its "%s" replaced by sParam, as
// the host receives it; "" for an id without a text.
inline std::string MessageText(LONG nId, const std::string &sParam = "")
{
    const char *lpszText = FindText(nId);
    if (!lpszText) return "";
    std::string sText = lpszText;
    if (std::size_t n = sText.find("%s"); n != std::string::npos) sText.replace(n, 2, sParam);
    return sText;
}

// Bases of the families of messages of a failed host request, one per kind
// of request: a get, a store, an array's description or creation, a clear.
enum : LONG {
    GET_BASE = 2000,
    STORE_BASE = 2100,
    ARRAY_BASE = 2200,
    CLEAR_BASE = 2300,
};

// The highest status each request's wrapper has a message of its own for:
// a get 16 and a store 17, but 15 for both in a row copy; 15 for the array
// requests and a clear.
enum : LONG {
    FETCH_LIMIT = 16,
    STORE_LIMIT = 17,
    COPY_LIMIT = 15,
    ARRAY_LIMIT = 15,
    CLEAR_LIMIT = 15,
};

// The message a failed host request of a family reaches the host with: the
// family's own message for statuses 1 to nLimit, its plain one otherwise
// (negative statuses included), the status as the parameter.
inline std::string HostFailureText(LONG nBase, LONG nLimit, LONG nStatus)
{
    return MessageText(nBase + (nStatus >= 1 && nStatus <= nLimit ? nStatus : 1),
                       std::to_string(nStatus));
}

}  // namespace message_texts
