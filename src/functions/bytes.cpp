// ArrayizeBytes: a text turned into a one-dimensional array of one-byte
// texts, byte by byte, with no notion of multi-byte characters.
#include "functions/functions.h"
#include "host/host.h"

namespace {

// An empty text gives the array of one blank that a text of one blank gives.
constexpr CHAR szEmptyStandIn[] = " ";

}  // namespace

// ArrayizeBytes(text): element i holds the byte i of the text as a text of
// one character. Raises 913 (no memory for the copy of the text), the
// create message (2200 family) and the store message (2100 family); every
// position is stored even after a failed store, so the last failure stands.
void ArrayizeBytes(ExtenderContext *lpContext, LPCSTR lpszText)
{
    if (lpszText[0] == '\0') lpszText = szEmptyStandIn;
    const LONG nBytes = lstrlenA(lpszText);
    LPSTR lpszCopy = static_cast<LPSTR>(Allocate(lpContext, nBytes + 1, ALLOC_CALL));
    if (!lpszCopy) return;
    lstrcpyA(lpszCopy, lpszText);
    ArrayInfo info = {};
    info.dwDim[0] = static_cast<DWORD>(nBytes);
    info.nDims = 1;
    CreateArray(lpContext, &lpContext->vvResult, &info);
    if (lpContext->nError != 0) return;
    // The element texts live in this buffer of our own, never in the host's
    // string space, so they are stored without a further copy.
    CHAR szByte[2] = {'\0', '\0'};
    WilValue vvByte{};
    vvByte.fType = WV_STRING;
    vvByte.lpString = szByte;
    for (LONG i = 0; i < nBytes; ++i) {
        szByte[0] = lpszCopy[i];
        const Subscript sub = {{static_cast<DWORD>(i), 0, 0, 0, 0}};
        StoreArrayValue(lpContext, &lpContext->vvResult, &sub, &vvByte);
    }
}
