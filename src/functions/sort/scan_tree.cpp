// The scan tree: ranks of every key in each kind of comparison its class
// meets, and a tree of rank spans over the positions, so that a scan of
// the QuickSort skips whole leaves of keys it would pass.
#include "functions/sort/scan_tree.h"

#include <algorithm>
#include <limits>

namespace {

// The bits of a key class.
constexpr LONG CLASS_INTEGER = 1;
constexpr LONG CLASS_FLOAT = 2;
constexpr LONG CLASS_NAN = 4;

enum ComparisonKind : int { KIND_INTEGER, KIND_FLOAT, KIND_TEXT, KIND_ROW };

// Marks a position already placed while a permutation is turned inside out;
// positions are LONG, so the top bit is free.
constexpr DWORD PLACED = 0x80000000u;

// Whether a key takes part in the ranks of a kind: an integer form, a
// double that is not a NaN; every key has a text rank, since any two keys
// without a shared number compare by their texts.
bool IsRanked(const SortKey &key, int nKind)
{
    switch (nKind) {
    case KIND_INTEGER: return (key.fType & WV_INT) != 0;
    case KIND_FLOAT: return (KeyClassOf(key) & (CLASS_FLOAT | CLASS_NAN)) == CLASS_FLOAT;
    default: return true;
    }
}

// Before in a kind, as Key1GreaterThanKey2 orders two keys ranked in it:
// the value, then the row.
template <int nKind, bool bFold>
bool RankedBefore(const SortKey &a, const SortKey &b)
{
    if constexpr (nKind == KIND_INTEGER) {
        if (a.lValue != b.lValue) return a.lValue < b.lValue;
    } else if constexpr (nKind == KIND_FLOAT) {
        if (a.dValue < b.dValue) return true;
        if (b.dValue < a.dValue) return false;
    } else {
        const LONG nOrder = CompareTextKeys<bFold>(a, b);
        if (nOrder != 0) return nOrder < 0;
    }
    return a.dwRow < b.dwRow;
}

// Puts the positions lpdw[0..nKeys) in rank order of a kind: the ranked
// keys first, in the kind's order, then the others, which the kind never
// compares.
template <int nKind, bool bFold>
void SortPositions(DWORD *lpdw, LONG nKeys, const SortKey *lpKeys)
{
    DWORD *lpdwEnd = std::partition(lpdw, lpdw + nKeys, [lpKeys](DWORD p) { return IsRanked(lpKeys[p], nKind); });
    std::sort(lpdw, lpdwEnd,
              [lpKeys](DWORD p, DWORD q) { return RankedBefore<nKind, bFold>(lpKeys[p], lpKeys[q]); });
}

template <bool bFold>
void SortPositionsOfKind(DWORD *lpdw, LONG nKeys, const SortKey *lpKeys, int nKind)
{
    if (nKind == KIND_INTEGER)
        SortPositions<KIND_INTEGER, bFold>(lpdw, nKeys, lpKeys);
    else if (nKind == KIND_FLOAT)
        SortPositions<KIND_FLOAT, bFold>(lpdw, nKeys, lpKeys);
    else
        SortPositions<KIND_TEXT, bFold>(lpdw, nKeys, lpKeys);
}

// Turns the positions in rank order into ranks by position, in place: rank
// r holds position p, so position p gets rank r, following each cycle of
// the permutation once.
void InvertInPlace(DWORD *lpdw, LONG nKeys)
{
    for (LONG nStart = 0; nStart < nKeys; ++nStart) {
        if (lpdw[nStart] & PLACED) continue;
        DWORD dwPrevious = static_cast<DWORD>(nStart);
        DWORD dwCurrent = lpdw[nStart];
        while (dwCurrent != static_cast<DWORD>(nStart)) {
            const DWORD dwNext = lpdw[dwCurrent];
            lpdw[dwCurrent] = dwPrevious | PLACED;
            dwPrevious = dwCurrent;
            dwCurrent = dwNext;
        }
        lpdw[nStart] = dwPrevious | PLACED;
    }
    for (LONG n = 0; n < nKeys; ++n) lpdw[n] &= ~PLACED;
}

}  // namespace

LONG KeyClassOf(const SortKey &key)
{
    LONG nClass = 0;
    if (key.fType & WV_INT) nClass |= CLASS_INTEGER;
    if (key.fType & WV_FLOAT) {
        nClass |= CLASS_FLOAT;
        if (key.dValue != key.dValue) nClass |= CLASS_NAN;
    }
    return nClass;
}

