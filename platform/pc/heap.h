// The DOS heap: a real limited heap whose size comes from the workstation
// settings. The programs' own allocations come from here, so "not enough
// memory" can happen and the largest-block probe measures something.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

void* HeapAlloc(size_t bytes);  // null when no block is large enough
void HeapFree(void* block);     // null is ignored
size_t HeapLargestBlock();      // largest allocation that would succeed now
size_t HeapFreeBytes();

// Fault injection for tests: allocation number n (1 = the next one) fails;
// 0 turns it off.
void HeapFailAllocation(uint32_t n);
// The allocations asked for since the heap was set up, failed ones included:
// a fault sweep counts a flow's allocations with it, then fails each in turn.
uint32_t HeapAllocationCount();

}  // namespace platform
