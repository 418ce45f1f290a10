// Gathering the keys: one fetch per row into the key block, then passes
// that give each usable key the forms its comparisons need (an integer, a
// floating form, a text), each pass skipped where no comparison uses it.
// Every text is abbreviated where it is first read, while it is in cache.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/convert.h"
#include "convert/scan.h"
#include "core/float_guard.h"
#include "functions/sort/gather.h"
#include "host/host.h"

namespace {

// An element offering one of these forms can serve as a key.
constexpr DWORD KEY_FORMS = WV_INT | WV_FLOAT | WV_STRING;
// Host flags that, beside WV_INT, make an element keyless.
constexpr DWORD NOKEY_FLAGS = WV_NOKEY_INT | WV_NOKEY_INT2;
// Texts made from numbers are packed into call blocks of this size, so a
// column of numbers costs a few allocations rather than one per key.
constexpr LONG TEXT_BLOCK_SIZE = 1024;
// Each packed text takes its characters, its NUL and one byte to spare,
// as every text copied for the host does.
constexpr LONG TEXT_SLACK = 2;
// Room for a number's text, whichever conversion writes it.
constexpr int NUMBER_TEXT_SIZE = std::max(LONG_TEXT_SIZE, DOUBLE_TEXT_SIZE);

// An integer the host marks with either no-key flag is keyless too.
bool IsUsableKey(DWORD fType)
{
    if (!(fType & KEY_FORMS)) return false;
    return !((fType & WV_INT) && (fType & NOKEY_FLAGS));
}

// The bytes with which a text may begin and still read as a number, as its
// abbreviation shows its first byte: through the case map when the sort
// folds case. A text whose first byte is none of them is parsed by
// neither parser, so its number parses can be skipped without reading it.
// Folded, a byte that some other byte maps onto as well still counts, so
// a skip is never wrong.
class NumberStarts {
public:
    explicit NumberStarts(LONG bCaseBlind)
    {
        std::fill_n(bMayStart, 256, false);
        for (UINT b = 0; b < 256; ++b)
            if (MayStartNumber(static_cast<CHAR>(b))) bMayStart[bCaseBlind ? LowerTable[b] : b] = true;
    }

    // The key holds a text, abbreviated in this case mode.
    bool MayBeNumber(const SortKey &key) const { return bMayStart[key.uPrefix >> (64 - BYTE_BITS)]; }

private:
    bool bMayStart[256];
};

// What the elements themselves brought: the stops of the gathering
// depend on these counts.
struct FormCounts {
    LONG nInt;
    LONG nFloat;
    LONG nString;
};

// Pass 1: one fetch per row. Usable keys fill the block from the front in
// row order, keyless rows from the back. Returns the number of usable keys.
LONG ReadKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow, LONG nRows,
              DWORD dwColumn, LONG bCaseBlind, SortKey *lpKeys, FormCounts *lpCounts)
{
    LONG nUsable = 0;
    LONG nBack = nRows;
    Subscript sub = {{dwFirstRow, dwColumn, 0, 0, 0}};
    for (LONG n = 0; n < nRows; ++n, ++sub.dwIndex[0]) {
        WilValue vv;
        FetchArrayValue(lpContext, lpvvArray, &sub, &vv);
        if (lpContext->nError) return nUsable;
        if (!IsUsableKey(vv.fType)) {
            lpKeys[--nBack].dwRow = sub.dwIndex[0];
            continue;
        }
        SortKey &key = lpKeys[nUsable++];
        key.dwRow = sub.dwIndex[0];
        key.fType = vv.fType;
        if (vv.fType & WV_INT) {
            key.lValue = vv.lValue;
            ++lpCounts->nInt;
        }
        if (vv.fType & WV_FLOAT) {
            key.dValue = vv.dValue;
            ++lpCounts->nFloat;
        }
        if (vv.fType & WV_STRING) {
            key.lpString = vv.lpString;
            key.uPrefix = TextPrefix(vv.lpString, bCaseBlind);
            ++lpCounts->nString;
        }
    }
    return nUsable;
}