// Both integers: by integer; else both doubles: by double, or by row when
// either is a NaN, which is unordered against every double; else by text.
int ComparisonKindOf(LONG nClass1, LONG nClass2)
{
    const LONG nCommon = nClass1 & nClass2;
    if (nCommon & CLASS_INTEGER) return KIND_INTEGER;
    if (nCommon & CLASS_FLOAT) return (nClass1 | nClass2) & CLASS_NAN ? KIND_ROW : KIND_FLOAT;
    return KIND_TEXT;
}

// Whether the key at a position stops a scan up (the pivot does not sort
// after it) or down (it does not sort after the pivot): its rank against
// the pivot's in the kind they meet by, equal only for the pivot's own.
bool ScanTree::StopsUp(LONG nPosition) const
{
    const Meeting &meeting = meetings[KeyClassOf(lpKeys[nPosition])];
    return RankOf(nPosition, meeting.nKind) >= meeting.dwRank;
}

bool ScanTree::StopsDown(LONG nPosition) const
{
    const Meeting &meeting = meetings[KeyClassOf(lpKeys[nPosition])];
    return RankOf(nPosition, meeting.nKind) <= meeting.dwRank;
}

DWORD ScanTree::RankOf(LONG nPosition, int nKind) const
{
    return nKind == KIND_ROW ? lpKeys[nPosition].dwRow : lpRanks[nKind][nPosition];
}

void ScanTree::RankKind(int nKind)
{
    DWORD *lpdw = lpRanks[nKind];
    for (LONG n = 0; n < nKeys; ++n) lpdw[n] = static_cast<DWORD>(n);
    if (bCaseBlind)
        SortPositionsOfKind<true>(lpdw, nKeys, lpKeys, nKind);
    else
        SortPositionsOfKind<false>(lpdw, nKeys, lpKeys, nKind);
    InvertInPlace(lpdw, nKeys);
}

// The block holds the ranks of the kinds the column's classes meet and
// the spans of every node; its size is counted in 64 bits, so a column
// too large for one request is refused like a lack of memory.
bool ScanTree::Build(ExtenderContext *lpContext, SortKey *lpKeysIn, LONG nKeysIn, LONG bCaseBlindIn, void *lpRoom,
                     std::int64_t llRoomBytes)
{
    lpKeys = lpKeysIn;
    nKeys = nKeysIn;
    bCaseBlind = bCaseBlindIn;
    std::fill(&bPresent[0], &bPresent[KEY_CLASSES], false);
    for (LONG n = 0; n < nKeys; ++n) bPresent[KeyClassOf(lpKeys[n])] = true;

    bool bKindUsed[COMPARISON_KINDS] = {};
    nSlots = 0;
    for (LONG nClass = 0; nClass < KEY_CLASSES; ++nClass) {
        nKindCount[nClass] = 0;
        for (int nKind = 0; nKind < COMPARISON_KINDS; ++nKind) nSlotOf[nClass][nKind] = -1;
    }
    for (LONG nClass = 0; nClass < KEY_CLASSES; ++nClass)
        for (LONG nPivotClass = 0; nPivotClass < KEY_CLASSES; ++nPivotClass) {
            if (!bPresent[nClass] || !bPresent[nPivotClass]) continue;
            const int nKind = ComparisonKindOf(nPivotClass, nClass);
            bKindUsed[nKind] = true;
            if (nSlotOf[nClass][nKind] >= 0) continue;
            nSlotOf[nClass][nKind] = static_cast<signed char>(nSlots++);
            nKindsOf[nClass][nKindCount[nClass]++] = static_cast<signed char>(nKind);
        }

    const LONG nLeaves = (nKeys + SCAN_LEAF_KEYS - 1) / SCAN_LEAF_KEYS;
    nLeafBase = 1;
    while (nLeafBase < nLeaves) nLeafBase *= 2;
    std::int64_t llRankBytes = 0;
    for (int nKind = 0; nKind < RANKED_KINDS; ++nKind)
        if (bKindUsed[nKind]) llRankBytes += std::int64_t{nKeys} * static_cast<std::int64_t>(sizeof(DWORD));
    const std::int64_t llSpanBytes =
        std::int64_t{2} * nLeafBase * nSlots * static_cast<std::int64_t>(sizeof(Span));
    const std::int64_t llBytes = llRankBytes + llSpanBytes;
    if (llBytes > std::numeric_limits<LONG>::max()) return false;  // GCOVR_EXCL_BR_LINE: a key block under 2 GiB holds too few keys for this
    bOwnBlock = llBytes > llRoomBytes;
    lpBlock = bOwnBlock ? Allocate(lpContext, static_cast<LONG>(llBytes), ALLOC_PLAIN) : lpRoom;
    if (!lpBlock) return false;

    DWORD *lpdwNext = static_cast<DWORD *>(lpBlock);
    for (int nKind = 0; nKind < RANKED_KINDS; ++nKind) {
        lpRanks[nKind] = nullptr;
        if (!bKindUsed[nKind]) continue;
        lpRanks[nKind] = lpdwNext;
        lpdwNext += nKeys;
        RankKind(nKind);
    }
    lpSpans = reinterpret_cast<Span *>(lpdwNext);
    for (LONG nLeaf = 0; nLeaf < nLeafBase; ++nLeaf) SummarizeLeaf(nLeaf);
    for (LONG nNode = nLeafBase - 1; nNode >= 1; --nNode) SummarizeNode(nNode);
    return true;
}

