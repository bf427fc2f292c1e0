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
// in place or gone, and its hidden name says which host and process writes
// it. The first replace in a directory in each run removes the temporaries
// there whose writer died (killed, a power cut, a share gone mid-copy):
// their lock can be taken (a live writer whose locks we see holds it), and
// their name names a process of this host that is gone (or this process,
// which no longer has them), or, another host's (whose locks an sshfs
// client does not see), they have not changed for longer than any writer
// pauses. A clean-up that could not finish is done again by the next
// replace there. A host that cannot lock makes the clean-up leave
// everything.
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
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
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
// A temporary that names no writer of this host is taken for a dead
// writer's once it has not changed for this long.
constexpr int64_t kStaleSeconds = 15 * 60;

// A directory as the clean-up remembers it: its device and inode.
struct DirectoryKey {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const DirectoryKey& other) const {
    return known == other.known && device == other.device && inode == other.inode;
  }
  bool operator<(const DirectoryKey& other) const {
    return std::tie(known, device, inode) < std::tie(other.known, other.device, other.inode);
  }
};

struct Replacement {
  bool active = false;
  pid_t owner = 0;                 // the process that made it: a forked child never removes it
  int parent_fd = -1;              // the destination's directory
  DirectoryKey directory;          // that directory, for the clean-up
  std::string temporary;           // host name of the new file while it has one (empty: unnamed)
  std::string final_name;          // host name it takes when put in place
  bool overwrite = false;          // a file of that name was there
  bool synced = false;             // kReplaceSynced: on the disk before commit returns
  bool for_folder_owner = false;   // kReplaceForFolderOwner: a file handed out
  bool private_copy = false;       // kReplacePrivate: a copy of a student's work
  bool owner_writes_only = false;  // kReplaceOwnerWritesOnly: a record's file
  mode_t source_mode = 0777;       // the bits of the file copied, for kReplacePrivate
  mode_t created_mode = 0666;      // the new file's bits as made (the umask applied)
  struct stat old_info {};         // that file's mode and owner, kept
};
Replacement replacements[kDosMaxHandles];
// Whether unnamed files can be linked in here (/proc/self/fd is there), and
// are not refused by the file systems tried so far (-1 unknown yet).
int unnamed_files = -1;
// The directories whose dead writers' temporaries this run has already
// removed.
std::set<DirectoryKey> cleaned_directories;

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
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = kDigits[value & 15];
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

// ---- who writes a temporary ----

// The writer a temporary's name carries: the host it runs on (the kernel's
// boot and its process-id namespace: where a process id means one
// process) and the process (its id and start time, so that an id used
// again is another process).
struct Writer {
  unsigned long long host = 0;  // 0: not known
  unsigned long long pid = 0;
  unsigned long long start = 0;
};

