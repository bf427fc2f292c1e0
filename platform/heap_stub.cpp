// Placeholder heap until the DOS heap lands: host allocations, no limit.
#include <cstdlib>

#include "platform/heap.h"

namespace platform {

void* HeapAlloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void HeapFree(void* block) { std::free(block); }
size_t HeapLargestBlock() { return 400 * 1024; }
size_t HeapFreeBytes() { return 400 * 1024; }
void HeapFailAllocation(uint32_t) {}

}  // namespace platform
