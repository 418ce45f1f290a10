// ArraySort and ArraySortNC: a copy of an array whose rows, over a range,
// are ordered by one key element each. Only the small key records move
// while sorting; every row is copied once, straight into its final place.
#include "functions/sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "convert/convert.h"
#include "core/messages.h"
#include "functions/functions.h"
#include "functions/range.h"
#include "host/host.h"

namespace {

// An element offering one of these forms can serve as a key.
constexpr DWORD KEY_FORMS = WV_INT | WV_FLOAT | WV_STRING;
// Host flags that, beside WV_INT, make an element keyless.
constexpr DWORD NOKEY_FLAGS = WV_NOKEY_INT | WV_NOKEY_INT2;
// Texts made from numbers are packed into call blocks of this size, so a
// column of numbers costs a few allocations rather than one per key.
constexpr LONG TEXT_BLOCK_SIZE = 1024;
// Each packed text takes its characters, its NUL and one byte to spare.
constexpr LONG TEXT_SLACK = 2;
// Room for a number's text, whichever conversion writes it.
constexpr int NUMBER_TEXT_SIZE = std::max(LONG_TEXT_SIZE, DOUBLE_TEXT_SIZE);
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
// Records fetched ahead of the next place of a bucket while distributing
// in place: two cache lines, so that the place is at hand when the
// bucket's turn comes again.
constexpr DWORD PREFETCH_KEYS = 4;
// Exchange chains followed at once while distributing in place: enough to
// keep several fetches from memory under way.
constexpr int DISTRIBUTION_HANDS = 4;
// Sets the top bit of an unsigned image: negative numbers below positive.
constexpr std::uint64_t FLOAT_SIGN = 0x8000000000000000ull;
constexpr DWORD INTEGER_SIGN = 0x80000000u;

}  // namespace

// The form is chosen per pair: the richest one both keys share. A NaN is
// unordered against everything and so falls to the row.
LONG Key1GreaterThanKey2(const SortKey *lpKey1, const SortKey *lpKey2, LONG bCaseBlind)
{
    const DWORD dwCommon = lpKey1->fType & lpKey2->fType;
    if (dwCommon & WV_INT) {
        if (lpKey1->lValue != lpKey2->lValue) return lpKey1->lValue > lpKey2->lValue;
    } else if (dwCommon & WV_FLOAT) {
        if (lpKey1->dValue > lpKey2->dValue) return 1;
        if (lpKey1->dValue < lpKey2->dValue) return 0;
    } else {
        const LONG nOrder = CompareStrings(lpKey1->lpString, lpKey2->lpString, bCaseBlind);
        if (nOrder != 0) return nOrder > 0;
    }
    return lpKey1->dwRow > lpKey2->dwRow;
}

// Invariant of the partition: records before i do not sort after the
// pivot, records after j do not sort before it. Both scans are bounded by
// the range itself, so even a cyclic order cannot walk them off the block,
// and every pass leaves two parts strictly smaller than the range. The
// smaller part is sorted by recursion and the larger by the loop, which
// holds the depth to log2 of the range; the parts are disjoint, so the
// order in which they are finished changes nothing.
void QuickSort(SortKey *lpKeys, LONG nLow, LONG nHigh, LONG bCaseBlind)
{
    while (nLow < nHigh) {
        const SortKey pivot = lpKeys[nLow + (nHigh - nLow) / 2];
        LONG i = nLow;
        LONG j = nHigh;
        while (i <= j) {
            while (i < nHigh && Key1GreaterThanKey2(&pivot, &lpKeys[i], bCaseBlind)) ++i;
            while (j > nLow && Key1GreaterThanKey2(&lpKeys[j], &pivot, bCaseBlind)) --j;
            if (i <= j) {
                std::swap(lpKeys[i], lpKeys[j]);
                ++i;
                --j;
            }
        }
        if (j - nLow < nHigh - i) {
            QuickSort(lpKeys, nLow, j, bCaseBlind);
            nLow = i;
        } else {
            QuickSort(lpKeys, i, nHigh, bCaseBlind);
            nHigh = j;
        }
    }
}