// The whole of a small file of /proc, or empty.
std::string ReadSmall(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// The state and start time (fields 3 and 22) of a process's stat file;
// false when it cannot be read.
bool ProcessStat(const std::string& path, char* state, unsigned long long* start) {
  const std::string text = ReadSmall(path);
  // The name in parentheses may hold anything: the fields follow its last ")".
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  if (!(fields >> *state)) return false;
  for (int i = 4; i < 22; ++i)
    if (!(fields >> field)) return false;
  return static_cast<bool>(fields >> *start);
}

uint64_t Fnv64(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash;
}

struct ThisProcess {
  pid_t pid = -1;
  Writer writer;
  // /proc shows this host's processes under their ids (not the case in a
  // process-id namespace whose /proc is its parent's).
  bool sees_processes = false;
};

// This process as its temporaries name it; made again in a forked child.
const ThisProcess& Me() {
  static ThisProcess me;
  if (me.pid == getpid()) return me;
  me = ThisProcess();
  me.pid = getpid();
  const std::string boot = ReadSmall("/proc/sys/kernel/random/boot_id");
  char space[64] = {};
  const ssize_t space_bytes = readlink("/proc/self/ns/pid", space, sizeof space - 1);
  char state = 0;
  if (!boot.empty() && space_bytes > 0 &&
      ProcessStat("/proc/self/stat", &state, &me.writer.start)) {
    me.writer.host = Fnv64(boot + std::string(space, static_cast<size_t>(space_bytes)));
    if (me.writer.host == 0) me.writer.host = 1;
    me.writer.pid = static_cast<unsigned long long>(me.pid);
  }
  char self[32] = {};
  const ssize_t self_bytes = readlink("/proc/self", self, sizeof self - 1);
  me.sees_processes = self_bytes > 0 &&
                      std::string(self, static_cast<size_t>(self_bytes)) == std::to_string(me.pid);
  return me;
}

// Whether the process a temporary of this host names is gone: no process
// has its id, or a zombie, or a later one that got the id again. False when
// that cannot be told (a process of another user that /proc hides).
bool ProcessGone(const Writer& writer) {
  if (writer.pid == 0 || writer.pid > static_cast<unsigned long long>(INT32_MAX)) return false;
  const pid_t pid = static_cast<pid_t>(writer.pid);
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  char state = 0;
  unsigned long long start = 0;
  if (!ProcessStat("/proc/" + std::to_string(pid) + "/stat", &state, &start)) return false;
  return state == 'Z' || state == 'X' || start != writer.start;
}

// ".~dos-replace.<host>.<pid>.<start>.<tag>": a file being written by
// that process of that host.
std::string TemporaryName() {
  const ThisProcess& me = Me();
  return std::string(kReplacementPrefix) + Hex(me.writer.host, kTagDigits) + "." +
         std::to_string(me.writer.pid) + "." + std::to_string(me.writer.start) + "." +
         Hex(RandomTag(), kTagDigits);
}

// "<temporary>.<inode>.<hash>": a whole copy staged to be written over the
// file of that inode and name hash in the same directory.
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
// A part of a name as a number in base 10 or 16, its digits only (a name
// a student planted may hold any): false when it is not one or does not fit.
bool Number(std::string_view part, int base, unsigned long long* value) {
  if (part.empty() || !AllOf(part, base == 16 ? IsHexDigit : IsDigit)) return false;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), *value, base);
  return error == std::errc() && end == part.data() + part.size();
}
bool IsTag(std::string_view part) {
  unsigned long long ignored = 0;
  return part.size() == kTagDigits && Number(part, 16, &ignored);
}

