// One copy: the buffer is the largest heap block at the moment, every block
// goes through one DOS read and one DOS write (nothing is resolved or
// allocated on that path), and the destination is written as a safe replace
// of the DOS layer, so that a failure at any point leaves it as it was.
#include "distribution/copy_file.h"

#include <cstring>

#include "distribution/dos_path_text.h"
#include "distribution/messages.h"
#include "platform/dos/dos.h"
#include "platform/pc/heap.h"

namespace {

constexpr int kNoBuffer = 255;
constexpr int kFullDisk = 28;
constexpr uint16_t kNoHandle = 0xFFFF;

// Moves the source's bytes into the destination; 0 or the ErrorCode.
int CopyBytes(uint16_t source, uint16_t destination, uint8_t* buffer, uint16_t buffer_bytes) {
  uint32_t length = 0;
  uint32_t position = 0;
  uint16_t code = platform::DosSeek(source, 0, platform::kSeekEnd, &length);
  if (code == 0) code = platform::DosSeek(source, 0, platform::kSeekSet, &position);
  if (code != 0) return code;
  for (uint32_t remaining = length; remaining > 0;) {
    const uint16_t chunk =
        remaining < buffer_bytes ? static_cast<uint16_t>(remaining) : buffer_bytes;
    uint16_t got = 0;
    if (platform::DosRead(source, buffer, chunk, &got) != 0) return kErrorReadFailed;
    // Fewer bytes than the length promised: the source changed under us.
    if (got != chunk) return kErrorReadFailed;
    for (uint16_t written = 0; written < got;) {
      uint16_t put = 0;
      if (platform::DosWrite(destination, buffer + written, static_cast<uint16_t>(got - written),
                             &put) != 0)
        return kErrorWriteFailed;
      if (put == 0) return kFullDisk;  // DOS reports a full disk as a short write
      written = static_cast<uint16_t>(written + put);
    }
    remaining -= got;
  }
  return 0;
}

int CopyStamp(uint16_t source, uint16_t destination) {
  uint16_t time = 0;
  uint16_t date = 0;
  uint16_t code = FileDateTime(false, source, &time, &date);
  if (code == 0) code = FileDateTime(true, destination, &time, &date);
  return code;
}

}  // namespace

size_t LargestBlock() {
  for (size_t size = kLargestCopyBlock; size > 0; size /= 2) {
    if (void* block = platform::HeapAlloc(size)) {
      platform::HeapFree(block);
      return size;
    }
  }
  return 0;
}

uint16_t FileDateTime(bool set, uint16_t handle, uint16_t* time, uint16_t* date) {
  if (set) return platform::DosSetFileTime(handle, *time, *date);
  uint16_t got_time = 0;
  uint16_t got_date = 0;
  const uint16_t code = platform::DosGetFileTime(handle, &got_time, &got_date);
  if (code == 0) {
    *time = got_time;
    *date = got_date;
  }
  return code;
}

int CopyFile(const char* source, const char* destination, char mode) {
  if (std::strlen(source) > static_cast<size_t>(kPathChars) ||
      std::strlen(destination) > static_cast<size_t>(kPathChars))
    return kErrorPathTooLong;
  const bool replace = mode == 'C' || mode == 'c';
  const size_t size = LargestBlock();
  auto* buffer = static_cast<uint8_t*>(size == 0 ? nullptr : platform::HeapAlloc(size));
  if (buffer == nullptr) return kNoBuffer;

  // One way out: whatever was opened is closed (a replacement discarded
  // unless it was put in place) and the buffer freed.
  uint16_t from = kNoHandle;
  uint16_t to = kNoHandle;
  int error = platform::DosOpen(source, platform::kOpenRead, &from);
  if (error != 0) from = kNoHandle;
  if (error == 0 && replace) {
    // The same-file test and the create in one resolution of the destination.
    bool same_file = false;
    error = platform::DosCreateReplacementUnlessSame(from, destination, &to, &same_file);
    if (error != 0 || same_file) to = kNoHandle;
    if (same_file) error = kErrorSameFile;
  } else if (error == 0) {
    if (platform::DosSameFile(from, destination)) error = kErrorSameFile;
    if (error == 0) error = platform::DosOpen(destination, platform::kOpenReadWrite, &to);
    if (error != 0) to = kNoHandle;
  }
  if (error == 0 && !replace) {
    uint32_t end = 0;
    error = platform::DosSeek(to, 0, platform::kSeekEnd, &end);
  }
  if (error == 0) error = CopyBytes(from, to, buffer, static_cast<uint16_t>(size));
  if (error == 0) error = CopyStamp(from, to);
  if (to != kNoHandle) {
    if (!replace) {
      const uint16_t code = platform::DosClose(to);
      if (error == 0) error = code;
    } else if (error == 0) {
      error = platform::DosCommitReplacement(to);
    } else {
      platform::DosDiscardReplacement(to);
    }
  }
  if (from != kNoHandle) {
    const uint16_t code = platform::DosClose(from);
    if (error == 0) error = code;
  }
  platform::HeapFree(buffer);
  return error;
}
