// DOS file handles 0-19 (3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h
// write, 42h seek, 57h file date and time). Handles 0-2 are the console:
// output is teletype at the cursor, input is a line typed at the keyboard.
// Handles 3 (AUX) and 4 (PRN) are devices with nothing behind them here:
// what is written to them is taken and dropped, a read gets no data.
// Files are opened on the host through the resolved parent directory's
// descriptor, O_NOFOLLOW, so a write never goes through a symbolic link,
// and a write in place never goes to a file with more than one link. A
// read keeps to the link rule (README, "Links and owners").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/printer_device.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace platform {
namespace dos {
namespace {

struct Handle {
  bool in_use = false;
  int host_fd = -1;
  uint8_t access = kOpenRead;
};
Handle handles[kDosMaxHandles];
std::string console_line;  // typed but not yet read through handle 0

int FreeHandle() {
  for (int h = kDosFirstFileHandle; h < kDosMaxHandles; ++h)
    if (!handles[h].in_use) return h;
  return -1;
}

Handle* FileHandle(uint16_t handle) {
  if (handle < kDosFirstFileHandle || handle >= kDosMaxHandles || !handles[handle].in_use)
    return nullptr;
  return &handles[handle];
}

bool IsConsole(uint16_t handle) { return handle < 3; }

// The host failures that DOS raises as critical errors on the device: a
// read-only file system is a write-protected disk, a host I/O error is the
// general failure of a disk that cannot be read (an unformatted diskette).
uint8_t CriticalNumberOf(int host_errno) {
  return host_errno == EROFS ? kCriticalWriteProtect : kCriticalGeneralFailure;
}
bool IsDevice(uint16_t handle) { return handle < kDosFirstFileHandle; }

// Closes an open file that the link rule refuses: code, or 0 with the file
// kept.
uint16_t Refused(int* fd, uint16_t code) {
  if (code != kDosOk) {
    close(*fd);
    *fd = -1;
  }
  return code;
}

// The link rule for a file opened to be read from the folder dir_fd.
uint16_t ReadRefusal(int dir_fd, int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return DosErrorFromErrno(errno, true);
  return HardLinkRefusal(dir_fd, info);
}

// A write in place never goes to a file with more than one link: it would
// change the file under its other names too (another user's, perhaps).
uint16_t InPlaceRefusal(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return DosErrorFromErrno(errno, true);
  return info.st_nlink > 1 ? static_cast<uint16_t>(kDosAccessDenied)
                           : static_cast<uint16_t>(kDosOk);
}

// Opens an existing entry of a resolved parent directory.
uint16_t OpenEntry(const Resolved& r, const DirEntry& entry, uint8_t access, int* fd) {
  const EntryKind kind = KindOf(r.parent_fd, entry);
  if (kind == EntryKind::kDirectory) return kDosAccessDenied;
  if (kind == EntryKind::kLink) {
    if (access != kOpenRead) return kDosAccessDenied;
    std::string target;
    if (!LinkStaysInside(r.parent_host, entry.host, r.root.Real(), &target))
      return kDosFileNotFound;
    // Opened from the root down again: a link swapped in since the check
    // is not followed out of the drive.
    std::string last;
    const int parent = OpenLinkTargetParent(r.root.Real(), target, &last);
    if (parent < 0) return kDosFileNotFound;
    uint16_t code = last.empty()
                        ? static_cast<uint16_t>(kDosAccessDenied)
                        : OpenRegular(kHostFaultOpen, parent, last.c_str(), O_RDONLY, 0, fd);
    // The link rule: the link's owner must own what it leads to, and a
    // file it leads to is reached from the folder it is in.
    if (code == kDosOk)
      code = Refused(fd, LinkOwnersAgree(r.parent_fd, entry.host, *fd)
                             ? ReadRefusal(parent, *fd)
                             : static_cast<uint16_t>(kDosLinkRefused));
    close(parent);
    return code;
  }
  if (kind != EntryKind::kFile) return kDosFileNotFound;
  if (access != kOpenRead) {
    struct stat info {};
    if (fstatat(r.parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      return DosErrorFromErrno(errno, true);
    if (HostReadOnly(r.parent_fd, entry.host, info.st_mode)) return kDosAccessDenied;
  }
  const int flags = access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR;
  const uint16_t code = OpenRegular(kHostFaultOpen, r.parent_fd, entry.host.c_str(), flags, 0, fd);
  if (code != kDosOk) return code;
  return Refused(fd, access == kOpenRead ? ReadRefusal(r.parent_fd, *fd) : InPlaceRefusal(*fd));
}

// APPEND: a bare name not found in the current directory is looked for in
// the workstation's APPEND folders, in order.
uint16_t OpenThroughAppend(const std::string& name, int* fd) {
  DirEntry entry;
  for (const std::string& folder : AppendFolders()) {
    const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) continue;
    uint16_t code = kDosFileNotFound;
    if (LookupEntry(dir_fd, name, &entry) == Lookup::kFound &&
        KindOf(dir_fd, entry) == EntryKind::kFile)
      code = OpenRegular(kHostFaultOpen, dir_fd, entry.host.c_str(), O_RDONLY, 0, fd);
    close(dir_fd);
    if (code == kDosOk) return kDosOk;
  }
  return kDosFileNotFound;
}

}  // namespace

// Keeps a file opened with O_NONBLOCK when it is a regular one, with
// O_NONBLOCK off again (no other status flag is used); closes it (*fd -1)
// otherwise.
bool KeptIfRegular(int* fd, struct stat* info) {
  struct stat own {};
  if (info == nullptr) info = &own;
  if (fstat(*fd, info) != 0 || !S_ISREG(info->st_mode)) {
    close(*fd);
    *fd = -1;
    return false;
  }
  fcntl(*fd, F_SETFL, 0);
  return true;
}

uint16_t HardLinkRefusal(int dir_fd, const struct stat& file) {
  if (file.st_nlink <= 1) return kDosOk;
  struct stat folder {};
  if (fstat(dir_fd, &folder) == 0 && folder.st_uid == file.st_uid) return kDosOk;
  return kDosLinkRefused;
}

bool FolderTakesNoWrites(int dir_fd) {
  struct stat folder {};
  return fstat(dir_fd, &folder) == 0 && (folder.st_mode & 0222) == 0;
}

// Opens a host file that must be a regular file. O_NONBLOCK keeps a pipe
// slipped in under the name from hanging the open; it is cleared again.
uint16_t OpenRegular(uint8_t function, int dir_fd, const char* name, int flags, unsigned mode,
                     int* fd, int* refused) {
  // A file this open makes (O_CREAT with O_EXCL, no link followed, or
  // O_TMPFILE) is a new regular file, never a pipe: nothing to guard
  // against, check or clear.
  const bool created =
      (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) || (flags & O_TMPFILE) == O_TMPFILE;
  if (refused != nullptr) *refused = 0;
  for (int attempt = 0;; ++attempt) {
    int saved = 0;
    if (InjectedHostErrno(function, &saved)) {
      *fd = -1;
    } else {
      *fd = openat(dir_fd, name, flags | O_NOFOLLOW | (created ? 0 : O_NONBLOCK) | O_CLOEXEC,
                   static_cast<mode_t>(mode));
      if (*fd >= 0) break;
      saved = errno;
    }
    // An I/O error on a network file system is its server gone (sshfs
    // with reconnect says so), not a disk that cannot be read.
    if (saved == EIO && OnNetworkFileSystem(dir_fd)) return kDosNetworkDeviceGone;
    if (saved == EROFS || saved == EIO) {
      uint16_t code = 0;
      if (attempt < kCriticalRetryLimit && CriticalErrorRetry(CriticalNumberOf(saved), &code))
        continue;
      return code;
    }
    if (refused != nullptr) *refused = saved;
    if (saved == ELOOP) return kDosAccessDenied;  // a symbolic link on a write
    return DosErrorFromErrno(saved, true);
  }
  if (created || KeptIfRegular(fd)) return kDosOk;
  return kDosAccessDenied;
}

uint16_t ResolveCreate(const char* path, Resolved* r, DirEntry* entry, bool* exists,
                       const LookupOptions& options, Names names) {
  uint16_t code = ResolveParent(path, Intent::kWrite, false, r, names);
  if (code != kDosOk) return code;
  if (r->last.empty() || FolderTakesNoWrites(r->parent_fd)) return kDosAccessDenied;
  const Lookup found = LookupLast(*r, entry, options);
  if (found == Lookup::kUnreadable) return DirectoryReadError(r->parent_fd, errno);
  *exists = found == Lookup::kFound;
  return kDosOk;
}

uint16_t CreatableOver(int dir_fd, const DirEntry& entry, struct stat* info) {
  if (KindOf(dir_fd, entry) != EntryKind::kFile) return kDosAccessDenied;
  if (fstatat(dir_fd, entry.host.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0)
    return DosErrorFromErrno(errno, true);
  if (HostReadOnly(dir_fd, entry.host, info->st_mode)) return kDosAccessDenied;
  return kDosOk;
}

uint16_t InstallHostFile(int fd, uint8_t access, uint16_t* handle) {
  const int h = FreeHandle();
  if (h < 0) {
    close(fd);
    return kDosTooManyOpenFiles;
  }
  handles[h] = Handle{true, fd, access};
  *handle = static_cast<uint16_t>(h);
  return kDosOk;
}

namespace {

// DOS reads the console a line at a time: keys are echoed until Enter, and
// the line (with CR LF) is handed out over as many reads as it takes.
void ReadConsoleLine() {
  std::string line;
  for (;;) {
    const uint8_t c = static_cast<uint8_t>(KeyboardRead() & 0xFF);
    if (c == '\r') break;
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        VideoTeletype(8, 0, 0);
        VideoTeletype(' ', 0, 0);
        VideoTeletype(8, 0, 0);
      }
      continue;
    }
    if (c == 0 || line.size() >= 126) continue;
    line.push_back(static_cast<char>(c));
    VideoTeletype(c, 0, 0);
  }
  VideoTeletype('\r', 0, 0);
  VideoTeletype('\n', 0, 0);
  console_line = line + "\r\n";
}

// DOS dates run from 1980; older host times show as 1 January 1980.
void ToDosTime(time_t when, uint16_t* time, uint16_t* date) {
  struct tm local {};
  localtime_r(&when, &local);
  if (local.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  if (local.tm_year > 80 + 127) local.tm_year = 80 + 127;
  *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  *date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                local.tm_mday);
}

}  // namespace

void FilesReset() {
  for (int h = 0; h < kDosMaxHandles; ++h) {
    if (h >= kDosFirstFileHandle && handles[h].in_use) close(handles[h].host_fd);
    handles[h] = Handle();
  }
  for (int h = 0; h < kDosFirstFileHandle; ++h) handles[h] = Handle{true, -1, kOpenReadWrite};
  console_line.clear();
  ReplacementsReset();
}

int HostDescriptor(uint16_t handle) {
  const Handle* h = FileHandle(handle);
  return h == nullptr ? -1 : h->host_fd;
}

void DosFileTimeFromHost(long long when, uint16_t* time, uint16_t* date) {
  ToDosTime(static_cast<time_t>(when), time, date);
}

}  // namespace dos

