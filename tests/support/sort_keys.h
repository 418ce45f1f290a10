// What the tests of the sort's files build alike: keys as the gathering
// leaves them, the plain middle-pivot QuickSort every faster sort must
// agree with record for record, the abbreviation of a text worked out
// apart from the extender, and a column's keys gathered from a host array.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "functions/sort/gather.h"
#include "functions/sort/key.h"
#include "functions/sort/order.h"
#include "functions/sort/quicksort.h"
#include "refhost/refhost.h"
#include "support/context_test.h"

inline constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();

// Keys as the gathering leaves them; their texts live as long as the
// factory or until Clear.
class KeyFactory {
public:
    SortKey Integer(DWORD dwRow, LONG l, DWORD fExtra = 0)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_INT | fExtra;
        k.lValue = l;
        if (fExtra & WV_FLOAT) k.dValue = l;
        return k;
    }
    // An integer element after the gathering: its double and its text too.
    SortKey Number(DWORD dwRow, LONG l)
    {
        SortKey k = Integer(dwRow, l, WV_FLOAT | WV_STRING);
        k.lpString = Keep(std::to_string(l));
        return k;
    }
    // A double, with the text the gathering made for it when one is given.
    SortKey Floating(DWORD dwRow, double d, const char *lpszText = nullptr)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_FLOAT;
        k.dValue = d;
        if (lpszText) {
            k.fType |= WV_STRING;
            k.lpString = Keep(lpszText);
        }
        return k;
    }
    // A text, with further forms announced but left zero.
    SortKey Text(DWORD dwRow, const std::string &s, DWORD fExtra = 0)
    {
        SortKey k{};
        k.dwRow = dwRow;
        k.fType = WV_STRING | fExtra;
        k.lpString = Keep(s);
        return k;
    }
    // A text that reads as the integer l, after the gathering.
    SortKey ParsedText(DWORD dwRow, const std::string &s, LONG l)
    {
        SortKey k = Text(dwRow, s, WV_INT | WV_FLOAT);
        k.lValue = l;
        k.dValue = l;
        return k;
    }
    // A copy of s that stays put while the factory lives.
    LPSTR Keep(const std::string &s)
    {
        texts.push_back(s);
        return texts.back().data();
    }

    // Forgets every text kept so far.
    void Clear() { texts.clear(); }

private:
    std::deque<std::string> texts;
};

// Records are moved whole: every field must travel with its row.
inline bool SameRecords(const std::vector<SortKey> &a, const std::vector<SortKey> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n].dwRow != b[n].dwRow || a[n].fType != b[n].fType || a[n].lValue != b[n].lValue ||
            std::memcmp(&a[n].dValue, &b[n].dValue, sizeof(double)) != 0 || a[n].lpString != b[n].lpString ||
            a[n].uPrefix != b[n].uPrefix)
            return false;
    return true;
}

// A text's abbreviation worked out apart from the extender: its first
// eight bytes (NULs past its end), each through the case map when folded,
// read as the digits of a number in base 256, the first digit highest.
inline std::uint64_t ExpectedPrefix(const char *lpszText, LONG bCaseBlind)
{
    std::string bytes(lpszText);
    bytes.resize(8, '\0');
    std::uint64_t u = 0;
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        u = u * 256 + (bCaseBlind ? LowerTable[b] : b);
    }
    return u;
}

// Keys as the gathering leaves them for a sort in one case mode: every
// text carries its abbreviation in that mode.
inline std::vector<SortKey> Abbreviated(std::vector<SortKey> keys, LONG bCaseBlind)
{
    for (SortKey &key : keys)
        if (key.fType & WV_STRING) key.uPrefix = ExpectedPrefix(key.lpString, bCaseBlind);
    return keys;
}

