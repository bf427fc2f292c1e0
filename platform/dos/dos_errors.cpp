// The one table from host errors to DOS error codes, and the critical-error
// call (INT 24h) for the drive faults DOS reports that way. An I/O error
// means what its file system makes of it: on a network one (sshfs with
// reconnect answers every call so while its server cannot be reached) the
// server is gone, 55; on a local disk the disk failed.
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/pc/interrupts.h"

namespace platform::dos {

uint16_t DosErrorFromErrno(int host_errno, bool final_component) {
  switch (host_errno) {
    case 0:
      return kDosOk;
    case ENOENT:
      return final_component ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosInsufficientMemory;
    case EINVAL:
      return kDosInvalidFunction;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case ENODEV:
    case ENXIO:
      return kDosInvalidDrive;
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
    case ESTALE:
      return kDosNetworkDeviceGone;
    default:
      return kDosAccessDenied;
  }
}

namespace {

// File system types whose files live on a server (as /proc/self/mountinfo
// names them): FUSE (sshfs and the like), NFS, SMB, 9p, Ceph.
bool NetworkType(const std::string& type) {
  return type.compare(0, 4, "fuse") == 0 || type == "nfs" || type == "nfs4" || type == "cifs" ||
         type == "smb3" || type == "smbfs" || type == "9p" || type == "ceph";
}

// The type of the file system the open descriptor lies on, from the mount
// the kernel says it is on (/proc/self/fdinfo's mnt_id, /proc/self/mountinfo):
// local reads that never ask the file system itself, which on a network one
// whose server is gone would wait for that server and fail. False when
// /proc does not tell.
bool MountTypeOf(int fd, std::string* type) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  std::string word;
  long mount_id = -1;
  while (info >> word)
    if (word == "mnt_id:" && (info >> mount_id)) break;
  if (mount_id < 0) return false;
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    long id = -1;
    if (!(fields >> id) || id != mount_id) continue;
    // The optional fields end at " - ", which the type follows.
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) return false;
    std::istringstream rest(line.substr(dash + 3));
    return static_cast<bool>(rest >> *type);
  }
  return false;
}

// The same from the file system's own answer, where /proc does not tell.
bool NetworkByStatfs(int fd) {
  struct statfs info {};
  // A file system that cannot even say what it is: a network one gone.
  if (fstatfs(fd, &info) != 0) return DosErrorFromErrno(errno, false) == kDosNetworkDeviceGone;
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

}  // namespace

bool OnNetworkFileSystem(int fd) {
  std::string type;
  return MountTypeOf(fd, &type) ? NetworkType(type) : NetworkByStatfs(fd);
}

uint16_t DosErrorIn(int dir_fd, int host_errno, bool final_component) {
  if (host_errno == EIO && OnNetworkFileSystem(dir_fd)) return kDosNetworkDeviceGone;
  return DosErrorFromErrno(host_errno, final_component);
}

uint16_t DosErrorOnPath(const std::string& host_path, int host_errno, bool final_component) {
  if (host_errno != EIO) return DosErrorFromErrno(host_errno, final_component);
  // The nearest folder of the path that can be opened without asking its
  // file system (O_PATH: the root of a mount always can) tells which file
  // system the path is on.
  std::string path = host_path;
  for (;;) {
    const int fd = open(path.empty() ? "/" : path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
      const bool network = OnNetworkFileSystem(fd);
      close(fd);
      if (network) return kDosNetworkDeviceGone;
      break;
    }
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) break;  // a relative path: nothing nearer to try
    path.erase(slash);
  }
  return DosErrorFromErrno(host_errno, final_component);
}

uint16_t DirectoryReadError(int dir_fd, int host_errno) {
  if (host_errno != EIO) return DosErrorFromErrno(host_errno, false);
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
