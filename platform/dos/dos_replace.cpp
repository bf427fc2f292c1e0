// The safe replace of a file (see dos.h), as rsync does it: the new content
// goes into a new host file in the destination's directory, and one host
// call puts it in place when it is whole. Until then the old file is
// untouched. For a name that is new, the file is an unnamed one (O_TMPFILE)
// that a link gives its name on commit, failing as a rename without
// replacing would when the name was taken meanwhile: a failure, or a run
// killed half-way, leaves nothing at all. Where the host refuses unnamed
// files (and for an overwrite, which a link cannot do), the new file has a
// name that no DOS view of a directory ever shows (IsReplacementName) and a
// rename puts it in place: a failure or a killed run leaves at most a hidden
// file that no program can list, open or take for a student's file.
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
  std::string temporary;    // host name of the new file (empty: an unnamed one)
  std::string final_name;   // host name it takes when put in place
  bool overwrite = false;   // a file of that name was there
  struct stat old_info {};  // that file's mode and owner, kept
};
Replacement replacements[kDosMaxHandles];
unsigned serial = 0;
// Whether unnamed files can be linked in here (/proc/self/fd is there), and
// are not refused by the file systems tried so far (-1 unknown yet).
int unnamed_files = -1;

bool UnnamedFiles() {
  if (unnamed_files < 0) unnamed_files = access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
  return unnamed_files == 1;
}

// The host errors by which a file system says it has no unnamed files.
bool RefusesUnnamedFiles(int refused) {
  return refused == EOPNOTSUPP || refused == EISDIR || refused == EINVAL || refused == ENOENT;
}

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
  if (!replacement.temporary.empty()) unlinkat(replacement.parent_fd, replacement.temporary.c_str(), 0);
  Forget(replacement);
}

// Gives the unnamed file open as fd its final name, never over a file: by
// the descriptor itself where the host lets its opener (Linux 6.10 on, or
// the capability), else through its /proc/self/fd name.
bool link_by_descriptor = true;

int LinkInPlace(const Replacement& replacement, int fd) {
  const char* name = replacement.final_name.c_str();
  if (link_by_descriptor) {
    if (linkat(fd, "", replacement.parent_fd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    link_by_descriptor = false;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, path.c_str(), replacement.parent_fd, name, AT_SYMLINK_FOLLOW);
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

namespace dos {
namespace {

// Whether the entry of the open directory parent_fd is the host file open
// as fd. A link is looked at itself: a write never goes through one anyway.
bool EntryIsOpenFile(int parent_fd, const DirEntry& entry, int fd) {
  struct stat info {};
  struct stat open_info {};
  return fstatat(parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open_info) == 0 && info.st_dev == open_info.st_dev &&
         info.st_ino == open_info.st_ino;
}

// The replace of a path resolved for the create: what DosCreateReplacement
// does once it knows the path's directory and what its name finds there.
uint16_t CreateReplacementIn(Resolved& r, const DirEntry& entry, bool exists, uint16_t* handle) {
  uint16_t code = 0;
  Replacement replacement;
  replacement.final_name = HostNameFromCodePage437(r.last);
  if (exists) {
    // What DOS create refuses is refused here too, before anything is written.
    if ((code = CreatableOver(r.parent_fd, entry, &replacement.old_info)) != kDosOk) return code;
    replacement.final_name = entry.host;
    replacement.overwrite = true;
  }
  int fd = -1;
  int refused = 0;
  code = kDosAccessDenied;
  if (!exists && UnnamedFiles()) {
    code = OpenRegular(0x3C, r.parent_fd, ".", O_RDWR | O_TMPFILE, 0666, &fd, &refused);
    if (code != kDosOk && !RefusesUnnamedFiles(refused)) return code;
  }
  if (code != kDosOk) {
    replacement.temporary =
        std::string(kReplacementPrefix) + std::to_string(getpid()) + "." + std::to_string(++serial);
    code = OpenRegular(0x3C, r.parent_fd, replacement.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL,
                       0666, &fd);
    if (code != kDosOk) return code;
  }
  // The replace keeps the directory's descriptor of the resolution.
  replacement.parent_fd = r.parent_fd;
  r.parent_fd = -1;
  if ((code = InstallHostFile(fd, kOpenReadWrite, handle)) != kDosOk) {  // fd closed
    if (!replacement.temporary.empty())
      unlinkat(replacement.parent_fd, replacement.temporary.c_str(), 0);
    close(replacement.parent_fd);
    return code;
  }
  replacement.active = true;
  replacements[*handle] = std::move(replacement);
  return kDosOk;
}

}  // namespace
}  // namespace dos

uint16_t DosCreateReplacement(const char* path, uint16_t* handle) {
  uint16_t code = 0;
  if (InjectedFault(0x3C, &code)) return code;
  Resolved r;
  DirEntry entry;
  bool exists = false;
  if ((code = ResolveCreate(path, &r, &entry, &exists)) != kDosOk) return code;
  return CreateReplacementIn(r, entry, exists, handle);
}

uint16_t DosCreateReplacementUnlessSame(uint16_t source, const char* path, uint16_t* handle,
                                        bool* same_file) {
  *same_file = false;
  const int source_fd = HostDescriptor(source);
  if (source_fd < 0) return DosCreateReplacement(path, handle);  // DosSameFile says no
  Resolved r;
  DirEntry entry;
  bool exists = false;
  uint16_t code = ResolveCreate(path, &r, &entry, &exists);
  if (code != kDosOk) {
    // Not resolved for writing (a link on the way, say): DosSameFile
    // resolves for reading and answers.
    if ((*same_file = DosSameFile(source, path))) return kDosOk;
    uint16_t injected = 0;
    return InjectedFault(0x3C, &injected) ? injected : code;
  }
  // Resolved for writing: no link on the way, so DosSameFile's resolution
  // for reading reaches the same directory and the same entry.
  if (exists && EntryIsOpenFile(r.parent_fd, entry, source_fd)) {
    *same_file = true;
    return kDosOk;
  }
  if (InjectedFault(0x3C, &code)) return code;
  return CreateReplacementIn(r, entry, exists, handle);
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
  // An unnamed file is linked in through a descriptor of its own, kept
  // past the close (which must succeed first, as for a named one).
  const bool unnamed = replacement->temporary.empty();
  const int kept = unnamed && fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  uint16_t code = CloseForGood(handle);
  if (code == kDosOk && unnamed && kept < 0) code = kDosTooManyOpenFiles;
  uint16_t injected = 0;
  if (code == kDosOk && InjectedFault(0x56, &injected)) code = injected;
  if (code != kDosOk) {
    if (kept >= 0) close(kept);
    Remove(*replacement);
    return code;
  }
  // An overwrite replaces the old file in one step; a new name must still
  // be free (a file that appeared meanwhile is kept).
  const unsigned flags = replacement->overwrite ? 0 : RENAME_NOREPLACE;
  for (int attempt = 0;; ++attempt) {
    if ((kept >= 0 ? LinkInPlace(*replacement, kept) : PutInPlace(*replacement, flags)) == 0) {
      if (kept >= 0) close(kept);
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
  if (kept >= 0) close(kept);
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
  if (fd < 0) return false;
  Resolved r;
  if (ResolveParent(path, Intent::kRead, false, &r) != kDosOk || r.last.empty()) return false;
  DirEntry entry;
  return LookupEntry(r.parent_fd, r.last, &entry) == Lookup::kFound &&
         EntryIsOpenFile(r.parent_fd, entry, fd);
}

}  // namespace platform