namespace dos {
namespace {

// What every open does first: the faults set on it, the access, a free
// handle, and the path resolved down to its final name, for reading or
// writing as the access asks.
uint16_t StartOpen(const char* path, uint8_t access, Names names, Resolved* r) {
  uint16_t code = 0;
  if (InjectedFault(kFaultOpen, &code)) return code;
  if (access > kOpenReadWrite) return kDosInvalidAccess;
  if (FreeHandle() < 0) return kDosTooManyOpenFiles;
  const Intent intent = access == kOpenRead ? Intent::kRead : Intent::kWrite;
  if ((code = ResolveParent(path, intent, false, r, names)) != kDosOk) return code;
  return r->last.empty() ? static_cast<uint16_t>(kDosFileNotFound) : static_cast<uint16_t>(kDosOk);
}

}  // namespace
}  // namespace dos

using namespace dos;

uint16_t DosOpen(const char* path, uint8_t access, uint16_t* handle) {
  int fd = -1;
  Resolved r;
  uint16_t code = StartOpen(path, access, Names::kDos, &r);
  if (code != kDosOk) return code;
  // The common read: a regular file under the name as DOS spells it (which
  // always has that name, LookupEntry) is opened at once,
  // as looking it up and OpenEntry would open it (no fault set on it for a
  // test). Anything else goes the long way.
  // A failed open costs more than a failed status: after a miss, the names
  // are looked up first until one is found as DOS spells it again.
  static bool exact_names_missing = false;
  bool exact_absent = false;
  if (access == kOpenRead && !exact_names_missing && r.last.find('~') == std::string::npos &&
      !HostFaultArmed(kHostFaultOpen)) {
    const std::string host = HostNameFromCodePage437(r.last);
    if (!HostNameHidden(host)) {
      fd = openat(r.parent_fd, host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        struct stat info {};
        if (KeptIfRegular(&fd, &info)) {
          if ((code = Refused(&fd, HardLinkRefusal(r.parent_fd, info))) != kDosOk) return code;
          return InstallHostFile(fd, access, handle);
        }
      } else {
        exact_absent = errno == ENOENT;
        exact_names_missing = exact_absent;
      }
    }
  }
  DirEntry entry;
  LookupOptions options;
  options.exact_absent = exact_absent;
  const Lookup found = LookupEntry(r.parent_fd, r.last, &entry, options);
  if (found == Lookup::kUnreadable) return DirectoryReadError(r.parent_fd, errno);
  if (found == Lookup::kFound) {
    if (exact_names_missing && entry.dos == r.last && entry.host == HostNameFromCodePage437(r.last))
      exact_names_missing = false;
    code = OpenEntry(r, entry, access, &fd);
  } else if (access == kOpenRead && r.bare_name) {
    code = OpenThroughAppend(r.last, &fd);
  } else {
    code = kDosFileNotFound;
  }
  if (code != kDosOk) return code;
  return InstallHostFile(fd, access, handle);
}

