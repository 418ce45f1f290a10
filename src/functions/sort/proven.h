// The sorts of a proven order: keys the classifier found totally ordered
// have one arrangement only, reached by whichever sort is fastest for it.
// The memory those sorts take, a spare block beside the key block, is
// chosen here and nowhere else.
#pragma once

#include "core/context.h"
#include "functions/sort/key.h"
#include "functions/sort/order.h"

// Below this many keys a comparison sort costs less than the radix sort's
// fixed work (measuring the keys, the counts of each split).
constexpr LONG RADIX_MIN_KEYS = 256;

// The radix sort's spare space is the key block's size over this: with it
// the sort holds 1.2 times the key block, and the runs that fit it are
// copied through it, which is faster than exchanging them in place.
constexpr DWORD RADIX_SPARE_SHARE = 5;

// Numbers and words sort beside the texts made for their numbers, some
// twelve bytes each, which already take a tenth or more of the key block:
// their spare block is a twentieth of it. With a spare block of some 4096
// keys or more, the first split in place of a million keys already leaves
// runs that fit it, so the smaller block costs little time. Integers among
// words sorted as texts carry such texts too, and take the same share.
constexpr DWORD RADIX_GROUPED_SPARE_SHARE = 20;

// The QuickSort of a column that may be cyclic hands its provably ordered
// subranges to the radix sort through one spare block, taken before it
// starts, of the key block's size over this. The column's numbers carry
// texts made for them (a fifth of the key block for a column of
// six-digit integers), so the share is small; the subranges handed over
// are themselves a small part of the column, and one split in place of
// them leaves runs that fit the block.
constexpr DWORD HANDOFF_SPARE_SHARE = 64;

// A key block of at most this many keys (two megabytes in the Win32 build)
// is small beside what a process holds, so its radix sort takes a spare
// block as large as itself and sorts through it without splitting in
// place: at ten thousand keys that halves the sort's time. So does the
// QuickSort's hand-off.
constexpr DWORD RADIX_WHOLE_SPARE_MAX_KEYS = 65536;

// The spare block of the radix sorts: dwKeys records at lpKeys, or none.
struct SpareBlock {
    SortKey *lpKeys;
    DWORD dwKeys;
};

// Sorts keys that ClassifyKeys found to be of a total order into the
// order of Key1GreaterThanKey2, trusting that proof. A total order has one
// arrangement only, reached in n log n at worst; for many keys by a radix
// sort of value (for texts, of their abbreviations) and row, with one call
// block of a spare share of the key block's size (RADIX_SPARE_SHARE, or
// RADIX_GROUPED_SPARE_SHARE where numbers carry made texts; all of it when
// the block is small). A refused block fails the call with 913 and leaves
// the keys as they were. Texts carry abbreviations made in the mode of
// bCaseBlind.
void SortByProvenOrder(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                       LONG bCaseBlind);

// The same sort through a spare block the caller holds (with no records,
// every run is split in place): it takes no memory and cannot fail, as
// the QuickSort's hand-off needs.
void SortByProvenOrderThrough(const SpareBlock &spare, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                              LONG bCaseBlind);

// The QuickSort's spare block for a column of dwKeys keys that may be
// cyclic: none below RADIX_MIN_KEYS keys, where no subrange reaches the
// radix sort; otherwise as large as the key block when that is small, a
// HANDOFF_SPARE_SHARE of it when large. False, with 913 in the context,
// when refused.
bool TakeHandOffSpare(ExtenderContext *lpContext, DWORD dwKeys, SpareBlock *lpSpare);
