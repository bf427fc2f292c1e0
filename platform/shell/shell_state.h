// What the network shell keeps for this workstation from one run to the next:
// the capture flags block, whether LPT output is captured, and the permanent
// directory handles with their drive letters and paths. It lives in the state
// file named by the settings, read and replaced under an exclusive lock so two
// programs at once never corrupt it and lose no update.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "platform/shell/shell_layout.h"

namespace platform {

// Handles allocated through the shell are numbered from here up; the
// settings' network drives hold the numbers below (drive number + 1).
inline constexpr uint8_t kFirstAllocatedHandle = 32;
inline constexpr size_t kMaxShellPathChars = 255;  // "VOL:DIR\DIR", as a length byte carries

struct ShellDirectoryHandle {
  uint8_t handle = 0;
  char letter = 0;          // 'A'-'Z'
  std::string volume;       // upper case, e.g. "SYS"
  std::string volume_path;  // upper case, components joined by '\', no leading '\'
};

struct ShellState {
  bool captured = false;
  CaptureFlagsBlock capture_flags{};          // shell_layout.h names its bytes
  std::vector<ShellDirectoryHandle> handles;  // allocated permanent handles only
};

enum class ShellStateStatus {
  kOk,           // read from the state file
  kFresh,        // no state file yet: the defaults of the settings
  kDamaged,      // the file exists but is not a valid state file
  kUnavailable,  // the file or its lock could not be read or written
};

// A fresh shell for this file server: nothing captured, no handles, the
// capture pointed at the first file-server printer that exists.
ShellState DefaultShellState(const ServerSetting& server);

// One component of a volume path or a volume name: printable ASCII without
// blanks and without the characters DOS and the server refuse in names.
bool ValidShellName(std::string_view name);

// The state file's text. ParseShellState accepts exactly what the format
// allows (comments and blank lines aside) and says what is wrong otherwise.
bool ParseShellState(std::string_view text, ShellState* state, std::string* error);
std::string FormatShellState(const ShellState& state);

// Reads the state file at host_path (whole, as it was last replaced; no
// lock is taken). A missing file
// gives the defaults and kFresh; *message explains anything but kOk.
ShellStateStatus LoadShellState(const std::string& host_path, const ShellState& defaults,
                                ShellState* state, std::string* message);

// How long a change waits for the state file's lock while another program
// holds it before it gives up, and the step between attempts.
inline constexpr int kStateLockWaitMs = 3000;
inline constexpr int kStateLockRetryMs = 50;

// What a change does while another program holds the lock. The wait is
// measured on the host's monotonic clock (StateLockClockMs). pause(ms) lets
// at most about ms milliseconds pass (it may serve a request to end the
// program, and then does not return); what it leaves of the step is slept.
// notice(true) is called once when a wait begins and notice(false) once
// when it ends. give_up() true after a step ends the wait as one that gave
// up. Null members: a plain sleep, no notice, no giving up.
int64_t StateLockClockMs();

struct StateLockWait {
  int limit_ms = kStateLockWaitMs;  // 0: one attempt, no wait and no notice
  void (*pause)(int ms) = nullptr;
  void (*notice)(bool waiting) = nullptr;
  bool (*give_up)() = nullptr;
  bool* gave_up = nullptr;  // when given: whether the lock was still held elsewhere at the end
};

// Read-modify-write under one exclusive lock: reads the file (or takes the
// defaults when it is missing), calls change, and when change returns true
// replaces the file atomically (temporary file in the same folder, fsync,
// rename). A damaged or unreadable file is left untouched and change is not
// called. A lock still held elsewhere after wait.limit_ms is kUnavailable,
// as is a symbolic link at the lock's or the state file's place (neither
// is ever followed). A missing state folder is made, with its parents.
ShellStateStatus UpdateShellState(const std::string& host_path, const ShellState& defaults,
                                  const std::function<bool(ShellState&)>& change,
                                  std::string* message, const StateLockWait& wait = {});

// Whether a change could write the state file at host_path: its folder is
// a folder this user may write in, or can be made. Nothing is made. False
// with *problem naming the folder and the cause otherwise.
bool ShellStateFolderWritable(const std::string& host_path, std::string* problem);
// Whether the state file at host_path can be read (a missing one can: a
// fresh shell) and its lock file, where there is one, opened for writing
// by this user. False with *problem naming the file and the cause.
bool ShellStateReadable(const std::string& host_path, const ShellState& defaults,
                        std::string* problem);

}  // namespace platform
