// The safe replace of a file (see dos.h and the README's "Safe replace"), as
// rsync does it: the new content goes into a new host file in the
// destination's directory, and one host call puts it in place when it is
// whole. Until then the old file is untouched.
//
// The new file is an unnamed one (O_TMPFILE) where the host has them: a new
// name is linked to it on commit (failing, as a rename without replacing
// would, when the name was taken meanwhile), an overwrite links it to a
// hidden temporary name at the commit and renames that over the old file.
// Elsewhere it is a hidden temporary file from the start. Hidden names start
// with ".~dos-replace." (IsReplacementName), which no DOS view shows, and
// hold a random tag, retried when taken.
//
// Whoever writes a replacement holds an exclusive flock on it until it is
// in place or gone. The first replace in a directory in each run removes the
// temporaries there whose lock it can take: their writer died (killed, a
// power cut), since a live writer still holds its lock. A host that cannot
// lock makes the clean-up leave everything.
//
// A file handed out is given to the owner of the folder it goes to (a
// student's home), a copy of a student's work is kept no more readable than
// its source (kReplaceForFolderOwner, kReplacePrivate).
//
// A replaced file keeps its owner, group and permission bits. Where the host
// will not give the new file the old owner (we are not root), the new content
// is staged whole under a marked temporary name that records the old file,
// synced, and then written over the old file in place, so the file stays the
// student's. The clean-up finishes a staged copy whose writer died before
// its in-place write was done, and removes a staged copy only once it has
// been written in place: one whole version (the staged one) stays on disk
// whatever happens.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {
namespace {

// Host names starting so: a DOS program cannot make one (DOS names never
// start with a dot), so a student's file is never taken for one.
constexpr std::string_view kReplacementPrefix = ".~dos-replace.";
constexpr int kTagDigits = 16;     // hex digits of a temporary's random tag
constexpr int kNameAttempts = 16;  // a taken name is retried with another tag
constexpr size_t kInPlaceBlockBytes = 1 << 16;

struct Replacement {
  bool active = false;
  pid_t owner = 0;          // the process that made it: a forked child never removes it
  int parent_fd = -1;       // the destination's directory
  std::string temporary;    // host name of the new file while it has one (empty: unnamed)
  std::string final_name;   // host name it takes when put in place
  bool overwrite = false;   // a file of that name was there
  bool synced = false;      // kReplaceSynced: on the disk before commit returns
  bool for_folder_owner = false;  // kReplaceForFolderOwner: a file handed out
  bool private_copy = false;      // kReplacePrivate: a copy of a student's work
  bool owner_writes_only = false;  // kReplaceOwnerWritesOnly: a record's file
  mode_t source_mode = 0777;      // the bits of the file copied, for kReplacePrivate
  mode_t created_mode = 0666;     // the new file's bits as made (the umask applied)
  struct stat old_info {};  // that file's mode and owner, kept
};
Replacement replacements[kDosMaxHandles];
// Whether unnamed files can be linked in here (/proc/self/fd is there), and
// are not refused by the file systems tried so far (-1 unknown yet).
int unnamed_files = -1;
// The directories (device, inode) whose dead writers' temporaries this run
// has already removed.
std::set<std::pair<dev_t, ino_t>> cleaned_directories;

bool UnnamedFiles() {
  if (UnnamedFilesRefusedForTest()) return false;
  if (unnamed_files < 0) unnamed_files = access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
  return unnamed_files == 1;
}

// The host errors by which a file system says it has no unnamed files.
bool RefusesUnnamedFiles(int refused) {
  return refused == EOPNOTSUPP || refused == EISDIR || refused == EINVAL || refused == ENOENT;
}

// The DOS code of a failed host write or sync: a full disk (or a file-size
// limit) is 28, as the copy reports a short write; an I/O error the general
// failure.
uint16_t WriteFailure(int host_errno) {
  if (host_errno == EIO) return kDosGeneralFailure;
  return DosErrorFromErrno(host_errno, true);
}

// ---- names ----

std::string Hex(uint64_t value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 15];
  return text;
}

uint64_t RandomTag() {
  uint64_t tag = 0;
  if (getrandom(&tag, sizeof tag, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof tag)) return tag;
  // No entropy yet (early boot): the process, the clock and a count.
  static uint64_t count = 0;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  tag = (static_cast<uint64_t>(getpid()) << 40) ^ (static_cast<uint64_t>(now.tv_nsec) << 8) ^
        static_cast<uint64_t>(now.tv_sec) ^ ++count * 0x9E3779B97F4A7C15ull;
  return tag;
}