void ScanTree::Release()
{
    if (bOwnBlock) Free(lpBlock);
    lpBlock = nullptr;
}

// A leaf past the keys stays empty. Each key widens the span of every slot
// of its class.
void ScanTree::SummarizeLeaf(LONG nLeaf)
{
    Span *lpSpan = lpSpans + static_cast<std::int64_t>(nLeafBase + nLeaf) * nSlots;
    for (LONG s = 0; s < nSlots; ++s) lpSpan[s] = {std::numeric_limits<DWORD>::max(), 0};
    const LONG nFirst = nLeaf * SCAN_LEAF_KEYS;
    const LONG nEnd = std::min(nKeys, nFirst + SCAN_LEAF_KEYS);
    for (LONG p = nFirst; p < nEnd; ++p) {
        const LONG nClass = KeyClassOf(lpKeys[p]);
        for (LONG n = 0; n < nKindCount[nClass]; ++n) {
            const int nKind = nKindsOf[nClass][n];
            const LONG nSlot = nSlotOf[nClass][nKind];
            const DWORD dwRank = RankOf(p, nKind);
            lpSpan[nSlot].dwLow = std::min(lpSpan[nSlot].dwLow, dwRank);
            lpSpan[nSlot].dwHighEnd = std::max(lpSpan[nSlot].dwHighEnd, dwRank + 1);
        }
    }
}

// The spans of a node from its children's; true when they changed, so
// that an update climbs no higher than it must.
bool ScanTree::SummarizeNode(LONG nNode)
{
    Span *lpSpan = lpSpans + static_cast<std::int64_t>(nNode) * nSlots;
    const Span *lpLeft = lpSpans + static_cast<std::int64_t>(2 * nNode) * nSlots;
    const Span *lpRight = lpLeft + nSlots;
    bool bChanged = false;
    for (LONG s = 0; s < nSlots; ++s) {
        const Span span = {std::min(lpLeft[s].dwLow, lpRight[s].dwLow),
                           std::max(lpLeft[s].dwHighEnd, lpRight[s].dwHighEnd)};
        bChanged = bChanged || span.dwLow != lpSpan[s].dwLow || span.dwHighEnd != lpSpan[s].dwHighEnd;
        lpSpan[s] = span;
    }
    return bChanged;
}

// For each class of the column, the slot its keys meet this pivot in and
// the pivot's rank there.
void ScanTree::ChoosePivot(LONG nPosition)
{
    const LONG nPivotClass = KeyClassOf(lpKeys[nPosition]);
    nProbes = 0;
    for (LONG nClass = 0; nClass < KEY_CLASSES; ++nClass) {
        if (!bPresent[nClass]) continue;
        const int nKind = ComparisonKindOf(nPivotClass, nClass);
        meetings[nClass] = {nKind, RankOf(nPosition, nKind)};
        probes[nProbes++] = {nSlotOf[nClass][nKind], meetings[nClass].dwRank};
    }
}

