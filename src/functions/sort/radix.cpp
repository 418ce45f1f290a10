// The radix sort of numbers and texts. It orders records by their radix
// key, an unsigned 64-bit number whose order is the values' order (for a
// text its abbreviation, which orders its first bytes); records of an
// equal radix key are then put in order by their rows, which never tie,
// or, for texts that go on past their abbreviations, by the next bytes.
// Long runs are split in place, runs that fit the spare block go through
// it, short runs are finished by insertion.
#include "functions/sort/radix.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "functions/sort/before.h"

namespace {

// The radix sort splits a run by at most this many bits of its keys at a
// time: 256 buckets, whose counts and ends take two kilobytes of stack.
constexpr int RADIX_BITS = 8;
constexpr int RADIX_BUCKETS = 1 << RADIX_BITS;
// A run this short is finished by insertion: its few moves cost less than
// counting it into buckets.
constexpr DWORD INSERTION_MAX_KEYS = 16;
// The narrowest digit of the radix sort through the spare space: 16
// buckets, for short runs whose counts would otherwise cost more than
// their moves.
constexpr int LSD_MIN_DIGIT_BITS = 4;
// The digits of the radix sort through the spare space may be this many
// bits wider than it would take them, where at most this many of them
// then cover a run's radix keys in fewer passes.
constexpr int LSD_WIDE_EXTRA_BITS = 2;
constexpr int LSD_WIDE_MAX_DIGITS = 2;
// Records fetched ahead of the next place of a bucket while distributing
// in place: two cache lines, so that the place is at hand when the
// bucket's turn comes again.
constexpr DWORD PREFETCH_KEYS = 4;
// Exchange chains followed at once while distributing in place: enough to
// keep several fetches from memory under way.
constexpr int DISTRIBUTION_HANDS = 4;
// Sets the top bit of an unsigned radix key: negative numbers below positive.
constexpr std::uint64_t FLOAT_SIGN = 0x8000000000000000ull;
constexpr DWORD INTEGER_SIGN = 0x80000000u;

// The least and the greatest radix key of a run of records, and the low
// bits in which all of them agree (none when unknown).
struct Span {
    std::uint64_t uLow;
    std::uint64_t uHigh;
    int nSharedLowBits = 0;
};

// The span of a run, with the low bits its radix keys share: the doubles
// and integers of a column often share trailing zeros, whose digits the
// radix sort through the spare space then needs neither count nor move.
template <typename RadixKey>
Span SpanOf(const SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf)
{
    const std::uint64_t uFirst = keyOf(lpKeys[0]);
    Span span = {uFirst, uFirst};
    std::uint64_t uDiffer = 0;
    for (DWORD n = 1; n < dwKeys; ++n) {
        const std::uint64_t u = keyOf(lpKeys[n]);
        span.uLow = std::min(span.uLow, u);
        span.uHigh = std::max(span.uHigh, u);
        uDiffer |= u ^ uFirst;
    }
    span.nSharedLowBits = uDiffer ? std::countr_zero(uDiffer) : 0;
    return span;
}

// An integer as an unsigned number of the same order.
struct IntegerRadixKey {
    static constexpr bool bRowKey = false;

    std::uint64_t operator()(const SortKey &key) const
    {
        return static_cast<DWORD>(key.lValue) ^ INTEGER_SIGN;
    }
};

// A double's bits as an unsigned number of the same order; negative zero
// is made zero first, since the two are equal and tie by row.
struct FloatRadixKey {
    static constexpr bool bRowKey = false;

    std::uint64_t operator()(const SortKey &key) const
    {
        std::uint64_t u;
        std::memcpy(&u, &key.dValue, sizeof u);
        u = (u << 1) != 0 ? u : 0;
        // All bits flipped for a negative number, the sign bit alone for a
        // positive one.
        const std::uint64_t uFlip = (std::uint64_t{0} - (u >> 63)) | FLOAT_SIGN;
        return u ^ uFlip;
    }
};

// The row: it orders the records of one value, and no two records share it.
struct RowRadixKey {
    static constexpr bool bRowKey = true;

