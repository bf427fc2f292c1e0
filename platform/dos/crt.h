// The C run-time library's file functions above the DOS handles, as the
// programs' own code uses them: open, read, write, close, seek and length,
// in text or binary mode. Every function returns -1 on failure and leaves the
// DOS error code in LastDosError, which the toolkit's directory search
// (FindFirst, FindNext) sets as well.
//
// Text mode (kCrtText): reading turns CR LF into LF and stops at a Ctrl-Z
// (1Ah), which ends the data as on DOS; writing turns LF into CR LF.
// Binary mode (kCrtBinary, the default) moves bytes unchanged.
#pragma once
#include <cstdint>

// The DOS error code of the last failing call of these functions and of
// the toolkit's directory search: declared here alone.
extern uint16_t LastDosError;

namespace platform {

enum CrtFlags : unsigned {
  kCrtRead = 1u << 0,      // open for reading
  kCrtWrite = 1u << 1,     // open for writing (both: read and write)
  kCrtCreate = 1u << 2,    // create the file when it is missing
  kCrtTruncate = 1u << 3,  // an existing file is cut to length 0 in place
                           // (its directory entry stays; a read-only file fails)
  kCrtAppend = 1u << 4,    // every write goes to the end of the file
  kCrtText = 1u << 5,
  kCrtBinary = 1u << 6,
};

// Returns the DOS handle, or -1. kCrtCreate|kCrtTruncate is DOS create
// (3Ch); kCrtCreate alone opens an existing file and creates a missing one.
[[nodiscard]] int CrtOpen(const char* path, unsigned flags);
// Bytes stored in buffer (0 at the end of the data), or -1. A text read
// reads ahead and steps back over the bytes it did not give; when that seek
// fails, the read fails (LastDosError the seek's code), and so does every
// read after it until CrtSeek sets the position again.
[[nodiscard]] int CrtRead(int handle, void* buffer, unsigned count);
// Bytes of buffer written, or -1. Fewer than count on a full disk (no error
// is set then: DOS reports a short write, not a failure).
[[nodiscard]] int CrtWrite(int handle, const void* buffer, unsigned count);
[[nodiscard]] int CrtClose(int handle);  // 0 or -1
// New position, or -1. origin is kSeekSet, kSeekCurrent or kSeekEnd (dos.h).
[[nodiscard]] long CrtSeek(int handle, long offset, int origin);
// The file's length in bytes, the position left where it was; or -1.
[[nodiscard]] long CrtLength(int handle);

}  // namespace platform
