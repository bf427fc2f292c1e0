// FindFirst and FindNext: the DOS directory search through the toolkit's own
// SearchRecord, with the caller's disk transfer address put back after
// every call, so the caller's file reads and the search never disturb each
// other.
#include "toolkit/directory_search.h"

#include "platform/dos/dos.h"

uint8_t SearchRecord[platform::DtaLayout::kBytes];

namespace {

const char* Finish(uint16_t code) {
  LastDosError = code;
  if (code != platform::kDosOk) return nullptr;
  // The name field always ends within the record.
  SearchRecord[platform::DtaLayout::kName + platform::DtaLayout::kNameChars] = 0;
  return platform::DtaView(SearchRecord).Name();
}

}  // namespace

const char* FindFirst(const char* pattern, uint16_t attributes) {
  uint8_t* saved = platform::DosGetDta();
  platform::DosSetDta(SearchRecord);
  const uint16_t code = platform::DosFindFirst(pattern, attributes);
  platform::DosSetDta(saved);
  return Finish(code);
}

const char* FindNext() {
  uint8_t* saved = platform::DosGetDta();
  platform::DosSetDta(SearchRecord);
  const uint16_t code = platform::DosFindNext();
  platform::DosSetDta(saved);
  return Finish(code);
}
