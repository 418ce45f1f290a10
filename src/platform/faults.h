// Test access to the native stand-in's allocator: count live blocks and
// bytes, and make a chosen allocation fail. Not part of either export set.
#pragma once

#include <cstddef>

namespace platform {

// Forgets earlier counts and any planned failure.
void ResetAllocations();
// The nth allocation from now (1 the next) fails; 0 plans none.
void FailAllocationAt(long nAllocation);
// Allocations attempted since the last reset, failed ones included.
long AllocationCount();
// Bytes asked for by the allocations that succeeded since the last reset,
// released or not: the sizes of blocks that are gone by the call's end.
std::size_t AllocatedBytes();
long LiveBlocks();
std::size_t LiveBytes();
// The most bytes live at once since the last reset.
std::size_t PeakBytes();
// VariantClear calls since the last reset.
long VariantClears();

}  // namespace platform