namespace {

// A key's numeric forms, as far as the order between two keys goes.
bool IsNumber(const SortKey &key) { return (key.fType & WV_FLOAT) != 0; }
bool IsWord(const SortKey &key) { return (key.fType & (WV_INT | WV_FLOAT)) == 0; }

// What one pass over the keys finds out about their forms.
struct FormSurvey {
    LONG nInt;
    LONG nFloat;
    LONG nWords;        // keys with neither numeric form
    bool bFloatsTotal;  // no NaN, and every integer form equals its double
    bool bAllTexts;
};

FormSurvey SurveyForms(const SortKey *lpKeys, LONG nKeys)
{
    FormSurvey survey = {0, 0, 0, true, true};
    for (LONG n = 0; n < nKeys; ++n) {
        const SortKey &key = lpKeys[n];
        if (key.fType & WV_INT) ++survey.nInt;
        if (IsWord(key)) ++survey.nWords;
        if (key.fType & WV_FLOAT) {
            ++survey.nFloat;
            if (key.dValue != key.dValue) survey.bFloatsTotal = false;
            if ((key.fType & WV_INT) && static_cast<double>(key.lValue) != key.dValue)
                survey.bFloatsTotal = false;
        }
        if (!(key.fType & WV_STRING)) survey.bAllTexts = false;
    }
    return survey;
}

// Where the texts of the numbers stand against the texts of the words:
// ORDER_NUMBERS_FIRST when every number's text sorts before every word,
// ORDER_WORDS_FIRST when after, ORDER_MIXED when they interleave.
template <bool bFold>
KeyOrder SeparateTexts(const SortKey *lpKeys, LONG nKeys)
{
    LPCSTR lpszNumberLow = nullptr, lpszNumberHigh = nullptr;
    LPCSTR lpszWordLow = nullptr, lpszWordHigh = nullptr;
    for (LONG n = 0; n < nKeys; ++n) {
        LPCSTR lpsz = lpKeys[n].lpString;
        LPCSTR &lpszLow = IsWord(lpKeys[n]) ? lpszWordLow : lpszNumberLow;
        LPCSTR &lpszHigh = IsWord(lpKeys[n]) ? lpszWordHigh : lpszNumberHigh;
        if (!lpszLow || CompareStringsAs<bFold>(lpsz, lpszLow) < 0) lpszLow = lpsz;
        if (!lpszHigh || CompareStringsAs<bFold>(lpsz, lpszHigh) > 0) lpszHigh = lpsz;
    }
    if (CompareStringsAs<bFold>(lpszNumberHigh, lpszWordLow) < 0) return ORDER_NUMBERS_FIRST;
    if (CompareStringsAs<bFold>(lpszWordHigh, lpszNumberLow) < 0) return ORDER_WORDS_FIRST;
    return ORDER_MIXED;
}

}  // namespace

// Exact, not heuristic: a class other than ORDER_MIXED is returned only
// when every pair of keys provably compares the way the class says, so
// the order is total and equal to Key1GreaterThanKey2's. Doubles also need
// their integer forms, where present, to equal them: pairs of such keys
// compare as integers, the rest as doubles, and the two orders agree.
// Numbers among words compare with them as texts; when all numbers' texts
// fall on one side of all words, numbers and words form two blocks.
KeyOrder ClassifyKeys(const SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    const FormSurvey survey = SurveyForms(lpKeys, nKeys);
    if (survey.nInt == nKeys) return ORDER_INTEGER;
    if (survey.nFloat == nKeys && survey.bFloatsTotal) return ORDER_FLOAT;
    if (!survey.bAllTexts) return ORDER_MIXED;
    if (survey.nInt <= 1 && survey.nFloat <= 1) return ORDER_TEXT;
    // Every key a number (a double) or a word; a key with an integer form
    // but no double could compare as an integer with a word.
    if (!survey.bFloatsTotal || survey.nFloat + survey.nWords != nKeys || survey.nWords == 0)
        return ORDER_MIXED;
    return bCaseBlind ? SeparateTexts<true>(lpKeys, nKeys) : SeparateTexts<false>(lpKeys, nKeys);
}

namespace {

// "Sorts before" for each total order: the value, then the row.
struct IntegerBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        return a.lValue != b.lValue ? a.lValue < b.lValue : a.dwRow < b.dwRow;
    }
};

// Negative zero equals zero here, as in Key1GreaterThanKey2: the row decides.
struct FloatBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        if (a.dValue < b.dValue) return true;
        if (b.dValue < a.dValue) return false;
        return a.dwRow < b.dwRow;
    }
};

