// One row's sort key: the record the sort moves in place of the row, and
// the tests of its forms that every part of the sort shares.
#pragma once

#include <cstdint>

#include "convert/convert.h"
#include "core/value.h"

// One row's key: the forms of its key element that the comparisons need.
// A keyless row's record has only dwRow set. The fields stand so that the
// 32-bit build packs them without a gap.
struct SortKey {
    DWORD dwRow;            // the source row; also the final tie-break
    DWORD fType;            // the element's flags, plus the forms added since
    double dValue;          // floating form, with WV_FLOAT
    std::uint64_t uPrefix;  // with WV_STRING: the text's abbreviation (TextPrefix)
    LONG lValue;            // integer form, with WV_INT
    LPSTR lpString;         // text form, with WV_STRING: the host's or a text block's
};

// The key block is a 32-bit process's largest block but for the array
// itself: each added byte a row costs the whole column.
static_assert(sizeof(void *) != 4 || sizeof(SortKey) == 32, "a sort key takes 32 bytes in the 32-bit build");

// A key with a floating form: where numbers and words sort in two blocks,
// every number has one and no word does.
inline bool HasFloatingForm(const SortKey &key) { return (key.fType & WV_FLOAT) != 0; }

// A key with neither numeric form, which compares with every key as text.
inline bool IsWord(const SortKey &key) { return (key.fType & (WV_INT | WV_FLOAT)) == 0; }

// The text bytes an abbreviation holds: as many as one integer compares.
constexpr int PREFIX_BYTES = 8;
constexpr int BYTE_BITS = 8;

// The abbreviation of a text: its first PREFIX_BYTES bytes in the sort's
// byte order (through LowerTable when bFold), the first byte highest, NULs
// past its end. Comparing two of them as integers orders them as
// CompareStringsAs orders the texts' first bytes; since LowerTable maps
// only 0 to 0, the mapped bytes past the end stay the lowest. The walk
// stays on the NUL once it reaches it, so no byte past the text is read.
template <bool bFold>
inline std::uint64_t TextPrefix(LPCSTR lpszText)
{
    const BYTE *lpb = reinterpret_cast<const BYTE *>(lpszText);
    std::uint64_t uPrefix = 0;
    for (int n = 0; n < PREFIX_BYTES; ++n) {
        uPrefix = uPrefix << BYTE_BITS | (bFold ? LowerTable[*lpb] : *lpb);
        lpb += *lpb != 0;
    }
    return uPrefix;
}

inline std::uint64_t TextPrefix(LPCSTR lpszText, LONG bCaseBlind)
{
    return bCaseBlind ? TextPrefix<true>(lpszText) : TextPrefix<false>(lpszText);
}

// True when the text ends inside its abbreviation (its last byte is a
// NUL): texts hold no NUL, so two such texts of one abbreviation are equal.
inline bool EndsInPrefix(std::uint64_t uPrefix) { return (uPrefix & 0xFF) == 0; }

// The byte order of two texts whose keys carry abbreviations made at one
// offset into texts that agree before it: the abbreviations first, and
// the texts past them only on a tie. Equal abbreviations that do not end
// a text mean both texts run past them and agree in their first
// PREFIX_BYTES bytes, so the walk starts there.
template <bool bFold>
inline LONG CompareTextKeys(const SortKey &a, const SortKey &b)
{
    if (a.uPrefix != b.uPrefix) return a.uPrefix < b.uPrefix ? -1 : 1;
    if (EndsInPrefix(a.uPrefix)) return 0;
    return CompareStringsAs<bFold>(a.lpString + PREFIX_BYTES, b.lpString + PREFIX_BYTES);
}
