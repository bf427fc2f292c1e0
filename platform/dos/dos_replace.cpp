// The safe replace of a file (see dos.h), as rsync does it: the new content
// goes into a new host file in the destination's directory, whose name no
// DOS view of a directory ever shows (IsReplacementName), and one rename
// puts it in place when it is whole. Until then the old file is untouched;
// a failure, or a run killed half-way, leaves at most a hidden file that no
// program can list, open or take for a student's file.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {
namespace {

// Host names starting so: a DOS program cannot make one (DOS names never
// start with a dot), so a student's file is never taken for one.
constexpr std::string_view kReplacementPrefix = ".~dos-replace.";

struct Replacement {
  bool active = false;
  int parent_fd = -1;       // the destination's directory
  std::string temporary;    // host name of the new file
  std::string final_name;   // host name it takes when put in place
  bool overwrite = false;   // a file of that name was there
  struct stat old_info {};  // that file's mode and owner, kept
};
Replacement replacements[kDosMaxHandles];
unsigned serial = 0;

Replacement* ReplacementOf(uint16_t handle) {
  if (handle >= kDosMaxHandles || !replacements[handle].active) return nullptr;
  return &replacements[handle];
}

void Forget(Replacement& replacement) {
  if (replacement.parent_fd >= 0) close(replacement.parent_fd);
  replacement = Replacement();
}

// Closes the handle whatever happens: a close that failed (an injected
// fault leaves the handle open) is made again, so no handle is lost.
uint16_t CloseForGood(uint16_t handle) {
  const uint16_t code = DosClose(handle);
  if (code != kDosOk) DosClose(handle);
  return code;
}

// Removes the new file and forgets it; the destination stays as it was.
void Remove(Replacement& replacement) {
  unlinkat(replacement.parent_fd, replacement.temporary.c_str(), 0);
  Forget(replacement);
}

// Renames the new file over its final name. A file system that knows no
// RENAME_NOREPLACE gets a hard link instead, which fails just as surely on
// a name that exists.
int PutInPlace(const Replacement& replacement, unsigned flags) {
  const int fd = replacement.parent_fd;
  const char* from = replacement.temporary.c_str();
  const char* to = replacement.final_name.c_str();
  if (renameat2(fd, from, fd, to, flags) == 0) return 0;
  if (errno != EINVAL || flags == 0) return -1;
  if (linkat(fd, from, fd, to, 0) != 0) return -1;
  unlinkat(fd, from, 0);
  return 0;
}

}  // namespace

bool IsReplacementName(std::string_view host) {
  return host.substr(0, kReplacementPrefix.size()) == kReplacementPrefix;
}

void ReplacementsReset() {
  for (Replacement& replacement : replacements)
    if (replacement.active) Remove(replacement);
}

}  // namespace dos

using namespace dos;

uint16_t DosCreateReplacement(const char* path, uint16_t* handle) {
  uint16_t code = 0;
  if (InjectedFault(0x3C, &code)) return code;
  Resolved r;
  DirEntry entry;
  bool exists = false;
  if ((code = ResolveCreate(path, &r, &entry, &exists)) != kDosOk) return code;
  Replacement replacement;
  replacement.final_name = HostNameFromCodePage437(r.last);
  if (exists) {
    // What DOS create refuses is refused here too, before anything is written.
    if ((code = CreatableOver(r.parent_fd, entry, &replacement.old_info)) != kDosOk) return code;
    replacement.final_name = entry.host;
    replacement.overwrite = true;
  }
  replacement.temporary =
      std::string(kReplacementPrefix) + std::to_string(getpid()) + "." + std::to_string(++serial);
  int fd = -1;
  code = OpenRegular(0x3C, r.parent_fd, replacement.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL,
                     0666, &fd);
  if (code != kDosOk) return code;
  replacement.parent_fd = dup(r.parent_fd);
  if (replacement.parent_fd < 0 || (code = InstallHostFile(fd, kOpenReadWrite, handle)) != kDosOk) {
    if (replacement.parent_fd < 0) close(fd);
    unlinkat(r.parent_fd, replacement.temporary.c_str(), 0);
    if (replacement.parent_fd >= 0) close(replacement.parent_fd);
    return code != kDosOk ? code : static_cast<uint16_t>(kDosTooManyOpenFiles);
  }
  replacement.active = true;
  replacements[*handle] = std::move(replacement);
  return kDosOk;
}

uint16_t DosCommitReplacement(uint16_t handle) {
  Replacement* replacement = ReplacementOf(handle);
  if (replacement == nullptr) return kDosInvalidHandle;
  const int fd = HostDescriptor(handle);
  if (replacement->overwrite && fd >= 0) {
    // The copy keeps what the replaced file had: its permission bits (the
    // DOS attributes) and, where the host lets us, its owner.
    if (fchown(fd, replacement->old_info.st_uid, replacement->old_info.st_gid) != 0) {
      // Only root may give a file away; the bits below still hold.
    }
    fchmod(fd, replacement->old_info.st_mode & 07777);
  }
  uint16_t code = CloseForGood(handle);
  if (code != kDosOk) {
    Remove(*replacement);
    return code;
  }
  if (InjectedFault(0x56, &code)) {
    Remove(*replacement);
    return code;
  }
  // An overwrite replaces the old file in one step; a new name must still
  // be free (a file that appeared meanwhile is kept).
  const unsigned flags = replacement->overwrite ? 0 : RENAME_NOREPLACE;
  for (int attempt = 0;; ++attempt) {
    if (PutInPlace(*replacement, flags) == 0) {
      Forget(*replacement);
      return kDosOk;
    }
    if (errno != EROFS) {
      code = errno == EEXIST ? static_cast<uint16_t>(kDosAccessDenied)
                             : DosErrorFromErrno(errno, true);
      break;
    }
    if (attempt >= kCriticalRetryLimit || !CriticalErrorRetry(kCriticalWriteProtect, &code)) break;
  }
  Remove(*replacement);
  return code;
}

void DosDiscardReplacement(uint16_t handle) {
  Replacement* replacement = ReplacementOf(handle);
  if (replacement == nullptr) return;
  CloseForGood(handle);
  Remove(*replacement);
}

bool DosSameFile(uint16_t handle, const char* path) {
  const int fd = HostDescriptor(handle);
  struct stat open_info {};
  if (fd < 0 || fstat(fd, &open_info) != 0) return false;
  Resolved r;
  if (ResolveParent(path, Intent::kRead, false, &r) != kDosOk || r.last.empty()) return false;
  DirEntry entry;
  struct stat info {};
  // A link is looked at itself: a write never goes through one anyway.
  if (LookupEntry(r.parent_fd, r.last, &entry) != Lookup::kFound ||
      fstatat(r.parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  return info.st_dev == open_info.st_dev && info.st_ino == open_info.st_ino;
}

}  // namespace platform
