// The DOS heap: one arena of the workstation's heap size, handed out first
// fit in 16-byte units with a 16-byte header per block, freed blocks merged
// with their free neighbours. Under AddressSanitizer the free space is
// poisoned, so a program reading past its block is still caught.
//
// The arena comes zeroed from calloc and only the first header is written:
// an arena of hundreds of kilobytes takes host memory only as far as the
// program's blocks reach into it, not all at the start.
#include "platform/pc/heap.h"

#include <cstdlib>
#include <cstring>

#include "platform/pc/machine_parts.h"

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_ASAN 1
#endif
#endif
#ifdef HEAP_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform {
namespace {

constexpr size_t kUnit = 16;
constexpr uint32_t kMagic = 0x48454150;  // "HEAP"

struct Header {
  uint32_t size;  // payload bytes, a multiple of kUnit
  uint32_t free;
  uint32_t magic;
  uint32_t requested;
};
static_assert(sizeof(Header) == kUnit);

// Storage in units of 16 bytes, aligned as malloc aligns; null until the
// first reset or allocation.
Header* arena = nullptr;
size_t arena_units = 0;
uint32_t fail_countdown = 0;
uint32_t allocation_count = 0;  // every HeapAlloc since the last reset
// A header with no free block before it: first fit starts there, and a
// block after it is found from there (the block before it is in use).
size_t first_free = 0;  // in units from the arena's start
// The block the last HeapAlloc gave and the header before it (none when
// that one is in use), so freeing it at once (a buffer of one job) needs
// no walk. Forgotten at every free.
constexpr size_t kNone = static_cast<size_t>(-1);
size_t last_given = kNone;
size_t before_last_given = kNone;

uint8_t* Base() { return reinterpret_cast<uint8_t*>(arena); }
uint8_t* End() { return Base() + arena_units * kUnit; }
Header* At(size_t unit) { return arena + unit; }
size_t UnitOf(const Header* h) { return static_cast<size_t>(h - arena); }
Header* Next(Header* h) {
  return reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(h) + kUnit + h->size);
}
uint8_t* Payload(Header* h) { return reinterpret_cast<uint8_t*>(h) + kUnit; }

}  // namespace

void HeapReset(uint32_t size_bytes) {
  if (arena != nullptr) {
    UNPOISON(Base(), arena_units * kUnit);
    std::free(arena);
    arena = nullptr;
    arena_units = 0;
  }
  const size_t units = size_bytes / kUnit < 2 ? 2 : size_bytes / kUnit;
  arena = static_cast<Header*>(std::calloc(units, kUnit));
  if (arena == nullptr) std::abort();  // the host cannot give the PC its memory
  arena_units = units;
  Header* first = arena;
  first->size = static_cast<uint32_t>((arena_units - 1) * kUnit);
  first->free = 1;
  first->magic = kMagic;
  POISON(Payload(first), first->size);
  fail_countdown = 0;
  allocation_count = 0;
  first_free = 0;
  last_given = kNone;
}

void* HeapAlloc(size_t bytes) {
  ++allocation_count;
  if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
  if (arena == nullptr) HeapReset(400 * 1024);
  if (bytes > arena_units * kUnit) return nullptr;
  const size_t need = bytes == 0 ? kUnit : (bytes + kUnit - 1) / kUnit * kUnit;
  Header* first_seen = nullptr;  // the first free block on the way
  Header* previous = nullptr;    // the header before h; none before the start (in use)
  for (Header* h = At(first_free); reinterpret_cast<uint8_t*>(h) < End();
       previous = h, h = Next(h)) {
    if (h->free && first_seen == nullptr) first_seen = h;
    if (!h->free || h->size < need) continue;
    if (h->size >= need + 2 * kUnit) {
      // Split: the rest stays a free block of its own.
      auto* rest = reinterpret_cast<Header*>(Payload(h) + need);
      UNPOISON(rest, kUnit);
      rest->size = static_cast<uint32_t>(h->size - need - kUnit);
      rest->free = 1;
      rest->magic = kMagic;
      h->size = static_cast<uint32_t>(need);
    }
    h->free = 0;
    h->requested = static_cast<uint32_t>(bytes);
    UNPOISON(Payload(h), bytes);
    // No free block before the first one seen, nor before the block after
    // this one when this was that first one.
    first_free = first_seen == h ? UnitOf(Next(h)) : UnitOf(first_seen);
    last_given = UnitOf(h);
    before_last_given = previous != nullptr && previous->free ? UnitOf(previous) : kNone;
    return Payload(h);
  }
  if (first_seen != nullptr) first_free = UnitOf(first_seen);
  return nullptr;
}

void HeapFree(void* block) {
  if (block == nullptr || arena == nullptr) return;
  auto* bytes = static_cast<uint8_t*>(block);
  if (bytes < Base() + kUnit || bytes >= End()) return;  // not ours
  // Only the start of a block in use is freed: a stray pointer or a second
  // free is ignored (walking the live headers, never reading freed space).
  // The walk starts at the block the last HeapAlloc gave, or at the
  // first-fit start when the block lies after it (the block before that
  // start is in use, so none before it merges), or at the arena's start.
  Header* previous = nullptr;
  Header* h = nullptr;
  if (last_given != kNone && Payload(At(last_given)) == bytes) {
    h = At(last_given);
    previous = before_last_given == kNone ? nullptr : At(before_last_given);
  } else {
    h = reinterpret_cast<uint8_t*>(At(first_free)) < End() && Payload(At(first_free)) <= bytes
            ? At(first_free)
            : arena;
  }
  last_given = kNone;
  while (reinterpret_cast<uint8_t*>(h) < End() && Payload(h) < bytes) {
    previous = h;
    h = Next(h);
  }
  if (reinterpret_cast<uint8_t*>(h) >= End() || Payload(h) != bytes || h->free) return;
  h->free = 1;
  POISON(Payload(h), h->size);
  // No two free blocks are ever neighbours, so only this block's two
  // neighbours can merge with it.
  Header* next = Next(h);
  if (reinterpret_cast<uint8_t*>(next) < End() && next->free) {
    UNPOISON(next, kUnit);
    h->size += static_cast<uint32_t>(kUnit) + next->size;
    POISON(Payload(h), h->size);
  }
  Header* merged = h;
  if (previous != nullptr && previous->free) {
    UNPOISON(h, kUnit);
    previous->size += static_cast<uint32_t>(kUnit) + h->size;
    POISON(Payload(previous), previous->size);
    merged = previous;
  }
  if (UnitOf(merged) < first_free) first_free = UnitOf(merged);
}

size_t HeapLargestBlock() {
  size_t largest = 0;
  if (arena == nullptr) return 0;
  for (Header* h = arena; reinterpret_cast<uint8_t*>(h) < End(); h = Next(h))
    if (h->free && h->size > largest) largest = h->size;
  return largest;
}

size_t HeapFreeBytes() {
  size_t total = 0;
  if (arena == nullptr) return 0;
  for (Header* h = arena; reinterpret_cast<uint8_t*>(h) < End(); h = Next(h))
    if (h->free) total += h->size;
  return total;
}

void HeapFailAllocation(uint32_t n) { fail_countdown = n; }

uint32_t HeapAllocationCount() { return allocation_count; }

}  // namespace platform
