// The scan tree: the QuickSort's two scans answered in a descent instead of
// a walk, so that no arrangement of a column makes its own steps quadratic.
// A scan stops at the first key the pivot does not sort after (up) or that
// does not sort after the pivot (down); the tree finds that key without
// comparing the keys in between, and the steps stay exactly the same.
#pragma once

#include <cstdint>

#include "core/context.h"
#include "functions/sort/key.h"

// Keys a leaf covers. A scan compares a leaf's keys in place, one by one,
// and an exchange recomputes the two leaves it touches: at 32 keys the
// leaf work of a partition on the killer is some 200 rank tests, about
// what its descents cost, and the spans of the nodes take some 4 bytes a
// key for a column of three classes.
constexpr LONG SCAN_LEAF_KEYS = 32;

// The forms that choose how two keys compare: an integer, a double, a NaN
// among the doubles. Two keys of known classes compare by one kind of
// comparison, whatever their values.
constexpr int KEY_CLASSES = 8;
// The kinds of comparison: by integer, by double, by text (each then by
// row), and by row alone, where a NaN meets a double.
constexpr int COMPARISON_KINDS = 4;
// The kinds that need ranks of their own; the row is its own rank.
constexpr int RANKED_KINDS = 3;
// The (class, kind) pairs a column can need: one summary slot each.
constexpr int MAX_SLOTS = KEY_CLASSES * COMPARISON_KINDS;

// Over the positions of a block of keys: per class and kind of comparison,
// the least and greatest rank of the keys below each node. Every key of
// one class compares with the pivot in one kind, so "the pivot sorts after
// it" is a rank below the pivot's; a node holds a key that stops the scan
// when one of its slots reaches the pivot's rank. The tree is exact only
// for the positions whose exchanges it was told of: a range finished by
// other means must never be scanned through it again.
class ScanTree {
public:
    // Ranks the keys 0 to nKeys - 1 and builds the tree over them: in the
    // nRoomBytes at lpRoom when they suffice (a spare block its owner does
    // not use meanwhile), else in one block of the extender's allocator
    // that Release gives back. False, with nothing held and no error set,
    // when that block cannot be had.
    bool Build(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind, void *lpRoom = nullptr,
               std::int64_t llRoomBytes = 0);
    void Release();
    // Whether the tree stands in the room Build was lent.
    bool StandsInRoom() const { return lpBlock && !bOwnBlock; }

    // The pivot of the next scans: the key at nPosition now, by its ranks.
    void ChoosePivot(LONG nPosition);
    // From i up: the first position below nHigh whose key the pivot does
    // not sort after, or nHigh.
    LONG ScanUp(LONG i, LONG nHigh) const;
    // From j down: the first position above nLow whose key does not sort
    // after the pivot, or nLow.
    LONG ScanDown(LONG j, LONG nLow) const;
    // Exchanges two keys and brings the leaves and nodes above them up to date.
    void Exchange(LONG i, LONG j);

private:
    // One slot of a node: the least rank and one past the greatest, of
    // the keys of the slot's class in the slot's kind; an empty slot has
    // dwLow above every rank and dwHighEnd 0.
    struct Span {
        DWORD dwLow;
        DWORD dwHighEnd;
    };
    // A slot the pivot's scans read, with the pivot's rank in its kind.
    struct Probe {
        LONG nSlot;
        DWORD dwRank;
    };
    // How the pivot meets the keys of one class: the kind, its rank there.
    struct Meeting {
        int nKind;
        DWORD dwRank;
    };

    DWORD RankOf(LONG nPosition, int nKind) const;
    bool MayStop(LONG nNode, bool bUp) const;
    LONG FirstLeaf(LONG nNode, LONG nFirst, LONG nLast, LONG nFrom, LONG nTo, bool bUp) const;
    void SummarizeLeaf(LONG nLeaf);
    bool SummarizeNode(LONG nNode);
    void RankKind(int nKind);
    bool StopsUp(LONG nPosition) const;
    bool StopsDown(LONG nPosition) const;

    SortKey *lpKeys = nullptr;
    LONG nKeys = 0;
    LONG bCaseBlind = 0;
    void *lpBlock = nullptr;
    bool bOwnBlock = false;  // lpBlock was allocated here, not lent
    DWORD *lpRanks[RANKED_KINDS] = {};  // per position, moved with its key
    Span *lpSpans = nullptr;            // nSlots per node, node 1 the root
    LONG nLeafBase = 0;                 // the node of leaf 0; a power of two
    LONG nSlots = 0;
    // The slot of a key class met in a kind, -1 where the column needs none.
    signed char nSlotOf[KEY_CLASSES][COMPARISON_KINDS] = {};
    // The kinds each class is met in, in the order of nSlotOf's slots.
    signed char nKindsOf[KEY_CLASSES][COMPARISON_KINDS] = {};
    LONG nKindCount[KEY_CLASSES] = {};
    bool bPresent[KEY_CLASSES] = {};
    Probe probes[KEY_CLASSES] = {};
    LONG nProbes = 0;
    Meeting meetings[KEY_CLASSES] = {};
};

// The class of a key: its integer and double forms, and whether the double is a NaN.
LONG KeyClassOf(const SortKey &key);
// The kind two keys of these classes compare by, as Key1GreaterThanKey2 chooses it.
int ComparisonKindOf(LONG nClass1, LONG nClass2);
