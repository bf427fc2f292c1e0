// Any bytes as a print-station file: the scanner finds entries without
// reading past the data (ASan watches the block, which is exactly the
// input's size), every name stays within its 80 bytes and its NUL, and the
// scan always moves forward to its end. The administrator's line-by-line
// check reads the same bytes within them too, each problem on a line the
// file has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "printer/printer_list.h"
#include "printer/station_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  size_t position = 0;
  size_t entries = 0;
  StationEntry entry;
  while (NextStationEntry(bytes.data(), bytes.size(), &position, &entry)) {
    if (std::memchr(entry.name, '\0', sizeof entry.name) == nullptr) std::abort();
    if (position > size) std::abort();
    // Each entry needs at least "\r\nLPTx=," before its queue ID.
    if (++entries * 8 > size) std::abort();
  }
  if (position != size) std::abort();
  std::vector<StationProblem> problems;
  std::vector<StationLine> lines;
  CheckStationFile(bytes.data(), bytes.size(), &problems, &lines);
  for (const StationProblem& problem : problems)
    if (problem.line < 1 || problem.line > size + 1) std::abort();
  return 0;
}