// FNV-1a: a staged copy names its old file by this hash of the host name.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

// ".~dos-replace.<tag>": a file being written.
std::string TemporaryName() { return std::string(kReplacementPrefix) + Hex(RandomTag(), kTagDigits); }

// ".~dos-replace.<tag>.<inode>.<hash>": a whole copy staged to be written
// over the file of that inode and name hash in the same directory.
std::string StagedName(ino_t old_inode, std::string_view old_name) {
  return TemporaryName() + "." + std::to_string(static_cast<unsigned long long>(old_inode)) + "." +
         Hex(NameHash(old_name), 8);
}

bool AllOf(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!accept(c)) return false;
  return true;
}
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a hidden name found in a directory is. Only names this service
// makes (and ".~dos-replace.<pid>.<n>", which earlier versions made) are
// ever removed; any other name under the prefix is left alone.
struct LeftoverName {
  bool ours = false;
  bool staged = false;
  unsigned long long old_inode = 0;
  uint32_t old_hash = 0;
};
LeftoverName ParseLeftover(std::string_view host) {
  LeftoverName parsed;
  if (!IsReplacementName(host)) return parsed;
  std::vector<std::string_view> parts;
  std::string_view rest = host.substr(kReplacementPrefix.size());
  for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
    parts.push_back(rest.substr(0, dot));
  parts.push_back(rest);
  const bool tag = !parts.empty() && parts[0].size() == kTagDigits && AllOf(parts[0], IsHexDigit);
  if (parts.size() == 1 && tag) {
    parsed.ours = true;
  } else if (parts.size() == 3 && tag && parts[1].size() <= 20 && AllOf(parts[1], IsDigit) &&
             parts[2].size() == 8 && AllOf(parts[2], IsHexDigit)) {
    parsed.ours = parsed.staged = true;
    parsed.old_inode = std::stoull(std::string(parts[1]));
    parsed.old_hash = static_cast<uint32_t>(std::stoul(std::string(parts[2]), nullptr, 16));
  } else if (parts.size() == 2 && AllOf(parts[0], IsDigit) && AllOf(parts[1], IsDigit)) {
    parsed.ours = true;
  }
  return parsed;
}

// ---- locks ----

enum class Lock : uint8_t { kHeld, kBusy, kUnsupported };
Lock TryLock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::kHeld;
  return errno == EWOULDBLOCK ? Lock::kBusy : Lock::kUnsupported;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in the directory is (still) the regular file open as fd.
bool NameIsOpenFile(int parent_fd, const std::string& name, int fd) {
  struct stat named {};
  struct stat open_info {};
  return fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open_info) == 0 && S_ISREG(named.st_mode) && SameFile(named, open_info);
}

// ---- writing a whole copy over a file in place ----

enum class InPlace : uint8_t { kDone, kUntouched, kPartial };

// Writes the whole file open as from over the file open as to, from its
// start, cut to the new length and synced. Room for the new length is taken
// first where the host can (fallocate), so a full disk or quota leaves the
// old file untouched; an error after the first byte leaves it partial.
InPlace WriteInPlace(int from, int to, uint16_t* code) {
  struct stat info {};
  if (fstat(from, &info) != 0) {
    *code = DosErrorFromErrno(errno, true);
    return InPlace::kUntouched;
  }
  const off_t length = info.st_size;
  if (length > 0 && fallocate(to, 0, 0, length) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    *code = kDosDiskFull;
    return InPlace::kUntouched;
  }
  std::vector<char> block(kInPlaceBlockBytes);
  for (off_t offset = 0; offset < length;) {
    const ssize_t got = pread(from, block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *code = got == 0 ? static_cast<uint16_t>(kDosGeneralFailure) : WriteFailure(errno);
      return offset == 0 ? InPlace::kUntouched : InPlace::kPartial;
    }
    for (ssize_t done = 0; done < got;) {
      int injected = 0;
      const bool fake = InjectedHostErrno(kHostFaultWrite, &injected);
      const ssize_t put = fake ? -1 : pwrite(to, block.data() + done, static_cast<size_t>(got - done), offset + done);
      if (fake) errno = injected;
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *code = put == 0 ? static_cast<uint16_t>(kDosDiskFull) : WriteFailure(errno);
        return offset + done == 0 ? InPlace::kUntouched : InPlace::kPartial;
      }
      done += put;
    }
    offset += got;
  }
  if (ftruncate(to, length) != 0 || fsync(to) != 0) {
    *code = WriteFailure(errno);
    return InPlace::kPartial;
  }
  // The copy's date and time; a host lets only the owner set them, so a
  // file written for its owner shows the time of the write instead.
  struct timespec stamps[2] = {};
  stamps[0].tv_nsec = UTIME_OMIT;
  stamps[1] = info.st_mtim;
  futimens(to, stamps);
  return InPlace::kDone;
}

