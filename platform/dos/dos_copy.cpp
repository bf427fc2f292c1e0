// The whole-file copy of the command-line tools: the data of one open file
// into another inside the kernel (copy_file_range), so no byte crosses into
// the process, falling back to a read and write loop where the host cannot
// (another file system, an old kernel, a FUSE mount that refuses it). The
// destination is normally a safe replacement (DosCreateReplacement), so a
// failure half-way leaves the old file as it was.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {
namespace {

constexpr size_t kKernelChunkBytes = size_t{1} << 30;  // one call moves at most this
constexpr size_t kLoopBlockBytes = 1 << 17;            // the fallback's buffer
constexpr uint16_t kDiskFull = 28;                     // as the C library's write reports it

bool IsFull(int host_errno) {
  return host_errno == ENOSPC || host_errno == EFBIG || host_errno == EDQUOT;
}

// The errors by which copy_file_range says it cannot do this pair of files
// (as opposed to a failure of the files themselves).
bool KernelCannot(int host_errno) {
  return host_errno == EXDEV || host_errno == EINVAL || host_errno == ENOSYS ||
         host_errno == EOPNOTSUPP || host_errno == EBADF || host_errno == ETXTBSY;
}

// A host failure of the copy as DOS reports it: a full disk as the C
// library's 28, a read-only file system or an I/O error as their critical
// errors (19 + the number, no retry here: the replacement is discarded).
uint16_t CopyError(int host_errno) {
  if (IsFull(host_errno)) return kDiskFull;
  if (host_errno == EROFS) return 19 + kCriticalWriteProtect;
  if (host_errno == EIO) return 19 + kCriticalGeneralFailure;
  return DosErrorFromErrno(host_errno, true);
}

uint16_t CopyByLoop(int from, int to, uint64_t* total) {
  static char block[kLoopBlockBytes];
  for (;;) {
    const ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyError(errno);
    if (got == 0) return kDosOk;
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote = write(to, block + put, static_cast<size_t>(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return CopyError(errno);
      if (wrote == 0) return kDiskFull;
      put += wrote;
      *total += static_cast<uint64_t>(wrote);
    }
  }
}

}  // namespace
}  // namespace dos

using namespace dos;

uint16_t DosCopyFileData(uint16_t source, uint16_t destination, uint32_t* bytes_copied) {
  *bytes_copied = 0;
  uint16_t code = 0;
  // Faults as for the write this copy stands for; 0 there is a full disk.
  if (InjectedFault(0x40, &code)) return code == 0 ? kDiskFull : code;
  const int from = HostDescriptor(source);
  const int to = HostDescriptor(destination);
  if (from < 0 || to < 0) return kDosInvalidHandle;
  uint64_t total = 0;
  static bool kernel_copies = true;  // false once the host said it has no copy_file_range
  code = kDosOk;
  bool by_loop = !kernel_copies;
  while (!by_loop) {
    // A host failure set for the write this copy stands for answers in the
    // kernel's place (tests: a file system without the call, a full disk).
    int injected = 0;
    const bool fake = InjectedHostErrno(0x40, &injected);
    const ssize_t moved =
        fake ? -1 : copy_file_range(from, nullptr, to, nullptr, kKernelChunkBytes, 0);
    if (fake) errno = injected;
    if (moved > 0) {
      total += static_cast<uint64_t>(moved);
      continue;
    }
    if (moved == 0) break;
    if (errno == EINTR) continue;
    if (errno == ENOSYS) kernel_copies = false;
    // Nothing copied yet and the kernel cannot: the loop does it all. Once
    // some bytes went, the positions of both files are where they stopped,
    // so the loop goes on from there.
    if (KernelCannot(errno)) {
      by_loop = true;
    } else {
      code = CopyError(errno);
      break;
    }
  }
  if (by_loop) code = CopyByLoop(from, to, &total);
  if (code == kDosOk && total > 0xFFFFFFFFu) code = kDosInvalidFunction;  // past DOS's sizes
  *bytes_copied = static_cast<uint32_t>(total);
  return code;
}

}  // namespace platform
