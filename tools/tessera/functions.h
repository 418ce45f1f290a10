// The script functions as the extender enumerated them, and the host's
// conversion of a script value to the type a function declares.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/refhost.h"

namespace tessera {

// Declared argument types, as the host reads them from dwArgTypes.
using refhost::ARG_ANY;
using refhost::ARG_ARRAY;
using refhost::ARG_INTEGER;
using refhost::ARG_STRING;

// One enumerated entry, as the host keeps it.
struct ScriptFunction {
    LONG lId;
    std::string sName;  // lower case, as enumeration delivers it
    DWORD dwArgTypes;
    int nMinArgs;
    int nOptArgs;

    // The declared type of argument k, from 1; any value past the eighth.
    DWORD ArgType(int k) const;
    // The call form as a script writer reads it, for example
    // "ArrayToList(array [, delimiter = tab, column = 0, first = 0, last = -1])".
    // A function the command does not know by name shows its enumerated
    // name and the declared types: "misbehave(integer)".
    std::string Signature() const;
};

// The name of an enumerated entry: the text before the NUL of its name
// field, which must be as long as the entry says; none when it is not.
std::optional<std::string> EntryName(const refhost::CommandExt &entry);

// The enumerated table, looked up by name without regard to letter case.
class FunctionTable {
public:
    explicit FunctionTable(const std::vector<refhost::CommandExt> &entries);
    const ScriptFunction *Find(std::string_view sName) const;
    const std::vector<ScriptFunction> &All() const { return functions; }

private:
    std::vector<ScriptFunction> functions;
};

// ASCII lower case: names are compared as the host compares them.
std::string Lowered(std::string_view s);

// A declared type's name: "integer", "string", "array", "any".
std::string TypeName(DWORD nType);

// What a value is, for messages: "the integer 5", "the text 'abc'", ...
std::string DescribeValue(const refhost::Value &value);

// The value the host passes for an argument of the declared type, or none
// when it cannot convert. A converted value keeps its own form and gains
// the declared one: an integer for a string gains its decimal text, a
// floating value its shortest text, a text for an integer its number when
// it reads wholly as a 32-bit integer. Arrays go only where an array or any
// value is declared; an array or any value passes as it is.
std::optional<refhost::Value> ConvertArgument(const refhost::Value &value, DWORD nType);

}  // namespace tessera
