// Arrangements of n sort keys, given as ranks (0 the least, equal ranks
// equal keys): the cases a sort is timed and tested on, the bad ones of a
// middle-pivot quicksort among them. Shared by the tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace arrangements {

enum class Arrangement { Random, Sorted, Reversed, OrganPipe, AllEqual, MiddleKiller };

inline const char *NameOf(Arrangement a)
{
    switch (a) {
    case Arrangement::Random: return "random";
    case Arrangement::Sorted: return "sorted";
    case Arrangement::Reversed: return "reversed";
    case Arrangement::OrganPipe: return "organpipe";
    case Arrangement::AllEqual: return "equal";
    case Arrangement::MiddleKiller: return "killer";
    }
    return "?";
}

// Ranks that make the middle record of every range the range's greatest
// key, for a Hoare partition whose pivot is the record at (lo + hi) / 2:
// the pivot then trades places with the last record and the range shrinks
// by one, so the sort is quadratic and a recursion into the left part
// goes n deep. Built by running that partition backwards on positions.
inline std::vector<std::uint32_t> MiddleKillerRanks(std::uint32_t n)
{
    std::vector<std::uint32_t> origin(n);
    std::iota(origin.begin(), origin.end(), 0u);
    std::vector<std::uint32_t> ranks(n, 0);
    if (n < 2) return ranks;
    for (std::uint32_t hi = n - 1; hi >= 1; --hi) {
        const std::uint32_t mid = hi / 2;
        ranks[origin[mid]] = hi;
        std::swap(origin[mid], origin[hi]);
    }
    return ranks;
}

// Distinct ranks except for AllEqual and for the equal pairs of the organ
// pipe (0, 1, ..., k, ..., 1, 0); Random has duplicates as chance gives.
inline std::vector<std::uint32_t> Ranks(Arrangement a, std::uint32_t n, std::uint32_t nSeed = 1)
{
    std::vector<std::uint32_t> ranks(n);
    switch (a) {
    case Arrangement::Random: {
        std::mt19937 rng(nSeed);
        std::uniform_int_distribution<std::uint32_t> pick(0, n - 1);
        for (auto &r : ranks) r = pick(rng);
        break;
    }
    case Arrangement::Sorted:
        std::iota(ranks.begin(), ranks.end(), 0u);
        break;
    case Arrangement::Reversed:
        for (std::uint32_t i = 0; i < n; ++i) ranks[i] = n - 1 - i;
        break;
    case Arrangement::OrganPipe:
        for (std::uint32_t i = 0; i < n; ++i) ranks[i] = std::min(i, n - 1 - i);
        break;
    case Arrangement::AllEqual:
        break;
    case Arrangement::MiddleKiller:
        ranks = MiddleKillerRanks(n);
        break;
    }
    return ranks;
}

}  // namespace arrangements