// Up, a key stops the scan unless the pivot sorts after it: a rank at or
// above the pivot's. Down, unless it sorts after the pivot: a rank at or
// below. Ranks of one kind are distinct, ties gone to the row.
bool ScanTree::MayStop(LONG nNode, bool bUp) const
{
    const Span *lpSpan = lpSpans + static_cast<std::int64_t>(nNode) * nSlots;
    for (LONG n = 0; n < nProbes; ++n) {
        const Span &span = lpSpan[probes[n].nSlot];
        if (bUp ? span.dwHighEnd > probes[n].dwRank : span.dwLow <= probes[n].dwRank) return true;
    }
    return false;
}

// The first leaf (up) or the last (down) of nFrom to nTo that may hold a
// key that stops the scan, or -1; the node covers leaves nFirst to nLast.
// Only nodes wholly inside the leaves asked for are trusted: the scanned
// range holds them, and the tree is exact there.
LONG ScanTree::FirstLeaf(LONG nNode, LONG nFirst, LONG nLast, LONG nFrom, LONG nTo, bool bUp) const
{
    if (nLast < nFrom || nFirst > nTo) return -1;
    if (nFrom <= nFirst && nLast <= nTo && !MayStop(nNode, bUp)) return -1;
    if (nFirst == nLast) return nFirst;
    const LONG nMiddle = nFirst + (nLast - nFirst) / 2;
    if (bUp) {
        const LONG nLeaf = FirstLeaf(2 * nNode, nFirst, nMiddle, nFrom, nTo, bUp);
        return nLeaf >= 0 ? nLeaf : FirstLeaf(2 * nNode + 1, nMiddle + 1, nLast, nFrom, nTo, bUp);
    }
    const LONG nLeaf = FirstLeaf(2 * nNode + 1, nMiddle + 1, nLast, nFrom, nTo, bUp);
    return nLeaf >= 0 ? nLeaf : FirstLeaf(2 * nNode, nFirst, nMiddle, nFrom, nTo, bUp);
}

// The keys of i's own leaf and of the last leaf are compared in place; the
// whole leaves between are skipped where the tree says no key of theirs
// stops the scan, and a leaf it flags is compared in place in turn.
LONG ScanTree::ScanUp(LONG i, LONG nHigh) const
{
    while (i < nHigh) {
        const LONG nLeaf = i / SCAN_LEAF_KEYS;
        const LONG nLastLeaf = (nHigh - 1) / SCAN_LEAF_KEYS;
        if (i % SCAN_LEAF_KEYS == 0 && nLeaf < nLastLeaf) {
            const LONG nFound = FirstLeaf(1, 0, nLeafBase - 1, nLeaf, nLastLeaf - 1, true);
            i = (nFound >= 0 ? nFound : nLastLeaf) * SCAN_LEAF_KEYS;
        }
        const LONG nEnd = std::min(nHigh, (i / SCAN_LEAF_KEYS + 1) * SCAN_LEAF_KEYS);
        for (; i < nEnd; ++i)
            if (StopsUp(i)) return i;
    }
    return nHigh;
}

LONG ScanTree::ScanDown(LONG j, LONG nLow) const
{
    while (j > nLow) {
        const LONG nLeaf = j / SCAN_LEAF_KEYS;
        const LONG nFirstLeaf = (nLow + 1) / SCAN_LEAF_KEYS;
        if (j % SCAN_LEAF_KEYS == SCAN_LEAF_KEYS - 1 && nLeaf > nFirstLeaf) {
            const LONG nFound = FirstLeaf(1, 0, nLeafBase - 1, nFirstLeaf + 1, nLeaf, false);
            j = (nFound >= 0 ? nFound + 1 : nFirstLeaf + 1) * SCAN_LEAF_KEYS - 1;
        }
        const LONG nEnd = std::max(nLow, (j / SCAN_LEAF_KEYS) * SCAN_LEAF_KEYS - 1);
        for (; j > nEnd; --j)
            if (StopsDown(j)) return j;
    }
    return nLow;
}

void ScanTree::Exchange(LONG i, LONG j)
{
    std::swap(lpKeys[i], lpKeys[j]);
    for (DWORD *lpdw : lpRanks)
        if (lpdw) std::swap(lpdw[i], lpdw[j]);
    const LONG nLeafI = i / SCAN_LEAF_KEYS, nLeafJ = j / SCAN_LEAF_KEYS;
    for (LONG nLeaf : {nLeafI, nLeafJ}) {
        SummarizeLeaf(nLeaf);
        for (LONG nNode = (nLeafBase + nLeaf) / 2; nNode >= 1 && SummarizeNode(nNode); nNode /= 2) {
        }
        if (nLeafI == nLeafJ) break;
    }
}
