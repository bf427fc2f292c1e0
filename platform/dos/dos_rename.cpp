// DOS delete (41h), rename (56h) and make directory (39h). All act on the
// entry itself through its parent directory's descriptor, so no symbolic
// link is followed; a folder whose mode has no write bit takes none of them,
// for root too.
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
  if (r.last.empty() || HasWildcards(r.last)) return kDosFileNotFound;
  const Lookup found = LookupEntry(r.parent_fd, r.last, out);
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
    if (attempt >= kCriticalRetryLimit || !CriticalErrorRetry(kCriticalWriteProtect, &code)) return code;
  }
}

// The two ends of a rename: the existing entry under `from_path` and the
// parent of `to_path`, on one drive; the DOS error otherwise (a missing
// folder of the new name is "path not found").
uint16_t ResolveRename(const char* from_path, const char* to_path, Resolved* from, Resolved* to,
                       DirEntry* entry) {
  uint16_t code = 0;
  if ((code = ResolveParent(from_path, Intent::kWrite, false, from)) != kDosOk) return code;
  if ((code = ResolveParent(to_path, Intent::kWrite, false, to)) != kDosOk)
    return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
  if (from->drive != to->drive) return kDosNotSameDevice;
  if (FolderTakesNoWrites(from->parent_fd) || FolderTakesNoWrites(to->parent_fd))
    return kDosAccessDenied;
  return Entry(*from, entry);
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
  if (fstatat(r.parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorFromErrno(errno, true);
  if (HostReadOnly(r.parent_fd, entry.host, info.st_mode) || FolderTakesNoWrites(r.parent_fd))
    return kDosAccessDenied;
  return Change([&] { return unlinkat(r.parent_fd, entry.host.c_str(), 0); });
}

uint16_t DosRename(const char* old_path, const char* new_path) {
  uint16_t code = 0;
  if (InjectedFault(kFaultRename, &code)) return code;
  Resolved from;
  Resolved to;
  DirEntry entry;
  if ((code = ResolveRename(old_path, new_path, &from, &to, &entry)) != kDosOk) return code;
  if (entry.kind != EntryKind::kFile && entry.kind != EntryKind::kDirectory) return kDosAccessDenied;
  if (to.last.empty()) return kDosAccessDenied;
  DirEntry existing;
  if (Entry(to, &existing) == kDosOk) return kDosAccessDenied;  // DOS never renames over a file
  // RENAME_NOREPLACE: a file that appears under the new name meanwhile is kept.
  return Change([&] {
    return renameat2(from.parent_fd, entry.host.c_str(), to.parent_fd,
                     HostNameFromCodePage437(to.last).c_str(), RENAME_NOREPLACE);
  });
}

uint16_t DosMakeDirectory(const char* path) {
  uint16_t code = 0;
  if (InjectedFault(kFaultMakeDirectory, &code)) return code;
  Resolved r;
  if ((code = ResolveParent(path, Intent::kWrite, false, &r)) != kDosOk)
    return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
  if (r.last.empty() || FolderTakesNoWrites(r.parent_fd)) return kDosAccessDenied;
  DirEntry existing;
  if (Entry(r, &existing) == kDosOk) return kDosAccessDenied;
  return Change(
      [&] { return mkdirat(r.parent_fd, HostNameFromCodePage437(r.last).c_str(), 0777); });
}

}  // namespace platform