template <bool bFold>
struct TextBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        const LONG nOrder = CompareStringsAs<bFold>(a.lpString, b.lpString);
        return nOrder != 0 ? nOrder < 0 : a.dwRow < b.dwRow;
    }
};

// Numbers and words in two blocks, each in its own order.
template <bool bFold, bool bNumbersFirst>
struct GroupedBefore {
    bool operator()(const SortKey &a, const SortKey &b) const
    {
        const bool bNumberA = IsNumber(a);
        if (bNumberA != IsNumber(b)) return bNumberA == bNumbersFirst;
        return bNumberA ? FloatBefore{}(a, b) : TextBefore<bFold>{}(a, b);
    }
};

// The radix sort orders records by an unsigned 64-bit image of their
// value, whose order is the values' order; records of an equal image are
// then put in order by their rows, which never tie.

// The least and the greatest image of a run of records.
struct Span {
    std::uint64_t uLow;
    std::uint64_t uHigh;
};

template <typename Image>
Span SpanOf(const SortKey *lpKeys, DWORD dwKeys, const Image &image)
{
    Span span = {image(lpKeys[0]), image(lpKeys[0])};
    for (DWORD n = 1; n < dwKeys; ++n) {
        const std::uint64_t u = image(lpKeys[n]);
        span.uLow = std::min(span.uLow, u);
        span.uHigh = std::max(span.uHigh, u);
    }
    return span;
}

// An integer as an unsigned number of the same order.
struct IntegerImage {
    static constexpr bool bRowImage = false;

    std::uint64_t operator()(const SortKey &key) const
    {
        return static_cast<DWORD>(key.lValue) ^ INTEGER_SIGN;
    }
};

// A double's bits as an unsigned number of the same order; negative zero
// is made zero first, since the two are equal and tie by row.
struct FloatImage {
    static constexpr bool bRowImage = false;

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
struct RowImage {
    static constexpr bool bRowImage = true;

    std::uint64_t operator()(const SortKey &key) const { return key.dwRow; }
};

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

// A run split by the top RADIX_BITS bits in which its images differ:
// bucket (image - uLow) >> nShift, of dwBuckets. Every image of the run
// lies in span; each bucket spans below 2^nShift images, RADIX_BITS bits
// fewer than the run (or holds one image).
template <typename Image>
class SpanSplit {
public:
    SpanSplit(const Image &image, const Span &span) : image(image), uLow(span.uLow)
    {
        const std::uint64_t uWidth = span.uHigh - span.uLow;
        nShift = std::max(0, static_cast<int>(std::bit_width(uWidth)) - RADIX_BITS);
        dwBuckets = static_cast<DWORD>(uWidth >> nShift) + 1;
    }

    DWORD operator()(const SortKey &key) const { return static_cast<DWORD>((image(key) - uLow) >> nShift); }

