// The enumerated function table and the conversion of arguments.
#include "functions.h"

#include <charconv>

#include "printer.h"

namespace tessera {

using refhost::CommandExt;
using refhost::WV_ARRAY;
using refhost::WV_FLOAT;
using refhost::WV_INT;
using refhost::WV_STRING;

namespace {

// Each argument's type takes four bits of dwArgTypes, argument 1 lowest;
// the word has room for eight, and later arguments have no declared type.
constexpr int TYPE_BITS = 4;
constexpr DWORD TYPE_MASK = 0xF;
constexpr int TYPED_ARGS = 8;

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
    if (k > TYPED_ARGS) return ARG_ANY;
    return dwArgTypes >> (TYPE_BITS * (k - 1)) & TYPE_MASK;
}

std::string ScriptFunction::Signature() const
{
    std::string sSignature = sName + "(";
    for (int k = 1; k <= nMinArgs + nOptArgs; ++k) {
        if (k == nMinArgs + 1) sSignature += k == 1 ? "[" : " [";
        if (k > 1) sSignature += ", ";
        sSignature += TypeName(ArgType(k));
    }
    return sSignature + (nOptArgs > 0 ? "])" : ")");
}

FunctionTable::FunctionTable(const std::vector<CommandExt> &entries)
{
    for (const CommandExt &entry : entries)
        functions.push_back({entry.lId, std::string(entry.szName, entry.wNameLen), entry.dwArgTypes,
                             entry.bMinArgs, entry.bOptArgs});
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
    if (value.fType & WV_STRING) return "the text '" + value.sText + "'";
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
