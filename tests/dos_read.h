// What a DOS open and read of a path gives, for tests that check which
// file a DOS name reaches: the file's first bytes, or "code N" for the DOS
// error of the open ("read code N" for one of the read or the close). The
// open is DosOpen, or the long-name open for a long path.
#pragma once
#include <string>

#include "platform/dos/dos.h"

using DosOpener = uint16_t (*)(const char* path, uint8_t access, uint16_t* handle);

inline std::string ReadThroughDos(const char* path, DosOpener open = platform::DosOpen) {
  uint16_t handle = 0;
  if (const uint16_t code = open(path, platform::kOpenRead, &handle))
    return "code " + std::to_string(code);
  char buffer[256];
  uint16_t got = 0;
  uint16_t code = platform::DosRead(handle, buffer, sizeof buffer, &got);
  if (const uint16_t closed = platform::DosClose(handle); code == platform::kDosOk) code = closed;
  return code == platform::kDosOk ? std::string(buffer, got) : "read code " + std::to_string(code);
}