    DWORD dwBuckets;

private:
    Image image;
    std::uint64_t uLow;
    int nShift;
};

// A split that follows where a run's images lie: the run's span cut into
// RADIX_BUCKETS coarse parts, and each part that holds images given
// buckets of its own over its own span, in proportion to its records. The
// doubles of a column crowd into the few coarse parts of the exponents in
// use, which then still share out all the buckets among them. Each bucket
// spans less than a coarse part, RADIX_BITS bits fewer than the run.
template <typename Image>
class FittedSplit {
public:
    FittedSplit(const SortKey *lpKeys, DWORD dwKeys, const Image &image, const Span &span)
        : coarse(image, span), image(image)
    {
        DWORD dwCount[RADIX_BUCKETS] = {};
        Span parts[RADIX_BUCKETS];
        for (DWORD n = 0; n < dwKeys; ++n) {
            const DWORD c = coarse(lpKeys[n]);
            const std::uint64_t u = image(lpKeys[n]);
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
            uLowOf[c] = parts[c].uLow;
            nShiftOf[c] = 0;
            if (!dwCount[c]) continue;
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
        return dwBase[c] + static_cast<DWORD>((image(key) - uLowOf[c]) >> nShiftOf[c]);
    }

    DWORD dwBuckets;

private:
    SpanSplit<Image> coarse;
    Image image;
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
// where the images lie, since each bucket still too long would cost
// another pass of exchanges.
template <typename Image>
DWORD DistributeInPlace(SortKey *lpKeys, DWORD dwKeys, const Image &image, const Span &span, DWORD dwSpare,
                        DWORD *dwEnd)
{
    const SpanSplit<Image> split(image, span);
    CountBuckets(lpKeys, dwKeys, split, dwEnd);
    if (*std::max_element(dwEnd, dwEnd + split.dwBuckets) <= dwSpare) {
        DistributeByBucket(lpKeys, dwKeys, split, dwEnd);
        return split.dwBuckets;
    }
    const FittedSplit<Image> fitted(lpKeys, dwKeys, image, span);
    CountBuckets(lpKeys, dwKeys, fitted, dwEnd);
    DistributeByBucket(lpKeys, dwKeys, fitted, dwEnd);
    return fitted.dwBuckets;
}

// A stable least-significant-digit radix sort of a run through the spare
// space, which holds at least as many records: digits of the image's
// offset from the span's least, lowest first, each wide enough that its
// counts cost little beside the run; a digit that every record shares is
// skipped, its pass would move nothing. The run ends where it started.
template <typename Image>
void LsdSortThroughSpare(SortKey *lpKeys, SortKey *lpSpare, DWORD dwKeys, const Image &image,
                         const Span &span)
{
    const int nDigitBits =
        std::clamp(static_cast<int>(std::bit_width(dwKeys)) - 1, LSD_MIN_DIGIT_BITS, RADIX_BITS);
    const int nWidthBits = static_cast<int>(std::bit_width(span.uHigh - span.uLow));
    const int nDigits = (nWidthBits + nDigitBits - 1) / nDigitBits;
    const DWORD dwDigitBuckets = DWORD{1} << nDigitBits;
    // Counts of every digit, taken in one pass. An offset has 64 bits at
    // most, and digits of b bits need (64 / b rounded up) << b counts,
    // which grows with b: the widest digits need the most.
    DWORD dwCount[(64 / RADIX_BITS) << RADIX_BITS];
    std::fill_n(dwCount, static_cast<DWORD>(nDigits) * dwDigitBuckets, 0);
    for (DWORD n = 0; n < dwKeys; ++n) {
        const std::uint64_t u = image(lpKeys[n]) - span.uLow;
        for (int d = 0; d < nDigits; ++d)
            ++dwCount[d * dwDigitBuckets + ((u >> (d * nDigitBits)) & (dwDigitBuckets - 1))];
    }
    const std::uint64_t uFirst = image(lpKeys[0]) - span.uLow;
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
            lpTo[lpCount[((image(lpFrom[n]) - span.uLow) >> nShift) & (dwDigitBuckets - 1)]++] = lpFrom[n];
        std::swap(lpFrom, lpTo);
    }
    if (lpFrom != lpKeys) std::copy_n(lpFrom, dwKeys, lpKeys);
}

template <typename Image, typename Before>
void RadixSortSpan(SortKey *lpKeys, DWORD dwKeys, const Image &image, Span span, SortKey *lpSpare,
                   DWORD dwSpare);

// Sorts a run of any length, measuring its span only when it is too long
// for insertion.
template <typename Image, typename Before>
void SortRun(SortKey *lpKeys, DWORD dwKeys, const Image &image, SortKey *lpSpare, DWORD dwSpare)
{
    if (dwKeys <= INSERTION_MAX_KEYS)
        InsertionSort<Before>(lpKeys, dwKeys);
    else
        RadixSortSpan<Image, Before>(lpKeys, dwKeys, image, SpanOf(lpKeys, dwKeys, image), lpSpare, dwSpare);
}

// Puts the records of each run of one image, which a sort by image alone
// leaves in any order, in order by row.
template <typename Image, typename Before>
void OrderTiesByRow(SortKey *lpKeys, DWORD dwKeys, const Image &image, SortKey *lpSpare, DWORD dwSpare)
{
    for (DWORD dwStart = 0; dwStart < dwKeys;) {
        const std::uint64_t u = image(lpKeys[dwStart]);
        DWORD dwEnd = dwStart + 1;
        while (dwEnd < dwKeys && image(lpKeys[dwEnd]) == u) ++dwEnd;
        SortRun<RowImage, Before>(lpKeys + dwStart, dwEnd - dwStart, RowImage{}, lpSpare, dwSpare);
        dwStart = dwEnd;
    }
}

// Sorts a run longer than INSERTION_MAX_KEYS whose images lie in span, in
// place, into the order of value and then row. A run that fits the spare
// space by a radix sort through it, its ties then ordered by row; one too
// long for it is split in place by the top bits in which its images
// differ, and each bucket sorted the same way. A run of one image is
// sorted by row. Each split in place reaches RADIX_BITS bits further down,
// so at most 12 of them (a 64-bit image, then a 32-bit row) hold a
// kilobyte of bucket ends on the stack at once, beside the counts (8
// kilobytes) of the radix sort through the spare space at the bottom.
template <typename Image, typename Before>
void RadixSortSpan(SortKey *lpKeys, DWORD dwKeys, const Image &image, Span span, SortKey *lpSpare,
                   DWORD dwSpare)
{
    if (span.uLow == span.uHigh) {
        // Rows never tie, so a run of one row is a single record.
        if constexpr (!Image::bRowImage)
            SortRun<RowImage, Before>(lpKeys, dwKeys, RowImage{}, lpSpare, dwSpare);
        return;
    }
    if (dwKeys <= dwSpare) {
        LsdSortThroughSpare(lpKeys, lpSpare, dwKeys, image, span);
        if constexpr (!Image::bRowImage)
            OrderTiesByRow<Image, Before>(lpKeys, dwKeys, image, lpSpare, dwSpare);
        return;
    }
    DWORD dwEnd[RADIX_BUCKETS];
    const DWORD dwBuckets = DistributeInPlace(lpKeys, dwKeys, image, span, dwSpare, dwEnd);
    DWORD dwStart = 0;
    for (DWORD b = 0; b < dwBuckets; dwStart = dwEnd[b++])
        SortRun<Image, Before>(lpKeys + dwStart, dwEnd[b] - dwStart, image, lpSpare, dwSpare);
}

// Keys already in order need nothing, keys in the reverse order of
// distinct values only their reversal: one pass tells, and it stops at the
// first pair out of place. A run of equal values is not reversed, since
// its rows must stay ascending. True when the keys are in order now.
template <typename Before>
bool PlaceOrderedKeys(SortKey *lpKeys, LONG nKeys, Before before)
{
    if (std::is_sorted(lpKeys, lpKeys + nKeys, before)) return true;
    const auto after = [&before](const SortKey &a, const SortKey &b) { return before(b, a); };
    if (!std::is_sorted(lpKeys, lpKeys + nKeys, after)) return false;
    std::reverse(lpKeys, lpKeys + nKeys);
    return true;
}

// Numbers: radix for many keys, with a fifth of the key block as spare
// space; an introsort, which takes no memory, for few.
template <typename Image, typename Before>
void SortNumbers(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
{
    if (PlaceOrderedKeys(lpKeys, nKeys, Before{})) return;
    if (nKeys < RADIX_MIN_KEYS) {
        std::sort(lpKeys, lpKeys + nKeys, Before{});
        return;
    }
    const DWORD dwKeys = static_cast<DWORD>(nKeys);
    const DWORD dwSpare = dwKeys / RADIX_SPARE_SHARE;
    const std::int64_t llSpareSize = std::int64_t{dwSpare} * static_cast<std::int64_t>(sizeof(SortKey));
    auto *lpSpare = static_cast<SortKey *>(AllocateCounted(lpContext, llSpareSize, ALLOC_CALL));
    if (!lpSpare) return;
    SortRun<Image, Before>(lpKeys, dwKeys, Image{}, lpSpare, dwSpare);
}

// Orders that compare texts: an introsort, n log n and no memory, with the
// comparison for the case switch chosen once.
template <typename Before>
void SortByComparison(SortKey *lpKeys, LONG nKeys)
{
    if (!PlaceOrderedKeys(lpKeys, nKeys, Before{})) std::sort(lpKeys, lpKeys + nKeys, Before{});
}

template <typename BeforeFolded, typename BeforeExact>
void SortTexts(SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (bCaseBlind)
        SortByComparison<BeforeFolded>(lpKeys, nKeys);
    else
        SortByComparison<BeforeExact>(lpKeys, nKeys);
}

}  // namespace

// Only a total order may be handed to std::sort: with a cyclic one its
// unguarded scans could leave the block. ORDER_MIXED keeps the quicksort's
// steps, which are then part of the result.
void SortConsistentKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, KeyOrder order,
                        LONG bCaseBlind)
{
    switch (order) {
    case ORDER_INTEGER:
        SortNumbers<IntegerImage, IntegerBefore>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_FLOAT:
        SortNumbers<FloatImage, FloatBefore>(lpContext, lpKeys, nKeys);
        break;
    case ORDER_TEXT:
        SortTexts<TextBefore<true>, TextBefore<false>>(lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_NUMBERS_FIRST:
        SortTexts<GroupedBefore<true, true>, GroupedBefore<false, true>>(lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_WORDS_FIRST:
        SortTexts<GroupedBefore<true, false>, GroupedBefore<false, false>>(lpKeys, nKeys, bCaseBlind);
        break;
    case ORDER_MIXED:
        QuickSort(lpKeys, 0, nKeys - 1, bCaseBlind);
        break;
    }
}

void SortUsableKeys(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys, LONG bCaseBlind)
{
    if (nKeys < 2) return;
    SortConsistentKeys(lpContext, lpKeys, nKeys, ClassifyKeys(lpKeys, nKeys, bCaseBlind), bCaseBlind);
}

namespace {

// An integer the host marks with either no-key flag is keyless too.
bool IsUsableKey(DWORD fType)
{
    if (!(fType & KEY_FORMS)) return false;
    return !((fType & WV_INT) && (fType & NOKEY_FLAGS));
}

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
              DWORD dwColumn, SortKey *lpKeys, FormCounts *lpCounts)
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
            ++lpCounts->nString;
        }
    }
    return nUsable;
}