uint16_t DosLongOpen(const char* path, uint8_t access, uint16_t* handle) {
  Resolved r;
  uint16_t code = StartOpen(path, access, Names::kLong, &r);
  if (code != kDosOk) return code;
  DirEntry entry;
  const Lookup found = LookupLast(r, &entry);
  if (found == Lookup::kUnreadable) return DirectoryReadError(r.parent_fd, errno);
  if (found == Lookup::kAbsent) return kDosFileNotFound;
  int fd = -1;
  if ((code = OpenEntry(r, entry, access, &fd)) != kDosOk) return code;
  return InstallHostFile(fd, access, handle);
}

uint16_t DosCreate(const char* path, uint8_t attributes, uint16_t* handle) {
  uint16_t code = 0;
  if (InjectedFault(kFaultCreate, &code)) return code;
  if (FreeHandle() < 0) return kDosTooManyOpenFiles;
  Resolved r;
  DirEntry entry;
  bool exists = false;
  if ((code = ResolveCreate(path, &r, &entry, &exists)) != kDosOk) return code;
  int fd = -1;
  if (exists) {
    // DOS create on an existing file truncates it in place: its directory
    // entry stays.
    // Cut only once the file is known to have no other name (the cut is
    // a write in place).
    struct stat info {};
    if ((code = CreatableOver(r.parent_fd, entry, &info)) != kDosOk) return code;
    code = OpenRegular(kHostFaultCreate, r.parent_fd, entry.host.c_str(), O_RDWR, 0, &fd);
    if (code == kDosOk && (code = Refused(&fd, InPlaceRefusal(fd))) == kDosOk &&
        ftruncate(fd, 0) != 0)
      code = Refused(&fd, DosErrorFromErrno(errno, true));
  } else {
    const mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
    code = OpenRegular(kHostFaultCreate, r.parent_fd, HostNameFromCodePage437(r.last).c_str(),
                       O_RDWR | O_CREAT | O_EXCL, mode, &fd);
  }
  if (code != kDosOk) return code;
  return InstallHostFile(fd, kOpenReadWrite, handle);
}