// ---- the clean-up of dead writers' temporaries ----

// The regular file in the directory that a staged copy was made for: the
// name whose hash it records, still the inode it records. -1 when gone.
int OpenStagedFor(int parent_fd, const LeftoverName& staged, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsReplacementName(name) || NameHash(name) != staged.old_hash) continue;
    struct stat named {};
    if (fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
      continue;
    const int fd = openat(parent_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // One link only: a file linked in from elsewhere is never written.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
        static_cast<unsigned long long>(info.st_ino) == staged.old_inode) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    close(fd);
  }
  return -1;
}

// Removes one temporary of a writer that died: one whose lock we can take
// and that its name still names. A staged copy is first written in place
// over its file; one that cannot be (its file gone or not writable) stays,
// and so does one that is not ours alone to finish (another user's, or
// with a second link).
void ClearLeftover(int parent_fd, const std::string& name, const std::vector<std::string>& names) {
  const LeftoverName parsed = ParseLeftover(name);
  struct stat named {};
  if (!parsed.ours || fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode))
    return;
  const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // A live writer holds the lock; after taking it, the name must still be
  // this file (another clean-up may have removed it since the open).
  if (TryLock(fd) != Lock::kHeld || !NameIsOpenFile(parent_fd, name, fd)) {
    close(fd);
    return;
  }
  bool finished = true;
  if (parsed.staged) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || info.st_nlink != 1) {
      close(fd);
      return;
    }
    const int target = OpenStagedFor(parent_fd, parsed, names);
    uint16_t code = 0;
    finished = target >= 0 && WriteInPlace(fd, target, &code) == InPlace::kDone;
    if (target >= 0) close(target);
  }
  if (finished) unlinkat(parent_fd, name.c_str(), 0);
  close(fd);
}

// The hidden names a replace's lookup saw, when it read the folder.
struct HiddenSeen {
  std::vector<std::string> names;
  bool read = false;
};

// Clears the temporaries of a directory whose names were all read: the
// leftovers, and every name for a staged copy to find its file by.
void ClearLeftoversReading(int parent_fd) {
  const int listing_fd = openat(parent_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    close(listing_fd);
    return;
  }
  std::vector<std::string> names;
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (ParseLeftover(name).ours) leftovers.push_back(name);
    names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : leftovers) ClearLeftover(parent_fd, name, names);
}

// The first replace in a directory in this run that reads the folder (its
// lookup did: seen.read) or that must (read_all: a write in place, or a
// replace through a named temporary) clears the temporaries there that
// their writers can no longer finish, from the names that reading saw. Any
// other replace leaves them to the next such one: it writes over no file in
// place, so no staged copy of an earlier in-place write can be finished
// over its new content later, and on a host with unnamed files a cut-off
// writer leaves no name behind.
void ClearLeftovers(int parent_fd, const HiddenSeen& seen, bool read_all) {
  if (!seen.read && !read_all) return;
  struct stat info {};
  if (fstat(parent_fd, &info) != 0) return;
  if (!cleaned_directories.insert({info.st_dev, info.st_ino}).second) return;
  bool staged = !seen.read;
  for (const std::string& name : seen.names) staged = staged || ParseLeftover(name).staged;
  // A staged copy finds its file among all the names: read them.
  if (staged) {
    ClearLeftoversReading(parent_fd);
    return;
  }
  const std::vector<std::string> none;
  for (const std::string& name : seen.names)
    if (ParseLeftover(name).ours) ClearLeftover(parent_fd, name, none);
}

// ---- the replacements ----

