// The script function table: each function's code, name, argument types
// and counts, and the operation that unpacks its script arguments, with the
// function's defaults, for the internal function that serves it.
#include "convert/convert.h"
#include "core/commands.h"
#include "core/exports.h"
#include "core/messages.h"
#include "functions/functions.h"

namespace {

// Argument type nibbles of dwArgTypes, argument 1 in the lowest four bits.
constexpr DWORD ARG_INT = 0x0;
constexpr DWORD ARG_STRING = 0x1;
constexpr DWORD ARG_ARRAY = 0x3;
constexpr DWORD ARG_ANY = 0xF;
constexpr DWORD ArgTypes(DWORD a1, DWORD a2 = ARG_INT) { return a1 | a2 << 4; }

// The version text is loaded into a buffer of this size.
constexpr int VERSION_TEXT_SIZE = 24;

// Script argument k (from 1) as an integer, or its default when the host
// passed fewer arguments.
LONG IntArg(const WilValue *lpvvArgs, LONG nArgs, LONG k, LONG nDefault)
{
    return nArgs >= k ? lpvvArgs[k - 1].lValue : nDefault;
}

// Counts the table's entries of one kind, before the end marker.
constexpr LONG CountEntries(LONG lKind);

// TesseraVersion([selector]): 0 the version number, 1 the count of script
// functions, 2 the count of entries of the other kind; otherwise 101.
void TesseraVersion(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    switch (IntArg(lpvvArgs, nArgs, 1, 0)) {
    case 0: {
        CHAR szVersion[VERSION_TEXT_SIZE] = "";
        LoadStringA(hinstDLL, STR_VERSION, szVersion, sizeof szVersion);
        StringToLong(szVersion, &lpContext->vvResult.lValue);
        break;
    }
    case 1:
        SetInteger(&lpContext->vvResult, CountEntries(KIND_FUNCTION));
        break;
    case 2:
        SetInteger(&lpContext->vvResult, CountEntries(KIND_OTHER));
        break;
    default:
        SetError(lpContext, MSG_BAD_VERSION_SELECTOR);
    }
}

// The delimiter of ArrayToList when none is given.
constexpr LONG DEFAULT_DELIMITER = '\t';

// Script argument k (from 1) as the first byte of its text, widened as a
// signed byte; an empty text gives 0, an absent argument the default.
LONG CharArg(const WilValue *lpvvArgs, LONG nArgs, LONG k, LONG nDefault)
{
    return nArgs >= k ? static_cast<signed char>(lpvvArgs[k - 1].lpString[0]) : nDefault;
}

// ArraySort(array [, descending [, column [, first [, last]]]]).
void SortRows(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs, LONG bCaseBlind)
{
    ArraySorter(lpContext, &lpvvArgs[0], IntArg(lpvvArgs, nArgs, 2, 0), bCaseBlind,
                IntArg(lpvvArgs, nArgs, 3, 0), IntArg(lpvvArgs, nArgs, 4, 0),
                IntArg(lpvvArgs, nArgs, 5, -1));
}

void UnpackArraySort(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    SortRows(lpContext, lpvvArgs, nArgs, 0);
}

void UnpackArraySortNC(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    SortRows(lpContext, lpvvArgs, nArgs, 1);
}

// ArrayToList(array [, delimiter [, column [, first [, last]]]]).
void UnpackArrayToList(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    ArrayToList(lpContext, &lpvvArgs[0], CharArg(lpvvArgs, nArgs, 2, DEFAULT_DELIMITER),
                IntArg(lpvvArgs, nArgs, 3, 0), IntArg(lpvvArgs, nArgs, 4, 0),
                IntArg(lpvvArgs, nArgs, 5, -1));
}

// ArrayItemLocate(array, value [, column [, first [, last]]]).
void LocateItem(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs, LONG bCaseBlind)
{
    ArrayItemLocate(lpContext, &lpvvArgs[0], &lpvvArgs[1], bCaseBlind, IntArg(lpvvArgs, nArgs, 3, 0),
                    IntArg(lpvvArgs, nArgs, 4, 0), IntArg(lpvvArgs, nArgs, 5, -1));
}

void UnpackArrayItemLocate(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    LocateItem(lpContext, lpvvArgs, nArgs, 0);
}

void UnpackArrayItemLocateNC(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    LocateItem(lpContext, lpvvArgs, nArgs, 1);
}

// ArrayDuplicate(array).
void UnpackArrayDuplicate(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG)
{
    ArrayDuplicate(lpContext, &lpvvArgs[0]);
}

// ArrayResize(array, value, size1 [, size2 ... size5]): absent sizes are 0.
void UnpackArrayResize(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    ArrayResize(lpContext, &lpvvArgs[0], &lpvvArgs[1], lpvvArgs[2].lValue,
                IntArg(lpvvArgs, nArgs, 4, 0), IntArg(lpvvArgs, nArgs, 5, 0),
                IntArg(lpvvArgs, nArgs, 6, 0), IntArg(lpvvArgs, nArgs, 7, 0));
}

// ArrayizeBytes(text).
void UnpackArrayizeBytes(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG)
{
    ArrayizeBytes(lpContext, lpvvArgs[0].lpString);
}

// ArrayClear(array [, index1 ... index5]): the indices after the array are
// counted; absent ones are 0.
void UnpackArrayClear(ExtenderContext *lpContext, WilValue *lpvvArgs, LONG nArgs)
{
    ArrayClear(lpContext, &lpvvArgs[0], nArgs - 1, IntArg(lpvvArgs, nArgs, 2, 0),
               IntArg(lpvvArgs, nArgs, 3, 0), IntArg(lpvvArgs, nArgs, 4, 0),
               IntArg(lpvvArgs, nArgs, 5, 0), IntArg(lpvvArgs, nArgs, 6, 0));
}

}  // namespace

