// The DOS heap: the settings' size is a real limit, the largest block is
// true, freed blocks merge, and allocation N can be made to fail.
#include "platform/pc/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/settings.h"
#include "platform/terminal/headless.h"

using namespace platform;

namespace {

// Starts the headless machine afresh with a heap of heap_kb kilobytes; each test calls it first,
// because the sizes it expects need an otherwise empty heap.
void StartWithHeap(uint32_t heap_kb) {
  WorkstationSettings settings;
  settings.heap_kb = heap_kb;
  HeadlessStart({}, settings);
}

TEST(Heap, TheSettingsSizeIsARealLimit) {
  StartWithHeap(64);
  const size_t largest = HeapLargestBlock();
  // The heap's own bookkeeping comes out of the 65536 bytes, so the largest block must lie between
  // 65473 and 65535.
  EXPECT_LT(largest, 64u * 1024u);
  EXPECT_GT(largest, 64u * 1024u - 64u);
  EXPECT_EQ(HeapAlloc(largest + 1), nullptr);
  void* all = HeapAlloc(largest);
  ASSERT_NE(all, nullptr);
  std::memset(all, 0xAB, largest);
  EXPECT_EQ(HeapLargestBlock(), 0u);
  EXPECT_EQ(HeapAlloc(1), nullptr);
  HeapFree(all);
  EXPECT_EQ(HeapLargestBlock(), largest);
}

TEST(Heap, FreedNeighboursMergeAndTheLargestBlockIsTrue) {
  StartWithHeap(16);
  std::vector<void*> blocks;
  while (void* block = HeapAlloc(1000)) blocks.push_back(block);  // 1008 bytes each
  ASSERT_GE(blocks.size(), 4u);
  const size_t tail = HeapLargestBlock();
  // The leftover tail must be smaller than a freed block, or it could be the largest block
  // reported below.
  ASSERT_LT(tail, 1000u);
  HeapFree(blocks[0]);
  HeapFree(blocks[2]);
  EXPECT_EQ(HeapLargestBlock(), 1008u) << "two holes apart do not add up";
  // 2016 bytes are free in the two holes, but blocks[1] still separates them.
  EXPECT_EQ(HeapAlloc(1009), nullptr);
  HeapFree(blocks[1]);
  // 3024 + 32 = 3056: the headers of blocks 1 and 2 become usable space, so 3000 bytes fit below.
  EXPECT_EQ(HeapLargestBlock(), 3 * 1008u + 2 * 16u) << "three neighbours and two headers merge";
  HeapFree(blocks[1]);  // a second free is ignored
  HeapFree(nullptr);
  EXPECT_EQ(HeapLargestBlock(), 3 * 1008u + 2 * 16u);
  void* merged = HeapAlloc(3000);
  EXPECT_EQ(merged, blocks[0]) << "first fit";
}

TEST(Heap, FailAllocationN) {
  StartWithHeap(64);
  const uint32_t count_before = HeapAllocationCount();
  // The count runs from this call: the third HeapAlloc fails, and the fourth succeeds again.
  HeapFailAllocation(3);
  void* first = HeapAlloc(10);
  void* second = HeapAlloc(10);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(HeapAlloc(10), nullptr);
  void* fourth = HeapAlloc(10);
  EXPECT_NE(fourth, nullptr);
  HeapFailAllocation(0);
  EXPECT_EQ(HeapAllocationCount(), count_before + 4) << "the failed one counts too";
  HeapFree(first);
  HeapFree(second);
  HeapFree(fourth);
}

}  // namespace
