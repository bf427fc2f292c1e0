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

uint16_t DosSubstHostFolder(char letter, const char* host_folder, bool make) {
  const int index = DriveIndexOfLetter(letter);
  if (index < 0) return kDosInvalidDrive;
  if (make && mkdir(host_folder, 0777) != 0 && errno != EEXIST)
    return DosErrorFromErrno(errno, false);
  char real[PATH_MAX];
  if (realpath(host_folder, real) == nullptr) return DosErrorFromErrno(errno, false);
  struct stat info {};
  if (stat(real, &info) != 0) return DosErrorFromErrno(errno, false);
  if (!S_ISDIR(info.st_mode)) return kDosPathNotFound;
  Drive drive;
  drive.present = true;
  drive.host_root = real;
  DriveAt(index) = drive;
  return kDosOk;
}

}  // namespace platform
