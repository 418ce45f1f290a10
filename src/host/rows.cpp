// Walking the elements of one row, copying single elements between host
// arrays, filling a destination row from a source row of another shape, and
// giving a value its own copy of its text so that the host accepts a store.
#include "convert/convert.h"
#include "host/host.h"

namespace {

// A narrow copy holds the text, its NUL and one spare byte.
constexpr LONG NARROW_COPY_EXTRA = 2;
// A UTF-16 copy holds the text, its NUL unit and one spare unit, in bytes.
constexpr LONG UNICODE_COPY_EXTRA = 4;
// Bytes in one UTF-16 unit.
constexpr LONG UNICODE_UNIT = 2;

// Only 2 to 5 dimensions give a row more than one element.
bool HasRowWalk(const ArrayInfo *lpInfo) { return lpInfo->nDims >= 2 && lpInfo->nDims <= MAX_DIMS; }

}  // namespace

// Advances the position to the next element of its row like an odometer,
// the last dimension in use fastest. Invariant: dwIndex[0] and the indices
// past the dimensions in use are never changed; at the end of the row (0)
// indices 1 to nDims - 1 are all 0 again.
LONG NextInRow(const ArrayInfo *lpInfo, Subscript *lpSub)
{
    if (!HasRowWalk(lpInfo)) return 0;
    for (int k = lpInfo->nDims - 1;; --k) {
        if (++lpSub->dwIndex[k] < lpInfo->dwDim[k]) return 1;
        lpSub->dwIndex[k] = 0;
        if (k == 1) return 0;
    }
}

// Whether the position lies inside the dimensions in use, compared
// unsigned; a one-dimensional array, or a count outside 1 to 5, tests the
// row alone.
LONG ExistsInRow(const ArrayInfo *lpInfo, const Subscript *lpSub)
{
    for (int k = HasRowWalk(lpInfo) ? lpInfo->nDims - 1 : 0; k >= 0; --k)
        if (lpSub->dwIndex[k] >= lpInfo->dwDim[k]) return 0;
    return 1;
}

// Copies one element with all its forms; its text goes through the work
// space, since the host refuses to store a text of its own string space. An
// error already pending stops the copy before the store.
void CopyArrayItem(ExtenderContext *lpContext, WilValue *lpvvSource, const Subscript *lpSourceSub,
                   WilValue *lpvvDest, const Subscript *lpDestSub)
{
    WilValue vvItem{};
    LONG nStatus = RequestValue(lpContext, lpvvSource, lpSourceSub->dwIndex, &vvItem, VALUE_GET);
    if (nStatus != 0) {
        MapStatus(lpContext, nStatus, COPY_GET_FAMILY);
        return;
    }
    if (vvItem.fType & WV_VARIANT) {
        RefuseVariant(lpContext, &vvItem);
        return;
    }
    DedEzovaStringToLocal(lpContext, &vvItem, ALLOC_WORK);
    if (lpContext->nError != 0) return;
    MapStatus(lpContext, RequestValue(lpContext, lpvvDest, lpDestSub->dwIndex, &vvItem, VALUE_STORE),
              COPY_STORE_FAMILY);
}

// Writes every element of the destination row once, walking the
// destination's shape: from the source element with the same indices where
// the source has it, from the fill value elsewhere. Stops at the first
// element that fails; with an error already pending, only the first element
// is handled (the source is read but nothing copied, or the fill is stored).
// The source's position takes the same walk as the destination's rather
// than being copied from it at each element: the copy, made in one wide
// move over the narrow stores of the walk, waited for those stores on
// every element.
void CopyArrayRow(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpSourceInfo,
                  DWORD dwSourceRow, WilValue *lpvvDest, const ArrayInfo *lpDestInfo,
                  DWORD dwDestRow, WilValue *lpvvFill)
{
    if (dwDestRow >= lpDestInfo->dwDim[0]) return;
    Subscript dest = {{dwDestRow, 0, 0, 0, 0}};
    Subscript source = {{dwSourceRow, 0, 0, 0, 0}};
    do {
        if (ExistsInRow(lpSourceInfo, &source))
            CopyArrayItem(lpContext, lpvvSource, &source, lpvvDest, &dest);
        else
            StoreArrayValue(lpContext, lpvvDest, &dest, lpvvFill);
        if (lpContext->nError != 0) return;
        // Both walks end together: they start alike past the row index
        // and step through the destination's dimensions, so the source's
        // step needs no test of its own.
        NextInRow(lpDestInfo, &source);
    } while (NextInRow(lpDestInfo, &dest));
}

// Replaces the value's text address with a copy in call memory of the given
// mode; UTF-16 wins over narrow, and a value without text is left alone.
// The host's text is neither changed nor released. A narrow text, the
// common one, is measured and copied by the extender's own walks: lstrlenA
// and lstrcpyA guard every access and cost more than the copy itself under
// wine, the C library's calls more than these walks for short texts
// natively. A null text measures as empty and its copy stays null, as
// those calls leave it, so that the store refuses it as before.
void DedEzovaStringToLocal(ExtenderContext *lpContext, WilValue *lpvvValue, AllocMode nMode)
{
    if (lpvvValue->fType & WV_UNICODE) {
        LPCWSTR lpszText = reinterpret_cast<LPCWSTR>(lpvvValue->lpString);
        const LONG nBytes = UNICODE_UNIT * lstrlenW(lpszText) + UNICODE_COPY_EXTRA;
        void *lpCopy = Allocate(lpContext, nBytes, nMode);
        if (lpContext->nError != 0) return;
        lstrcpyW(static_cast<LPWSTR>(lpCopy), lpszText);
        lpvvValue->lpString = static_cast<LPSTR>(lpCopy);
    } else if (lpvvValue->fType & WV_STRING) {
        LPCSTR lpszText = lpvvValue->lpString;
        LONG nLength = 0;
        if (lpszText)
            while (lpszText[nLength]) ++nLength;
        auto *lpszCopy = static_cast<LPSTR>(Allocate(lpContext, nLength + NARROW_COPY_EXTRA, nMode));
        if (lpContext->nError != 0) return;
        if (lpszText) AppendToString(lpszCopy, lpszText);
        lpvvValue->lpString = lpszText ? lpszCopy : nullptr;
    }
}