    std::uint64_t operator()(const SortKey &key) const { return key.dwRow; }
};

// A text's abbreviation, made at nOffset bytes into texts that agree in
// all the bytes before it.
template <bool bFold>
struct PrefixRadixKey {
    static constexpr bool bRowKey = false;

    std::uint64_t operator()(const SortKey &key) const { return key.uPrefix; }

    int nOffset;
};

// Re-abbreviation goes this many times deeper (past 40 bytes of a common
// stem): each level may hold a split's bucket ends on the stack, so the
// levels are bounded, and a run still alike past them is finished by
// comparison, which needs no stack per byte.
constexpr int PREFIX_MAX_LEVELS = 4;

// Splits in place nest at most this deep, each RADIX_BITS bits further down
// than the one it sorts a bucket of: down a 64-bit radix key (a number, or
// a text's abbreviation at each of its PREFIX_MAX_LEVELS + 1 offsets, all
// but the last of which tie), then down a 32-bit row. Each holds a
// kilobyte of bucket ends on the stack while the ones below it run.
constexpr int MAX_NESTED_SPLITS = (PREFIX_MAX_LEVELS + 1) * (64 / RADIX_BITS) + 32 / RADIX_BITS;
// The stack a host's thread must spare the sort is chosen (and tested) for
// this many kilobytes of bucket ends.
static_assert(MAX_NESTED_SPLITS * sizeof(DWORD[RADIX_BUCKETS]) == 44 * 1024,
              "the nesting of splits in place changed: see the radix sort's small-stack test");

// Insertion into the ordered front: records 0 to n - 1 are in order when
// record n is placed, and the scan for its place stops at the run's start.
template <typename Before>
void InsertionSort(SortKey *lpKeys, DWORD dwKeys)
{
    for (DWORD n = 1; n < dwKeys; ++n) {
        const SortKey key = lpKeys[n];
        DWORD j = n;
        for (; j > 0 && Before{}(key, lpKeys[j - 1]); --j) lpKeys[j] = lpKeys[j - 1];
        lpKeys[j] = key;
    }
}

// A run split by the top RADIX_BITS bits in which its radix keys differ:
// bucket (radix key - uLow) >> nShift, of dwBuckets. Every radix key of
// the run lies in span; each bucket spans below 2^nShift radix keys,
// RADIX_BITS bits fewer than the run (or holds one radix key).
template <typename RadixKey>
class SpanSplit {
public:
    SpanSplit(const RadixKey &keyOf, const Span &span) : keyOf(keyOf), uLow(span.uLow)
    {
        const std::uint64_t uWidth = span.uHigh - span.uLow;
        nShift = std::max(0, static_cast<int>(std::bit_width(uWidth)) - RADIX_BITS);
        dwBuckets = static_cast<DWORD>(uWidth >> nShift) + 1;
    }

    DWORD operator()(const SortKey &key) const { return static_cast<DWORD>((keyOf(key) - uLow) >> nShift); }

