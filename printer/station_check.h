// A line-by-line check of a print-station file for an administrator: what
// the scanner (printer_list.h) would skip, cut or misread, each named with
// its line. Pure: bytes in, problems out; never reads past the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class StationProblemKind {
  kLfOnly,          // a line ended by LF alone: the next line is no entry
  kCrOnly,          // a line ended by CR alone: the next line is no entry
  kFirstLineEntry,  // an entry on the first line, which is never read as one
  kNotAnEntry,      // a line that is not "LPTn=" or "COMn=" followed by a name
  kNoEquals,        // LPTn or COMn without "=" directly after the port
  kNoComma,         // a name without "," (and queue ID) after it
  kNameCut,         // a name of more than 255 bytes: cut, its next byte taken as ","
  kNameBytes,       // a name with control bytes or UTF-8 where code page 437 is read
  kNoQueueId,       // no digits after ",": read as queue ID 0
  kQueueIdRange,    // a queue ID beyond 4294967295 (or below -2147483648)
};

struct StationProblem {
  size_t line = 0;  // 1 for the first line
  StationProblemKind kind = StationProblemKind::kNotAnEntry;
  std::string detail;  // the bytes or number concerned, printable ASCII
};

// An entry as the check reads it, for the caller's own checks (the queue
// IDs against the bindery).
struct StationLine {
  size_t line = 0;
  std::string name;  // the name's bytes (at most 255)
  uint32_t queue_id = 0;
};

void CheckStationFile(const uint8_t* data, size_t size, std::vector<StationProblem>* problems,
                      std::vector<StationLine>* entries);
