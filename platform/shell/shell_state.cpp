// The network shell's state file: its text format, and reading and replacing
// it under a lock. The lock is flock() on "<state file>.lock" next to it, so
// the state file itself can be replaced by rename() while writers wait. A
// program waits for another one's lock a few seconds at most, and neither
// file is opened through a symbolic link: the state folder may be one that
// other users can write in.
#include "platform/shell/shell_state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/pc/host_console.h"
#include "platform/visible_text.h"

namespace platform {
namespace {

constexpr size_t kMaxStateFileBytes = 64 * 1024;
constexpr std::string_view kHeader = "shell-state 1";
// The shell's own temporary files: "<state file>" + this + six characters
// from mkstemp. The "~" keeps them apart from any copy an administrator
// makes beside the state file ("shell.state.backup", "shell.state.old1").
constexpr std::string_view kTemporaryInfix = ".~shell-tmp.";
constexpr size_t kTemporaryRandomChars = 6;

std::string HostError(const std::string& what, const std::string& path) {
  return "network shell state file " + VisibleText(path) + ": " + what + ": " +
         std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// For failures that are the folder's, not the file's: the administrator has
// to fix the folder's permissions or its file system.
bool FolderCause(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::string FolderError(const std::string& what, const std::string& path) {
  return "network shell state folder " + VisibleText(FolderOf(path)) + " " + what + ": " +
         std::strerror(errno);
}

// Makes the folder and any missing parents (mode 0755: the state is the
// user's, readable by others as before). True when it is a folder now.
bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  if (::mkdir(folder.c_str(), 0755) == 0) return true;
  if (errno != EEXIST) return false;  // EEXIST: another program made it meanwhile
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

// A file the shell makes anew in the state folder: made by root in a
// folder that is another user's (a teacher's state, an administrator
// running netshell as root), it is given to the folder's owner and group,
// so that the teacher's own programs can still lock and change the state.
void GiveToFolderOwner(int fd, const std::string& path) {
  if (::geteuid() != 0) return;
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) == 0 && folder.st_uid != 0 &&
      ::fchown(fd, folder.st_uid, folder.st_gid) != 0) {
    // Left root's: the check names a state the teacher cannot change.
  }
}

void SleepMs(int ms) {
  timespec wanted{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  ::nanosleep(&wanted, nullptr);
}

bool TryLock(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// An open lock file with flock held; released and closed on scope exit.
// When another program holds it, the wait is bounded by wait.limit_ms.
class StateLock {
 public:
  StateLock(const std::string& state_path, const StateLockWait& wait, std::string* message) {
    const std::string lock_path = state_path + ".lock";
    // Opened as it is, or made when missing (and then given to the state
    // folder's owner, when we are root).
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(lock_path.c_str(), kFlags);
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = ::open(lock_path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
      if (fd_ >= 0)
        GiveToFolderOwner(fd_, state_path);
      else if (errno == EEXIST)
        fd_ = ::open(lock_path.c_str(), kFlags);  // made meanwhile
    }
    if (fd_ < 0) {
      const int open_errno = errno;
      struct stat existing {};
      const bool lock_exists = ::lstat(lock_path.c_str(), &existing) == 0;
      errno = open_errno;
      if (errno == ELOOP)
        *message = "network shell state file " + VisibleText(state_path) + ": its lock file " +
                   VisibleText(lock_path) + " is a symbolic link, which the shell does not follow";
      else if (FolderCause(errno) && !lock_exists)
        *message = FolderError("cannot be written", state_path);
      else
        *message = HostError("cannot open its lock file", state_path);
      return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      *message = "network shell state file " + VisibleText(state_path) + ": its lock file " +
                 VisibleText(lock_path) + " is not a regular file";
      Drop();
      return;
    }
    if (TryLock(fd_)) return;
    if (errno != EWOULDBLOCK) {
      *message = HostError("cannot lock", state_path);
      Drop();
      return;
    }
    // Another program holds it: try again now and then, for a while.
    bool held = false;
    int lock_errno = EWOULDBLOCK;
    if (wait.limit_ms > 0) {
      if (wait.notice != nullptr) wait.notice(true);
      const int64_t deadline_ms = StateLockClockMs() + wait.limit_ms;
      while (StateLockClockMs() < deadline_ms) {
        const int64_t step_start_ms = StateLockClockMs();
        if (wait.pause != nullptr) wait.pause(kStateLockRetryMs);
        const int64_t left_ms = kStateLockRetryMs - (StateLockClockMs() - step_start_ms);
        if (left_ms > 0) SleepMs(static_cast<int>(left_ms));
        if (wait.give_up != nullptr && wait.give_up()) break;
        held = TryLock(fd_);
        lock_errno = errno;
        if (held || lock_errno != EWOULDBLOCK) break;
      }
      if (wait.notice != nullptr) wait.notice(false);
    }
    if (wait.gave_up != nullptr) *wait.gave_up = !held && lock_errno == EWOULDBLOCK;
    if (held) return;
    errno = lock_errno;
    *message = lock_errno == EWOULDBLOCK ? "network shell state file " + VisibleText(state_path) +
                                               ": another program holds its lock; try again later"
                                         : HostError("cannot lock", state_path);
    Drop();
  }
  ~StateLock() { Drop(); }  // closing the descriptor drops the flock
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  void Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// Reads the whole file; false with errno set on failure (ENOENT: missing).
// Anything but a regular file (a FIFO would block the open or the read
// for good, a directory cannot be read) is left unread.
bool ReadWholeFile(const std::string& path, std::string* text, bool* too_large, bool* not_regular) {
  *too_large = false;
  *not_regular = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *not_regular = true;
    ::close(fd);
    return true;
  }
  text->clear();
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (got == 0) break;
    text->append(chunk, static_cast<size_t>(got));
    if (text->size() > kMaxStateFileBytes) {
      *too_large = true;
      break;
    }
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// The temporary files of writers that died before their rename:
// "<state file>.~shell-tmp.XXXXXX" beside it, a regular file of this user.
// Every writer makes its temporary file with the lock held, so while we
// hold it any such file is left over. Nothing else is ever removed.
void RemoveStaleTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string prefix =
      (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTemporaryInfix);
  DIR* dir = ::opendir(FolderOf(path).c_str());
  if (dir == nullptr) return;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name.size() != prefix.size() + kTemporaryRandomChars ||
        name.compare(0, prefix.size(), prefix) != 0)
      continue;
    bool temporary = true;
    for (char c : name.substr(prefix.size()))
      temporary =
          temporary && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    struct stat info {};
    if (temporary && ::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      ::unlinkat(::dirfd(dir), item->d_name, 0);
  }
  ::closedir(dir);
}

// Replaces the file by a complete new one: a reader sees the old file or the
// new one, never a part of either, even if we die half-way. The new file
// keeps the old one's owner, group and mode (never writable by others), so
// a change by another user (root) leaves the state the teacher's.
bool ReplaceFile(const std::string& path, const std::string& text, std::string* message) {
  std::string temp = path + std::string(kTemporaryInfix) + std::string(kTemporaryRandomChars, 'X');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *message = FolderCause(errno) ? FolderError("cannot be written", path)
                                  : HostError("cannot create a temporary file", path);
    return false;
  }
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Only root may give a file away; anyone else's new file stays theirs.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not root: the new state is this user's, as every change of theirs makes it.
    }
    ::fchmod(fd, old.st_mode & 0644);
  } else {
    GiveToFolderOwner(fd, path);
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (!ok) *message = HostError("cannot write", path);
  if (::close(fd) != 0 && ok) {
    ok = false;
    *message = HostError("cannot write", path);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    *message = HostError("cannot replace", path);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir_fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

// Reads the file; writers call it with the lock held.
ShellStateStatus ReadState(const std::string& path, const ShellState& defaults, ShellState* state,
                           std::string* message) {
  std::string text;
  bool too_large = false;
  bool not_regular = false;
  if (!ReadWholeFile(path, &text, &too_large, &not_regular)) {
    if (errno == ELOOP) {
      *message = "network shell state file " + VisibleText(path) +
                 " is a symbolic link, which the shell does not follow";
      return ShellStateStatus::kDamaged;
    }
    if (errno == ENOENT || errno == ENOTDIR) {  // ENOTDIR: a file in place of a folder
      *state = defaults;
      *message =
          "network shell state file " + VisibleText(path) + " does not exist yet: a fresh shell";
      return ShellStateStatus::kFresh;
    }
    *message = HostError("cannot read", path);
    return ShellStateStatus::kUnavailable;
  }
  if (not_regular) {
    *message = "network shell state file " + VisibleText(path) + " is damaged: not a regular file";
    return ShellStateStatus::kDamaged;
  }
  if (too_large) {
    *message = "network shell state file " + VisibleText(path) + " is damaged: larger than " +
               std::to_string(kMaxStateFileBytes) + " bytes";
    return ShellStateStatus::kDamaged;
  }
  std::string error;
  ShellState parsed;
  if (!ParseShellState(text, &parsed, &error)) {
    *message = "network shell state file " + VisibleText(path) + " is damaged: " + error;
    return ShellStateStatus::kDamaged;
  }
  *state = std::move(parsed);
  message->clear();
  return ShellStateStatus::kOk;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Splits off the first blank-separated word of *rest.
std::string_view NextWord(std::string_view* rest) {
  size_t start = 0;
  while (start < rest->size() && (*rest)[start] == ' ') ++start;
  size_t end = start;
  while (end < rest->size() && (*rest)[end] != ' ') ++end;
  std::string_view word = rest->substr(start, end - start);
  *rest = rest->substr(end);
  return word;
}

bool ParseSmallNumber(std::string_view word, unsigned* value) {
  if (word.empty() || word.size() > 3) return false;
  unsigned number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  *value = number;
  return true;
}

bool ParseHandleLine(std::string_view rest, ShellDirectoryHandle* entry, std::string* error) {
  unsigned number = 0;
  if (!ParseSmallNumber(NextWord(&rest), &number) || number < kFirstAllocatedHandle ||
      number > 255) {
    *error = "handle number must be " + std::to_string(kFirstAllocatedHandle) + "-255";
    return false;
  }
  const std::string_view letter = NextWord(&rest);
  if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
    *error = "drive letter must be one of A-Z";
    return false;
  }
  const std::string_view path = NextWord(&rest);
  if (!NextWord(&rest).empty()) {
    *error = "unexpected text after the path";
    return false;
  }
  const size_t colon = path.find(':');
  if (colon == std::string_view::npos || path.size() > kMaxShellPathChars) {
    *error = "path must be VOLUME:PATH of at most 255 characters";
    return false;
  }
  entry->handle = static_cast<uint8_t>(number);
  entry->letter = letter[0];
  entry->volume = std::string(path.substr(0, colon));
  entry->volume_path = std::string(path.substr(colon + 1));
  bool valid = ValidShellName(entry->volume);
  // Stored paths are canonical: upper case, no "." or "..", no empty parts.
  std::string_view components = entry->volume_path;
  while (valid && !components.empty()) {
    const size_t slash = components.find('\\');
    const std::string_view part = components.substr(0, slash);
    valid = ValidShellName(part) && part != "." && part != "..";
    components =
        slash == std::string_view::npos ? std::string_view() : components.substr(slash + 1);
    if (slash != std::string_view::npos && components.empty()) valid = false;
  }
  for (char c : path)
    if (c >= 'a' && c <= 'z') valid = false;
  if (!valid) {
    *error = "path is not a canonical VOLUME:PATH";
    return false;
  }
  return true;
}

}  // namespace

bool ValidShellName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
    if (std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
  }
  return true;
}

ShellState DefaultShellState(const ServerSetting& server) {
  ShellState state;
  state.capture_flags[kCaptureTabSize] = 8;
  state.capture_flags[kCaptureCopies] = 1;
  for (uint8_t printer = 0; printer < 5; ++printer) {
    if (server.printers[printer]) {
      state.capture_flags[kCaptureServerPrinter] = printer;
      break;
    }
  }
  state.capture_flags[kCaptureConnection] = server.connection_id;
  return state;
}

bool ParseShellState(std::string_view text, ShellState* state, std::string* error) {
  ShellState result;
  bool seen_header = false, seen_captured = false, seen_flags = false, seen_end = false;
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fail = [&](const std::string& what) {
      *error = "line " + std::to_string(line_number) + ": " + what;
      return false;
    };
    if (line.empty() || line[0] == '#') continue;
    if (seen_end) return fail("text after \"end\"");
    if (!seen_header) {
      if (line != kHeader) return fail("the first line must be \"shell-state 1\"");
      seen_header = true;
      continue;
    }
    std::string_view rest = line;
    const std::string_view key = NextWord(&rest);
    if (key == "captured") {
      const std::string_view value = NextWord(&rest);
      if (seen_captured) return fail("\"captured\" given twice");
      if ((value != "yes" && value != "no") || !NextWord(&rest).empty())
        return fail("\"captured\" must be yes or no");
      result.captured = value == "yes";
      seen_captured = true;
    } else if (key == "capture-flags") {
      const std::string_view hex = NextWord(&rest);
      if (seen_flags) return fail("\"capture-flags\" given twice");
      if (hex.size() != 2 * kCaptureFlagsBytes || !NextWord(&rest).empty())
        return fail("\"capture-flags\" must be " + std::to_string(kCaptureFlagsBytes) +
                    " bytes in hex");
      for (size_t i = 0; i < kCaptureFlagsBytes; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return fail("\"capture-flags\" holds a non-hex digit");
        result.capture_flags[i] = static_cast<uint8_t>(high * 16 + low);
      }
      seen_flags = true;
    } else if (key == "handle") {
      ShellDirectoryHandle entry;
      std::string what;
      if (!ParseHandleLine(rest, &entry, &what)) return fail("\"handle\": " + what);
      for (const ShellDirectoryHandle& other : result.handles) {
        if (other.handle == entry.handle) return fail("handle number used twice");
        if (other.letter == entry.letter) return fail("drive letter used twice");
      }
      result.handles.push_back(std::move(entry));
    } else if (key == "end" && rest.empty()) {
      seen_end = true;
    } else {
      return fail("unknown line");
    }
  }
  if (!seen_header) {
    *error = "empty (no \"shell-state 1\" line)";
    return false;
  }
  if (!seen_captured || !seen_flags || !seen_end) {
    // Name only what is missing: a file cut short lacks its end.
    std::string missing;
    for (const auto& [seen, name] :
         {std::pair{seen_captured, "\"captured\""}, std::pair{seen_flags, "\"capture-flags\""},
          std::pair{seen_end, "\"end\""}}) {
      if (seen) continue;
      if (!missing.empty()) missing += ", ";
      missing += name;
    }
    *error = "incomplete: no " + missing + " line";
    return false;
  }
  *state = std::move(result);
  return true;
}