// The middle-pivot quicksort in its plain form: recursion into both parts, the
// left first. The extender's version loops over the larger part instead;
// the parts are disjoint, so the outcome must be the same.
inline void PlainQuickSort(SortKey *lpKeys, LONG lo, LONG hi, LONG bCaseBlind, int nDepth = 1,
                           int *lpnMaxDepth = nullptr)
{
    if (hi <= lo) return;
    if (lpnMaxDepth) *lpnMaxDepth = std::max(*lpnMaxDepth, nDepth);
    const SortKey pivot = lpKeys[(lo + hi) / 2];
    LONG i = lo, j = hi;
    while (i <= j) {
        while (i != hi && Key1GreaterThanKey2(&pivot, &lpKeys[i], bCaseBlind)) ++i;
        while (j != lo && Key1GreaterThanKey2(&lpKeys[j], &pivot, bCaseBlind)) --j;
        if (i <= j) {
            std::swap(lpKeys[i], lpKeys[j]);
            ++i;
            --j;
        }
    }
    if (lo < j) PlainQuickSort(lpKeys, lo, j, bCaseBlind, nDepth + 1, lpnMaxDepth);
    if (i < hi) PlainQuickSort(lpKeys, i, hi, bCaseBlind, nDepth + 1, lpnMaxDepth);
}

// Sorts one copy of the keys with sort(lpKeys, nKeys) and another by the
// plain QuickSort's steps: they must come out the same records in the
// same places.
template <typename Sort>
testing::AssertionResult SortsAsThePlainQuickSort(const std::vector<SortKey> &keys, LONG bCaseBlind, Sort sort)
{
    const LONG nKeys = static_cast<LONG>(keys.size());
    std::vector<SortKey> expected = keys;
    PlainQuickSort(expected.data(), 0, nKeys - 1, bCaseBlind);
    std::vector<SortKey> actual = keys;
    sort(actual.data(), nKeys);
    if (SameRecords(actual, expected)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not the plain QuickSort's arrangement of " << nKeys << " keys";
}

// Runs work on a thread of its own whose stack holds nStackBytes, as a
// host's thread with a small stack would: a sort that nests deeper than it
// should overflows it and brings the test program down.
inline void RunOnAStackOf(size_t nStackBytes, const std::function<void()> &work)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, nStackBytes), 0);
    const auto run = [](void *lpWork) -> void * {
        (*static_cast<const std::function<void()> *>(lpWork))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()> *>(&work)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

// The sort a call makes of its usable keys, classification included, as
// SortsAsThePlainQuickSort calls a sort.
inline auto ByClassifyAndSort(ExtenderContext *lpContext, LONG bCaseBlind)
{
    return [lpContext, bCaseBlind](SortKey *lpKeys, LONG nKeys) {
        ClassifyAndSortKeys(lpContext, lpKeys, nKeys, bCaseBlind);
    };
}

// Case-blind order needs LowerTable, the sort of numbers a context for its
// call block, and the gathering a host with arrays.
class SortKeysTest : public ContextTest, public KeyFactory {
protected:
    void TearDown() override
    {
        ReleaseGathered();
        ContextTest::TearDown();
    }

    // The usable keys the gathering makes of a one-dimensional array of
    // these elements, its column 0, in row order, for a sort in the case
    // mode of bCaseBlind; none when it fails (the error in the context).
    // The keys point into the array's texts, which live until
    // ReleaseGathered.
    std::vector<SortKey> Gather(const std::vector<refhost::Value> &elements, LONG bCaseBlind)
    {
        const DWORD dwRows = static_cast<DWORD>(elements.size());
        const refhost::ArrayHandle hArray =
            host.NewArray({dwRows}, [&](const refhost::Subscript &sub) { return elements[sub.dwIndex[0]]; });
        gathered.push_back(hArray);
        WilValue vvArray = ToRecord(refhost::Value(hArray));
        SortKey *lpKeys = nullptr;
        LONG nUsable = 0;
        ArraySortGetKeys(Context(), &vvArray, 0, dwRows, 0, bCaseBlind, &lpKeys, &nUsable);
        if (Context()->nError != 0) return {};
        return std::vector<SortKey>(lpKeys, lpKeys + nUsable);
    }

    // Ends what the gatherings took, as the end of a call does: their key
    // blocks and the host's texts, and their arrays.
    void ReleaseGathered()
    {
        FreeMemChain(Context());
        host.ReleaseStringSpace();
        for (const refhost::ArrayHandle hArray : gathered) host.FreeArray(hArray);
        gathered.clear();
    }

private:
    std::vector<refhost::ArrayHandle> gathered;
};

// The keys are gathered through the reference host bound to the context.
using GatheredKeysTest = SortKeysTest;