    DWORD dwBuckets;

private:
    RadixKey keyOf;
    std::uint64_t uLow;
    int nShift;
};

// A split that follows where a run's radix keys lie: the run's span cut into
// RADIX_BUCKETS coarse parts, and each part that holds radix keys given
// buckets of its own over its own span, in proportion to its records. The
// doubles of a column crowd into the few coarse parts of the exponents in
// use, which then still share out all the buckets among them. Each bucket
// spans less than a coarse part, RADIX_BITS bits fewer than the run.
template <typename RadixKey>
class FittedSplit {
public:
    FittedSplit(const SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, const Span &span)
        : coarse(keyOf, span), keyOf(keyOf)
    {
        DWORD dwCount[RADIX_BUCKETS] = {};
        Span parts[RADIX_BUCKETS];
        for (DWORD n = 0; n < dwKeys; ++n) {
            const DWORD c = coarse(lpKeys[n]);
            const std::uint64_t u = keyOf(lpKeys[n]);
            parts[c] = dwCount[c]++ ? Span{std::min(parts[c].uLow, u), std::max(parts[c].uHigh, u)}
                                    : Span{u, u};
        }
        DWORD dwParts = 0;
        for (DWORD c = 0; c < coarse.dwBuckets; ++c) dwParts += dwCount[c] != 0;
        // A part of m records gets at most 1 + m * (RADIX_BUCKETS - parts) / n
        // buckets (a power of two of them), so all the parts together get at
        // most RADIX_BUCKETS.
        dwBuckets = 0;
        for (DWORD c = 0; c < coarse.dwBuckets; ++c) {
            dwBase[c] = dwBuckets;
            nShiftOf[c] = 0;
            // An empty part holds no span, and no record ever asks for its low.
            if (!dwCount[c]) continue;
            uLowOf[c] = parts[c].uLow;
            const std::uint64_t uShare = 1 + std::uint64_t{dwCount[c]} * (RADIX_BUCKETS - dwParts) / dwKeys;
            const int nBits = static_cast<int>(std::bit_width(uShare)) - 1;
            const std::uint64_t uWidth = parts[c].uHigh - parts[c].uLow;
            nShiftOf[c] = std::max(0, static_cast<int>(std::bit_width(uWidth)) - nBits);
            dwBuckets += static_cast<DWORD>(uWidth >> nShiftOf[c]) + 1;
        }
    }

    DWORD operator()(const SortKey &key) const
    {
        const DWORD c = coarse(key);
        return dwBase[c] + static_cast<DWORD>((keyOf(key) - uLowOf[c]) >> nShiftOf[c]);
    }