// Pass 2: plain texts that read as integers. Returns the keys now holding
// an integer form.
LONG AddIntegerForms(SortKey *lpKeys, LONG nKeys, LONG nInt)
{
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if (key.fType == WV_STRING && StringToLong(key.lpString, &key.lValue)) {
            key.fType |= WV_INT;
            ++nInt;
        }
    }
    return nInt;
}

// A floating form from the integer form (exact) or from a text that reads
// as a number; false when the key has neither.
bool MakeFloatingForm(SortKey *lpKey)
{
    if (lpKey->fType & WV_INT) {
        lpKey->dValue = static_cast<double>(lpKey->lValue);
        return true;
    }
    return (lpKey->fType & WV_STRING) && StringToDouble(lpKey->lpString, &lpKey->dValue);
}

// Pass 3: floating forms for the keys without one. Returns the keys now
// holding a floating form.
LONG AddFloatingForms(SortKey *lpKeys, LONG nKeys, LONG nFloat)
{
    for (LONG n = 0; n < nKeys; ++n) {
        SortKey &key = lpKeys[n];
        if ((key.fType & WV_FLOAT) || !MakeFloatingForm(&key)) continue;
        key.fType |= WV_FLOAT;
        ++nFloat;
    }
    return nFloat;
}

// Pass 4: a text for every number, packed into text blocks. A key without
// a text has a floating form by now, an integer one perhaps as well.
void AddTexts(ExtenderContext *lpContext, SortKey *lpKeys, LONG nKeys)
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
        lpNext += nLength + TEXT_SLACK;
        nLeft -= nLength + TEXT_SLACK;
    }
}

}  // namespace

