// The failure points of a fault sweep (fault_sweep.h, and the sweep on a
// real terminal in tests/e2e): which heap allocation, DOS call or shell
// request fails, how a point is armed through the platform's hooks, and how
// it is written on a command line ("heap:3", "dos:3D:2", "shell:1", "none")
// for the sweep's driver program.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_limits.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/shell/network_shell.h"

namespace fault_sweep {

// The DOS calls a sweep fails. Each fails with access denied, but a write
// with a full disk (no byte stored and no error), as DOS reports one.
inline constexpr uint8_t kDosFunctions[] = {
    platform::kFaultOpen,     platform::kFaultCreate,    platform::kFaultClose,
    platform::kFaultRead,     platform::kFaultWrite,     platform::kFaultSeek,
    platform::kFaultFileTime, platform::kFaultFindFirst, platform::kFaultFindNext,
    platform::kFaultDelete,   platform::kFaultRename,    platform::kFaultMakeDirectory};
inline constexpr int kDosFunctionCount = sizeof kDosFunctions;

inline uint16_t DosErrorFor(uint8_t function) {
  return function == platform::kFaultWrite ? 0 : platform::kDosAccessDenied;
}

enum class Source { kNone, kHeap, kDos, kShell };

struct Point {
  Source source = Source::kNone;
  uint8_t function = 0;  // the DOS function, for kDos
  uint32_t nth = 0;      // 1 = the flow's first of its kind
};

inline std::string Label(const Point& point) {
  char text[64];
  switch (point.source) {
    case Source::kNone:
      return "no fault";
    case Source::kHeap:
      std::snprintf(text, sizeof text, "heap allocation %u", point.nth);
      break;
    case Source::kDos:
      std::snprintf(text, sizeof text, "DOS call %02Xh number %u", point.function, point.nth);
      break;
    case Source::kShell:
      std::snprintf(text, sizeof text, "shell request %u", point.nth);
      break;
  }
  return text;
}

// The point as one command-line argument, and back; false for anything
// else than the four forms.
inline std::string PointArgument(const Point& point) {
  char text[32];
  switch (point.source) {
    case Source::kNone:
      return "none";
    case Source::kHeap:
      std::snprintf(text, sizeof text, "heap:%u", point.nth);
      break;
    case Source::kDos:
      std::snprintf(text, sizeof text, "dos:%02X:%u", point.function, point.nth);
      break;
    case Source::kShell:
      std::snprintf(text, sizeof text, "shell:%u", point.nth);
      break;
  }
  return text;
}

inline bool ParsePointArgument(const char* text, Point* point) {
  *point = Point{};
  if (std::strcmp(text, "none") == 0) return true;
  unsigned function = 0, nth = 0;
  char rest = 0;
  if (std::sscanf(text, "heap:%u%c", &nth, &rest) == 1) {
    point->source = Source::kHeap;
  } else if (std::sscanf(text, "dos:%2x:%u%c", &function, &nth, &rest) == 2) {
    point->source = Source::kDos;
    point->function = static_cast<uint8_t>(function);
  } else if (std::sscanf(text, "shell:%u%c", &nth, &rest) == 1) {
    point->source = Source::kShell;
  } else {
    return false;
  }
  point->nth = nth;
  return nth > 0;
}

struct Counts {
  uint32_t heap = 0;
  uint32_t dos[kDosFunctionCount] = {};
  uint32_t shell = 0;
};

inline Counts CountsNow() {
  Counts counts;
  counts.heap = platform::HeapAllocationCount();
  for (int i = 0; i < kDosFunctionCount; ++i)
    counts.dos[i] = platform::DosCallCount(kDosFunctions[i]);
  counts.shell = platform::ShellRequestCount();
  return counts;
}

inline Counts CountsBetween(const Counts& begin, const Counts& end) {
  Counts counts;
  counts.heap = end.heap - begin.heap;
  for (int i = 0; i < kDosFunctionCount; ++i) counts.dos[i] = end.dos[i] - begin.dos[i];
  counts.shell = end.shell - begin.shell;
  return counts;
}

// How far a run came towards the point: the uses of the point's kind.
inline uint32_t Reached(const Counts& counts, const Point& point) {
  if (point.source == Source::kHeap) return counts.heap;
  for (int i = 0; i < kDosFunctionCount; ++i)
    if (point.source == Source::kDos && kDosFunctions[i] == point.function) return counts.dos[i];
  return counts.shell;
}

// Counts as one line of numbers (heap, each DOS function, shell), and back.
inline std::string CountsLine(const Counts& counts) {
  std::string line = std::to_string(counts.heap);
  for (uint32_t count : counts.dos) line += " " + std::to_string(count);
  return line + " " + std::to_string(counts.shell) + "\n";
}

inline bool ParseCountsLine(const std::string& line, Counts* counts) {
  const char* p = line.c_str();
  char* end = nullptr;
  uint32_t values[kDosFunctionCount + 2];
  for (uint32_t& value : values) {
    const unsigned long number = std::strtoul(p, &end, 10);
    if (end == p) return false;
    value = static_cast<uint32_t>(number);
    p = end;
  }
  counts->heap = values[0];
  for (int i = 0; i < kDosFunctionCount; ++i) counts->dos[i] = values[1 + i];
  counts->shell = values[kDosFunctionCount + 1];
  return true;
}

// Every point of a flow with these counts, heap first, then each DOS
// function, then the shell.
template <typename Visit>
void ForEachPoint(const Counts& counts, Visit visit) {
  for (uint32_t n = 1; n <= counts.heap; ++n) visit(Point{Source::kHeap, 0, n});
  for (int i = 0; i < kDosFunctionCount; ++i)
    for (uint32_t n = 1; n <= counts.dos[i]; ++n) visit(Point{Source::kDos, kDosFunctions[i], n});
  for (uint32_t n = 1; n <= counts.shell; ++n) visit(Point{Source::kShell, 0, n});
}

// Arms the point: its use, counted from now, fails.
inline void ArmFault(const Point& point) {
  switch (point.source) {
    case Source::kNone:
      break;
    case Source::kHeap:
      platform::HeapFailAllocation(point.nth);
      break;
    case Source::kDos:
      platform::DosFailCall(point.function, point.nth, DosErrorFor(point.function));
      break;
    case Source::kShell:
      platform::ShellFailRequest(point.nth);
      break;
  }
}

inline void ClearFaults() {
  platform::HeapFailAllocation(0);
  platform::DosClearFaults();
  platform::ShellClearFaults();
}

}  // namespace fault_sweep
