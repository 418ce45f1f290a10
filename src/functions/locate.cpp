// ArrayItemLocate and ArrayItemLocateNC: the first row of a range whose
// element in one column equals a value, comparing by the forms the two
// share, so that 5, 5.0 and '5' find one another.
#include <bit>
#include <cstdint>

#include "convert/convert.h"
#include "convert/scan.h"
#include "core/float_guard.h"
#include "core/messages.h"
#include "functions/functions.h"
#include "functions/range.h"
#include "host/host.h"

namespace {

// The sought value's forms, made once before the scan.
struct SoughtForms {
    bool bInteger;
    bool bFloating;
    LONG lValue;
    double dValue;
    LPCSTR lpszText;  // null without a text
};

// Integer from WV_INT, floating from WV_FLOAT or from that integer; then a
// text is parsed for whatever form is still missing. An integer parsed
// from the text gives no floating form by itself: the floating parse does.
SoughtForms PrepareSought(const WilValue *lpvvSought)
{
    SoughtForms sought = {false, false, 0, 0.0, nullptr};
    const DWORD fType = lpvvSought->fType;
    if (fType & WV_INT) {
        sought.bInteger = true;
        sought.lValue = lpvvSought->lValue;
    }
    if (fType & WV_FLOAT) {
        sought.bFloating = true;
        sought.dValue = lpvvSought->dValue;
    } else if (fType & WV_INT) {
        sought.bFloating = true;
        sought.dValue = static_cast<double>(lpvvSought->lValue);
    }
    if (fType & WV_STRING) {
        sought.lpszText = lpvvSought->lpString;
        if (!sought.bInteger) sought.bInteger = StringToLong(sought.lpszText, &sought.lValue) != 0;
        if (!sought.bFloating) sought.bFloating = StringToDouble(sought.lpszText, &sought.dValue) != 0;
    }
    return sought;
}

// The equality of doubles in the extender's modes, read from their bits so
// that it needs no modes at all and raises no flag: two zeros are equal, a
// NaN equals nothing, any other double only itself. A host that treats
// subnormals as zero would otherwise find 1e-310 equal to 0.
bool SameDouble(double d1, double d2)
{
    constexpr std::uint64_t SIGN = 0x8000000000000000ull;
    constexpr std::uint64_t INFINITY_BITS = 0x7FF0000000000000ull;
    const auto u1 = std::bit_cast<std::uint64_t>(d1);
    const auto u2 = std::bit_cast<std::uint64_t>(d2);
    if (((u1 | u2) & ~SIGN) == 0) return true;
    return u1 == u2 && (u1 & ~SIGN) <= INFINITY_BITS;
}

// A text element matches the sought text, or reads as the sought number.
// It is parsed only after the cheaper tests failed, only for the forms the
// sought value has and only when its first byte may start a number, so a
// word costs neither parse nor the floating-point work of the second.
bool TextMatches(const ExtenderContext *lpContext, LPCSTR lpszElement, const SoughtForms &sought,
                 LONG bCaseBlind)
{
    if (sought.lpszText && CompareStrings(lpszElement, sought.lpszText, bCaseBlind) == 0) return true;
    if (!MayStartNumber(*lpszElement)) return false;
    LONG lValue;
    if (sought.bInteger && StringToLong(lpszElement, &lValue) && lValue == sought.lValue) return true;
    if (!sought.bFloating) return false;
    BeginFloatWork(lpContext);
    double dValue;
    return StringToDouble(lpszElement, &dValue) && SameDouble(dValue, sought.dValue);
}

// An element is never given a form it lacks except by parsing its text:
// an integer meets only the sought integer, a double only the sought
// double (a NaN equals nothing).
bool ElementMatches(const ExtenderContext *lpContext, const WilValue *lpvv, const SoughtForms &sought,
                    LONG bCaseBlind)
{
    if ((lpvv->fType & WV_INT) && sought.bInteger && lpvv->lValue == sought.lValue) return true;
    if ((lpvv->fType & WV_FLOAT) && sought.bFloating && SameDouble(lpvv->dValue, sought.dValue)) return true;
    return (lpvv->fType & WV_STRING) && TextMatches(lpContext, lpvv->lpString, sought, bCaseBlind);
}

}  // namespace

// ArrayItemLocate(array, value [, column [, first [, last]]]), and
// ArrayItemLocateNC with bCaseBlind: vvResult gets the first row r from
// first to last whose element (r, nColumn, 0, 0, 0) equals vvSought, or
// -1. An array as the sought value finds nothing. Raises 116 for a column
// past the array and the host's messages for a failed fetch; the scan
// stops at the first match, so rows after it are never read.
void ArrayItemLocate(ExtenderContext *lpContext, WilValue *lpvvArray, const WilValue *lpvvSought,
                     LONG bCaseBlind, LONG nColumn, LONG nFirstRow, LONG nLastRow)
{
    ArrayInfo info;
    DescribeArrayColumn(lpContext, lpvvArray, nColumn, MSG_SEARCH_COLUMN, &info);
    if (lpContext->nError) return;
    SetInteger(&lpContext->vvResult, -1);

    // A first row past the array is kept: the fetch beyond it fails.
    const RowRange range = SettleRowRange(&info, nFirstRow, nLastRow, KEEP_FIRST_ROW);
    if (lpvvSought->fType == WV_ARRAY) return;
    BeginFloatWork(lpContext);
    const SoughtForms sought = PrepareSought(lpvvSought);

    // Counted in 64 bits: the scan goes on until a match or a failed fetch.
    const std::int64_t llCount = static_cast<std::int64_t>(range.nLast) - range.nFirst + 1;
    DWORD dwRow = static_cast<DWORD>(range.nFirst);
    for (std::int64_t ll = 0; ll < llCount; ++ll, ++dwRow) {
        const Subscript sub = {{dwRow, static_cast<DWORD>(nColumn), 0, 0, 0}};
        WilValue vv{};
        FetchArrayValue(lpContext, lpvvArray, &sub, &vv);
        if (lpContext->nError) return;
        if (ElementMatches(lpContext, &vv, sought, bCaseBlind)) {
            SetInteger(&lpContext->vvResult, static_cast<LONG>(dwRow));
            return;
        }
    }
}