// Each stop skips only work no comparison would use: after it every pair
// of keys shares an integer or a floating form, or every key has a text.
void ArraySortGetKeys(ExtenderContext *lpContext, WilValue *lpvvArray, DWORD dwFirstRow,
                      std::int64_t llRows, DWORD dwColumn, SortKey **lplpKeys, LONG *lpnUsable)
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
    const LONG nUsable = ReadKeys(lpContext, lpvvArray, dwFirstRow, nRows, dwColumn, lpKeys, &counts);
    if (lpContext->nError) return;
    *lpnUsable = nUsable;
    if (counts.nInt == nUsable) return;
    if (AddIntegerForms(lpKeys, nUsable, counts.nInt) == nUsable) return;
    if (counts.nFloat == nUsable) return;
    if (AddFloatingForms(lpKeys, nUsable, counts.nFloat) == nUsable) return;
    if (counts.nString == nUsable) return;
    AddTexts(lpContext, lpKeys, nUsable);
}

namespace {

// Both arrays have the source's shape, so the fill value is never stored.
// Returns false when the copy failed and the call must end.
bool CopyRow(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpInfo,
             DWORD dwSourceRow, DWORD dwDestRow)
{
    CopyArrayRow(lpContext, lpvvSource, lpInfo, dwSourceRow, &lpContext->vvResult, lpInfo, dwDestRow,
                 &lpContext->vvZero);
    return lpContext->nError == 0;
}

// A range of one row: the result is a plain copy. Every row is attempted
// even after a failure; the error standing at the end is the call's.
void CopyAllRows(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpInfo)
{
    for (DWORD dwRow = 0; dwRow < lpInfo->dwDim[0]; ++dwRow)
        CopyArrayRow(lpContext, lpvvSource, lpInfo, dwRow, &lpContext->vvResult, lpInfo, dwRow,
                     &lpContext->vvZero);
}

// Fills the result row by row: the rows before the range, the sorted keys
// (reversed for a descending sort), the keyless rows in source order (the
// back of the block holds them last first), then the rows after the range.
// Stops at the first row that fails.
void CopySortedRows(ExtenderContext *lpContext, WilValue *lpvvSource, const ArrayInfo *lpInfo,
                    DWORD dwFirstRow, LONG nRows, const SortKey *lpKeys, LONG nUsable,
                    LONG bDescending)
{
    DWORD dwDest = 0;
    for (; dwDest < dwFirstRow; ++dwDest)
        if (!CopyRow(lpContext, lpvvSource, lpInfo, dwDest, dwDest)) return;
    for (LONG n = 0; n < nUsable; ++n) {
        const SortKey &key = lpKeys[bDescending ? nUsable - 1 - n : n];
        if (!CopyRow(lpContext, lpvvSource, lpInfo, key.dwRow, dwDest++)) return;
    }
    for (LONG n = nRows - 1; n >= nUsable; --n)
        if (!CopyRow(lpContext, lpvvSource, lpInfo, lpKeys[n].dwRow, dwDest++)) return;
    for (; dwDest < lpInfo->dwDim[0]; ++dwDest)
        if (!CopyRow(lpContext, lpvvSource, lpInfo, dwDest, dwDest)) return;
}

}  // namespace

