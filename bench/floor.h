// The floors a loaded extender is timed against: the host requests a
// function must make for a call, made by the host's own side through its
// services, with none of the extender's work. A sort's floor describes
// the array, creates the result, fetches every row's key and copies every
// row into the place the sort gives it; the copy of a text goes out of the
// host's string space and back in a store, as the host accepts texts.
#pragma once

#include <vector>

#include "refhost/refhost.h"

namespace hostfloor {

// How a floor hands a fetched text back in its store: copied out of the
// host's string space first, or in the very record the get filled, which
// the host refuses for a text (status 17), so that a floor leaving out
// the copy fails instead of being timed.
enum class TextStore { Copied, AsFetched };

// A sort's requests for the rows of hArray ordered by the key in dwColumn,
// orders[n] the source row of result row n; the result array goes to
// *lphResult (the caller frees it, and empties the string space as a
// call's end does). Returns 0, or the status of the first request the host
// refused, at which the floor stops.
LONG SortFloor(refhost::Host &host, refhost::ArrayHandle hArray, DWORD dwColumn,
               const std::vector<DWORD> &order, refhost::ArrayHandle *lphResult,
               TextStore store = TextStore::Copied);

// A scan's requests: the description of a one-dimensional array and nPasses
// fetches of each element, as ArrayItemLocate (one pass) and ArrayToList
// (two: measure, then build) make them. Returns 0 or the first refusal.
LONG ScanFloor(refhost::Host &host, refhost::ArrayHandle hArray, int nPasses);

// The source row of each result row of a sort of hArray (of one or two
// dimensions) by its column
// dwColumn, as the extender the host runs arranges them: found by sorting
// a two-column array of each row's key and its number. Throws
// std::runtime_error when that sort fails.
std::vector<DWORD> SortedOrder(refhost::Host &host, refhost::ArrayHandle hArray, DWORD dwColumn,
                               LONG nSortCode);

}  // namespace hostfloor