// What a hidden name found in a directory is. Only names this service
// makes (and those earlier versions made: ".~dos-replace.<tag>", its staged
// form, ".~dos-replace.<pid>.<n>") are ever removed; any other name under
// the prefix is left alone.
struct LeftoverName {
  bool ours = false;
  bool staged = false;
  bool names_writer = false;  // the forms that carry their writer
  Writer writer;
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
  // The staged forms end in the old file's inode and name hash.
  const size_t n = parts.size();
  unsigned long long inode = 0;
  unsigned long long hash = 0;
  const bool staged = n >= 3 && Number(parts[n - 2], 10, &inode) && parts[n - 1].size() == 8 &&
                      Number(parts[n - 1], 16, &hash);
  const size_t kept = staged ? n - 2 : n;
  unsigned long long first = 0;
  unsigned long long second = 0;
  if (kept == 4 && IsTag(parts[0]) && IsTag(parts[3]) &&
      Number(parts[0], 16, &parsed.writer.host) && Number(parts[1], 10, &parsed.writer.pid) &&
      Number(parts[2], 10, &parsed.writer.start)) {
    parsed.ours = parsed.names_writer = true;
  } else if (kept == 1 && IsTag(parts[0])) {
    parsed.ours = true;
  } else if (!staged && n == 2 && Number(parts[0], 10, &first) && Number(parts[1], 10, &second)) {
    parsed.ours = true;
  }
  if (parsed.ours && staged) {
    parsed.staged = true;
    parsed.old_inode = inode;
    parsed.old_hash = static_cast<uint32_t>(hash);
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

// Removes a temporary of the safe replace from the directory: false when
// it is still there (a share gone meanwhile).
bool RemoveTemporary(int parent_fd, const std::string& name) {
  int injected = 0;
  const bool fake = InjectedHostErrno(kHostFaultDelete, &injected);
  if (fake) errno = injected;
  return (!fake && unlinkat(parent_fd, name.c_str(), 0) == 0) || errno == ENOENT;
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
      const ssize_t put =
          fake ? -1
               : pwrite(to, block.data() + done, static_cast<size_t>(got - done), offset + done);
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
int OpenStagedFor(int parent_fd, const LeftoverName& staged,
                  const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsReplacementName(name) || NameHash(name) != staged.old_hash) continue;
    struct stat named {};
    if (fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode))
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

// When a file was last changed, by any of its stamps: its writer's writes
// move the modification time, a rename the change time, and the date a
// copy is given (which puts the modification time back to its source's)
// the access time; sshfs has no change time of its own.
int64_t LastTouched(const DosFileLook& look) {
  return std::max({look.modified_ns, look.changed_ns, look.accessed_ns});
}

// The file system's own clock, as the stamps of the new file a replace
// has just made there say it (taken the first time it is needed): what a
// leftover's stamps are compared with, so that the clocks of the
// workstations and the server never need to agree.
struct FolderClock {
  int new_file_fd = -1;
  int64_t now_ns = -1;  // 0: not known
  int64_t Now() {
    if (now_ns < 0) {
      DosFileLook look;
      now_ns = new_file_fd >= 0 && LookAtHostFile(new_file_fd, &look) ? LastTouched(look) : 0;
    }
    return now_ns;
  }
};

// Whether a replacement of this process has the temporary name in the
// directory.
bool OneOfOurs(const DirectoryKey& directory, const std::string& name) {
  for (const Replacement& replacement : replacements)
    if (replacement.active && replacement.directory == directory && replacement.temporary == name)
      return true;
  return false;
}

// Whether the writer of a temporary (open as fd, whose lock we took) is
// known to be dead. A name of this host says which process wrote it: this
// process when no replacement of ours has it, else any other process once
// it is gone (a live process is never taken for dead). A name of another
// host, or of an earlier version (no writer in it), says nothing that holds
// here: its writer is dead once the file has not changed for kStaleSeconds
// by the file system's clock, longer than any writer pauses (a writer
// writes its new file until it puts it in place; a share it lost fails its
// calls within the mount's keep-alive limit).
bool WriterDead(const LeftoverName& parsed, const std::string& name, const DirectoryKey& directory,
                int fd, FolderClock& clock) {
  const ThisProcess& me = Me();
  if (parsed.names_writer && me.writer.host != 0 && parsed.writer.host == me.writer.host) {
    if (parsed.writer.pid == me.writer.pid && parsed.writer.start == me.writer.start)
      return !OneOfOurs(directory, name);
    if (me.sees_processes) return ProcessGone(parsed.writer);
  }
  DosFileLook look;
  const int64_t now_ns = clock.Now();
  if (now_ns == 0 || !LookAtHostFile(fd, &look)) return false;
  return now_ns - LastTouched(look) > kStaleSeconds * 1000000000LL;
}

// One temporary of a writer that died: removed when its lock can be taken
// (a live writer whose locks we see holds it), its writer is known dead
// (WriterDead) and its name still names it. A staged copy is first written
// in place over its file; one that cannot be (its file gone or not
// writable) stays, and so does one that is not ours alone to finish
// (another user's, or with a second link). False when a host call failed
// (a share gone): the clean-up did not finish and is tried again.
bool ClearLeftover(int parent_fd, const DirectoryKey& directory, const std::string& name,
                   const std::vector<std::string>& names, FolderClock& clock) {
  const LeftoverName parsed = ParseLeftover(name);
  struct stat named {};
  if (!parsed.ours) return true;
  if (fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISREG(named.st_mode)) return true;
  const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == EACCES || errno == EPERM;
  // After taking the lock, the name must still be this file (another
  // clean-up may have removed it since the open).
  const Lock lock = LocksUnseenForTest() ? Lock::kHeld : TryLock(fd);
  if (lock != Lock::kHeld || !NameIsOpenFile(parent_fd, name, fd) ||
      !WriterDead(parsed, name, directory, fd, clock)) {
    close(fd);
    return true;
  }
  bool finished = true;
  if (parsed.staged) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || info.st_nlink != 1) {
      close(fd);
      return true;
    }
    const int target = OpenStagedFor(parent_fd, parsed, names);
    if (target < 0) {
      close(fd);
      return true;
    }
    uint16_t code = 0;
    finished = WriteInPlace(fd, target, &code) == InPlace::kDone;
    close(target);
  }
  // Closed first: FUSE keeps a file removed while open under a hidden name
  // of its own until it is closed.
  close(fd);
  return finished && RemoveTemporary(parent_fd, name);
}

