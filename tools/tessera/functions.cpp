// The enumerated function table and the conversion of arguments.
#include "functions.h"

#include <charconv>
#include <cstring>

#include "printer.h"

namespace tessera {

using refhost::CommandExt;
using refhost::WV_ARRAY;
using refhost::WV_FLOAT;
using refhost::WV_INT;
using refhost::WV_STRING;

namespace {

// How a script writer spells a function and its arguments; enumeration
// gives only the lower-case name and the types. An optional argument's
// default follows its name; ArrayClear's indices have none, as an index
// left out clears the whole dimension. Each list of arguments ends with a
// null.
struct Spelling {
    const char *lpszName;
    const char *const *lplpszArgs;
};

constexpr const char *VERSION_ARGS[] = {"selector = 0", nullptr};
constexpr const char *SORT_ARGS[] = {"array", "descending = 0", "column = 0", "first = 0", "last = -1", nullptr};
constexpr const char *ARRAY_ARG[] = {"array", nullptr};
constexpr const char *RESIZE_ARGS[] = {"array", "value", "size1", "size2 = 0", "size3 = 0", "size4 = 0",
                                       "size5 = 0", nullptr};
constexpr const char *BYTES_ARGS[] = {"text", nullptr};
constexpr const char *LIST_ARGS[] = {"array", "delimiter = tab", "column = 0", "first = 0", "last = -1", nullptr};
constexpr const char *LOCATE_ARGS[] = {"array", "value", "column = 0", "first = 0", "last = -1", nullptr};
constexpr const char *CLEAR_ARGS[] = {"array", "index1", "index2", "index3", "index4", "index5", nullptr};

constexpr Spelling Spellings[] = {
    {"TesseraVersion", VERSION_ARGS},   {"ArraySort", SORT_ARGS},
    {"ArraySortNC", SORT_ARGS},         {"ArrayDuplicate", ARRAY_ARG},
    {"ArrayResize", RESIZE_ARGS},       {"ArrayizeBytes", BYTES_ARGS},
    {"ArrayToList", LIST_ARGS},         {"ArrayItemLocate", LOCATE_ARGS},
    {"ArrayItemLocateNC", LOCATE_ARGS}, {"ArrayClear", CLEAR_ARGS},
};

// The spelling of an enumerated function when it takes as many arguments
// as the spelling names; none for a function the command does not know.
const Spelling *SpellingOf(const std::string &sName, int nArgs)
{
    for (const Spelling &spelling : Spellings) {
        if (Lowered(spelling.lpszName) != sName) continue;
        int nNamed = 0;
        while (spelling.lplpszArgs[nNamed]) ++nNamed;
        return nNamed == nArgs ? &spelling : nullptr;
    }
    return nullptr;
}

// The number a text stands for when it reads wholly as a 32-bit integer.
std::optional<LONG> ReadInteger(const std::string &sText)
{
    LONG lValue = 0;
    const char *lpLast = sText.data() + sText.size();
    auto [lpEnd, ec] = std::from_chars(sText.data(), lpLast, lValue);
    if (sText.empty() || ec != std::errc() || lpEnd != lpLast) return std::nullopt;
    return lValue;
}

}  // namespace

DWORD ScriptFunction::ArgType(int k) const
{
    if (k > refhost::TYPED_ARGS) return ARG_ANY;
    return dwArgTypes >> (refhost::ARG_TYPE_BITS * (k - 1)) & refhost::ARG_TYPE_MASK;
}

std::string ScriptFunction::Signature() const
{
    const Spelling *lpSpelling = SpellingOf(sName, nMinArgs + nOptArgs);
    std::string sSignature = (lpSpelling ? lpSpelling->lpszName : sName) + std::string("(");
    for (int k = 1; k <= nMinArgs + nOptArgs; ++k) {
        if (k == nMinArgs + 1) sSignature += k == 1 ? "[" : " [";
        if (k > 1) sSignature += ", ";
        sSignature += lpSpelling ? lpSpelling->lplpszArgs[k - 1] : TypeName(ArgType(k));
    }
    return sSignature + (nOptArgs > 0 ? "])" : ")");
}

std::optional<std::string> EntryName(const CommandExt &entry)
{
    const std::size_t nLength = strnlen(entry.szName, sizeof entry.szName);
    if (nLength == sizeof entry.szName || nLength != entry.wNameLen) return std::nullopt;
    return std::string(entry.szName, nLength);
}

// Start has checked every entry's name.
FunctionTable::FunctionTable(const std::vector<CommandExt> &entries)
{
    for (const CommandExt &entry : entries)
        functions.push_back({entry.lId, EntryName(entry).value_or(""), entry.dwArgTypes, entry.bMinArgs,
                             entry.bOptArgs});
}

// Enumeration delivers the names in lower case already.
const ScriptFunction *FunctionTable::Find(std::string_view sName) const
{
    std::string sLowered = Lowered(sName);
    for (const ScriptFunction &function : functions)
        if (function.sName == sLowered) return &function;
    return nullptr;
}

std::string Lowered(std::string_view s)
{
    std::string sLowered(s);
    for (char &ch : sLowered)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return sLowered;
}

std::string TypeName(DWORD nType)
{
    switch (nType) {
    case ARG_INTEGER: return "integer";
    case ARG_STRING: return "string";
    case ARG_ARRAY: return "array";
    case ARG_ANY: return "any";
    }
    return "type " + std::to_string(nType);
}

std::string DescribeValue(const refhost::Value &value)
{
    if (value.fType == WV_ARRAY) return "an array";
    if (value.fType & WV_INT) return "the integer " + std::to_string(value.lValue);
    if (value.fType & WV_FLOAT) return "the floating value " + FormatFloating(value.dValue);
    if (value.fType & WV_STRING) return "the text '" + Shown(value.sText) + "'";
    return "an empty value";
}

std::optional<refhost::Value> ConvertArgument(const refhost::Value &value, DWORD nType)
{
    bool bArray = value.fType == WV_ARRAY;
    refhost::Value converted = value;
    switch (nType) {
    case ARG_INTEGER:
        if (value.fType & WV_INT) return converted;
        if (bArray || !(value.fType & WV_STRING)) return std::nullopt;
        if (std::optional<LONG> lValue = ReadInteger(value.sText)) {
            converted.fType |= WV_INT;
            converted.lValue = *lValue;
            return converted;
        }
        return std::nullopt;
    case ARG_STRING:
        if (bArray) return std::nullopt;
        if (value.fType & WV_STRING) return converted;
        if (value.fType & WV_INT) converted.sText = std::to_string(value.lValue);
        else if (value.fType & WV_FLOAT) converted.sText = FormatFloating(value.dValue);
        else return std::nullopt;
        converted.fType |= WV_STRING;
        return converted;
    case ARG_ARRAY:
        if (bArray) return converted;
        return std::nullopt;
    }
    return converted;
}

}  // namespace tessera
