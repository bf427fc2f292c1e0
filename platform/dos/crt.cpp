// The run-time library's file layer (see crt.h) on the DOS handles.
#include "platform/dos/crt.h"

#include <cstring>

#include "platform/dos/dos.h"

uint16_t LastDosError = 0;

namespace platform {
namespace {

struct CrtFile {
  bool open = false;
  bool text = false;
  bool append = false;
  bool ended = false;  // a Ctrl-Z was met: no more data in text mode
  int pending = -1;    // a CR read at the end of the last chunk
  // A text read read ahead and could not step back: the file's position
  // is past the data given, so every read fails with this code until a
  // seek sets the position again.
  uint16_t lost_place = 0;
};
// Indexed by the DOS handle number itself, so CrtOpen resets the slot whenever a number is reused.
CrtFile files[kDosMaxHandles];

int Fail(uint16_t code) {
  LastDosError = code;
  return -1;
}

// Null for a number out of range or a slot CrtOpen has not filled; a handle taken straight from
// DosOpen is therefore refused.
CrtFile* File(int handle) {
  if (handle < 0 || handle >= kDosMaxHandles || !files[handle].open) return nullptr;
  return &files[handle];
}

// Reads raw bytes; the text-mode reader needs one byte of look-ahead.
int RawRead(int handle, uint8_t* buffer, unsigned count) {
  uint16_t got = 0;
  // DosRead takes a 16-bit count, so a larger binary request comes back short even before the end
  // of the file.
  const uint16_t ask = count > 0xFFF0u ? 0xFFF0u : static_cast<uint16_t>(count);
  if (uint16_t code = DosRead(static_cast<uint16_t>(handle), buffer, ask, &got)) return Fail(code);
  return got;
}

// Moves the file back over bytes read ahead (back is negative), so that the
// next read begins with the first byte not given. When that fails the read
// fails with the seek's code, and so does every read after it until a seek:
// going on from where the file stands would leave those bytes out.
int StepBack(int handle, CrtFile* file, int back, unsigned stored) {
  uint32_t position = 0;
  if (uint16_t code = DosSeek(static_cast<uint16_t>(handle), back, kSeekCurrent, &position)) {
    file->lost_place = code;
    return Fail(code);
  }
  return static_cast<int>(stored);
}

}  // namespace

int CrtOpen(const char* path, unsigned flags) {
  const bool read = (flags & kCrtRead) != 0;
  const bool write = (flags & kCrtWrite) != 0;
  const uint8_t access = read && write ? kOpenReadWrite : write ? kOpenWrite : kOpenRead;
  uint16_t handle = 0;
  uint16_t code = 0;
  if ((flags & kCrtCreate) && (flags & kCrtTruncate)) {
    code = DosCreate(path, 0, &handle);
  } else {
    code = DosOpen(path, access, &handle);
    if (code == kDosFileNotFound && (flags & kCrtCreate)) code = DosCreate(path, 0, &handle);
    if (code == kDosOk && (flags & kCrtTruncate)) {
      uint16_t written = 0;
      code = DosWrite(handle, "", 0, &written);  // a zero-length write sets the length
      // The open fails with the write's code; the handle is free either way.
      if (code != kDosOk) (void)DosClose(handle);
    }
  }
  if (code != kDosOk) return Fail(code);
  if (handle >= kDosMaxHandles) {
    (void)DosClose(handle);  // the open fails as too many open files whatever this gives
    return Fail(kDosTooManyOpenFiles);
  }
  CrtFile& file = files[handle];
  file = CrtFile();
  file.open = true;
  file.text = (flags & kCrtText) != 0 && (flags & kCrtBinary) == 0;
  file.append = (flags & kCrtAppend) != 0;
  return handle;
}

int CrtRead(int handle, void* buffer, unsigned count) {
  CrtFile* file = File(handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  if (file->lost_place != 0) return Fail(file->lost_place);
  auto* out = static_cast<uint8_t*>(buffer);
  if (!file->text) return RawRead(handle, out, count);
  unsigned stored = 0;
  uint8_t chunk[512];
  while (stored < count && !file->ended) {
    const unsigned room = count - stored;
    int got = RawRead(handle, chunk, room < sizeof chunk ? room : sizeof chunk);
    if (got < 0) return stored > 0 ? static_cast<int>(stored) : -1;
    if (got == 0) {
      if (file->pending >= 0) {  // a CR at the very end stays a CR
        out[stored++] = '\r';
        file->pending = -1;
      }
      break;
    }
    for (int i = 0; i < got && stored < count; ++i) {
      const uint8_t c = chunk[i];
      if (file->pending >= 0) {
        file->pending = -1;
        if (c != '\n') {
          out[stored++] = '\r';
          // No room for this byte: step back so the next read gets it.
          if (stored >= count) return StepBack(handle, file, i - got, stored);
        }
      }
      if (c == 0x1A) {
        file->ended = true;
        break;
      }
      if (c == '\r') {
        file->pending = 1;
        continue;
      }
      out[stored++] = c;
      if (stored >= count && i + 1 < got) return StepBack(handle, file, i + 1 - got, stored);
    }
  }
  return static_cast<int>(stored);
}

int CrtWrite(int handle, const void* buffer, unsigned count) {
  CrtFile* file = File(handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  if (file->append) {
    uint32_t position = 0;
    if (uint16_t code = DosSeek(static_cast<uint16_t>(handle), 0, kSeekEnd, &position))
      return Fail(code);
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  unsigned done = 0;
  uint8_t chunk[1024];
  while (done < count) {
    // Gather a chunk; in text mode LF goes out as CR LF.
    size_t used = 0;
    unsigned taken = 0;
    while (done + taken < count && used + 2 <= sizeof chunk &&
           (file->text || used < sizeof chunk)) {
      const uint8_t c = in[done + taken];
      if (file->text && c == '\n') chunk[used++] = '\r';
      chunk[used++] = c;
      ++taken;
      if (!file->text && used == sizeof chunk) break;
    }
    uint16_t written = 0;
    if (uint16_t code =
            DosWrite(static_cast<uint16_t>(handle), chunk, static_cast<uint16_t>(used), &written))
      return done > 0 ? static_cast<int>(done) : Fail(code);
    if (written < used) {
      // A full disk: count the caller's bytes that went out whole.
      size_t out = 0;
      for (unsigned i = 0; i < taken; ++i) {
        const size_t width = (file->text && in[done + i] == '\n') ? 2 : 1;
        if (out + width > written) break;
        out += width;
        ++done;
      }
      return static_cast<int>(done);
    }
    done += taken;
  }
  return static_cast<int>(done);
}

int CrtClose(int handle) {
  CrtFile* file = File(handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  *file = CrtFile();
  // The slot is already cleared here, so the handle is refused from now on even if DosClose fails.
  if (uint16_t code = DosClose(static_cast<uint16_t>(handle))) return Fail(code);
  return 0;
}

long CrtSeek(int handle, long offset, int origin) {
  CrtFile* file = File(handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  if (offset < INT32_MIN || offset > INT32_MAX) return Fail(kDosInvalidFunction);
  uint32_t position = 0;
  if (uint16_t code = DosSeek(static_cast<uint16_t>(handle), static_cast<int32_t>(offset),
                              static_cast<uint8_t>(origin), &position))
    return Fail(code);
  file->ended = false;
  file->pending = -1;
  file->lost_place = 0;
  return static_cast<long>(position);
}

// Seeks through DosSeek, not CrtSeek, so ended and pending survive and a text read can continue
// afterwards.
long CrtLength(int handle) {
  CrtFile* file = File(handle);
  if (file == nullptr) return Fail(kDosInvalidHandle);
  const uint16_t h = static_cast<uint16_t>(handle);
  uint32_t here = 0;
  uint32_t end = 0;
  uint32_t back = 0;
  if (uint16_t code = DosSeek(h, 0, kSeekCurrent, &here)) return Fail(code);
  if (uint16_t code = DosSeek(h, 0, kSeekEnd, &end)) return Fail(code);
  if (uint16_t code = DosSeek(h, static_cast<int32_t>(here), kSeekSet, &back)) return Fail(code);
  return static_cast<long>(end);
}

}  // namespace platform