uint16_t DosClose(uint16_t handle) {
  // A close that fails frees its handle all the same, so an injected
  // failure frees it too and then gives its code.
  uint16_t injected = 0;
  const bool fails = InjectedFault(kFaultClose, &injected);
  if (IsDevice(handle)) return fails ? injected : static_cast<uint16_t>(kDosOk);
  Handle* h = FileHandle(handle);
  if (h == nullptr) return fails ? injected : static_cast<uint16_t>(kDosInvalidHandle);
  const int result = close(h->host_fd);
  const int saved = errno;
  *h = Handle();
  if (fails) return injected;
  return result == 0 ? static_cast<uint16_t>(kDosOk) : DosErrorFromErrno(saved, true);
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* count_read) {
  *count_read = 0;
  uint16_t code = 0;
  if (InjectedFault(kFaultRead, &code)) return code;
  if (IsConsole(handle)) {
    if (count == 0) return kDosOk;
    if (console_line.empty()) ReadConsoleLine();
    const size_t n = std::min<size_t>(count, console_line.size());
    std::memcpy(buffer, console_line.data(), n);
    console_line.erase(0, n);
    *count_read = static_cast<uint16_t>(n);
    return kDosOk;
  }
  if (IsDevice(handle)) return kDosOk;
  Handle* h = FileHandle(handle);
  if (h == nullptr) return kDosInvalidHandle;
  if (h->access == kOpenWrite) return kDosAccessDenied;
  uint16_t limit = 0;
  if (InjectedShortRead(&limit) && limit < count) count = limit;  // a test's short read
  size_t total = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  int attempts = 0;
  while (total < count) {
    int injected = 0;
    const bool fake = InjectedHostErrno(kHostFaultRead, &injected);
    const ssize_t got = fake ? -1 : read(h->host_fd, bytes + total, count - total);
    if (fake) errno = injected;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EIO) {
      if (attempts++ < kCriticalRetryLimit && CriticalErrorRetry(kCriticalGeneralFailure, &code))
        continue;
      return code;
    }
    if (got < 0) return DosErrorFromErrno(errno, true);
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  *count_read = static_cast<uint16_t>(total);
  return kDosOk;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* count_written) {
  *count_written = 0;
  uint16_t code = 0;
  if (InjectedFault(kFaultWrite, &code)) return code;  // 0: a full disk, nothing stored
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (IsConsole(handle)) {
    for (uint16_t i = 0; i < count; ++i) VideoTeletype(bytes[i], 0, 0);
    *count_written = count;
    return kDosOk;
  }
  if (handle == kDosPrinterHandle) return PrinterDeviceWrite(buffer, count, count_written);
  if (IsDevice(handle)) {
    *count_written = count;
    return kDosOk;
  }
  Handle* h = FileHandle(handle);
  if (h == nullptr) return kDosInvalidHandle;
  if (h->access == kOpenRead) return kDosAccessDenied;
  if (count == 0) {
    // A write of no bytes sets the file's length to the current position.
    const off_t position = lseek(h->host_fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(h->host_fd, position) != 0) return DosErrorFromErrno(errno, true);
    return kDosOk;
  }
  size_t total = 0;
  int attempts = 0;
  while (total < count) {
    int injected = 0;
    const bool fake = InjectedHostErrno(kHostFaultWrite, &injected);
    const ssize_t put = fake ? -1 : write(h->host_fd, bytes + total, count - total);
    if (fake) errno = injected;
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
      break;  // disk full: short write
    if (put < 0 && (errno == EROFS || errno == EIO)) {
      if (attempts++ < kCriticalRetryLimit && CriticalErrorRetry(CriticalNumberOf(errno), &code))
        continue;
      return code;
    }
    if (put < 0) return DosErrorFromErrno(errno, true);
    if (put == 0) break;
    total += static_cast<size_t>(put);
  }
  *count_written = static_cast<uint16_t>(total);
  return kDosOk;
}

uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
  uint16_t code = 0;
  if (InjectedFault(kFaultSeek, &code)) return code;
  if (IsDevice(handle)) {
    *position = 0;
    return kDosOk;
  }
  Handle* h = FileHandle(handle);
  if (h == nullptr) return kDosInvalidHandle;
  if (origin > kSeekEnd) return kDosInvalidFunction;
  const int whence = origin == kSeekSet ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = lseek(h->host_fd, offset, whence);
  if (result < 0) return DosErrorFromErrno(errno, true);
  if (result > static_cast<off_t>(0xFFFFFFFFu)) return kDosInvalidFunction;
  *position = static_cast<uint32_t>(result);
  return kDosOk;
}

uint16_t DosGetFileTime(uint16_t handle, uint16_t* time, uint16_t* date) {
  uint16_t code = 0;
  if (InjectedFault(kFaultFileTime, &code)) return code;
  Handle* h = FileHandle(handle);
  if (h == nullptr) return kDosInvalidHandle;
  struct stat info {};
  if (fstat(h->host_fd, &info) != 0) return DosErrorFromErrno(errno, true);
  ToDosTime(info.st_mtime, time, date);
  return kDosOk;
}

uint16_t DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
  uint16_t code = 0;
  if (InjectedFault(kFaultFileTime, &code)) return code;
  Handle* h = FileHandle(handle);
  if (h == nullptr) return kDosInvalidHandle;
  struct tm local {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  local.tm_isdst = -1;
  const time_t when = mktime(&local);
  if (when == static_cast<time_t>(-1)) return kDosInvalidFunction;
  // The access time becomes now: a safe replace's new file, whose
  // modification time is now its source's, shows by it that its writer is
  // at work (on sshfs, whose change time is the modification time).
  struct timespec stamps[2] = {};
  stamps[0].tv_nsec = UTIME_NOW;
  stamps[1].tv_sec = when;
  if (futimens(h->host_fd, stamps) != 0) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

}  // namespace platform