// The hidden names a replace's lookup saw, when it read the folder.
struct HiddenSeen {
  std::vector<std::string> names;
  bool read = false;
};

// Clears the temporaries of a directory whose names were all read (the
// one plain reading): the leftovers, and every name for a staged copy to
// find its file by. False when the reading or a removal failed.
bool ClearLeftoversReading(int parent_fd, const DirectoryKey& directory, FolderClock& clock) {
  std::vector<std::string> names;
  std::vector<std::string> leftovers;
  size_t count = 0;
  const bool read = ReadDirectory(
      parent_fd,
      [&](const char* name, EntryKind) {
        if (ParseLeftover(name).ours) leftovers.push_back(name);
        names.push_back(name);
      },
      &count);
  if (!read) return false;
  bool finished = true;
  for (const std::string& name : leftovers)
    finished = ClearLeftover(parent_fd, directory, name, names, clock) && finished;
  return finished;
}

// The first replace in a directory in this run that reads the folder (its
// lookup did: seen.read) or that must (read_all: a write in place, or a
// replace through a named temporary) clears the temporaries there that
// their writers can no longer finish, from the names that reading saw. Any
// other replace leaves them to the next such one: it writes over no file in
// place, so no staged copy of an earlier in-place write can be finished
// over its new content later, and on a host with unnamed files a cut-off
// writer leaves no name behind. A clean-up that could not finish (the
// reading or a removal failed: a share gone), and a writer of this run that
// left a file behind, have the next such replace there clear again.
void ClearLeftovers(int parent_fd, const DirectoryKey& directory, const HiddenSeen& seen,
                    bool read_all, FolderClock clock) {
  if (!seen.read && !read_all) return;
  if (!directory.known || cleaned_directories.count(directory) != 0) return;
  bool staged = !seen.read;
  for (const std::string& name : seen.names) staged = staged || ParseLeftover(name).staged;
  bool finished = true;
  // A staged copy finds its file among all the names: read them.
  if (staged) {
    finished = ClearLeftoversReading(parent_fd, directory, clock);
  } else {
    const std::vector<std::string> none;
    for (const std::string& name : seen.names)
      finished = ClearLeftover(parent_fd, directory, name, none, clock) && finished;
  }
  if (finished) cleaned_directories.insert(directory);
}

// ---- the replacements ----

Replacement* ReplacementOf(uint16_t handle) {
  if (handle >= kDosMaxHandles || !replacements[handle].active) return nullptr;
  return &replacements[handle];
}

// A file of the replacement stays in its folder: the next replace there
// clears the folder again, in this run too.
void LeftBehind(const Replacement& replacement) {
  cleaned_directories.erase(replacement.directory);
}

void Forget(Replacement& replacement) {
  if (replacement.parent_fd >= 0) close(replacement.parent_fd);
  replacement = Replacement();
}

// Removes the new file and forgets it; the destination stays as it was.
// A process forked from the writer forgets it only: the file is the
// writer's.
// A file that stays behind (a share gone meanwhile) has the next replace in
// its folder clear it again.
void Remove(Replacement& replacement) {
  if (!replacement.temporary.empty() && replacement.owner == getpid() &&
      !RemoveTemporary(replacement.parent_fd, replacement.temporary))
    LeftBehind(replacement);
  Forget(replacement);
}