// Names are lower-cased for the host by enumeration; the table keeps the
// script's own spelling.
constexpr CommandEntry CommandExtTable[] = {
    {.cmd = {.lId = 10, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_INT), .bMinArgs = 0,
             .bOptArgs = 1, .szName = "TesseraVersion"},
     .lpfnOperation = TesseraVersion},
    {.cmd = {.lId = 11, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY), .bMinArgs = 1,
             .bOptArgs = 4, .szName = "ArraySort"},
     .lpfnOperation = UnpackArraySort},
    {.cmd = {.lId = 12, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY), .bMinArgs = 1,
             .bOptArgs = 4, .szName = "ArraySortNC"},
     .lpfnOperation = UnpackArraySortNC},
    {.cmd = {.lId = 13, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY), .bMinArgs = 1,
             .bOptArgs = 0, .szName = "ArrayDuplicate"},
     .lpfnOperation = UnpackArrayDuplicate},
    {.cmd = {.lId = 14, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY, ARG_ANY),
             .bMinArgs = 3, .bOptArgs = 4, .szName = "ArrayResize"},
     .lpfnOperation = UnpackArrayResize},
    {.cmd = {.lId = 15, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_STRING), .bMinArgs = 1,
             .bOptArgs = 0, .szName = "ArrayizeBytes"},
     .lpfnOperation = UnpackArrayizeBytes},
    {.cmd = {.lId = 16, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY, ARG_STRING),
             .bMinArgs = 1, .bOptArgs = 4, .szName = "ArrayToList"},
     .lpfnOperation = UnpackArrayToList},
    {.cmd = {.lId = 17, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY, ARG_ANY),
             .bMinArgs = 2, .bOptArgs = 3, .szName = "ArrayItemLocate"},
     .lpfnOperation = UnpackArrayItemLocate},
    {.cmd = {.lId = 18, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY, ARG_ANY),
             .bMinArgs = 2, .bOptArgs = 3, .szName = "ArrayItemLocateNC"},
     .lpfnOperation = UnpackArrayItemLocateNC},
    {.cmd = {.lId = 19, .lKind = KIND_FUNCTION, .dwArgTypes = ArgTypes(ARG_ARRAY), .bMinArgs = 1,
             .bOptArgs = 5, .szName = "ArrayClear"},
     .lpfnOperation = UnpackArrayClear},
    {.cmd = {.lId = END_OF_TABLE}},
};

namespace {

constexpr LONG CountEntries(LONG lKind)
{
    LONG nCount = 0;
    for (const CommandEntry *lpEntry = CommandExtTable; lpEntry->cmd.lId != END_OF_TABLE; ++lpEntry)
        nCount += lpEntry->cmd.lKind == lKind;
    return nCount;
}

// Enumeration hands the host entry N by position and the dispatch finds an
// operation by its id: they agree only while the ids run up one an entry.
// Initialization answers both the count of script functions and the lowest
// function code, so the run starts there and holds that many.
constexpr bool IdsRunFrom(LONG lFirst)
{
    for (LONG n = 0; CommandExtTable[n].cmd.lId != END_OF_TABLE; ++n)
        if (CommandExtTable[n].cmd.lId != lFirst + n) return false;
    return true;
}
static_assert(IdsRunFrom(INITIALIZED) && CountEntries(KIND_FUNCTION) == INITIALIZED);

}  // namespace