Replacement* ReplacementOf(uint16_t handle) {
  if (handle >= kDosMaxHandles || !replacements[handle].active) return nullptr;
  return &replacements[handle];
}

void Forget(Replacement& replacement) {
  if (replacement.parent_fd >= 0) close(replacement.parent_fd);
  replacement = Replacement();
}

// Removes the new file and forgets it; the destination stays as it was.
// A process forked from the writer forgets it only: the file is the
// writer's.
void Remove(Replacement& replacement) {
  if (!replacement.temporary.empty() && replacement.owner == getpid())
    unlinkat(replacement.parent_fd, replacement.temporary.c_str(), 0);
  Forget(replacement);
}

// Runs a host call that changes the directory, raising "write protected"
// on a read-only file system. False with the DOS code in *code on failure.
template <typename Call>
bool ChangeDirectory(Call call, uint16_t* code) {
  for (int attempt = 0;; ++attempt) {
    if (call() == 0) return true;
    if (errno != EROFS) {
      *code = errno == EEXIST ? static_cast<uint16_t>(kDosAccessDenied) : DosErrorFromErrno(errno, true);
      return false;
    }
    if (attempt >= kCriticalRetryLimit || !CriticalErrorRetry(kCriticalWriteProtect, code)) return false;
  }
}

// Gives the unnamed file open as fd the name `name`, never over a file: by
// the descriptor itself where the host lets its opener (Linux 6.10 on, or
// the capability), else through its /proc/self/fd name.
bool link_by_descriptor = true;