// Runs a host call that changes the directory parent_fd, raising "write
// protected" on a read-only file system. False with the DOS code in *code
// on failure.
template <typename Call>
bool ChangeDirectory(int parent_fd, Call call, uint16_t* code) {
  for (int attempt = 0;; ++attempt) {
    if (call() == 0) return true;
    if (errno != EROFS) {
      *code = errno == EEXIST ? static_cast<uint16_t>(kDosAccessDenied)
                              : DosErrorIn(parent_fd, errno, true);
      return false;
    }
    if (attempt >= kCriticalRetryLimit || !CriticalErrorRetry(kCriticalWriteProtect, code))
      return false;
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
    if (ChangeDirectory(
            parent,
            [&] {
              return from.empty() ? LinkUnnamed(parent, fd, name)
                                  : RenameNoReplace(parent, from, name);
            },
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
  if (!ChangeDirectory(
          parent,
          [&] {
            return named ? RenameNoReplace(parent, replacement.temporary, to)
                         : LinkUnnamed(parent, fd, to);
          },
          &code))
    return code;
  if (named) replacement.temporary.clear();
  return kDosOk;
}

// Puts the new file in place of the old one in one step: a rename over it.
uint16_t PutOver(Replacement& replacement, int fd) {
  uint16_t code = kDosOk;
  if (replacement.temporary.empty() && !NameNewFile(replacement, fd, TemporaryName, &code))
    return code;
  const int parent = replacement.parent_fd;
  if (!ChangeDirectory(
          parent,
          [&] {
            return renameat(parent, replacement.temporary.c_str(), parent,
                            replacement.final_name.c_str());
          },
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
  const int target = openat(parent, replacement.final_name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
  if (!NameNewFile(
          replacement, fd, [&] { return StagedName(info.st_ino, old_name); }, &code)) {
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
    code = OpenRegular(kHostFaultCreate, parent_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666,
                       fd, &refused);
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
  if (fstatat(parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      fstat(fd, &open_info) != 0)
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
uint16_t CreateReplacementIn(Resolved& r, const DirEntry& entry, bool exists,
                             const HiddenSeen& seen, uint16_t options, uint16_t* handle,
                             int source_fd = -1) {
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
  struct stat folder {};
  if (fstat(r.parent_fd, &folder) == 0)
    replacement.directory = {true, folder.st_dev, folder.st_ino};
  int fd = -1;
  if ((code = OpenNewFile(r.parent_fd, &fd, &replacement.temporary)) != kDosOk) return code;
  // Where the host refuses unnamed files, a writer cut off (a killed run, a
  // share gone mid-copy) leaves its named temporary behind: the first such
  // replace in the folder reads it and clears what its writers left, as a
  // write in place does, whatever its own lookup needed. The new file's
  // stamps are the folder's clock.
  ClearLeftovers(r.parent_fd, replacement.directory, seen, !replacement.temporary.empty(),
                 FolderClock{fd});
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
  if (ResolveParent(path, Intent::kRead, false, &r, names) != kDosOk || r.last.empty())
    return false;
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
    if (fstat(fd, &info) != 0 || ((info.st_uid != old.st_uid || info.st_gid != old.st_gid) &&
                                  fchown(fd, old.st_uid, old.st_gid) != 0))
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
  if (code == kDosOk && in_place)
    ClearLeftovers(replacement->parent_fd, replacement->directory, HiddenSeen(), true,
                   FolderClock{kept});
  if (code == kDosOk) {
    code = in_place                 ? WriteOver(*replacement, kept, &keep_staged)
           : replacement->overwrite ? PutOver(*replacement, kept)
                                    : PutNewName(*replacement, kept);
  }
  // The new name on the disk too.
  if (code == kDosOk && replacement->synced) fsync(replacement->parent_fd);
  if (kept >= 0) close(kept);
  if (keep_staged) {
    LeftBehind(*replacement);
    Forget(*replacement);
  } else {
    Remove(*replacement);
  }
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
