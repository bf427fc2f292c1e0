// The whole-file copy of the command-line tools: the data of one open file
// into another inside the kernel (copy_file_range), so no byte crosses into
// the process, falling back to a read and write loop where the host cannot
// (another file system, an old kernel, a FUSE mount that refuses it). The
// destination is normally a safe replacement (DosCreateReplacement), so a
// failure half-way leaves the old file as it was.
//
// A copy is whole or refused whatever a mount caches: the source is read
// until the host has no more (never to a length known before: a network
// mount's attribute cache can serve an old one), and a fresh look at the
// source after the last byte must find what the look before the first one
// found (DosUnchangedSince). The holes of a sparse source stay holes where
// the host tells them (SEEK_DATA), and a source too long for a DOS file or
// for the destination's free space is refused before a byte is written
// (CopyRoom).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {

// A look at the open file: statx with AT_STATX_FORCE_SYNC has a network
// file system (NFS, CIFS, FUSE: sshfs) ask its server instead of answering
// from its attribute cache; fstat where the host has no statx.
bool LookAtHostFile(int fd, DosFileLook* look) {
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
            STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_ATIME, &info) == 0) {
    look->bytes = info.stx_size;
    look->modified_ns = info.stx_mtime.tv_sec * 1000000000LL + info.stx_mtime.tv_nsec;
    look->changed_ns = info.stx_ctime.tv_sec * 1000000000LL + info.stx_ctime.tv_nsec;
    look->accessed_ns = info.stx_atime.tv_sec * 1000000000LL + info.stx_atime.tv_nsec;
    return true;
  }
  struct stat plain {};
  if (errno != ENOSYS || fstat(fd, &plain) != 0) return false;
  look->bytes = static_cast<uint64_t>(plain.st_size);
  look->modified_ns = plain.st_mtim.tv_sec * 1000000000LL + plain.st_mtim.tv_nsec;
  look->changed_ns = plain.st_ctim.tv_sec * 1000000000LL + plain.st_ctim.tv_nsec;
  look->accessed_ns = plain.st_atim.tv_sec * 1000000000LL + plain.st_atim.tv_nsec;
  return true;
}

namespace {

constexpr size_t kKernelChunkBytes = size_t{1} << 30;  // one call moves at most this
constexpr size_t kLoopBlockBytes = 1 << 17;            // the fallback's buffer
constexpr off_t kNoEnd = std::numeric_limits<off_t>::max();

bool IsFull(int host_errno) {
  return host_errno == ENOSPC || host_errno == EFBIG || host_errno == EDQUOT;
}

// The errors by which copy_file_range says it cannot do this pair of files
// (as opposed to a failure of the files themselves).
bool KernelCannot(int host_errno) {
  return host_errno == EXDEV || host_errno == EINVAL || host_errno == ENOSYS ||
         host_errno == EOPNOTSUPP || host_errno == EBADF || host_errno == ETXTBSY;
}

}  // namespace

// A host failure of the copy between the two files as DOS reports it: a
// full disk as the C library's 28, a read-only file system or an I/O error
// as their critical errors (19 + the number, no retry here: the
// replacement is discarded); an I/O error where either file is on a
// network file system is its server gone (55).
uint16_t CopyError(int host_errno, int from, int to) {
  if (IsFull(host_errno)) return kDosDiskFull;
  if (host_errno == EROFS) return 19 + kCriticalWriteProtect;
  if (host_errno == EIO)
    return OnNetworkFileSystem(from) || OnNetworkFileSystem(to) ? kDosNetworkDeviceGone
                                                                : 19 + kCriticalGeneralFailure;
  return DosErrorFromErrno(host_errno, true);
}

namespace {

// The look a copy compares (a test can make it see an old length).
bool LookForCopy(int fd, DosFileLook* look) {
  if (!LookAtHostFile(fd, look)) return false;
  uint64_t stale = 0;
  if (InjectedStaleLength(&stale)) look->bytes = stale;
  return true;
}

// Moves bytes from offset *in of from to offset *out of to, until *in
// reaches end or the source has no more (kNoEnd: to its end), in the
// kernel while *by_loop is false. A host failure set for the write this
// copy stands for answers in the kernel's place (tests: a file system
// without the call, a full disk).
uint16_t CopyStretch(int from, int to, off_t end, off_t* in, off_t* out, bool* by_loop,
                     bool* at_end) {
  static bool kernel_copies = true;  // false once the host said it has no copy_file_range
  if (!kernel_copies) *by_loop = true;
  while (!*by_loop && *in < end) {
    int injected = 0;
    const bool fake = InjectedHostErrno(0x40, &injected);
    const size_t want = static_cast<size_t>(std::min<off_t>(end - *in, kKernelChunkBytes));
    const ssize_t moved = fake ? -1 : copy_file_range(from, in, to, out, want, 0);
    if (fake) errno = injected;
    if (moved > 0) continue;
    if (moved == 0) {
      *at_end = true;
      return kDosOk;
    }
    if (errno == EINTR) continue;
    if (errno == ENOSYS) kernel_copies = false;
    // The kernel cannot do this pair: the loop goes on from where it
    // stopped (the offsets say how far it came).
    if (!KernelCannot(errno)) return CopyError(errno, from, to);
    *by_loop = true;
  }
  static char block[kLoopBlockBytes];
  while (*in < end) {
    const size_t want = static_cast<size_t>(std::min<off_t>(end - *in, sizeof block));
    const ssize_t got = pread(from, block, want, *in);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyError(errno, from, to);
    if (got == 0) {
      *at_end = true;
      return kDosOk;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote = pwrite(to, block + put, static_cast<size_t>(got - put), *out);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return CopyError(errno, from, to);
      if (wrote == 0) return kDosDiskFull;
      put += wrote;
      *out += wrote;
    }
    *in += got;
  }
  return kDosOk;
}

}  // namespace