int LinkUnnamed(int parent_fd, int fd, const std::string& name) {
  if (link_by_descriptor) {
    if (linkat(fd, "", parent_fd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    link_by_descriptor = false;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, path.c_str(), parent_fd, name.c_str(), AT_SYMLINK_FOLLOW);
}

// Renames the new file to a name that must be free. A file system that
// knows no RENAME_NOREPLACE gets a hard link instead, which fails just as
// surely on a name that exists.
int RenameNoReplace(int parent_fd, const std::string& from, const std::string& to) {
  if (renameat2(parent_fd, from.c_str(), parent_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  if (linkat(parent_fd, from.c_str(), parent_fd, to.c_str(), 0) != 0) return -1;
  unlinkat(parent_fd, from.c_str(), 0);
  return 0;
}

// Gives the new file (open as fd) a hidden name made by make_name, a fresh
// one for each name found taken: the unnamed file is linked, a named one
// renamed. The replacement's temporary is the name it has then.
template <typename MakeName>
bool NameNewFile(Replacement& replacement, int fd, MakeName make_name, uint16_t* code) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = make_name();
    const int parent = replacement.parent_fd;
    const std::string from = replacement.temporary;
    if (ChangeDirectory([&] { return from.empty() ? LinkUnnamed(parent, fd, name)
                                                  : RenameNoReplace(parent, from, name); },
                        code)) {
      replacement.temporary = name;
      return true;
    }
    if (*code != kDosAccessDenied || errno != EEXIST) return false;
  }
  return false;
}

// Puts the new file in place of a new name: the name must still be free
// (a file that appeared meanwhile is kept: 5).
uint16_t PutNewName(Replacement& replacement, int fd) {
  uint16_t code = kDosOk;
  const int parent = replacement.parent_fd;
  const std::string& to = replacement.final_name;
  const bool named = !replacement.temporary.empty();
  if (!ChangeDirectory([&] { return named ? RenameNoReplace(parent, replacement.temporary, to)
                                          : LinkUnnamed(parent, fd, to); },
                       &code))
    return code;
  if (named) replacement.temporary.clear();
  return kDosOk;
}

// Puts the new file in place of the old one in one step: a rename over it.
uint16_t PutOver(Replacement& replacement, int fd) {
  uint16_t code = kDosOk;
  if (replacement.temporary.empty() && !NameNewFile(replacement, fd, TemporaryName, &code)) return code;
  const int parent = replacement.parent_fd;
  if (!ChangeDirectory([&] { return renameat(parent, replacement.temporary.c_str(), parent,
                                             replacement.final_name.c_str()); },
                       &code))
    return code;
  replacement.temporary.clear();
  return kDosOk;
}

// Writes the new file over the old one in place, after staging it whole
// and synced under a name that records the old file. A failure before the
// old file is touched removes the staged copy; one after leaves it for the
// next clean-up to finish.
uint16_t WriteOver(Replacement& replacement, int fd, bool* keep_staged) {
  const int parent = replacement.parent_fd;
  const int target =
      openat(parent, replacement.final_name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (target < 0) return DosErrorFromErrno(errno, true);
  struct stat info {};
  // Still the file the replace was made for (not a file put there since),
  // and with no other name: a write in place would change it there too.
  if (fstat(target, &info) != 0 || !S_ISREG(info.st_mode) ||
      !SameFile(info, replacement.old_info) || info.st_nlink != 1) {
    close(target);
    return kDosAccessDenied;
  }
  fcntl(target, F_SETFL, 0);
  uint16_t code = kDosOk;
  const std::string& old_name = replacement.final_name;
  if (!NameNewFile(replacement, fd, [&] { return StagedName(info.st_ino, old_name); }, &code)) {
    close(target);
    return code;
  }
  if (fsync(fd) != 0 || fsync(parent) != 0) {
    close(target);
    return WriteFailure(errno);
  }
  const InPlace done = WriteInPlace(fd, target, &code);
  close(target);
  if (done == InPlace::kPartial) *keep_staged = true;
  if (done != InPlace::kDone) return code;
  unlinkat(parent, replacement.temporary.c_str(), 0);
  replacement.temporary.clear();
  return kDosOk;
}

// ---- whose the new file is ----

// A copy of a student's work is no more readable than its source: its
// group's and others' bits are at most the source's and the umask's (the
// bits the new file was made with).
void KeepPrivate(int fd, const Replacement& replacement) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return;
  const mode_t others_may = replacement.source_mode & replacement.created_mode & 0077;
  fchmod(fd, file.st_mode & (0700 | others_may));
}

// Opens the new file of a replace in the directory: unnamed where the host
// has such files, else a hidden temporary name, retried with another when
// taken. Either is locked (flock) for as long as the writer has it.
uint16_t OpenNewFile(int parent_fd, int* fd, std::string* temporary) {
  uint16_t code = kDosAccessDenied;
  int refused = 0;
  if (UnnamedFiles()) {
    code = OpenRegular(kHostFaultCreate, parent_fd, ".", O_RDWR | O_TMPFILE, 0666, fd, &refused);
    if (code == kDosOk) {
      TryLock(*fd);  // nothing names it yet: nobody else can be holding it
      return kDosOk;
    }
    if (!RefusesUnnamedFiles(refused)) return code;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = TemporaryName();
    code = OpenRegular(kHostFaultCreate, parent_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666, fd, &refused);
    if (code != kDosOk) {
      if (refused == EEXIST) continue;
      return code;
    }
    // A clean-up that opened the name between our create and our lock
    // holds the lock and removes the name: that one is lost, take another.
    const Lock lock = TryLock(*fd);
    if (lock == Lock::kBusy || (lock == Lock::kHeld && !NameIsOpenFile(parent_fd, name, *fd))) {
      close(*fd);
      continue;
    }
    *temporary = name;
    return kDosOk;
  }
  *fd = -1;
  return kDosAccessDenied;
}

}  // namespace

bool IsReplacementName(std::string_view host) {
  return host.substr(0, kReplacementPrefix.size()) == kReplacementPrefix;
}

void ReplacementsReset() {
  for (Replacement& replacement : replacements)
    if (replacement.active) Remove(replacement);
  cleaned_directories.clear();
}

}  // namespace dos

using namespace dos;

