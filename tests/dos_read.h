// What a DOS open and read of a path gives, for tests that check which
// file a DOS name reaches: the file's first bytes, or "code N" for the DOS
// error of the open ("read code N" for one of the read).
#pragma once
#include <string>

#include "platform/dos/dos.h"

inline std::string ReadThroughDos(const char* path) {
  uint16_t handle = 0;
  if (const uint16_t code = platform::DosOpen(path, platform::kOpenRead, &handle))
    return "code " + std::to_string(code);
  char buffer[256];
  uint16_t got = 0;
  const uint16_t code = platform::DosRead(handle, buffer, sizeof buffer, &got);
  platform::DosClose(handle);
  return code == platform::kDosOk ? std::string(buffer, got) : "read code " + std::to_string(code);
}
