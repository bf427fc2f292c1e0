// One copy: the buffer is the largest heap block at the moment, every block
// goes through one DOS read and one DOS write (nothing is resolved or
// allocated on that path), and the destination is written as a safe replace
// of the DOS layer, so that a failure at any point leaves it as it was. A
// copy is whole or refused: a source too long for a DOS file or for the
// free space is refused before anything is written (28), and one that
// changed while it was copied is a failed read.
#include "distribution/copy_file.h"

#include <cstring>

#include "distribution/dos_path_text.h"
#include "distribution/messages.h"
#include "platform/dos/dos.h"
#include "platform/pc/heap.h"

namespace {

// Moves the source's bytes into the destination, reading until the source
// has no more (a length known before can be an old one: a network mount's
// attribute cache serves such lengths), then checks that a fresh look at
// the source finds what the look before the first byte found: a source
// that changed while it was copied is a failed read. 0 or the ErrorCode.
int CopyBytes(uint16_t source, uint16_t destination, const platform::DosFileLook& before,
              uint8_t* buffer, uint16_t buffer_bytes) {
  uint64_t total = 0;
  for (;;) {
    uint16_t got = 0;
    if (platform::DosRead(source, buffer, buffer_bytes, &got) != 0) return kErrorReadFailed;
    for (uint16_t written = 0; written < got;) {
      uint16_t put = 0;
      if (platform::DosWrite(destination, buffer + written, static_cast<uint16_t>(got - written),
                             &put) != 0)
        return kErrorWriteFailed;
      if (put == 0) return platform::kDosDiskFull;  // DOS reports a full disk as a short write
      written = static_cast<uint16_t>(written + put);
    }
    total += got;
    // A read gives fewer bytes than asked only at the source's end.
    if (got < buffer_bytes) break;
  }
  return platform::DosUnchangedSince(source, before, total) ? 0 : kErrorReadFailed;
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

int CopyFile(const char* source, const char* destination, char mode, CopyKind kind) {
  if (std::strlen(source) > static_cast<size_t>(platform::kDosPathChars) ||
      std::strlen(destination) > static_cast<size_t>(platform::kDosPathChars))
    return kErrorPathTooLong;
  const bool replace = mode == 'C' || mode == 'c';
  const size_t size = LargestBlock();
  auto* buffer = static_cast<uint8_t*>(size == 0 ? nullptr : platform::HeapAlloc(size));
  if (buffer == nullptr) return kErrorNoCopyBuffer;

  // One way out: whatever was opened is closed (a replacement discarded
  // unless it was put in place) and the buffer freed.
  uint16_t from = platform::kDosNoHandle;
  uint16_t to = platform::kDosNoHandle;
  int error = platform::DosOpen(source, platform::kOpenRead, &from);
  if (error != 0) from = platform::kDosNoHandle;
  // A source we may not read is no fault of the destination's (code 5's text).
  if (error == platform::kDosAccessDenied) error = kErrorSourceDenied;
  // The source as it is before its first byte is read.
  platform::DosFileLook before;
  if (error == 0 && platform::DosLookAtFile(from, &before) != 0) error = kErrorReadFailed;
  if (error == 0 && replace) {
    // The same-file test and the create in one resolution of the destination.
    const uint16_t options = kind == CopyKind::kHandOut   ? platform::kReplaceForFolderOwner
                             : kind == CopyKind::kCollect ? platform::kReplacePrivate
                                                          : 0;
    bool same_file = false;
    error = platform::DosCreateReplacementUnlessSame(from, destination, &to, &same_file, options);
    if (error != 0 || same_file) to = platform::kDosNoHandle;
    if (same_file) error = kErrorSameFile;
  } else if (error == 0) {
    if (platform::DosSameFile(from, destination)) error = kErrorSameFile;
    if (error == 0) error = platform::DosOpen(destination, platform::kOpenReadWrite, &to);
    if (error != 0) to = platform::kDosNoHandle;
  }
  if (error == 0 && !replace) {
    uint32_t end = 0;
    error = platform::DosSeek(to, 0, platform::kSeekEnd, &end);
  }
  if (error == 0) error = CopyBytes(from, to, before, buffer, static_cast<uint16_t>(size));
  if (error == 0) error = CopyStamp(from, to);
  if (to != platform::kDosNoHandle) {
    if (!replace) {
      const uint16_t code = platform::DosClose(to);
      if (error == 0) error = code;
    } else if (error == 0) {
      error = platform::DosCommitReplacement(to);
    } else {
      platform::DosDiscardReplacement(to);
    }
  }
  if (from != platform::kDosNoHandle) {
    const uint16_t code = platform::DosClose(from);
    if (error == 0) error = code;
  }
  platform::HeapFree(buffer);
  return error;
}