uint16_t CopyRoom(int source_fd, int parent_fd, uint64_t* source_bytes, uint64_t* free_bytes) {
  *free_bytes = UINT64_MAX;
  DosFileLook look;
  if (!LookAtHostFile(source_fd, &look)) return DosErrorFromErrno(errno, true);
  *source_bytes = look.bytes;
  struct statvfs room {};
  // A file system that gives no figures (some FUSE mounts say 0 blocks)
  // has its free space untold.
  if (fstatvfs(parent_fd, &room) == 0 && room.f_blocks != 0)
    *free_bytes = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
  if (look.bytes > kDosFileBytesMax || look.bytes > *free_bytes) return kDosDiskFull;
  return kDosOk;
}

}  // namespace dos

using namespace dos;

uint16_t DosLookAtFile(uint16_t handle, DosFileLook* look) {
  const int fd = HostDescriptor(handle);
  if (fd < 0) return kDosInvalidHandle;
  return LookForCopy(fd, look) ? static_cast<uint16_t>(kDosOk) : DosErrorFromErrno(errno, true);
}

bool DosUnchangedSince(uint16_t handle, const DosFileLook& before, uint64_t bytes_read) {
  const int fd = HostDescriptor(handle);
  DosFileLook after;
  return fd >= 0 && LookForCopy(fd, &after) && after.bytes == before.bytes &&
         after.modified_ns == before.modified_ns && after.changed_ns == before.changed_ns &&
         bytes_read == after.bytes;
}

uint16_t DosCopyFits(uint16_t source, const char* path, uint64_t* source_bytes,
                     uint64_t* free_bytes) {
  *source_bytes = 0;
  *free_bytes = UINT64_MAX;
  const int fd = HostDescriptor(source);
  if (fd < 0) return kDosInvalidHandle;
  Resolved r;
  if (const uint16_t code = ResolveParent(path, Intent::kWrite, false, &r)) return code;
  return CopyRoom(fd, r.parent_fd, source_bytes, free_bytes);
}

uint16_t DosCopyFileData(uint16_t source, uint16_t destination, uint32_t* bytes_copied) {
  *bytes_copied = 0;
  uint16_t code = 0;
  // Faults as for the write this copy stands for; 0 there is a full disk.
  if (InjectedFault(kFaultWrite, &code))
    return code == 0 ? static_cast<uint16_t>(kDosDiskFull) : code;
  const int from = HostDescriptor(source);
  const int to = HostDescriptor(destination);
  if (from < 0 || to < 0) return kDosInvalidHandle;
  const off_t start_in = lseek(from, 0, SEEK_CUR);
  const off_t start_out = lseek(to, 0, SEEK_CUR);
  struct stat written {};
  if (start_in < 0 || start_out < 0 || fstat(to, &written) != 0) return CopyError(errno, from, to);
  // A hole is left unwritten only where the destination has nothing yet
  // (a new file, written at its end): it reads as zeros there.
  const bool keep_holes = written.st_size <= start_out;
  off_t in = start_in;
  off_t out = start_out;
  bool by_loop = false;
  code = kDosOk;
  for (bool at_end = false; code == kDosOk && !at_end;) {
    // The next stretch of data past a hole. ENXIO: nothing but a hole, or
    // nothing, from here to the end; a host that cannot tell has data
    // everywhere.
    off_t data = in;
    off_t end = kNoEnd;
    if (keep_holes) {
      data = lseek(from, in, SEEK_DATA);
      if (data < 0 && errno == ENXIO) break;
      if (data < 0) {
        data = in;
      } else {
        end = lseek(from, data, SEEK_HOLE);
        if (end < 0) end = kNoEnd;
      }
    }
    out += data - in;
    in = data;
    code = CopyStretch(from, to, end, &in, &out, &by_loop, &at_end);
    // A stretch that ends at a hole is followed by the next one, and the
    // last one by a look for more, so a source that grows is read on.
  }
  if (code == kDosOk && keep_holes) {
    // A hole at the end: the length is the source's own.
    struct stat source_info {};
    if (fstat(from, &source_info) != 0) {
      code = CopyError(errno, from, to);
    } else if (source_info.st_size > in) {
      out += source_info.st_size - in;
      in = source_info.st_size;
      if (ftruncate(to, out) != 0) code = CopyError(errno, from, to);
    }
  }
  lseek(from, in, SEEK_SET);
  lseek(to, out, SEEK_SET);
  const uint64_t total = static_cast<uint64_t>(in - start_in);
  if (code == kDosOk && total > kDosFileBytesMax) code = kDosInvalidFunction;  // past DOS's sizes
  *bytes_copied =
      static_cast<uint32_t>(code == kDosOk ? total : std::min<uint64_t>(total, kDosFileBytesMax));
  return code;
}

}  // namespace platform
