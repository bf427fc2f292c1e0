// DOS delete (41h), rename (56h) and make directory (39h), and the long-name
// rename (7156h) and make directory (7139h). All act on the entry itself
// through its parent directory's descriptor, so no symbolic link is
// followed; a folder whose mode has no write bit takes none of them, for
// root too.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {
namespace {

// The existing entry named by a resolved path, or the DOS error.
uint16_t Entry(const Resolved& r, DirEntry* out) {
  if (r.last.empty() || (r.names == Names::kDos && HasWildcards(r.last))) return kDosFileNotFound;
  const Lookup found = LookupLast(r, out);
  if (found == Lookup::kUnreadable) return DirectoryReadError(r.parent_fd, errno);
  if (found == Lookup::kAbsent) return kDosFileNotFound;
  out->kind = KindOf(r.parent_fd, *out);
  return kDosOk;
}

// Runs a host call that changes the directory, raising "write protected" on
// a read-only file system.
template <typename Call>
uint16_t Change(Call call) {
  for (int attempt = 0;; ++attempt) {
    if (call() == 0) return kDosOk;
    if (errno != EROFS) return DosErrorFromErrno(errno, true);
    uint16_t code = 0;
    if (attempt >= kCriticalRetryLimit || !CriticalErrorRetry(kCriticalWriteProtect, &code))
      return code;
  }
}

// The two ends of a rename: the existing entry under `from_path` and the
// parent of `to_path`, on one drive; the DOS error otherwise (a missing
// folder of the new name is "path not found").
uint16_t ResolveRename(const char* from_path, const char* to_path, Names names, Resolved* from,
                       Resolved* to, DirEntry* entry) {
  uint16_t code = 0;
  if ((code = ResolveParent(from_path, Intent::kWrite, false, from, names)) != kDosOk) return code;
  if ((code = ResolveParent(to_path, Intent::kWrite, false, to, names)) != kDosOk)
    return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
  if (from->drive != to->drive) return kDosNotSameDevice;
  if (FolderTakesNoWrites(from->parent_fd) || FolderTakesNoWrites(to->parent_fd))
    return kDosAccessDenied;
  return Entry(*from, entry);
}

// A new name a long path gives: one the host may take as it is.
bool NewNameAllowed(const Resolved& r) {
  return r.names == Names::kDos || CreatableHostName(r.last);
}

uint16_t Rename(const char* old_path, const char* new_path, Names names) {
  uint16_t code = 0;
  if (InjectedFault(kFaultRename, &code)) return code;
  Resolved from;
  Resolved to;
  DirEntry entry;
  if ((code = ResolveRename(old_path, new_path, names, &from, &to, &entry)) != kDosOk) return code;
  if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kDirectory)
    return kDosAccessDenied;
  if (to.last.empty() || !NewNameAllowed(to)) return kDosAccessDenied;
  DirEntry existing;
  if (Entry(to, &existing) == kDosOk) return kDosAccessDenied;  // DOS never renames over a file
  // RENAME_NOREPLACE: a file that appears under the new name meanwhile is kept.
  return Change([&] {
    return renameat2(from.parent_fd, entry.host.c_str(), to.parent_fd, to.HostLast().c_str(),
                     RENAME_NOREPLACE);
  });
}

uint16_t MakeDirectory(const char* path, Names names, uint16_t options) {
  uint16_t code = 0;
  if (InjectedFault(kFaultMakeDirectory, &code)) return code;
  Resolved r;
  if ((code = ResolveParent(path, Intent::kWrite, false, &r, names)) != kDosOk)
    return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
  if (r.last.empty() || FolderTakesNoWrites(r.parent_fd) || !NewNameAllowed(r))
    return kDosAccessDenied;
  DirEntry existing;
  if (Entry(r, &existing) == kDosOk) return kDosAccessDenied;
  const std::string host = r.HostLast();
  // A folder the long-name services make lets nobody but its owner and
  // group write in it (a record of the class's, a student's subfolder).
  const mode_t mode = names == Names::kLong ? 0775 : 0777;
  if ((code = Change([&] { return mkdirat(r.parent_fd, host.c_str(), mode); })) != kDosOk)
    return code;
  if ((options & kReplaceForFolderOwner) != 0) {
    const int made =
        openat(r.parent_fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
      GiveToFolderOwner(made, r.parent_fd, true);
      close(made);
    }
  }
  return kDosOk;
}

}  // namespace
}  // namespace dos

using namespace dos;

uint16_t DosDelete(const char* path) {
  uint16_t code = 0;
  if (InjectedFault(kFaultDelete, &code)) return code;
  Resolved r;
  if ((code = ResolveParent(path, Intent::kWrite, false, &r)) != kDosOk) return code;
  DirEntry entry;
  if ((code = Entry(r, &entry)) != kDosOk) return code;
  if (entry.kind != EntryKind::kFile) return kDosAccessDenied;
  struct stat info {};
  if (fstatat(r.parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return DosErrorFromErrno(errno, true);
  if (HostReadOnly(r.parent_fd, entry.host, info.st_mode) || FolderTakesNoWrites(r.parent_fd))
    return kDosAccessDenied;
  return Change([&] { return unlinkat(r.parent_fd, entry.host.c_str(), 0); });
}

uint16_t DosRename(const char* old_path, const char* new_path) {
  return Rename(old_path, new_path, Names::kDos);
}

uint16_t DosLongRename(const char* old_path, const char* new_path) {
  return Rename(old_path, new_path, Names::kLong);
}

uint16_t DosMakeDirectory(const char* path) { return MakeDirectory(path, Names::kDos, 0); }

uint16_t DosLongMakeDirectory(const char* path, uint16_t options) {
  return MakeDirectory(path, Names::kLong, options);
}

}  // namespace platform