    DWORD dwBuckets;

private:
    SpanSplit<RadixKey> coarse;
    RadixKey keyOf;
    DWORD dwBase[RADIX_BUCKETS];
    std::uint64_t uLowOf[RADIX_BUCKETS];
    int nShiftOf[RADIX_BUCKETS];
};

// The number of records in each bucket of a split.
template <typename Bucketer>
void CountBuckets(const SortKey *lpKeys, DWORD dwKeys, const Bucketer &bucketOf, DWORD *dwCount)
{
    std::fill_n(dwCount, bucketOf.dwBuckets, 0);
    for (DWORD n = 0; n < dwKeys; ++n) ++dwCount[bucketOf(lpKeys[n])];
}

// Moves every record, in place, into its bucket, given the buckets' counts
// in dwEnd, and leaves there where each bucket ends: afterwards the buckets
// stand in order, each a contiguous run.
template <typename Bucketer>
void DistributeByBucket(SortKey *lpKeys, DWORD dwKeys, const Bucketer &bucketOf, DWORD *dwEnd)
{
    DWORD dwNext[RADIX_BUCKETS];
    DWORD dwStart = 0;
    for (DWORD b = 0; b < bucketOf.dwBuckets; ++b) {
        dwNext[b] = dwStart;
        dwStart += dwEnd[b];
        dwEnd[b] = dwStart;
    }
    // Invariant: the records of bucket b before dwNext[b] belong there.
    // A hand works on one bucket b at a time: the record at dwNext[b]
    // either belongs there (and the bucket grows by one) or is exchanged
    // with the record at dwNext[d] of its own bucket d, which then grows.
    // Every step places one record for good, so the hands stop after n
    // steps; while a record of bucket d stands outside it, the counts (taken
    // of these very records) leave dwNext[d] below dwEnd[d]. The hands hold
    // different buckets, so their steps never touch the same place, and
    // their chains of exchanges are independent: a step of one need not
    // wait for the memory another is fetching.
    DWORD dwHand[DISTRIBUTION_HANDS];
    DWORD dwFree = 0;  // the first bucket no hand has taken yet
    int nHands = 0;
    for (; nHands < DISTRIBUTION_HANDS && dwFree < bucketOf.dwBuckets; ++dwFree)
        if (dwNext[dwFree] < dwEnd[dwFree]) dwHand[nHands++] = dwFree;
    while (nHands > 0) {
        for (int h = 0; h < nHands; ++h) {
            const DWORD b = dwHand[h];
            if (dwNext[b] == dwEnd[b]) {
                while (dwFree < bucketOf.dwBuckets && dwNext[dwFree] == dwEnd[dwFree]) ++dwFree;
                if (dwFree < bucketOf.dwBuckets)
                    dwHand[h] = dwFree++;
                else
                    dwHand[h--] = dwHand[--nHands];
                continue;
            }
            SortKey &slot = lpKeys[dwNext[b]];
            const DWORD d = bucketOf(slot);
            if (d == b) {
                ++dwNext[b];
                continue;
            }
            __builtin_prefetch(&lpKeys[std::min(dwNext[d] + PREFETCH_KEYS, dwKeys - 1)]);
            std::swap(slot, lpKeys[dwNext[d]++]);
        }
    }
}

// Distributes a run in place and leaves the ends of its buckets in dwEnd;
// returns the number of buckets. Split by the top bits of the span while
// every bucket then fits the spare space; otherwise by a split fitted to
// where the radix keys lie, since each bucket still too long would cost
// another pass of exchanges.
template <typename RadixKey>
DWORD DistributeInPlace(SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, const Span &span,
                        DWORD dwSpare, DWORD *dwEnd)
{
    const SpanSplit<RadixKey> split(keyOf, span);
    CountBuckets(lpKeys, dwKeys, split, dwEnd);
    if (*std::max_element(dwEnd, dwEnd + split.dwBuckets) <= dwSpare) {
        DistributeByBucket(lpKeys, dwKeys, split, dwEnd);
        return split.dwBuckets;
    }
    const FittedSplit<RadixKey> fitted(lpKeys, dwKeys, keyOf, span);
    CountBuckets(lpKeys, dwKeys, fitted, dwEnd);
    DistributeByBucket(lpKeys, dwKeys, fitted, dwEnd);
    return fitted.dwBuckets;
}

// The digits of the radix sort through the spare space: how many, and
// how wide each.
struct LsdDigits {
    int nCount;
    int nBits;
};

// Digits of nWidthBits bits for a run of dwKeys records, each wide enough
// that its counts cost little beside the run. Where two digits up to
// LSD_WIDE_EXTRA_BITS wider cover the width in fewer passes, they are
// taken instead: a pass moves every record, while the counts those bits
// add cost less for a run this long.
LsdDigits DigitsFor(DWORD dwKeys, int nWidthBits)
{
    const int nBits = std::clamp(static_cast<int>(std::bit_width(dwKeys)) - 1, LSD_MIN_DIGIT_BITS, RADIX_BITS);
    const int nCount = (nWidthBits + nBits - 1) / nBits;
    const int nWideBits = nBits + LSD_WIDE_EXTRA_BITS;
    const int nWideCount = (nWidthBits + nWideBits - 1) / nWideBits;
    if (nWideCount < nCount && nWideCount <= LSD_WIDE_MAX_DIGITS)
        return {nWideCount, (nWidthBits + nWideCount - 1) / nWideCount};
    return {nCount, nBits};
}

// A stable least-significant-digit radix sort of a run through the spare
// space, which holds at least as many records: digits of the radix key's
// offset from the span's least, past the low bits every record shares,
// lowest first; a digit that every record shares is skipped, its pass
// would move nothing. The run ends where it started.
template <typename RadixKey>
void LsdSortThroughSpare(SortKey *lpKeys, SortKey *lpSpare, DWORD dwKeys, const RadixKey &keyOf,
                         const Span &span)
{
    const int nLow = span.nSharedLowBits;
    const auto offsetOf = [&keyOf, &span, nLow](const SortKey &key) { return (keyOf(key) - span.uLow) >> nLow; };
    const LsdDigits digits =
        DigitsFor(dwKeys, static_cast<int>(std::bit_width((span.uHigh - span.uLow) >> nLow)));
    const int nDigits = digits.nCount;
    const int nDigitBits = digits.nBits;
    const DWORD dwDigitBuckets = DWORD{1} << nDigitBits;
    // Counts of every digit, taken in one pass. An offset has 64 bits at
    // most, and digits of b bits need (64 / b rounded up) << b counts,
    // which grows with b: the widest narrow digits need the most, as many
    // as the widest two.
    static_assert(LSD_WIDE_MAX_DIGITS << (RADIX_BITS + LSD_WIDE_EXTRA_BITS) <= (64 / RADIX_BITS) << RADIX_BITS,
                  "the wide digits' counts fit the narrow digits' room");
    DWORD dwCount[(64 / RADIX_BITS) << RADIX_BITS];
    std::fill_n(dwCount, static_cast<DWORD>(nDigits) * dwDigitBuckets, 0);
    for (DWORD n = 0; n < dwKeys; ++n) {
        const std::uint64_t u = offsetOf(lpKeys[n]);
        for (int d = 0; d < nDigits; ++d)
            ++dwCount[d * dwDigitBuckets + ((u >> (d * nDigitBits)) & (dwDigitBuckets - 1))];
    }
    const std::uint64_t uFirst = offsetOf(lpKeys[0]);
    SortKey *lpFrom = lpKeys;
    SortKey *lpTo = lpSpare;
    for (int d = 0; d < nDigits; ++d) {
        const int nShift = d * nDigitBits;
        DWORD *lpCount = dwCount + d * dwDigitBuckets;
        if (lpCount[(uFirst >> nShift) & (dwDigitBuckets - 1)] == dwKeys) continue;
        DWORD dwStart = 0;
        for (DWORD b = 0; b < dwDigitBuckets; ++b) {
            const DWORD dwHere = lpCount[b];
            lpCount[b] = dwStart;
            dwStart += dwHere;
        }
        for (DWORD n = 0; n < dwKeys; ++n)
            lpTo[lpCount[(offsetOf(lpFrom[n]) >> nShift) & (dwDigitBuckets - 1)]++] = lpFrom[n];
        std::swap(lpFrom, lpTo);
    }
    if (lpFrom != lpKeys) std::copy_n(lpFrom, dwKeys, lpKeys);
}

template <typename RadixKey, typename Before>
void RadixSortSpan(SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, Span span, SortKey *lpSpare,
                   DWORD dwSpare);

template <typename Before, typename RadixKey>
void SortTies(SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, SortKey *lpSpare, DWORD dwSpare);
template <typename Before, bool bFold>
void SortTies(SortKey *lpKeys, DWORD dwKeys, const PrefixRadixKey<bFold> &keyOf, SortKey *lpSpare,
              DWORD dwSpare);

// Sorts a run of any length, measuring its span only when it is too long
// for insertion.
template <typename RadixKey, typename Before>
void SortRun(SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, SortKey *lpSpare, DWORD dwSpare)
{
    if (dwKeys <= INSERTION_MAX_KEYS)
        InsertionSort<Before>(lpKeys, dwKeys);
    else
        RadixSortSpan<RadixKey, Before>(lpKeys, dwKeys, keyOf, SpanOf(lpKeys, dwKeys, keyOf), lpSpare,
                                        dwSpare);
}

// A run of one number: its records in order by row.
template <typename Before, typename RadixKey>
void SortTies(SortKey *lpKeys, DWORD dwKeys, const RadixKey &, SortKey *lpSpare, DWORD dwSpare)
{
    SortRun<RowRadixKey, Before>(lpKeys, dwKeys, RowRadixKey{}, lpSpare, dwSpare);
}

// A run of one abbreviation: texts that end inside it are equal and go by
// row; texts that run past it agree in every byte so far, so the next
// PREFIX_BYTES bytes decide, abbreviated in their place and sorted the
// same way. The run's records get their first abbreviation back after,
// so that each record leaves the sort as it came.
template <typename Before, bool bFold>
void SortTies(SortKey *lpKeys, DWORD dwKeys, const PrefixRadixKey<bFold> &keyOf, SortKey *lpSpare,
              DWORD dwSpare)
{
    const std::uint64_t uPrefix = lpKeys[0].uPrefix;
    if (EndsInPrefix(uPrefix)) {
        SortRun<RowRadixKey, Before>(lpKeys, dwKeys, RowRadixKey{}, lpSpare, dwSpare);
        return;
    }
    const int nOffset = keyOf.nOffset + PREFIX_BYTES;
    if (nOffset > PREFIX_MAX_LEVELS * PREFIX_BYTES) {
        std::sort(lpKeys, lpKeys + dwKeys, Before{});
        return;
    }
    for (DWORD n = 0; n < dwKeys; ++n) lpKeys[n].uPrefix = TextPrefix<bFold>(lpKeys[n].lpString + nOffset);
    SortRun<PrefixRadixKey<bFold>, Before>(lpKeys, dwKeys, PrefixRadixKey<bFold>{nOffset}, lpSpare, dwSpare);
    for (DWORD n = 0; n < dwKeys; ++n) lpKeys[n].uPrefix = uPrefix;
}

// Puts the records of each run of one radix key, which a sort by radix
// key alone leaves in any order, in their final order.
template <typename RadixKey, typename Before>
void OrderTies(SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, SortKey *lpSpare, DWORD dwSpare)
{
    for (DWORD dwStart = 0; dwStart < dwKeys;) {
        const std::uint64_t u = keyOf(lpKeys[dwStart]);
        DWORD dwEnd = dwStart + 1;
        while (dwEnd < dwKeys && keyOf(lpKeys[dwEnd]) == u) ++dwEnd;
        if (dwEnd - dwStart > 1) SortTies<Before>(lpKeys + dwStart, dwEnd - dwStart, keyOf, lpSpare, dwSpare);
        dwStart = dwEnd;
    }
}

// Sorts a run longer than INSERTION_MAX_KEYS whose radix keys lie in span, in
// place, into the order of value and then row. A run that fits the spare
// space by a radix sort through it, its ties then ordered by row; one too
// long for it is split in place by the top bits in which its radix keys
// differ, and each bucket sorted the same way. A run of one radix key is
// sorted by row. At most MAX_NESTED_SPLITS splits in place hold their
// bucket ends on the stack at once, beside the counts (8 kilobytes) of the
// radix sort through the spare space at the bottom.
template <typename RadixKey, typename Before>
void RadixSortSpan(SortKey *lpKeys, DWORD dwKeys, const RadixKey &keyOf, Span span, SortKey *lpSpare,
                   DWORD dwSpare)
{
    if (span.uLow == span.uHigh) {
        // Rows never tie, so a run of one row is a single record.
        if constexpr (!RadixKey::bRowKey) SortTies<Before>(lpKeys, dwKeys, keyOf, lpSpare, dwSpare);
        return;
    }
    if (dwKeys <= dwSpare) {
        LsdSortThroughSpare(lpKeys, lpSpare, dwKeys, keyOf, span);
        if constexpr (!RadixKey::bRowKey) OrderTies<RadixKey, Before>(lpKeys, dwKeys, keyOf, lpSpare, dwSpare);
        return;
    }
    DWORD dwEnd[RADIX_BUCKETS];
    const DWORD dwBuckets = DistributeInPlace(lpKeys, dwKeys, keyOf, span, dwSpare, dwEnd);
    DWORD dwStart = 0;
    for (DWORD b = 0; b < dwBuckets; dwStart = dwEnd[b++])
        SortRun<RadixKey, Before>(lpKeys + dwStart, dwEnd[b] - dwStart, keyOf, lpSpare, dwSpare);
}

}  // namespace

void RadixSortIntegers(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare)
{
    SortRun<IntegerRadixKey, IntegerBefore>(lpKeys, dwKeys, IntegerRadixKey{}, lpSpare, dwSpare);
}

void RadixSortFloats(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare)
{
    SortRun<FloatRadixKey, FloatBefore>(lpKeys, dwKeys, FloatRadixKey{}, lpSpare, dwSpare);
}

void RadixSortTexts(SortKey *lpKeys, DWORD dwKeys, SortKey *lpSpare, DWORD dwSpare, LONG bCaseBlind)
{
    if (bCaseBlind)
        SortRun<PrefixRadixKey<true>, TextBefore<true>>(lpKeys, dwKeys, PrefixRadixKey<true>{0}, lpSpare, dwSpare);
    else
        SortRun<PrefixRadixKey<false>, TextBefore<false>>(lpKeys, dwKeys, PrefixRadixKey<false>{0}, lpSpare,
                                                          dwSpare);
}
