// The model of the ten script functions from the host's side. Each one
// walks the host's copy of the array the way the function is documented to
// read it, and stops at the first thing the host would refuse, so that the
// expected message is the one the function reaches first.
#include "interface/model.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>

#include "interface/numbers.h"
#include "support/message_texts.h"

namespace interface_fuzz {

namespace {

using refhost::ArrayContents;
using refhost::Value;
using namespace message_texts;

constexpr int MAX_DIMS = refhost::MAX_DIMS;

// Set when the outcome of the call being modelled turns on a comparison
// of a text's floating reading that the extender may make either way.
bool bReadingDecides = false;

// Whether two floating forms are equal; a comparison the extender may make
// either way is taken as unequal and leaves the outcome undecided.
bool SameFloating(const FloatReading &r1, const FloatReading &r2)
{
    if (ReadingsMayMeet(r1, r2)) {
        bReadingDecides = true;
        return false;
    }
    return r1.dValue == r2.dValue;
}

// A sort range longer than this may be refused for memory before a key is
// read: its key block alone would be past what a 32-bit process can spare.
constexpr std::int64_t ROWS_TOO_MANY_FOR_MEMORY = std::int64_t{1} << 24;

// ---------------------------------------------------------------------------
// Outcomes

Expectation Error(LONG nId, LONG nKind)
{
    Expectation e;
    e.nKind = nKind;
    e.sMessage = MessageText(nId);
    return e;
}

Expectation HostFailure(LONG nBase, LONG nLimit, LONG nStatus)
{
    Expectation e;
    e.nKind = KIND_HOST_OR_MEMORY;
    e.sMessage = HostFailureText(nBase, nLimit, nStatus);
    return e;
}

Expectation Result(const Value &value)
{
    Expectation e;
    e.value = value;
    return e;
}

Expectation ArrayResult(ArrayContents contents)
{
    Expectation e;
    e.array = std::move(contents);
    return e;
}

// A read past the array, as the host answers it.
Expectation ReadOutside(LONG nLimit) { return HostFailure(GET_BASE, nLimit, refhost::HOST_OUT_OF_BOUNDS); }

Expectation VariantRefused() { return Error(MSG_VARIANT, KIND_VARIANT_VALUE); }

// ---------------------------------------------------------------------------
// The host's view of arrays and values

// Script argument k (from 1) as an integer, or its default when absent.
LONG IntArg(const std::vector<Value> &args, std::size_t k, LONG nDefault)
{
    return args.size() >= k ? args[k - 1].lValue : nDefault;
}

// The distance between neighbours of each dimension in the element list.
std::vector<std::size_t> Strides(const std::vector<DWORD> &dims)
{
    std::vector<std::size_t> strides(dims.size(), 1);
    for (std::size_t k = dims.size() - 1; k > 0; --k) strides[k - 1] = strides[k] * dims[k];
    return strides;
}

// The element a get of these five indices reads, or null where the host
// answers that the position lies outside (an index other than 0 for a
// dimension not in use included).
const Value *ElementAt(const ArrayContents &array, const DWORD dwIndex[MAX_DIMS])
{
    const std::vector<std::size_t> strides = Strides(array.dims);
    std::size_t nPosition = 0;
    for (std::size_t k = 0; k < MAX_DIMS; ++k) {
        if (k >= array.dims.size()) {
            if (dwIndex[k] != 0) return nullptr;
        } else {
            if (dwIndex[k] >= array.dims[k]) return nullptr;
            nPosition += dwIndex[k] * strides[k];
        }
    }
    return &array.elements[nPosition];
}

// The element of row r in a column, as the column functions read it.
const Value *ColumnElement(const ArrayContents &array, DWORD dwRow, LONG nColumn)
{
    const DWORD dwIndex[MAX_DIMS] = {dwRow, static_cast<DWORD>(nColumn), 0, 0, 0};
    return ElementAt(array, dwIndex);
}

bool IsVariant(const Value &value) { return (value.fType & refhost::WV_VARIANT) != 0; }

bool HoldsVariant(const ArrayContents &array)
{
    for (const Value &value : array.elements)
        if (IsVariant(value)) return true;
    return false;
}

// The text an extender reads through a value's text address as a narrow
// text: a UTF-16 text's bytes, low byte first, up to the first zero byte.
std::string NarrowText(const Value &value)
{
    if (!(value.fType & refhost::WV_UNICODE)) return value.sText.c_str();
    std::string s;
    for (char16_t ch : value.wsText) {
        for (int nShift = 0; nShift <= 8; nShift += 8) {
            const char b = static_cast<char>(ch >> nShift & 0xFF);
            if (b == '\0') return s;
            s += b;
        }
    }
    return s;
}

bool HasText(const Value &value) { return (value.fType & refhost::WV_STRING) != 0; }

// An element as the host hands it out when the call reads it again: a text
// that is not empty grows by nLonger characters '+'.
Value Reread(Value value, std::size_t nLonger)
{
    if (!(value.fType & (refhost::WV_STRING | refhost::WV_UNICODE))) return value;
    if (value.sText.empty() && value.wsText.empty()) return value;
    value.sText.append(nLonger, '+');
    value.wsText.append(nLonger, u'+');
    return value;
}

// The system's lower-casing of every byte, which case-blind comparisons use.
const BYTE *Lowered()
{
    static const auto table = [] {
        std::vector<BYTE> bytes(256);
        for (UINT_PTR b = 0; b < 256; ++b)
            bytes[b] = static_cast<BYTE>(reinterpret_cast<UINT_PTR>(CharLowerA(reinterpret_cast<LPSTR>(b))));
        return bytes;
    }();
    return table.data();
}

// Texts in the order of their unsigned bytes, through the lower-casing when
// bCaseBlind; a text that is a prefix of the other comes first.
int CompareTexts(const std::string &s1, const std::string &s2, bool bCaseBlind)
{
    const BYTE *lpLower = Lowered();
    for (std::size_t i = 0;; ++i) {
        BYTE b1 = i < s1.size() ? static_cast<BYTE>(s1[i]) : 0;
        BYTE b2 = i < s2.size() ? static_cast<BYTE>(s2[i]) : 0;
        if (bCaseBlind) {
            b1 = lpLower[b1];
            b2 = lpLower[b2];
        }
        if (b1 != b2) return b1 > b2 ? 1 : -1;
        if (b1 == 0) return 0;
    }
}

// A column of 0 or below is not tested; any other needs a second dimension
// wider than it.
bool ColumnOutside(const std::vector<DWORD> &dims, LONG nColumn)
{
    return nColumn > 0 && (dims.size() < 2 || static_cast<DWORD>(nColumn) >= dims[1]);
}

struct Range {
    LONG nFirst;
    LONG nLast;
};

// A negative first row is row 0; a negative last row, or one at or past the
// row count, the last row; a reversed pair is exchanged. ArrayToList alone
// also takes a first row at or past the count as the last row.
Range SettleRange(DWORD dwRows, LONG nFirst, LONG nLast, bool bFirstPastEndIsLast)
{
    const LONG nLastOfArray = static_cast<LONG>(dwRows - 1);
    Range range = {nFirst < 0 ? 0 : nFirst, nLast};
    if (bFirstPastEndIsLast && static_cast<DWORD>(range.nFirst) >= dwRows) range.nFirst = nLastOfArray;
    if (nLast < 0 || static_cast<DWORD>(nLast) >= dwRows) range.nLast = nLastOfArray;
    if (range.nLast < range.nFirst) std::swap(range.nFirst, range.nLast);
    return range;
}

// The rows of a range counted in signed 32 bits, which wrap: a range of
// 2^31 rows counts as negative.
LONG RowCount(const Range &range)
{
    return static_cast<LONG>(static_cast<DWORD>(range.nLast) - static_cast<DWORD>(range.nFirst) + 1u);
}

// Arguments 3 to 5 of the column functions (the sorts, the list, the
// searches): the column, refused with its function's message when it lies
// past the array, and the settled range of rows.
struct ColumnCall {
    LONG nColumn;
    Range range;
    std::optional<Expectation> refused;
};

ColumnCall SettleColumnCall(const CallView &call, LONG nColumnMessage, bool bFirstPastEndIsLast);

ColumnCall SettleColumnCall(const CallView &call, LONG nColumnMessage, bool bFirstPastEndIsLast)
{
    const std::vector<Value> &args = *call.lpArgs;
    ColumnCall column{IntArg(args, 3, 0), {}, std::nullopt};
    if (ColumnOutside(call.lpArray->dims, column.nColumn)) column.refused = Error(nColumnMessage, KIND_PLAIN);
    column.range = SettleRange(call.lpArray->dims[0], IntArg(args, 4, 0), IntArg(args, 5, -1), bFirstPastEndIsLast);
    return column;
}

// ---------------------------------------------------------------------------
// TesseraVersion, an unknown code, ArrayDuplicate, ArrayizeBytes

// The version number is the string table's version text.
std::vector<Expectation> ExpectVersion(const CallView &call)
{
    switch (IntArg(*call.lpArgs, 1, 0)) {
    case 0: return {Result(Value(std::stol(MessageText(STR_VERSION))))};
    case 1: return {Result(Value(call.nFunctions))};
    case 2: return {Result(Value(call.nOtherEntries))};
    default: return {Error(MSG_BAD_VERSION_SELECTOR, KIND_PLAIN)};
    }
}

std::vector<Expectation> ExpectDuplicate(const CallView &call)
{
    if (HoldsVariant(*call.lpArray)) return {VariantRefused()};
    return {ArrayResult(*call.lpArray)};
}

// An empty text gives the one element a text of one blank gives.
std::vector<Expectation> ExpectArrayizeBytes(const CallView &call)
{
    std::string sText = NarrowText((*call.lpArgs)[0]);
    if (sText.empty()) sText = " ";
    if (sText.size() > call.nElementLimit)
        return {HostFailure(ARRAY_BASE, ARRAY_LIMIT, refhost::HOST_TOO_LARGE)};
    ArrayContents contents;
    contents.dims = {static_cast<DWORD>(sText.size())};
    for (char ch : sText) contents.elements.push_back(Value(std::string(1, ch)));
    return {ArrayResult(std::move(contents))};
}

// ---------------------------------------------------------------------------
// ArrayResize

// Every later dimension's index runs fastest, like the elements' order.
bool NextPosition(const std::vector<DWORD> &dims, DWORD dwIndex[MAX_DIMS])
{
    for (std::size_t k = dims.size(); k-- > 0;) {
        if (++dwIndex[k] < dims[k]) return true;
        dwIndex[k] = 0;
    }
    return false;
}

// The new array is written in its own order: each position from the
// source element with the same indices where the source's dimensions in
// use hold them (read with the new array's indices beyond the source's
// dimensions, which the host refuses unless they are 0), else the value.
std::vector<Expectation> ExpectResize(const CallView &call)
{
    const std::vector<Value> &args = *call.lpArgs;
    const Value &fill = args[1];
    if (fill.fType == refhost::WV_ARRAY) return {Error(MSG_FILL_IS_ARRAY, KIND_HOST_OR_MEMORY)};
    LONG nSize[MAX_DIMS];
    for (std::size_t k = 0; k < MAX_DIMS; ++k) nSize[k] = IntArg(args, k + 3, 0);
    std::vector<DWORD> dims = {static_cast<DWORD>(nSize[0])};
    for (std::size_t k = 1; k < MAX_DIMS; ++k) {
        if (nSize[k] == 0) continue;
        if (nSize[k - 1] == 0) return {Error(MSG_ZERO_THEN_NONZERO, KIND_PLAIN)};
        dims.push_back(static_cast<DWORD>(nSize[k]));
    }
    if (dims[0] == 0) return {HostFailure(ARRAY_BASE, ARRAY_LIMIT, refhost::HOST_BAD_DIMENSION)};
    std::uint64_t nCount = 1;
    for (DWORD dw : dims) {
        nCount *= dw;
        if (nCount > call.nElementLimit) return {HostFailure(ARRAY_BASE, ARRAY_LIMIT, refhost::HOST_TOO_LARGE)};
    }

    const ArrayContents &source = *call.lpArray;
    ArrayContents result;
    result.dims = dims;
    DWORD dwIndex[MAX_DIMS] = {};
    do {
        bool bInSource = true;
        for (std::size_t k = 0; k < source.dims.size(); ++k) bInSource = bInSource && dwIndex[k] < source.dims[k];
        if (!bInSource) {
            result.elements.push_back(fill);
            continue;
        }
        const Value *lpElement = ElementAt(source, dwIndex);
        if (!lpElement) return {ReadOutside(COPY_LIMIT)};
        if (IsVariant(*lpElement)) return {VariantRefused()};
        result.elements.push_back(*lpElement);
    } while (NextPosition(dims, dwIndex));
    return {ArrayResult(std::move(result))};
}

// ---------------------------------------------------------------------------
// ArrayToList

// An element's text in the list: its own text, else its floating form's,
// else the text of the integer the host's record holds.
std::string ListText(const Value &value)
{
    if (HasText(value)) return NarrowText(value);
    if (value.fType & refhost::WV_FLOAT) return FloatingText(value.dValue);
    return IntegerText(value.lValue);
}

// Bytes the list is measured for: 2 for the list, and for each element its
// text and one (where its delimiter goes), or 32 for a number.
constexpr std::size_t LIST_BYTES = 2;
constexpr std::size_t NUMBER_BYTES = 32;

// The list is measured on a first read of its elements and built from a
// second. When texts come back longer, a list that outgrows the measured
// room must fail for memory; one that still fits may be built, or fail.
std::vector<Expectation> ExpectToList(const CallView &call)
{
    const std::vector<Value> &args = *call.lpArgs;
    const ArrayContents &array = *call.lpArray;
    const ColumnCall column = SettleColumnCall(call, MSG_LIST_COLUMN, true);
    if (column.refused) return {*column.refused};
    constexpr char DEFAULT_DELIMITER = '\t';
    const char chDelimiter = args.size() >= 2 ? NarrowText(args[1]).c_str()[0] : DEFAULT_DELIMITER;
    const LONG nCount = RowCount(column.range);
    std::size_t nMeasured = LIST_BYTES;
    std::string sList;
    bool bGrown = false;
    for (LONG n = 0; n < nCount; ++n) {
        const Value *lpElement = ColumnElement(array, static_cast<DWORD>(column.range.nFirst + n), column.nColumn);
        if (!lpElement) return {ReadOutside(FETCH_LIMIT)};
        if (IsVariant(*lpElement)) return {VariantRefused()};
        nMeasured += HasText(*lpElement) ? NarrowText(*lpElement).size() + 1 : NUMBER_BYTES;
        const std::string sText = ListText(Reread(*lpElement, call.nLongerTexts));
        bGrown = bGrown || sText != ListText(*lpElement);
        if (n > 0 && chDelimiter != '\0') sList += chDelimiter;
        sList += sText;
    }
    if (!bGrown) return {Result(Value(sList))};
    if (sList.size() + 1 > nMeasured) return {OutOfMemory()};
    return {Result(Value(sList)), OutOfMemory()};
}

// ---------------------------------------------------------------------------
// ArrayItemLocate, ArrayItemLocateNC

struct Sought {
    bool bInteger = false;
    bool bFloating = false;
    LONG lValue = 0;
    FloatReading floating;
    bool bText = false;
    std::string sText;
};

// Integer from the integer form; floating from the floating form, or from
// the integer form; then a text is parsed for whatever is still missing.
Sought SoughtForms(const Value &value)
{
    Sought sought;
    if (value.fType & refhost::WV_INT) {
        sought.bInteger = true;
        sought.lValue = value.lValue;
    }
    if (value.fType & refhost::WV_FLOAT) {
        sought.bFloating = true;
        sought.floating.dValue = value.dValue;
    } else if (sought.bInteger) {
        sought.bFloating = true;
        sought.floating.dValue = value.lValue;
    }
    if (HasText(value)) {
        sought.bText = true;
        sought.sText = NarrowText(value);
        const std::optional<LONG> integer = ReadInteger(sought.sText);
        if (!sought.bInteger && integer) {
            sought.bInteger = true;
            sought.lValue = *integer;
        }
        const std::optional<FloatReading> floating = ReadFloating(sought.sText);
        if (!sought.bFloating && floating) {
            sought.bFloating = true;
            sought.floating = *floating;
        }
    }
    return sought;
}

// Forms meet only forms of their own kind; an element's text is also read
// as the sought number's kinds.
bool Matches(const Value &element, const Sought &sought, bool bCaseBlind)
{
    if ((element.fType & refhost::WV_INT) && sought.bInteger && element.lValue == sought.lValue) return true;
    if ((element.fType & refhost::WV_FLOAT) && sought.bFloating &&
        SameFloating(FloatReading{element.dValue}, sought.floating))
        return true;
    if (!HasText(element)) return false;
    const std::string sText = NarrowText(element);
    if (sought.bText && CompareTexts(sText, sought.sText, bCaseBlind) == 0) return true;
    const std::optional<LONG> integer = ReadInteger(sText);
    if (sought.bInteger && integer && *integer == sought.lValue) return true;
    const std::optional<FloatReading> floating = ReadFloating(sText);
    return sought.bFloating && floating && SameFloating(*floating, sought.floating);
}

std::vector<Expectation> ExpectLocate(const CallView &call, bool bCaseBlind)
{
    const std::vector<Value> &args = *call.lpArgs;
    const ColumnCall column = SettleColumnCall(call, MSG_SEARCH_COLUMN, false);
    if (column.refused) return {*column.refused};
    if (args[1].fType == refhost::WV_ARRAY) return {Result(Value(-1))};
    const Sought sought = SoughtForms(args[1]);
    for (std::int64_t llRow = column.range.nFirst; llRow <= column.range.nLast; ++llRow) {
        const Value *lpElement = ColumnElement(*call.lpArray, static_cast<DWORD>(llRow), column.nColumn);
        if (!lpElement) return {ReadOutside(FETCH_LIMIT)};
        if (IsVariant(*lpElement)) return {VariantRefused()};
        if (Matches(*lpElement, sought, bCaseBlind)) return {Result(Value(static_cast<LONG>(llRow)))};
    }
    return {Result(Value(-1))};
}

// ---------------------------------------------------------------------------
// ArrayClear: the count; which elements it cleared the caller checks
// against ClearedPositions.

std::vector<Expectation> ExpectClear(const CallView &call)
{
    const std::optional<std::vector<std::size_t>> positions = ClearedPositions(*call.lpArgs, call.lpArray->dims);
    if (!positions) return {Error(MSG_CLEAR_INDEX, KIND_PLAIN)};
    return {Result(Value(static_cast<LONG>(positions->size())))};
}

// ---------------------------------------------------------------------------
// ArraySort, ArraySortNC

// A row's key with every form a comparison could take.
struct Key {
    DWORD dwRow = 0;
    bool bInteger = false;
    bool bFloating = false;
    LONG lValue = 0;
    FloatReading floating;
    std::string sText;
};

// An element with no form to compare, or an integer the host marks with
// either no-key flag, keeps no key: its row follows the sorted ones.
bool IsKey(DWORD fType)
{
    if (!(fType & (refhost::WV_INT | refhost::WV_FLOAT | refhost::WV_STRING))) return false;
    return !((fType & refhost::WV_INT) && (fType & (refhost::WV_NOKEY_INT | refhost::WV_NOKEY_INT2)));
}

// An integer form from the element's own, or from a plain text (nothing
// but the text flag) that reads as one; a floating form from its own, the
// integer form, or its text; a text of its own, else the number's.
Key MakeKey(DWORD dwRow, const Value &element)
{
    Key key;
    key.dwRow = dwRow;
    if (element.fType & refhost::WV_INT) {
        key.bInteger = true;
        key.lValue = element.lValue;
    } else if (element.fType == refhost::WV_STRING) {
        const std::optional<LONG> integer = ReadInteger(NarrowText(element));
        key.bInteger = integer.has_value();
        key.lValue = integer.value_or(0);
    }
    if (element.fType & refhost::WV_FLOAT) {
        key.bFloating = true;
        key.floating.dValue = element.dValue;
    } else if (key.bInteger) {
        key.bFloating = true;
        key.floating.dValue = key.lValue;
    } else if (HasText(element)) {
        const std::optional<FloatReading> floating = ReadFloating(NarrowText(element));
        key.bFloating = floating.has_value();
        key.floating = floating.value_or(FloatReading{});
    }
    key.sText = HasText(element) ? NarrowText(element)
                : key.bInteger   ? IntegerText(key.lValue)
                                 : FloatingText(key.floating.dValue);
    return key;
}

// Two integers compare as integers, else two doubles as doubles (a NaN is
// unordered), else the texts; a tie goes by the row.
bool SortsAfter(const Key &k1, const Key &k2, bool bCaseBlind)
{
    if (k1.bInteger && k2.bInteger) {
        if (k1.lValue != k2.lValue) return k1.lValue > k2.lValue;
    } else if (k1.bFloating && k2.bFloating) {
        if (SameFloating(k1.floating, k2.floating)) return k1.dwRow > k2.dwRow;
        if (k1.floating.dValue > k2.floating.dValue) return true;
        if (k1.floating.dValue < k2.floating.dValue) return false;
    } else if (const int nOrder = CompareTexts(k1.sText, k2.sText, bCaseBlind); nOrder != 0) {
        return nOrder > 0;
    }
    return k1.dwRow > k2.dwRow;
}

// The middle-pivot quicksort in its plain form, recursing into both parts:
// with an order that can be cyclic its steps decide the arrangement.
void PlainQuickSort(std::vector<Key> &keys, LONG nLow, LONG nHigh, bool bCaseBlind)
{
    if (nHigh <= nLow) return;
    const Key pivot = keys[static_cast<std::size_t>((nLow + nHigh) / 2)];
    LONG i = nLow, j = nHigh;
    while (i <= j) {
        while (i != nHigh && SortsAfter(pivot, keys[static_cast<std::size_t>(i)], bCaseBlind)) ++i;
        while (j != nLow && SortsAfter(keys[static_cast<std::size_t>(j)], pivot, bCaseBlind)) --j;
        if (i <= j) std::swap(keys[static_cast<std::size_t>(i++)], keys[static_cast<std::size_t>(j--)]);
    }
    if (nLow < j) PlainQuickSort(keys, nLow, j, bCaseBlind);
    if (i < nHigh) PlainQuickSort(keys, i, nHigh, bCaseBlind);
}

// The source row of each result row: the rows before the range, the keys
// in order (reversed when descending), the keyless rows in source order,
// the rows after the range.
std::vector<DWORD> SortedRows(const ArrayContents &array, const Range &range, LONG nColumn,
                              bool bDescending, bool bCaseBlind)
{
    std::vector<Key> keys;
    std::vector<DWORD> keyless;
    for (LONG r = range.nFirst; r <= range.nLast; ++r) {
        const Value &element = *ColumnElement(array, static_cast<DWORD>(r), nColumn);
        if (IsKey(element.fType)) keys.push_back(MakeKey(static_cast<DWORD>(r), element));
        else keyless.push_back(static_cast<DWORD>(r));
    }
    PlainQuickSort(keys, 0, static_cast<LONG>(keys.size()) - 1, bCaseBlind);
    if (bDescending) std::reverse(keys.begin(), keys.end());
    std::vector<DWORD> rows;
    for (LONG r = 0; r < range.nFirst; ++r) rows.push_back(static_cast<DWORD>(r));
    for (const Key &key : keys) rows.push_back(key.dwRow);
    rows.insert(rows.end(), keyless.begin(), keyless.end());
    for (DWORD r = static_cast<DWORD>(range.nLast) + 1; r < array.dims[0]; ++r) rows.push_back(r);
    return rows;
}

ArrayContents RowsInOrder(const ArrayContents &array, const std::vector<DWORD> &rows)
{
    const std::size_t nRowSize = array.elements.size() / array.dims[0];
    ArrayContents result;
    result.dims = array.dims;
    for (DWORD dwRow : rows) {
        const auto itRow = array.elements.begin() + static_cast<std::ptrdiff_t>(dwRow * nRowSize);
        result.elements.insert(result.elements.end(), itRow, itRow + static_cast<std::ptrdiff_t>(nRowSize));
    }
    return result;
}

// A range of one row (or one that wraps) is a plain copy; a longer one
// reads every key from its first row on, so a range past the array fails
// at the first row beyond it, unless a VARIANT key comes first. Every row
// is copied after the keys, so a VARIANT anywhere fails the call, and the
// copies read the keys' elements for the second time.
std::vector<Expectation> ExpectSort(const CallView &call, bool bCaseBlind)
{
    const std::vector<Value> &args = *call.lpArgs;
    const ArrayContents &array = *call.lpArray;
    const ColumnCall column = SettleColumnCall(call, MSG_SORT_COLUMN, false);
    if (column.refused) return {*column.refused};
    const Range &range = column.range;
    const LONG nColumn = column.nColumn;
    const LONG nCount = RowCount(range);
    if (nCount < 2) return {HoldsVariant(array) ? VariantRefused() : ArrayResult(array)};

    for (LONG n = 0; n < nCount; ++n) {
        const Value *lpElement = ColumnElement(array, static_cast<DWORD>(range.nFirst) + static_cast<DWORD>(n), nColumn);
        std::optional<Expectation> failure;
        if (!lpElement) failure = ReadOutside(FETCH_LIMIT);
        else if (IsVariant(*lpElement)) failure = VariantRefused();
        if (!failure) continue;
        if (nCount > ROWS_TOO_MANY_FOR_MEMORY) return {*failure, OutOfMemory()};
        return {*failure};
    }
    if (HoldsVariant(array)) return {VariantRefused()};
    const bool bDescending = IntArg(args, 2, 0) != 0;
    const std::vector<DWORD> rows = SortedRows(array, range, nColumn, bDescending, bCaseBlind);
    // The row copies read the key elements a second time.
    ArrayContents copied = array;
    for (LONG r = range.nFirst; r <= range.nLast; ++r) {
        const std::size_t nKey = static_cast<std::size_t>(ColumnElement(array, static_cast<DWORD>(r), nColumn) - array.elements.data());
        copied.elements[nKey] = Reread(array.elements[nKey], call.nLongerTexts);
    }
    return {ArrayResult(RowsInOrder(copied, rows))};
}

// ---------------------------------------------------------------------------

// The functions by the names enumeration gives them.
const std::map<std::string, std::function<std::vector<Expectation>(const CallView &)>> &Models()
{
    static const std::map<std::string, std::function<std::vector<Expectation>(const CallView &)>> models = {
        {"tesseraversion", ExpectVersion},
        {"arraysort", [](const CallView &call) { return ExpectSort(call, false); }},
        {"arraysortnc", [](const CallView &call) { return ExpectSort(call, true); }},
        {"arrayduplicate", ExpectDuplicate},
        {"arrayresize", ExpectResize},
        {"arrayizebytes", ExpectArrayizeBytes},
        {"arraytolist", ExpectToList},
        {"arrayitemlocate", [](const CallView &call) { return ExpectLocate(call, false); }},
        {"arrayitemlocatenc", [](const CallView &call) { return ExpectLocate(call, true); }},
        {"arrayclear", ExpectClear},
    };
    return models;
}

}  // namespace

std::vector<Expectation> Expect(const CallView &call)
{
    if (!call.lpEntry) return {Error(MSG_UNKNOWN_FUNCTION, KIND_PLAIN)};
    bReadingDecides = false;
    std::vector<Expectation> outcomes = Models().at(call.lpEntry->sName)(call);
    if (bReadingDecides)
        for (Expectation &e : outcomes) e.bResultUndecided = e.nKind == KIND_OK;
    return outcomes;
}

bool KnowsFunction(const std::string &sName) { return Models().count(sName) != 0; }

std::vector<Expectation> FailedRequest(refhost::RequestKind kind, LONG nStatus)
{
    switch (kind) {
    case refhost::RequestKind::Get:
        return {HostFailure(GET_BASE, FETCH_LIMIT, nStatus), HostFailure(GET_BASE, COPY_LIMIT, nStatus)};
    case refhost::RequestKind::Store:
        return {HostFailure(STORE_BASE, STORE_LIMIT, nStatus), HostFailure(STORE_BASE, COPY_LIMIT, nStatus)};
    case refhost::RequestKind::Describe:
    case refhost::RequestKind::Create: return {HostFailure(ARRAY_BASE, ARRAY_LIMIT, nStatus)};
    case refhost::RequestKind::Clear: return {HostFailure(CLEAR_BASE, CLEAR_LIMIT, nStatus)};
    default: return {};
    }
}

Expectation OutOfMemory() { return Error(MSG_NO_MEMORY, KIND_HOST_OR_MEMORY); }

// Every index given (0 included) fixes its position; one other than 0 must
// lie inside a dimension in use, or the call clears nothing. The positions
// not given run over their whole dimension, the last fastest.
std::optional<std::vector<std::size_t>> ClearedPositions(const std::vector<Value> &args,
                                                         const std::vector<DWORD> &dims)
{
    const std::size_t nGiven = args.size() - 1;
    DWORD dwFirst[MAX_DIMS], dwEnd[MAX_DIMS];
    for (std::size_t p = 0; p < MAX_DIMS; ++p) {
        const DWORD dwSize = p < dims.size() ? dims[p] : 0;
        const LONG nIndex = IntArg(args, p + 2, 0);
        const bool bGiven = p < nGiven;
        if (bGiven && nIndex != 0 && static_cast<DWORD>(nIndex) >= dwSize) return std::nullopt;
        dwFirst[p] = bGiven ? static_cast<DWORD>(nIndex) : 0;
        dwEnd[p] = bGiven ? dwFirst[p] + 1 : p < dims.size() ? dwSize : 1;
    }
    const std::vector<std::size_t> strides = Strides(dims);
    std::vector<std::size_t> positions;
    DWORD dw[MAX_DIMS];
    for (dw[0] = dwFirst[0]; dw[0] < dwEnd[0]; ++dw[0])
        for (dw[1] = dwFirst[1]; dw[1] < dwEnd[1]; ++dw[1])
            for (dw[2] = dwFirst[2]; dw[2] < dwEnd[2]; ++dw[2])
                for (dw[3] = dwFirst[3]; dw[3] < dwEnd[3]; ++dw[3])
                    for (dw[4] = dwFirst[4]; dw[4] < dwEnd[4]; ++dw[4]) {
                        std::size_t nPosition = 0;
                        for (std::size_t k = 0; k < dims.size(); ++k) nPosition += dw[k] * strides[k];
                        positions.push_back(nPosition);
                    }
    return positions;
}

bool SameValue(const Value &a, const Value &b)
{
    if (a.fType != b.fType) return false;
    if (a.fType == refhost::WV_ARRAY) return a.hArray == b.hArray;
    if ((a.fType & refhost::WV_INT) && a.lValue != b.lValue) return false;
    if ((a.fType & refhost::WV_FLOAT) && std::memcmp(&a.dValue, &b.dValue, sizeof a.dValue) != 0) return false;
    if (a.fType & refhost::WV_UNICODE) {
        if (a.wsText != b.wsText) return false;
    } else if ((a.fType & refhost::WV_STRING) && a.sText != b.sText) {
        return false;
    }
    return !(a.fType & refhost::WV_VARIANT) || a.lpUnknown == b.lpUnknown;
}

bool SameContents(const ArrayContents &a, const ArrayContents &b)
{
    if (a.dims != b.dims || a.elements.size() != b.elements.size()) return false;
    for (std::size_t n = 0; n < a.elements.size(); ++n)
        if (!SameValue(a.elements[n], b.elements[n])) return false;
    return true;
}

}  // namespace interface_fuzz