// ArraySort(array [, descending [, column [, first [, last]]]]), and
// ArraySortNC with bCaseBlind: vvResult gets a new array of the source's
// shape whose rows first to last stand in the order of their element
// (row, nColumn, 0, 0, 0); rows outside the range keep their places and
// keyless rows follow the sorted ones in source order. Raises 111 for a
// key column past the array, 913 for memory, and the host's messages.
void ArraySorter(ExtenderContext *lpContext, WilValue *lpvvArray, LONG bDescending, LONG bCaseBlind,
                 LONG nColumn, LONG nFirstRow, LONG nLastRow)
{
    ArrayInfo info;
    GetArrayInfo(lpContext, lpvvArray, &info);
    if (lpContext->nError) return;
    if (ColumnOutside(&info, nColumn)) {
        SetError(lpContext, MSG_SORT_COLUMN);
        return;
    }
    CreateArray(lpContext, &lpContext->vvResult, &info);
    if (lpContext->nError) return;

    // A first row past the array is kept: the fetch beyond it fails. Rows
    // 0 to 2^31 - 1 wrap the count negative, and such a range takes the
    // short path.
    const RowRange range = SettleRowRange(&info, nFirstRow, nLastRow, KEEP_FIRST_ROW);
    const DWORD dwFirst = static_cast<DWORD>(range.nFirst);
    const LONG nCount = RowCount(range);
    if (nCount < 2) {
        CopyAllRows(lpContext, lpvvArray, &info);
        return;
    }

    Allocate(lpContext, ROW_COPY_WORK_SPACE, ALLOC_WORK);
    if (lpContext->nError) return;
    SortKey *lpKeys = nullptr;
    LONG nUsable = 0;
    ArraySortGetKeys(lpContext, lpvvArray, dwFirst, nCount,
                     static_cast<DWORD>(nColumn), &lpKeys, &nUsable);
    if (lpContext->nError) return;
    SortUsableKeys(lpContext, lpKeys, nUsable, bCaseBlind);
    if (lpContext->nError) return;
    CopySortedRows(lpContext, lpvvArray, &info, dwFirst, nCount, lpKeys, nUsable,
                   bDescending);
}
