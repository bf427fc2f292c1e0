// LoadTextFile: a whole DOS text file read into the caller's buffer through
// the run-time library in text mode (CR LF arrives as LF, Ctrl-Z ends it);
// ReadAll: the read loop for a file opened in either mode.
#include "platform/dos/crt.h"
#include "toolkit/text_utils.h"

size_t LoadTextFile(const char* path, char* buffer, size_t size) {
  const int handle = platform::CrtOpen(path, platform::kCrtRead | platform::kCrtText);
  if (handle < 0) return 0;
  size_t stored = 0;
  while (stored < size) {
    const size_t room = size - stored;
    const int got = platform::CrtRead(handle, buffer + stored,
                                      static_cast<unsigned>(room < 0x8000 ? room : 0x8000));
    if (got <= 0) break;
    stored += static_cast<size_t>(got);
  }
  // The file was only read and its bytes are stored: its close can change
  // nothing of them.
  (void)platform::CrtClose(handle);
  return stored;
}

long ReadAll(int handle, char* buffer, long size) {
  long total = 0;
  while (total < size) {
    const long room = size - total;
    const int got = platform::CrtRead(handle, buffer + total,
                                      static_cast<unsigned>(room < 0x8000 ? room : 0x8000));
    if (got < 0) return -1;
    if (got == 0) break;
    total += got;
  }
  return total;
}
