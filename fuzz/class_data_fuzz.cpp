// The class files as they come from disk: any bytes as a student file (read
// in text mode) and as the first bytes of a class description file. The
// Roster stays inside its entries, every entry is a 50-column line, and the
// description is cut to 80 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "distribution/class_data.h"
#include "platform/terminal/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    platform::HeadlessStart();
    started = true;
  }
  const char* bytes = reinterpret_cast<const char*>(data);

  char description[kClassDescriptionChars + 1];
  const long scan = static_cast<long>(size < 128 ? size : 128);
  if (FindClassDescription(bytes, scan, description, kClassDescriptionChars) == 0 &&
      std::strlen(description) > static_cast<size_t>(kClassDescriptionChars)) {
    std::abort();
  }

  // Text mode never delivers more bytes than the file's length, which is
  // below 32768; the fuzzer's input stands for the data read.
  if (size >= static_cast<size_t>(kStudentFileLimitBytes)) return 0;
  Roster roster;
  // Never more students than lines.
  const long lines = 1 + static_cast<long>(std::count(bytes, bytes + size, '\n'));
  if (BuildRoster(bytes, static_cast<long>(size), size % 2 == 1, roster) == 0) {
    if (roster.count > lines) std::abort();
    for (int i = 0; i < roster.count; ++i) {
      if (roster.items[i][kStudentEntryBytes - 1] != '\0') std::abort();
      char home[kHomeDirNameChars + 1];
      HomeDirName(roster.items[i], home);
      if (home[0] != '\\' || home[9] != '.' || home[kHomeDirNameChars] != '\0') std::abort();
    }
  }
  FreeRoster(roster);
  return 0;
}
