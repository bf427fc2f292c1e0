// What a DOS directory search (find-first, find-next) shows, for tests that
// check which names, attributes and sizes a folder gives: every entry in
// find order, read from a DTA of the search's own through the DTA's view,
// with the caller's DTA put back after.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dta.h"

struct DosFound {
  std::string name;
  uint8_t attributes = 0;
  uint32_t size = 0;
};

// Every entry a search of pattern with the attribute mask finds; *last,
// when given, gets the code that ended the search (18 when it ran to its end).
inline std::vector<DosFound> SearchThroughDos(const std::string& pattern, uint16_t mask,
                                              uint16_t* last = nullptr) {
  std::vector<DosFound> found;
  uint8_t dta[platform::DtaLayout::kBytes] = {};
  uint8_t* const saved = platform::DosGetDta();
  platform::DosSetDta(dta);
  const platform::DtaView record(dta);
  uint16_t code = platform::DosFindFirst(pattern.c_str(), mask);
  for (; code == platform::kDosOk; code = platform::DosFindNext())
    found.push_back({record.Name(), record.Attributes(), record.Size()});
  platform::DosSetDta(saved);  // dta goes out of scope
  if (last != nullptr) *last = code;
  return found;
}

// The DOS names alone.
inline std::vector<std::string> NamesThroughDos(const std::string& pattern, uint16_t mask,
                                                uint16_t* last = nullptr) {
  std::vector<std::string> names;
  for (const DosFound& found : SearchThroughDos(pattern, mask, last)) names.push_back(found.name);
  return names;
}
