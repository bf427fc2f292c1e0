// The host side of the command-line tools' copies. A tool names host files
// and folders on its own command line (the teacher's files to hand out, the
// folder that collects the students' work): here a host file is opened
// under a DOS handle, so the DOS layer's copy and compare work on it, and a
// host folder is made a drive for the run, as DOS's SUBST makes one, so
// that what is written there goes through the same resolution and safe
// replace as every other write.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {

using namespace dos;

uint16_t DosOpenHostFile(const char* host_path, uint16_t* handle) {
  // O_NONBLOCK: a pipe or a device under the name never hangs the open.
  int fd = open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? static_cast<uint16_t>(kDosFileNotFound)
                           : DosErrorFromErrno(errno, true);
  if (!KeptIfRegular(&fd)) return kDosAccessDenied;
  return InstallHostFile(fd, kOpenRead, handle);
}

bool DosNameOfHostName(const char* host_name, char* dos_name13) {
  std::string dos;
  if (HostNameHidden(host_name) || !HostNameIs83(host_name, &dos) || dos.size() > 12) return false;
  std::memcpy(dos_name13, dos.c_str(), dos.size() + 1);
  return true;
}

namespace {

// Makes letter the drive whose root is the host folder real (a real path).
void SubstDrive(int index, const std::string& real) {
  Drive drive;
  drive.present = true;
  drive.host_root = real;
  DriveAt(index) = drive;
}

}  // namespace

uint16_t DosSubstHostFolder(char letter, const char* host_folder, bool make) {
  const int index = DriveIndexOfLetter(letter);
  if (index < 0) return kDosInvalidDrive;
  // A folder made to collect work in is the teacher's alone.
  if (make && mkdir(host_folder, 0700) != 0 && errno != EEXIST)
    return DosErrorFromErrno(errno, false);
  char real[PATH_MAX];
  if (realpath(host_folder, real) == nullptr) return DosErrorFromErrno(errno, false);
  struct stat info {};
  if (stat(real, &info) != 0) return DosErrorFromErrno(errno, false);
  if (!S_ISDIR(info.st_mode)) return kDosPathNotFound;
  SubstDrive(index, real);
  return kDosOk;
}

uint16_t DosSubstPrivateFolder(char letter, const char* host_folder, const char* name, bool make) {
  const int index = DriveIndexOfLetter(letter);
  if (index < 0) return kDosInvalidDrive;
  char real[PATH_MAX];
  if (realpath(host_folder, real) == nullptr) return DosErrorFromErrno(errno, false);
  const int parent = open(real, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return DosErrorFromErrno(errno, false);
  // The folder is opened by its name in the parent, never through a link
  // (one a student put there would lead the copies anywhere).
  if (make && mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    const int saved = errno;
    close(parent);
    return DosErrorFromErrno(saved, false);
  }
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int saved = errno;
  struct stat named {};
  const bool link =
      fd < 0 && fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode);
  close(parent);
  if (link) return kDosLinkRefused;
  if (fd < 0) return DosErrorFromErrno(saved, false);
  struct stat info {};
  if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 0077) != 0)
    fchmod(fd, info.st_mode & 0700);
  close(fd);
  SubstDrive(index, std::string(real) + "/" + name);
  return kDosOk;
}

}  // namespace platform