namespace dos {
namespace {

// Whether the entry of the open directory parent_fd is the host file open
// as fd: the same device and inode. A link is looked at itself: a write
// never goes through one anyway.
bool EntryIsOpenFile(int parent_fd, const DirEntry& entry, int fd) {
  struct stat info {};
  struct stat open_info {};
  if (fstatat(parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || fstat(fd, &open_info) != 0)
    return false;
  if (InodeNumbersFakedForTest()) info.st_ino = open_info.st_ino = 1;
  return SameFile(info, open_info);
}

// A create's lookup that hands the hidden names it read to the clean-up.
LookupOptions LookupSeeing(HiddenSeen* seen) {
  LookupOptions options;
  options.hidden = &seen->names;
  options.read = &seen->read;
  return options;
}

// The replace of a path resolved for the create: what DosCreateReplacement
// does once it knows the path's directory and what its name finds there.
uint16_t CreateReplacementIn(Resolved& r, const DirEntry& entry, bool exists, const HiddenSeen& seen,
                             uint16_t options, uint16_t* handle, int source_fd = -1) {
  uint16_t code = 0;
  Replacement replacement;
  replacement.owner = getpid();
  replacement.synced = (options & kReplaceSynced) != 0;
  replacement.for_folder_owner = (options & kReplaceForFolderOwner) != 0;
  replacement.private_copy = (options & kReplacePrivate) != 0;
  replacement.owner_writes_only = (options & kReplaceOwnerWritesOnly) != 0;
  struct stat source {};
  if (source_fd >= 0 && fstat(source_fd, &source) == 0)
    replacement.source_mode = source.st_mode & 0777;
  replacement.final_name = r.HostLast();
  // A long name is taken as it is, where the host may take it.
  if (!exists && r.names == Names::kLong && !CreatableHostName(r.last)) return kDosInvalidName;
  if (exists && (options & kReplaceNewName) != 0) return kDosFileExists;
  if (exists) {
    // What DOS create refuses is refused here too, before anything is written.
    if ((code = CreatableOver(r.parent_fd, entry, &replacement.old_info)) != kDosOk) return code;
    replacement.final_name = entry.host;
    replacement.overwrite = true;
  }
  ClearLeftovers(r.parent_fd, seen, false);
  int fd = -1;
  if ((code = OpenNewFile(r.parent_fd, &fd, &replacement.temporary)) != kDosOk) return code;
  // Where the host refuses unnamed files, a writer cut off (a killed run, a
  // share gone mid-copy) leaves its named temporary behind: the first such
  // replace in the folder reads it and clears what its writers left, as a
  // write in place does, whatever its own lookup needed.
  if (!replacement.temporary.empty()) ClearLeftovers(r.parent_fd, HiddenSeen(), true);
  struct stat made {};
  if (fstat(fd, &made) == 0) replacement.created_mode = made.st_mode & 0777;
  // The replace keeps the directory's descriptor of the resolution.
  replacement.parent_fd = r.parent_fd;
  r.parent_fd = -1;
  if ((code = InstallHostFile(fd, kOpenReadWrite, handle)) != kDosOk) {  // fd closed
    Remove(replacement);
    return code;
  }
  replacement.active = true;
  replacements[*handle] = std::move(replacement);
  return kDosOk;
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// DosSameFile, for a path whose names are as given.
bool SameFileAt(int fd, const char* path, Names names) {
  Resolved r;
  if (ResolveParent(path, Intent::kRead, false, &r, names) != kDosOk || r.last.empty()) return false;
  DirEntry entry;
  return LookupLast(r, &entry) == Lookup::kFound && EntryIsOpenFile(r.parent_fd, entry, fd);
}

// DosCreateReplacementUnlessSame for a path whose names are as given; with
// no open source (an invalid handle) a plain replace.
uint16_t CreateUnlessSame(uint16_t source, const char* path, uint16_t* handle, bool* same_file,
                          uint16_t options, Names names) {
  *same_file = false;
  uint16_t code = 0;
  const int source_fd = HostDescriptor(source);
  Resolved r;
  DirEntry entry;
  bool exists = false;
  HiddenSeen seen;
  if (source_fd < 0) {
    if (InjectedFault(kFaultCreate, &code)) return code;
    if ((code = ResolveCreate(path, &r, &entry, &exists, LookupSeeing(&seen), names)) != kDosOk)
      return code;
    return CreateReplacementIn(r, entry, exists, seen, options, handle);
  }
  code = ResolveCreate(path, &r, &entry, &exists, LookupSeeing(&seen), names);
  if (code != kDosOk) {
    // Not resolved for writing (a link on the way, say): DosSameFile
    // resolves for reading and answers.
    if ((*same_file = SameFileAt(source_fd, path, names))) return kDosOk;
    uint16_t injected = 0;
    return InjectedFault(kFaultCreate, &injected) ? injected : code;
  }
  // Resolved for writing: no link on the way, so DosSameFile's resolution
  // for reading reaches the same directory and the same entry.
  if (exists && EntryIsOpenFile(r.parent_fd, entry, source_fd)) {
    *same_file = true;
    return kDosOk;
  }
  if (InjectedFault(kFaultCreate, &code)) return code;
  // Size before bytes: a source that no DOS file or no free space can
  // hold is refused before anything is made.
  uint64_t source_bytes = 0;
  uint64_t free_bytes = 0;
  if ((code = CopyRoom(source_fd, r.parent_fd, &source_bytes, &free_bytes)) != kDosOk) return code;
  return CreateReplacementIn(r, entry, exists, seen, options, handle, source_fd);
}

}  // namespace
}  // namespace dos

uint16_t DosCreateReplacementWith(const char* path, uint16_t options, uint16_t* handle) {
  bool same_file = false;
  return CreateUnlessSame(kDosNoHandle, path, handle, &same_file, options, Names::kDos);
}

uint16_t DosCreateReplacement(const char* path, uint16_t* handle) {
  return DosCreateReplacementWith(path, 0, handle);
}

uint16_t DosCreateReplacementUnlessSame(uint16_t source, const char* path, uint16_t* handle,
                                        bool* same_file, uint16_t options) {
  return CreateUnlessSame(source, path, handle, same_file, options, Names::kDos);
}

uint16_t DosLongCreateReplacement(uint16_t source, const char* path, uint16_t* handle,
                                  bool* same_file, uint16_t options) {
  return CreateUnlessSame(source, path, handle, same_file, options, Names::kLong);
}

uint16_t DosCommitReplacement(uint16_t handle) {
  Replacement* replacement = ReplacementOf(handle);
  if (replacement == nullptr) return kDosInvalidHandle;
  const int fd = HostDescriptor(handle);
  bool in_place = false;
  if (replacement->overwrite && fd >= 0) {
    // The copy keeps what the replaced file had: its owner and group, and
    // its permission bits (the DOS attributes). Only root may give a file
    // away: where the host refuses, the copy is written over the old file
    // in place instead, which keeps all three.
    const struct stat& old = replacement->old_info;
    struct stat info {};
    if (fstat(fd, &info) != 0 ||
        ((info.st_uid != old.st_uid || info.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0))
      in_place = true;
    if (!in_place) fchmod(fd, old.st_mode & 07777);
  }
  // Written in place, the file stays what it was: the student's already.
  if (fd >= 0 && !in_place && replacement->private_copy) KeepPrivate(fd, *replacement);
  if (fd >= 0 && !in_place && replacement->for_folder_owner)
    GiveToFolderOwner(fd, replacement->parent_fd, false);
  struct stat made {};
  if (fd >= 0 && !in_place && replacement->owner_writes_only && fstat(fd, &made) == 0)
    fchmod(fd, made.st_mode & 07755);
  // The new file is put in place through a descriptor of its own, kept
  // past the close (which must succeed first): it holds the writer's lock
  // until the file is in place.
  const int kept = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  uint16_t code = DosClose(handle);
  if (code == kDosOk && kept < 0) code = kDosTooManyOpenFiles;
  uint16_t injected = 0;
  if (code == kDosOk && InjectedFault(kFaultRename, &injected)) code = injected;
  if (code == kDosOk && replacement->synced && fsync(kept) != 0) code = WriteFailure(errno);
  bool keep_staged = false;
  // A write in place comes after the clean-up of the folder's leftovers, so
  // that no staged copy of an earlier one is ever finished over it.
  if (code == kDosOk && in_place) ClearLeftovers(replacement->parent_fd, HiddenSeen(), true);
  if (code == kDosOk) {
    code = in_place ? WriteOver(*replacement, kept, &keep_staged)
           : replacement->overwrite ? PutOver(*replacement, kept)
                                    : PutNewName(*replacement, kept);
  }
  // The new name on the disk too.
  if (code == kDosOk && replacement->synced) fsync(replacement->parent_fd);
  if (kept >= 0) close(kept);
  if (keep_staged)
    Forget(*replacement);
  else
    Remove(*replacement);
  return code;
}

void DosDiscardReplacement(uint16_t handle) {
  Replacement* replacement = ReplacementOf(handle);
  if (replacement == nullptr) return;
  // Its code cannot matter: the handle is free either way, and the new
  // file is removed.
  (void)DosClose(handle);
  Remove(*replacement);
}

bool DosSameFile(uint16_t handle, const char* path) {
  const int fd = HostDescriptor(handle);
  return fd >= 0 && SameFileAt(fd, path, Names::kDos);
}

}  // namespace platform
