// DOS path resolution: a DOS path ("H:\CLASS1\ESSAY.TXT", "..\X", "ESSAY")
// is taken apart into 8.3 components, "." and ".." are applied without ever
// climbing above the drive's root, and the host directories are walked one
// component at a time by directory descriptor. A symbolic link is followed
// on a read only when it stays inside the drive's root and its owner owns
// its target (or is root, or is us: the link rule); a write follows none
// (each step is O_NOFOLLOW), since a student may own a directory we write to.
// The common case, every name there as DOS spells it and no link anywhere on
// the way, is one host call (openat2 with RESOLVE_NO_SYMLINKS); anything
// else is walked as above.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_path_split.h"

namespace platform::dos {
namespace {

// A path's name as the host spells it: a DOS name in its UTF-8 form, a
// long path's name as it is.
std::string HostSpelling(const std::string& component, Names names) {
  return names == Names::kLong ? component : HostNameFromCodePage437(component);
}

}  // namespace

EntryKind KindOf(int dir_fd, const DirEntry& entry) {
  if (entry.kind != EntryKind::kUnknown) return entry.kind;
  struct stat info {};
  if (fstatat(dir_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryKind::kOther;
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

bool HostReadOnly(int dir_fd, const std::string& host, unsigned mode) {
  if ((mode & 0222u) == 0) return true;
  int refused = 0;
  if (!InjectedHostErrno(kHostFaultWriteProbe, &refused))
    refused = faccessat(dir_fd, host.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  // A read-only file system is a write-protected disk, not a read-only
  // file: the write itself then raises the critical error.
  return refused != 0 && refused != ENOENT && refused != EROFS;
}

namespace {

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

// Opens a drive's root, raising "not ready" while its host folder is missing.
uint16_t OpenRoot(const std::string& host_root, int* fd) {
  for (int attempt = 0;; ++attempt) {
    *fd = open(host_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*fd >= 0) break;
    // Only a missing folder is a drive without its diskette.
    if (errno != ENOENT && errno != ENOTDIR) return DosErrorOnPath(host_root, errno, false);
    uint16_t code = 0;
    if (attempt >= kCriticalRetryLimit || !CriticalErrorRetry(kCriticalNotReady, &code))
      return code != 0 ? code : static_cast<uint16_t>(19 + kCriticalNotReady);
  }
  return kDosOk;
}

// The common case of a walk in one host call: every component a directory
// under its name as DOS spells it, and no symbolic link on the way, the
// drive root's own host path included (openat2 with RESOLVE_NO_SYMLINKS).
// That is what Walk finds then, component by component. False for anything
// else (a host without openat2 too): Walk decides.
bool OpenExactPath(const std::string& host_root, const std::vector<std::string>& components,
                   Names names, int* fd, std::string* host_path) {
  static bool available = true;
  if (!available || components.empty()) return false;
  std::string path = host_root;
  for (const std::string& component : components) {
    if (names == Names::kDos ? component.find('~') != std::string::npos : HostNameHidden(component))
      return false;
    path += '/';
    path += HostSpelling(component, names);
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long opened = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (opened < 0) {
    if (errno == ENOSYS) available = false;
    return false;
  }
  *fd = static_cast<int>(opened);
  *host_path = std::move(path);
  return true;
}

// Walks components below an open root. On success *fd is the last
// directory (the root's descriptor is consumed either way).
uint16_t Walk(int root_fd, const RootPath& root, const std::vector<std::string>& components,
              Intent intent, Names names, int* fd, std::string* host_path) {
  int current = root_fd;
  *host_path = root.host();
  DirEntry found;
  const DirEntry* entry = &found;
  for (const std::string& component : components) {
    // The common case in one host call: a directory under the name as DOS
    // spells it, which always has that name (LookupEntry), or, in a long
    // path, under its own name.
    if (names == Names::kLong || component.find('~') == std::string::npos) {
      const std::string host = HostSpelling(component, names);
      if (!HostNameHidden(host)) {
        const int next =
            openat(current, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
          close(current);
          current = next;
          *host_path += '/';
          *host_path += host;
          continue;
        }
        // Anything else (no such name, a link, a file, a refusal) as before.
      }
    }
    const Lookup looked = names == Names::kLong ? LookupLongName(current, component, &found)
                                                : LookupEntry(current, component, &found);
    if (looked != Lookup::kFound) {
      // A folder that could not be read (a network mount gone) says so.
      const uint16_t code = looked == Lookup::kUnreadable ? DirectoryReadError(current, errno)
                                                          : static_cast<uint16_t>(kDosPathNotFound);
      close(current);
      return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
    }
    const EntryKind kind = KindOf(current, *entry);
    int next = -1;
    std::string next_path = *host_path + "/" + entry->host;
    if (kind == EntryKind::kDirectory) {
      next = openat(current, entry->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else if (kind == EntryKind::kLink) {
      std::string target;
      if (intent == Intent::kWrite) {
        close(current);
        return kDosAccessDenied;
      }
      if (LinkStaysInside(*host_path, entry->host, root.Real(), &target)) {
        std::string last;
        const int parent = OpenLinkTargetParent(root.Real(), target, &last);
        next = parent;
        if (parent >= 0 && !last.empty()) {
          next = openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          const int saved = errno;
          close(parent);
          errno = saved;
        }
        next_path = target;
        // A link to another user's folder is not followed (the link rule).
        if (next >= 0 && !LinkOwnersAgree(current, entry->host, next)) {
          close(next);
          close(current);
          return kDosLinkRefused;
        }
      }
    }
    const int saved = errno;
    const uint16_t failed = next >= 0 ? static_cast<uint16_t>(kDosOk)
                            : kind == EntryKind::kDirectory && saved != ENOENT && saved != ENOTDIR
                                ? DosErrorIn(current, saved, false)
                                : static_cast<uint16_t>(kDosPathNotFound);
    close(current);
    if (failed != kDosOk) return failed;
    current = next;
    *host_path = std::move(next_path);
  }
  *fd = current;
  return kDosOk;
}

}  // namespace

Resolved::~Resolved() {
  if (parent_fd >= 0) close(parent_fd);
}

std::string Resolved::HostLast() const { return HostSpelling(last, names); }

const std::string& RootPath::Real() const {
  if (!resolved_) {
    real_ = RealPath(host_);
    resolved_ = true;
  }
  return real_;
}

bool LinkStaysInside(const std::string& parent_host, const std::string& host,
                     const std::string& root_real, std::string* target) {
  if (root_real.empty()) return false;
  *target = RealPath(parent_host + "/" + host);
  if (target->empty()) return false;
  if (*target == root_real) return true;
  return target->size() > root_real.size() &&
         target->compare(0, root_real.size(), root_real) == 0 && (*target)[root_real.size()] == '/';
}

bool LinkOwnersAgree(int dir_fd, const std::string& link, int target_fd) {
  struct stat link_info {};
  struct stat target_info {};
  // A name that is no longer a link has been swapped since it was followed:
  // nothing tells whose the target is then.
  if (fstatat(dir_fd, link.c_str(), &link_info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link_info.st_mode) || fstat(target_fd, &target_info) != 0)
    return false;
  return link_info.st_uid == target_info.st_uid || link_info.st_uid == 0 ||
         link_info.st_uid == geteuid();
}

int OpenLinkTargetParent(const std::string& root_real, const std::string& target,
                         std::string* last) {
  last->clear();
  int fd = open(root_real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || target.size() <= root_real.size()) return fd;
  size_t start = root_real.size() + 1;
  for (;;) {
    const size_t slash = target.find('/', start);
    if (slash == std::string::npos) {
      *last = target.substr(start);
      return fd;
    }
    const std::string component = target.substr(start, slash - start);
    const int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    close(fd);
    errno = saved;
    if (next < 0) return -1;
    fd = next;
    start = slash + 1;
  }
}

namespace {

// A DOS path taken apart: its drive, the DOS names of its directory from the
// root, its last name, and the directories ".." took back (each must still
// be one).
struct ParsedPath {
  int drive = 0;
  bool has_drive = false;
  bool absolute = false;
  bool one_part = false;  // no separator: a bare name when it has no drive either
  std::vector<std::string> components;
  std::vector<std::vector<std::string>> left_by_dot_dot;
  std::string last;
};

uint16_t ParsePath(const char* path, bool allow_wildcards, Names names, ParsedPath* out) {
  if (path == nullptr) return kDosPathNotFound;
  std::string_view text(path);
  if (text.size() > (names == Names::kLong ? kDosLongPathBytes : 127)) return kDosPathNotFound;
  int& drive = out->drive;
  drive = CurrentDrive();
  const bool has_drive = text.size() >= 2 && text[1] == ':';
  if (has_drive) {
    drive = DriveIndexOfLetter(text[0]);
    if (drive < 0) return kDosInvalidDrive;
    text.remove_prefix(2);
  }
  Drive& d = DriveAt(drive);
  if (!d.present) return kDosInvalidDrive;

  const bool absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
  out->has_drive = has_drive;
  out->absolute = absolute;
  if (absolute) text.remove_prefix(1);
  out->one_part = text.find_first_of("\\/") == std::string_view::npos;
  std::vector<std::string>& components = out->components;
  components = absolute ? std::vector<std::string>() : d.current;
  // The current directory's DOS names, in a long path, as the host spells them.
  if (names == Names::kLong)
    for (std::string& component : components) component = HostNameFromCodePage437(component);
  // A name that ".." takes back must still be a directory, as DOS walks it:
  // CLASS1.ITM\..\CLASS1 is "path not found" when CLASS1.ITM is a file.
  std::vector<std::vector<std::string>>& left_by_dot_dot = out->left_by_dot_dot;
  size_t named = 0;           // components the path itself named, not yet checked
  bool last_named = false;    // the last part is a name, kept in out->last
  bool last_refused = false;  // the name refused was the last part
  const DosPathSplit split = SplitDosPath(
      text, DotDotAtRoot::kStay, EmptyPart::kRefuse,
      [&](std::string_view part, bool last_part, std::string* name) {
        last_refused = last_part;
        if (names == Names::kLong) {
          // A host name as it is; whether a new file may take it is the
          // create's to say.
          if (part.size() > kDosLongNameBytes) return false;
          name->assign(part);
        } else if (!CanonicalDosName(part, last_part && allow_wildcards, name)) {
          return false;
        }
        last_named = last_part;
        ++named;
        return true;
      },
      &components,
      [&](const std::vector<std::string>& before) {
        if (named == 0) return;
        left_by_dot_dot.push_back(before);
        --named;
      });
  if (split == DosPathSplit::kBadName && last_refused) return kDosFileNotFound;
  if (split != DosPathSplit::kOk) return kDosPathNotFound;
  std::string& last = out->last;
  if (last_named) {
    last = std::move(components.back());
    components.pop_back();
  }
  if (names == Names::kLong) return kDosOk;
  size_t length = 3 + last.size();  // "X:\" and the name
  for (const std::string& component : components) length += component.size() + 1;
  if (length > 3 + kDosPathChars) return kDosPathNotFound;  // "X:\" and 63 more
  return kDosOk;
}

}  // namespace

uint16_t ResolveParent(const char* path, Intent intent, bool allow_wildcards, Resolved* out,
                       Names names) {
  ParsedPath parsed;
  if (uint16_t code = ParsePath(path, allow_wildcards, names, &parsed)) return code;
  const int drive = parsed.drive;
  Drive& d = DriveAt(drive);
  const bool has_drive = parsed.has_drive;
  const bool absolute = parsed.absolute;
  const bool one_part = parsed.one_part;
  std::vector<std::string>& components = parsed.components;
  std::vector<std::vector<std::string>>& left_by_dot_dot = parsed.left_by_dot_dot;
  std::string& last = parsed.last;
  RootPath root(d.host_root);
  int fd = -1;
  std::string host_path;
  // The parent found: the answer takes the parsed names and the open parent.
  auto resolved = [&] {
    out->drive = drive;
    out->dos_parent = std::move(components);
    out->last = std::move(last);
    out->names = names;
    out->bare_name = !has_drive && !absolute && one_part && !out->last.empty();
    if (out->parent_fd >= 0) close(out->parent_fd);
    out->parent_fd = fd;
    out->parent_host = std::move(host_path);
    out->root = std::move(root);
    return kDosOk;
  };
  if (left_by_dot_dot.empty() && OpenExactPath(d.host_root, components, names, &fd, &host_path))
    return resolved();
  int root_fd = -1;
  if (uint16_t code = OpenRoot(d.host_root, &root_fd)) return code;
  for (const std::vector<std::string>& left : left_by_dot_dot) {
    const int again = dup(root_fd);
    if (again < 0) {
      close(root_fd);
      return kDosPathNotFound;
    }
    if (Walk(again, root, left, Intent::kRead, names, &fd, &host_path) != kDosOk) {
      close(root_fd);
      return kDosPathNotFound;
    }
    close(fd);
  }
  if (uint16_t code = Walk(root_fd, root, components, intent, names, &fd, &host_path)) return code;
  return resolved();
}

uint16_t OpenDosDirectory(int drive, const std::vector<std::string>& components, int* fd) {
  Drive& d = DriveAt(drive);
  if (!d.present) return kDosInvalidDrive;
  int root_fd = -1;
  if (uint16_t code = OpenRoot(d.host_root, &root_fd)) return code;
  std::string host_path;
  return Walk(root_fd, RootPath(d.host_root), components, Intent::kRead, Names::kDos, fd,
              &host_path);
}

}  // namespace platform::dos
