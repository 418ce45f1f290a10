// The middle-pivot QuickSort, whose steps settle the arrangement where the
// order of the keys may be cyclic, and its hand-off: a subrange the
// classifier proves totally ordered has one arrangement only, which the
// sorts of a proven order reach faster.
#include "functions/sort/quicksort.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "functions/sort/order.h"
#include "functions/sort/proven.h"
#include "functions/sort/scan_tree.h"

namespace {

// A subrange of at least this many keys is classified before it is
// partitioned, and one of a provably total order is handed to the fast
// sort; below it, the class test would cost about what it saves.
constexpr LONG HANDOFF_MIN_KEYS = 16;
// A range of fewer keys partitions in plain steps once the tree is built:
// its leaves would be scanned in place anyway, and an exchange costs two
// leaf updates, more than the scans it spares.
constexpr LONG TREE_MIN_KEYS = 4 * SCAN_LEAF_KEYS;

// The plain scans: each compares key after key with the pivot.
class PlainScans {
public:
    PlainScans(SortKey *lpKeys, LONG bCaseBlind) : lpKeys(lpKeys), bCaseBlind(bCaseBlind) {}
    void ChoosePivot(LONG nPosition) { pivot = lpKeys[nPosition]; }
    LONG ScanUp(LONG i, LONG nHigh) const
    {
        while (i < nHigh && Key1GreaterThanKey2(&pivot, &lpKeys[i], bCaseBlind)) ++i;
        return i;
    }
    LONG ScanDown(LONG j, LONG nLow) const
    {
        while (j > nLow && Key1GreaterThanKey2(&lpKeys[j], &pivot, bCaseBlind)) --j;
        return j;
    }
    void Exchange(LONG i, LONG j) { std::swap(lpKeys[i], lpKeys[j]); }

private:
    SortKey *lpKeys;
    LONG bCaseBlind;
    SortKey pivot = {};
};

// Invariant of the partition: records before i do not sort after the
// pivot, records after j do not sort before it. Both scans are bounded by
// the range itself, so even a cyclic order cannot walk them off the block,
// and every pass leaves two parts strictly smaller than the range. The
// pivot is a copy of the middle record, taken before any exchange.
template <typename Scans>
void Partition(Scans &scans, LONG nLow, LONG nHigh, LONG *lpi, LONG *lpj)
{
    scans.ChoosePivot(nLow + (nHigh - nLow) / 2);
    LONG i = nLow;
    LONG j = nHigh;
    while (i <= j) {
        i = scans.ScanUp(i, nHigh);
        j = scans.ScanDown(j, nLow);
        if (i <= j) {
            scans.Exchange(i, j);
            ++i;
            --j;
        }
    }
    *lpi = i;
    *lpj = j;
}

// A partition whose smaller part holds less than this share of its range
// is lopsided: random keys make one in eight so, the killer every one.
constexpr LONG LOPSIDED_SHARE = 16;

// One sort's state across its levels of recursion: the hand-off's spare
// block, the keys its lopsided partitions have read in plain steps, and
// the scan tree once those reads pass the budget. The tree changes no
// step, only how a scan finds where it stops; a tree that cannot be had
// leaves the steps plain.
struct SortRun {
    SortKey *lpKeys;
    LONG nKeys;  // the block the tree would cover: records 0 to nKeys - 1
    LONG bCaseBlind;
    ExtenderContext *lpContext;  // null: no tree
    SpareBlock spare;
    std::int64_t llRead;
    std::int64_t llBudget;
    ScanTree tree;
    bool bTreeTried;
    bool bTree;
};

// Whether a range of nKeys partitions through the tree, building it the
// first time the budget is passed. A range below TREE_MIN_KEYS is finished
// in plain steps, which cost it at most its square. The tree is built in
// the hand-off's spare block where that is large enough (as large as the
// key block, for a small one), which no hand-off uses between partitions:
// the hand-offs that follow then split their runs in place, and the sort
// holds no more memory than it did before the tree.
bool UsesTree(SortRun *lpRun, LONG nKeys)
{
    if (nKeys < TREE_MIN_KEYS) return false;
    if (!lpRun->bTreeTried && lpRun->lpContext && lpRun->llRead >= lpRun->llBudget) {
        lpRun->bTreeTried = true;
        const std::int64_t llSpareBytes =
            std::int64_t{lpRun->spare.dwKeys} * static_cast<std::int64_t>(sizeof(SortKey));
        lpRun->bTree = lpRun->tree.Build(lpRun->lpContext, lpRun->lpKeys, lpRun->nKeys, lpRun->bCaseBlind,
                                         lpRun->spare.lpKeys, llSpareBytes);
        if (lpRun->tree.StandsInRoom()) lpRun->spare = {nullptr, 0};
    }
    return lpRun->bTree;
}

// The smaller part is sorted by recursion and the larger by the loop,
// which holds the depth to log2 of the range; the parts are disjoint, so
// the order in which they are finished changes nothing.
//
// The hand-off keeps the steps' outcome: from here on the keys of a
// subrange are compared only with one another and never leave it. When
// the classifier proves their order total (and ties go by row, so no two
// keys are equal), the steps over them, whatever they would be, end in
// the one ascending arrangement of that order, which the fast sort
// reaches in place through the spare block, taking no memory of its own.
// The class test is one walk that stops at the first key proving the
// subrange may be cyclic, so a cyclic subrange mostly costs a few keys of
// it; but a test may read the whole range, so a range whose test failed
// is tested again only once halved (nClassifyMax): on a range shrinking
// by one key a partition the tests then cost twice its keys, not its
// square. Each level of the recursion still tests its smaller part at once.
void SortRange(SortRun *lpRun, LONG nLow, LONG nHigh, LONG nClassifyMax)
{
    SortKey *lpKeys = lpRun->lpKeys;
    while (nLow < nHigh) {
        const LONG nKeys = nHigh - nLow + 1;
        const bool bTree = UsesTree(lpRun, nKeys);
        if (nKeys >= HANDOFF_MIN_KEYS && nKeys <= nClassifyMax) {
            const KeyOrder order = ClassifyKeys(lpKeys + nLow, nKeys, lpRun->bCaseBlind);
            if (order != ORDER_MAY_BE_CYCLIC) {
                SortByProvenOrderThrough(lpRun->spare, lpKeys + nLow, nKeys, order, lpRun->bCaseBlind);
                return;
            }
            nClassifyMax = nKeys / 2;
        }
        LONG i, j;
        if (bTree) {
            Partition(lpRun->tree, nLow, nHigh, &i, &j);
        } else {
            PlainScans scans(lpKeys, lpRun->bCaseBlind);
            Partition(scans, nLow, nHigh, &i, &j);
            if (std::min(j - nLow, nHigh - i) + 1 < nKeys / LOPSIDED_SHARE) lpRun->llRead += nKeys;
        }
        if (j - nLow < nHigh - i) {
            SortRange(lpRun, nLow, j, nClassifyMax);
            nLow = i;
        } else {
            SortRange(lpRun, i, nHigh, nClassifyMax);
            nHigh = j;
        }
    }
}

// Runs the steps over records nLow to nHigh of a block of nKeys.
void RunSort(ExtenderContext *lpContext, const SpareBlock &spare, SortKey *lpKeys, LONG nKeys, LONG nLow,
             LONG nHigh, LONG bCaseBlind, std::int64_t llBudget)
{
    SortRun run = {lpKeys, nKeys, bCaseBlind, lpContext, spare, 0, llBudget, {}, false, false};
    SortRange(&run, nLow, nHigh, std::numeric_limits<LONG>::max());
    if (run.bTree) run.tree.Release();
}

}  // namespace