std::string FormatShellState(const ShellState& state) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "# Network shell state of this workstation, kept by the shell.\n";
  text += kHeader;
  text += "\ncaptured ";
  text += state.captured ? "yes" : "no";
  text += "\ncapture-flags ";
  for (uint8_t byte : state.capture_flags) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  text += '\n';
  for (const ShellDirectoryHandle& entry : state.handles) {
    text += "handle " + std::to_string(entry.handle) + " " + entry.letter + " " + entry.volume +
            ":" + entry.volume_path + "\n";
  }
  text += "end\n";
  return text;
}

ShellStateStatus LoadShellState(const std::string& host_path, const ShellState& defaults,
                                ShellState* state, std::string* message) {
  // No lock is needed to read: the file is only ever replaced whole by
  // rename(), so an open finds either the old version or the new one.
  return ReadState(host_path, defaults, state, message);
}

ShellStateStatus UpdateShellState(const std::string& host_path, const ShellState& defaults,
                                  const std::function<bool(ShellState&)>& change,
                                  std::string* message, const StateLockWait& wait) {
  // The first change on a new workstation makes the state folder.
  if (!MakeFolders(FolderOf(host_path))) {
    *message = FolderError("cannot be made", host_path);
    return ShellStateStatus::kUnavailable;
  }
  const StateLock lock(host_path, wait, message);
  if (!lock.held()) return ShellStateStatus::kUnavailable;
  ShellState state;
  const ShellStateStatus status = ReadState(host_path, defaults, &state, message);
  if (status == ShellStateStatus::kDamaged || status == ShellStateStatus::kUnavailable)
    return status;
  if (!change(state)) return status;
  RemoveStaleTemporaries(host_path);
  if (!ReplaceFile(host_path, FormatShellState(state), message))
    return ShellStateStatus::kUnavailable;
  message->clear();
  return ShellStateStatus::kOk;
}