// Pass 2: plain texts that read as integers. Returns the keys now holding
// an integer form.
LONG AddIntegerForms(SortKey *lpKeys, LONG nKeys, LONG nInt, const NumberStarts &starts)
{
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if (key.fType == WV_STRING && starts.MayBeNumber(key) && StringToLong(key.lpString, &key.lValue)) {
            key.fType |= WV_INT;
            ++nInt;
        }
    }
    return nInt;
}

// A floating form from the integer form (exact) or from a text that reads
// as a number; false when the key has neither. The key is usable and has
// no floating form, so without an integer form it has a text.
bool MakeFloatingForm(SortKey *lpKey, const NumberStarts &starts)
{
    if (lpKey->fType & WV_INT) {
        lpKey->dValue = static_cast<double>(lpKey->lValue);
        return true;
    }
    return starts.MayBeNumber(*lpKey) && StringToDouble(lpKey->lpString, &lpKey->dValue) != 0;
}

// Pass 3: floating forms for the keys without one. Returns the keys now
// holding a floating form.
LONG AddFloatingForms(SortKey *lpKeys, LONG nKeys, LONG nFloat, const NumberStarts &starts)
{
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if ((key.fType & WV_FLOAT) || !MakeFloatingForm(&key, starts)) continue;
        key.fType |= WV_FLOAT;
        ++nFloat;
    }
    return nFloat;
}

// Pass 4: a text for every number, packed into text blocks. A key without
// a text has a floating form by now, an integer one perhaps as well.
void AddTexts(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    LPSTR lpNext = nullptr;
    LONG nLeft = 0;
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if (key.fType & WV_STRING) continue;
        key.fType |= WV_STRING;
        CHAR szText[NUMBER_TEXT_SIZE];
        const LPSTR lpszEnd = key.fType & WV_INT ? LongToString(key.lValue, szText)
                                                 : DoubleToString(key.dValue, szText);
        const LONG nLength = static_cast<LONG>(lpszEnd - szText);
        if (nLength + TEXT_SLACK > nLeft) {
            lpNext = static_cast<LPSTR>(Allocate(lpContext, TEXT_BLOCK_SIZE, ALLOC_CALL));
            if (!lpNext) return;
            nLeft = TEXT_BLOCK_SIZE;
        }
        lstrcpyA(lpNext, szText);
        key.lpString = lpNext;
        key.uPrefix = TextPrefix(szText, bCaseBlind);
        lpNext += nLength + TEXT_SLACK;
        nLeft -= nLength + TEXT_SLACK;
    }
}

}  // namespace

// Each stop skips only work no comparison would use: after it every pair
// of keys shares an integer or a floating form, or every key has a text.
void ArraySortGetKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow,
                      std::int64_t llRows, DWORD dwColumn, LONG bCaseBlind, SortKey **lplpKeys,
                      LONG *lpnUsable)
{
    *lpnUsable = 0;
    auto *lpKeys = static_cast<SortKey *>(AllocateCounted(
        lpContext, llRows * static_cast<std::int64_t>(sizeof(SortKey)), ALLOC_CALL));
    if (!lpKeys) return;
    // The block was granted, so its record count fits a signed 32-bit count.
    const LONG nRows = static_cast<LONG>(llRows);
    std::memset(static_cast<void *>(lpKeys), 0, static_cast<std::size_t>(nRows) * sizeof(SortKey));
    *lplpKeys = lpKeys;

    FormCounts counts = {0, 0, 0};
    const LONG nUsable =
        ReadKeys(lpContext, lpvvArray, dwFirstRow, nRows, dwColumn, bCaseBlind, lpKeys, &counts);
    if (lpContext->nError) return;
    *lpnUsable = nUsable;
    if (counts.nInt == nUsable) return;
    const NumberStarts starts(bCaseBlind);
    if (AddIntegerForms(lpKeys, nUsable, counts.nInt, starts) == nUsable) return;
    if (counts.nFloat == nUsable) return;
    // The floating forms and the texts of numbers are floating-point work.
    BeginFloatWork(lpContext);
    if (AddFloatingForms(lpKeys, nUsable, counts.nFloat, starts) == nUsable) return;
    if (counts.nString == nUsable) return;
    AddTexts(lpContext, lpKeys, nUsable, bCaseBlind);
}