// Without a context there is no tree, and without a spare block the
// hand-off's radix sorts split every run in place: the plain steps only.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind)
{
    RunSort(nullptr, SpareBlock{nullptr, 0}, lpKeys, nHigh + 1, nLow, nHigh, bCaseBlind, 0);
}

std::int64_t TreeReadBudget(LONG nKeys)
{
    std::int64_t llLog = 1;
    while ((std::int64_t{1} << llLog) < nKeys) ++llLog;
    return TREE_BUDGET_FACTOR * nKeys * llLog;
}

void QuickSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind, std::int64_t llBudget)
{
    RunSort(lpContext, SpareBlock{nullptr, 0}, lpKeys, nKeys, 0, nKeys - 1, bCaseBlind, llBudget);
}

// A cyclic column takes the hand-off's spare block before its QuickSort
// starts, so that a refusal fails the call with the keys as they were.
void ClassifyAndSortKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (nKeys < 2) return;
    const KeyOrder order = ClassifyKeys(lpKeys, nKeys, bCaseBlind);
    if (order != ORDER_MAY_BE_CYCLIC) {
        SortByProvenOrder(lpContext, lpKeys, nKeys, order, bCaseBlind);
        return;
    }
    SpareBlock spare;
    if (!TakeHandOffSpare(lpContext, static_cast<DWORD>(nKeys), &spare)) return;
    RunSort(lpContext, spare, lpKeys, nKeys, 0, nKeys - 1, bCaseBlind, TreeReadBudget(nKeys));
}