int64_t StateLockClockMs() { return static_cast<int64_t>(SteadyMilliseconds()); }

bool ShellStateFolderWritable(const std::string& host_path, std::string* problem) {
  // The folder, or the nearest of its parents that exists when it is missing.
  std::string folder = FolderOf(host_path);
  bool missing = false;
  struct stat info {};
  while (::stat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      *problem = FolderError("cannot be reached", host_path);
      return false;
    }
    missing = true;
    const std::string parent = FolderOf(folder);
    if (parent == folder) break;
    folder = parent;
  }
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    *problem = missing ? FolderError("cannot be made", host_path)
                       : FolderError("cannot be written", host_path);
    return false;
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    *problem = missing ? FolderError("cannot be made", host_path)
                       : FolderError("cannot be written", host_path);
    return false;
  }
  return true;
}

bool ShellStateReadable(const std::string& host_path, const ShellState& defaults,
                        std::string* problem) {
  ShellState state;
  const ShellStateStatus status = LoadShellState(host_path, defaults, &state, problem);
  if (status == ShellStateStatus::kDamaged || status == ShellStateStatus::kUnavailable)
    return false;
  problem->clear();
  // Every change takes the lock first: a lock file this user cannot open
  // for writing (one root made, say) fails them all.
  const std::string lock_path = host_path + ".lock";
  struct stat lock {};
  const int flags = AT_EACCESS | AT_SYMLINK_NOFOLLOW;
  if (::lstat(lock_path.c_str(), &lock) == 0 &&
      ::faccessat(AT_FDCWD, lock_path.c_str(), R_OK | W_OK, flags) != 0) {
    *problem = HostError(
        "its lock file " + VisibleText(lock_path) + " cannot be opened for writing", host_path);
    return false;
  }
  return true;
}

}  // namespace platform
