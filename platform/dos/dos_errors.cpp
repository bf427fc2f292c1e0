// The one table from host errors to DOS error codes, and the critical-error
// call (INT 24h) for the drive faults DOS reports that way.
#include <sys/vfs.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/pc/interrupts.h"

namespace platform::dos {

uint16_t DosErrorFromErrno(int host_errno, bool final_component) {
  switch (host_errno) {
    case 0: return kDosOk;
    case ENOENT: return final_component ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosInsufficientMemory;
    case EINVAL: return kDosInvalidFunction;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskFull;
    case ENODEV:
    case ENXIO: return kDosInvalidDrive;
    // A network file system whose server went away (a dead FUSE mount, a
    // reset connection, a stale NFS handle): the redirector's "network
    // device no longer exists", not an access refused.
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNRESET:
    case ESHUTDOWN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENOLINK:
    case ESTALE: return kDosNetworkDeviceGone;
    default: return kDosAccessDenied;
  }
}

bool OnNetworkFileSystem(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x65735546:  // FUSE (sshfs)
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
    case 0x01021997:  // 9p
    case 0x00C36400:  // Ceph
      return true;
    default:
      return false;
  }
}

uint16_t DirectoryReadError(int dir_fd, int host_errno) {
  if (host_errno != EIO) return DosErrorFromErrno(host_errno, false);
  struct statfs info {};
  if (fstatfs(dir_fd, &info) != 0) {
    // The file system cannot even say what it is: a network one gone.
    const uint16_t code = DosErrorFromErrno(errno, false);
    return code == kDosNetworkDeviceGone ? code : static_cast<uint16_t>(kDosGeneralFailure);
  }
  return OnNetworkFileSystem(dir_fd) ? static_cast<uint16_t>(kDosNetworkDeviceGone)
                                     : static_cast<uint16_t>(kDosGeneralFailure);
}

bool CriticalErrorRetry(uint8_t number, uint16_t* code) {
  const InterruptVector vector = GetInterruptVector(kVectorCriticalError);
  // Without a handler the answer is "fail", never a prompt on the screen.
  const CriticalAction action =
      vector.critical != nullptr ? vector.critical(number) : CriticalAction::kFail;
  if (action == CriticalAction::kRetry) return true;
  *code = static_cast<uint16_t>(19 + number);
  return false;
}

}  // namespace platform::dos
