// The network shell's INT 21h services and the file server behind them.
// What belongs to this workstation between runs (captures, flags, allocated
// directory handles) is read from the state file at every service, so two
// programs at once see each other's changes; the server itself (name,
// versions, volumes, printers, bindery) comes from the settings.
#include "platform/shell/network_shell.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path_split.h"
#include "platform/dos/drives.h"
#include "platform/dos/printer_device.h"
#include "platform/pc/backend.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_parts.h"
#include "platform/settings.h"
#include "platform/shell/print_backend.h"

namespace platform {
namespace {

// Requests longer than this are refused before any byte of them is read.
constexpr uint16_t kMaxRequestBytes = 1024;
constexpr uint16_t kServerInfoBytes = 128;  // Get File Server Information reply
constexpr uint16_t kObjectNameBytes = 54;   // Get Bindery Object Name reply
constexpr uint16_t kScanObjectBytes = 57;   // Scan Bindery Object reply
constexpr uint16_t kQueueStatusBytes = 7;   // Read Queue Current Status reply
constexpr size_t kServerNameBytes = 48;
constexpr size_t kObjectNameChars = 48;

struct ShellModule {
  ServerSetting server;
  // Handles of the settings' network drives: not stored, made at each reset.
  std::vector<ShellDirectoryHandle> settings_handles;
  ShellState defaults;
  ShellState memory;  // the state when the settings name no state file
  ShellStateStatus last_status = ShellStateStatus::kFresh;
  std::string last_message;
  int64_t lock_gave_up_ms = 0;  // monotonic time of the last wait for the lock that gave up
  uint32_t request_count = 0;
  uint32_t fail_countdown = 0;  // requests left before the failing one
  struct Fault {
    uint8_t ah, selector, code;
  };
  std::vector<Fault> faults;  // tests only
  std::unique_ptr<PrintBackend> printing;
  std::string last_print_error;
};

ShellModule shell;

uint16_t LengthWord(const uint8_t* buffer) {
  return static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
}

void SetLengthWord(uint8_t* buffer, uint16_t length) {
  buffer[0] = static_cast<uint8_t>(length & 0xFF);
  buffer[1] = static_cast<uint8_t>(length >> 8);
}

void PutBigEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

uint32_t GetBigEndian32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = Upper(c);
  return result;
}

// Folder names joined by backslashes, the form the shell stores paths in.
std::string JoinedPath(const std::vector<std::string>& components) {
  std::string joined;
  for (const std::string& part : components) {
    if (!joined.empty()) joined += '\\';
    joined += part;
  }
  return joined;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// --- the state: from the file, or from memory without one -----------------

ShellStateStatus Remember(ShellStateStatus status, const std::string& message) {
  shell.last_status = status;
  shell.last_message = message;
  return status;
}

bool StateUsable(ShellStateStatus status) {
  return status == ShellStateStatus::kOk || status == ShellStateStatus::kFresh;
}

ShellStateStatus ReadState(ShellState* state) {
  const std::string& path = shell.server.state_path;
  if (path.empty()) {
    *state = shell.memory;
    return Remember(ShellStateStatus::kOk, "");
  }
  std::string message;
  const ShellStateStatus status = LoadShellState(path, shell.defaults, state, &message);
  if (!StateUsable(status)) *state = shell.defaults;
  return Remember(status, message);
}

ShellStateStatus ChangeState(const std::function<bool(ShellState&)>& change) {
  const std::string& path = shell.server.state_path;
  if (path.empty()) {
    ShellState copy = shell.memory;
    if (change(copy)) shell.memory = std::move(copy);
    return Remember(ShellStateStatus::kOk, "");
  }
  std::string message;
  StateLockWait wait;
  wait.pause = ShellPauseWhileWaiting;
  wait.notice = ShellNoticeWait;
  // One action of a program can make several changes (a switch of printer
  // makes three): after a wait that gave up, the changes of the next few
  // seconds try the lock once and do not wait again.
  if (shell.lock_gave_up_ms != 0 && StateLockClockMs() - shell.lock_gave_up_ms < kStateLockWaitMs)
    wait.limit_ms = 0;
  bool gave_up = false;
  wait.gave_up = &gave_up;
  const ShellStateStatus status = UpdateShellState(path, shell.defaults, change, &message, wait);
  shell.lock_gave_up_ms = gave_up ? StateLockClockMs() : 0;
  return Remember(status, message);
}

// --- directory handles -------------------------------------------------------

// The handles in force: the stored ones, then the settings' drives whose
// letter and number no stored handle has taken.
std::vector<ShellDirectoryHandle> AllHandles(const ShellState& state) {
  std::vector<ShellDirectoryHandle> all = state.handles;
  for (const ShellDirectoryHandle& entry : shell.settings_handles) {
    const bool shadowed = std::any_of(all.begin(), all.end(), [&](const ShellDirectoryHandle& h) {
      return h.letter == entry.letter || h.handle == entry.handle;
    });
    if (!shadowed) all.push_back(entry);
  }
  return all;
}

const ShellDirectoryHandle* FindHandle(const std::vector<ShellDirectoryHandle>& all,
                                       uint8_t handle) {
  for (const ShellDirectoryHandle& entry : all)
    if (entry.handle == handle) return &entry;
  return nullptr;
}

std::string HandlePath(const ShellDirectoryHandle& entry) {
  return entry.volume + ":" + entry.volume_path;
}

const std::string* VolumeFolder(std::string_view volume) {
  for (const auto& [name, folder] : shell.server.volumes)
    if (SameName(name, volume)) return &folder;
  return nullptr;
}

// Makes the handle's letter a DOS drive, naming the volume as the settings
// spell it.
bool MapDrive(const ShellDirectoryHandle& entry) {
  for (const auto& volume : shell.server.volumes)
    if (SameName(volume.first, entry.volume))
      return DriveMapNetwork(entry.letter, volume.first, entry.volume_path);
  return false;
}

// Finds the host folder of each component, case-insensitively as DOS names
// are; a component that is not a real folder (a file, a symbolic link) ends
// the walk, so no path leads out of the volume's folder.
bool FolderExists(const std::string& volume_folder, const std::vector<std::string>& components) {
  std::string host = volume_folder;
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  for (const std::string& component : components) {
    if (component == "." || component == "..") return false;  // never a step outside
    DIR* dir = ::opendir(host.c_str());
    if (dir == nullptr) return false;
    std::string found;
    while (const dirent* item = ::readdir(dir)) {
      if (SameName(item->d_name, component)) {
        found = item->d_name;
        if (found == component) break;  // an exact match wins over a case twin
      }
    }
    ::closedir(dir);
    if (found.empty()) return false;
    host += "/" + found;
    if (::lstat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  return true;
}

// A name of a path the shell stores: one the state file can hold, in upper
// case.
bool StoredShellName(std::string_view part, bool, std::string* stored) {
  if (!ValidShellName(part)) return false;
  *stored = UpperText(part);
  return true;
}

// Turns "VOL:DIR\DIR" (or a path relative to base) into the canonical volume
// and path of an existing folder. "." is skipped; ".." climbs one folder and
// never above the volume's root.
uint8_t ResolveShellPath(std::string_view text, const ShellDirectoryHandle* base,
                         ShellDirectoryHandle* result) {
  std::string volume;
  std::vector<std::string> components;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    volume = UpperText(text.substr(0, colon));
    if (!ValidShellName(volume)) return kShellInvalidPath;
    text = text.substr(colon + 1);
  } else {
    if (base == nullptr) return kShellInvalidPath;
    volume = base->volume;
    // A settings drive may name a folder no stored path could hold.
    if (SplitDosPath(base->volume_path, DotDotAtRoot::kRefuse, EmptyPart::kRefuse,
                     StoredShellName, &components) != DosPathSplit::kOk)
      return kShellInvalidPath;
  }
  if (SplitDosPath(text, DotDotAtRoot::kRefuse, EmptyPart::kSkip, StoredShellName,
                   &components) != DosPathSplit::kOk)
    return kShellInvalidPath;
  const std::string joined = JoinedPath(components);
  if (volume.size() + 1 + joined.size() > kMaxShellPathChars) return kShellInvalidPath;
  const std::string* folder = VolumeFolder(volume);
  if (folder == nullptr) return kShellNoSuchVolume;
  if (!FolderExists(*folder, components)) return kShellInvalidPath;
  result->volume = volume;
  result->volume_path = joined;
  return kShellOk;
}

// The folder of a settings drive as the DOS layer maps it: "." skipped and
// ".." climbing one folder, never above the volume's root; upper case,
// joined by backslashes. Handles, state file and Get Directory Path all hold paths
// in this form.
std::string SettingsDrivePath(std::string_view text) {
  std::vector<std::string> components;
  SplitDosPath(
      text, DotDotAtRoot::kStay, EmptyPart::kSkip,
      [](std::string_view part, bool, std::string* stored) {
        *stored = UpperText(part);
        return true;
      },
      &components);
  return JoinedPath(components);
}

void GetDirectoryHandle(ShellRegisters& regs) {
  regs.ax = 0;
  if (regs.dx > 25) return;
  const char letter = static_cast<char>('A' + regs.dx);
  ShellState state;
  ReadState(&state);
  for (const ShellDirectoryHandle& entry : AllHandles(state)) {
    if (entry.letter == letter) {
      regs.set_al(entry.handle);
      regs.set_ah(0x01);  // a permanent handle
      return;
    }
  }
}

uint8_t GetDirectoryPath(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 2) return kShellBadRequest;
  ShellState state;
  ReadState(&state);
  const std::vector<ShellDirectoryHandle> all = AllHandles(state);
  const ShellDirectoryHandle* entry = FindHandle(all, request[3]);
  if (entry == nullptr) return kShellBadHandle;
  const std::string path = HandlePath(*entry);
  const auto needed = static_cast<uint16_t>(1 + path.size());
  if (LengthWord(reply) < needed) return kShellBadRequest;
  reply[2] = static_cast<uint8_t>(path.size());
  std::memcpy(reply + 3, path.data(), path.size());
  SetLengthWord(reply, needed);
  return kShellOk;
}

uint8_t AllocatePermanentHandle(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 4) return kShellBadRequest;
  const uint8_t source = request[3];
  const char letter = Upper(static_cast<char>(request[4]));
  const uint8_t path_length = request[5];
  if (request_length < 4 + path_length) return kShellBadRequest;
  if (letter < 'A' || letter > 'Z') return kShellBadRequest;
  if (LengthWord(reply) < 2) return kShellBadRequest;
  const std::string_view text(reinterpret_cast<const char*>(request + 6), path_length);

  ShellState state;
  if (!StateUsable(ReadState(&state))) return kShellStateFailure;
  const std::vector<ShellDirectoryHandle> all = AllHandles(state);
  const ShellDirectoryHandle* base = nullptr;
  if (source != 0) {
    base = FindHandle(all, source);
    if (base == nullptr) return kShellBadHandle;
  }
  ShellDirectoryHandle wanted;
  wanted.letter = letter;
  const uint8_t resolved = ResolveShellPath(text, base, &wanted);
  if (resolved != kShellOk) return resolved;

  uint8_t code = kShellOk;
  std::optional<ShellDirectoryHandle> previous;
  const ShellStateStatus status = ChangeState([&](ShellState& current) {
    for (ShellDirectoryHandle& entry : current.handles) {
      if (entry.letter == letter) {  // the drive is mapped again: same handle
        previous = entry;
        wanted.handle = entry.handle;
        entry = wanted;
        return true;
      }
    }
    for (unsigned number = kFirstAllocatedHandle; number <= 255; ++number) {
      const bool used =
          std::any_of(current.handles.begin(), current.handles.end(),
                      [&](const ShellDirectoryHandle& h) { return h.handle == number; });
      if (!used) {
        wanted.handle = static_cast<uint8_t>(number);
        current.handles.push_back(wanted);
        return true;
      }
    }
    code = kShellNoFreeHandle;
    return false;
  });
  if (!StateUsable(status)) return kShellStateFailure;
  if (code != kShellOk) return code;
  if (!MapDrive(wanted)) {
    // The DOS layer left the drive as it was: so is the stored mapping.
    ChangeState([&](ShellState& current) {
      std::erase_if(current.handles,
                    [&](const ShellDirectoryHandle& h) { return h.letter == letter; });
      if (previous) current.handles.push_back(*previous);
      return true;
    });
    return kShellInvalidPath;
  }
  reply[2] = wanted.handle;
  reply[3] = 0xFF;  // effective rights: all
  SetLengthWord(reply, 2);
  return kShellOk;
}

uint8_t DeallocateHandle(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 2) return kShellBadRequest;
  const uint8_t handle = request[3];
  ShellState state;
  if (!StateUsable(ReadState(&state))) return kShellStateFailure;
  const std::vector<ShellDirectoryHandle> all = AllHandles(state);
  const ShellDirectoryHandle* found = FindHandle(all, handle);
  if (found == nullptr) return kShellBadHandle;
  const char letter = found->letter;
  bool removed = false;
  const ShellStateStatus status = ChangeState([&](ShellState& current) {
    removed = std::erase_if(current.handles,
                            [&](const ShellDirectoryHandle& h) { return h.handle == handle; }) > 0;
    return removed;
  });
  if (!StateUsable(status)) return kShellStateFailure;
  // The drive is gone for this run, whichever handle it had; a drive of the
  // settings comes back at the next start.
  std::erase_if(shell.settings_handles,
                [&](const ShellDirectoryHandle& h) { return h.letter == letter; });
  DriveRemove(letter);
  SetLengthWord(reply, 0);
  return kShellOk;
}

void DirectoryServices(ShellRegisters& regs, const uint8_t* request, uint16_t request_length,
                       uint8_t* reply) {
  uint8_t code = kShellUnknownRequest;
  switch (request[2]) {
    case 0x01:
      code = GetDirectoryPath(request, request_length, reply);
      break;
    case 0x12:
      code = AllocatePermanentHandle(request, request_length, reply);
      break;
    case 0x14:
      code = DeallocateHandle(request, request_length, reply);
      break;
    default:
      break;
  }
  regs.set_al(code);
}

// --- capture -----------------------------------------------------------------

// A queue of the bindery (Set Capture Print Queue names it).
bool InBindery(uint32_t id) {
  return std::any_of(shell.server.queues.begin(), shell.server.queues.end(),
                     [&](const QueueSetting& q) { return q.id == id && q.type == 0x0003; });
}

// Whether file-server printer number can take jobs: kShellOk, FAh when it
// is not there (or its destination does not take jobs), F9h when the print
// system cannot be asked. shell.last_print_error says why when it is not Ok.
uint8_t PrinterCode(unsigned number) {
  if (number >= 5) return kShellNoSuchPrinter;
  std::string why;
  const DestinationState state = shell.printing->PrinterState(static_cast<uint8_t>(number), &why);
  if (state == DestinationState::kReady) return kShellOk;
  shell.last_print_error = why;
  return state == DestinationState::kUnreachable ? kShellPrintSystemFailure : kShellNoSuchPrinter;
}

// The state with the capture the print back end has in force: kShellOk,
// FFh when the state file fails, F9h when the print system cannot be asked
// (the state file itself is fine then: what failed is told as a print error).
uint8_t ReadCaptureState(ShellState* state) {
  if (!StateUsable(ReadState(state))) return kShellStateFailure;
  if (!shell.printing->ReadCapture(state, &shell.last_print_error)) return kShellPrintSystemFailure;
  return kShellOk;
}

void CaptureStatus(ShellRegisters& regs) {
  ShellState state;
  const uint8_t code = ReadCaptureState(&state);
  regs.set_ah(code == kShellOk && state.captured ? 0xFF : 0x00);
  regs.set_al(code);
}

// A queue in the bindery whose destination does not take jobs is refused
// with the print system's reason (F9h), not as a queue that is not there.
uint8_t StartCapture() {
  uint8_t code = kShellOk;
  const ShellStateStatus status = ChangeState([&](ShellState& state) {
    const CaptureTarget target = CaptureTargetOf(state);
    if (target.queue) {
      if (!InBindery(target.queue_id)) {
        code = kShellNoSuchObject;
      } else if (shell.printing->QueueState(target.queue_id, &shell.last_print_error) !=
                 DestinationState::kReady) {
        code = kShellPrintSystemFailure;
      }
    } else {
      code = PrinterCode(target.printer);
    }
    if (code == kShellOk && !shell.printing->StartCapture(target, &shell.last_print_error))
      code = kShellPrintSystemFailure;
    if (code != kShellOk) return false;
    state.captured = true;
    return true;
  });
  return StateUsable(status) ? code : kShellStateFailure;
}

// What was written to PRN goes out as one job to the capture in force
// before the capture changes.
bool SendPrinterJob(const std::string& host_path, std::string* error) {
  ShellState state;
  const uint8_t code = ReadCaptureState(&state);
  if (code != kShellOk) {
    *error = code == kShellPrintSystemFailure ? shell.last_print_error
                                              : "the network shell's state cannot be read";
    return false;
  }
  return shell.printing->SendJob(state, host_path, error);
}

// Ending the capture also ends its print queue: the next capture prints to
// the server printer of byte 3 unless a queue is set for it again. A PRN
// job that cannot be sent keeps the capture as it is.
uint8_t EndCapture() {
  if (!PrinterDeviceFlush(&shell.last_print_error)) return kShellPrintSystemFailure;
  uint8_t code = kShellOk;
  const ShellStateStatus status = ChangeState([&](ShellState& state) {
    if (!shell.printing->EndCapture(&shell.last_print_error)) {
      code = kShellPrintSystemFailure;
      return false;
    }
    state.captured = false;
    state.capture_flags[kCaptureQueueFlag] = 0;
    return true;
  });
  return StateUsable(status) ? code : kShellStateFailure;
}

void GetCaptureFlags(ShellRegisters& regs, uint8_t* block) {
  ShellState state;
  const uint8_t code = ReadCaptureState(&state);
  const size_t count = std::min<size_t>(regs.cx, kCaptureFlagsBytes);
  if (count > 0) std::memcpy(block, state.capture_flags.data(), count);
  regs.set_al(code);
}

void SetCaptureFlags(ShellRegisters& regs, const uint8_t* block) {
  const size_t count = std::min<size_t>(regs.cx, kCaptureFlagsBytes);
  const ShellStateStatus status = ChangeState([&](ShellState& state) {
    if (count == 0) return false;
    std::memcpy(state.capture_flags.data(), block, count);
    return true;
  });
  regs.set_al(StateUsable(status) ? kShellOk : kShellStateFailure);
}

void SetCapturePrintQueue(ShellRegisters& regs) {
  // BX:CX carry the ID with the bytes of each word exchanged: BL, BH, CL, CH
  // hold it from the most significant byte down.
  const uint32_t id = regs.queue_id();
  uint8_t code = kShellOk;
  if (regs.dh() > 2 || regs.dl() != shell.server.connection_id)
    code = kShellBadConnection;
  else if (!InBindery(id))
    code = kShellNoSuchObject;
  if (code == kShellOk) {
    const ShellStateStatus status = ChangeState([&](ShellState& state) {
      state.capture_flags[kCaptureLptDevice] = regs.dh();
      state.capture_flags[kCaptureQueueFlag] = 0x01;
      PutBigEndian32(&state.capture_flags[kCaptureQueueId], id);
      return true;
    });
    if (!StateUsable(status)) code = kShellStateFailure;
  }
  regs.set_al(code);
}

// --- printers, server information, bindery -----------------------------------

uint8_t PrinterStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 2) return kShellBadRequest;
  if (LengthWord(reply) < 4) return kShellBadRequest;
  const uint8_t number = request[3];
  const uint8_t code = PrinterCode(number);
  if (code != kShellOk) return code;
  reply[2] = 0x00;    // not halted
  reply[3] = 0x00;    // on line
  reply[4] = 0x00;    // form type
  reply[5] = number;  // target printer
  SetLengthWord(reply, 4);
  return kShellOk;
}

uint8_t ServerInformation(uint8_t* reply) {
  if (LengthWord(reply) < kServerInfoBytes) return kShellBadRequest;
  uint8_t* data = reply + 2;
  std::memset(data, 0, kServerInfoBytes);
  const std::string& name = shell.server.name;
  std::memcpy(data, name.data(), std::min(name.size(), kServerNameBytes - 1));
  data[48] = shell.server.version;     // offset 50 of the buffer
  data[49] = shell.server.subversion;  // offset 51
  data[50] = 0x00;                     // connections supported: 250
  data[51] = 250;
  data[52] = 0x00;  // connections in use
  data[53] = 1;
  data[54] = 0x00;  // volumes supported
  data[55] = static_cast<uint8_t>(std::min<size_t>(shell.server.volumes.size(), 255));
  SetLengthWord(reply, kServerInfoBytes);
  return kShellOk;
}

// A reply that describes one bindery object: its ID, type and name (48
// bytes, NUL-padded) from the start, the rest of the given size cleared.
uint8_t* PutObjectReply(uint8_t* reply, const QueueSetting& object, uint16_t bytes) {
  uint8_t* data = reply + 2;
  std::memset(data, 0, bytes);
  PutBigEndian32(data, object.id);
  data[4] = static_cast<uint8_t>(object.type >> 8);
  data[5] = static_cast<uint8_t>(object.type & 0xFF);
  // A name of the full 48 bytes has no NUL after it: the caller cuts it.
  std::memcpy(data + 6, object.name.data(), std::min(object.name.size(), kObjectNameChars));
  SetLengthWord(reply, bytes);
  return data;
}

uint8_t BinderyObjectName(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 5) return kShellBadRequest;
  if (LengthWord(reply) < kObjectNameBytes) return kShellBadRequest;
  const uint32_t id = GetBigEndian32(request + 3);
  for (const QueueSetting& object : shell.server.queues) {
    if (object.id != id) continue;
    PutObjectReply(reply, object, kObjectNameBytes);
    return kShellOk;
  }
  return kShellNoSuchObject;
}

// Read Queue Current Status: the queue's ID, its status byte (01h: no new
// jobs are taken; 04h: its printer is stopped), the jobs and servers
// (none are kept here). A queue whose print destination is missing or
// rejects jobs takes none.
uint8_t QueueCurrentStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 5) return kShellBadRequest;
  if (LengthWord(reply) < kQueueStatusBytes) return kShellBadRequest;
  const uint32_t id = GetBigEndian32(request + 3);
  if (!InBindery(id)) return kShellNoSuchObject;
  std::string why;
  const DestinationState state = shell.printing->QueueState(id, &why);
  if (state == DestinationState::kUnreachable) {
    shell.last_print_error = why;
    return kShellPrintSystemFailure;
  }
  uint8_t* data = reply + 2;
  std::memset(data, 0, kQueueStatusBytes);
  PutBigEndian32(data, id);
  if (state != DestinationState::kReady) data[4] = kQueueNoNewJobs;
  SetLengthWord(reply, kQueueStatusBytes);
  return kShellOk;
}

// A bindery search name: "*" stands for any run of characters and "?" for
// one; letters match without regard to case, as bindery names are upper case.
bool BinderyNameMatches(std::string_view pattern, std::string_view name) {
  // Greedy, going back only to the last "*": never more than
  // pattern x name steps, whatever the pattern.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Scan Bindery Object: the first object after the one whose ID the request
// gives (FFFFFFFFh: from the start) with the type (FFFFh: any) and a name
// the search name matches.
uint8_t ScanBinderyObject(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 8) return kShellBadRequest;
  const uint8_t name_length = request[9];
  if (name_length < 1 || name_length > kObjectNameChars || request_length < 8 + name_length)
    return kShellBadRequest;
  if (LengthWord(reply) < kScanObjectBytes) return kShellBadRequest;
  const uint32_t last_id = GetBigEndian32(request + 3);
  const uint16_t type = static_cast<uint16_t>((request[7] << 8) | request[8]);
  const std::string_view pattern(reinterpret_cast<const char*>(request + 10), name_length);
  const auto& objects = shell.server.queues;
  size_t start = 0;
  if (last_id != 0xFFFFFFFFu) {
    while (start < objects.size() && objects[start].id != last_id) ++start;
    ++start;  // an ID no object has ends the scan
  }
  for (size_t i = start; i < objects.size(); ++i) {
    const QueueSetting& object = objects[i];
    if (type != 0xFFFF && object.type != type) continue;
    if (!BinderyNameMatches(pattern, object.name)) continue;
    uint8_t* data = PutObjectReply(reply, object, kScanObjectBytes);
    data[54] = 0x00;  // a static object
    data[55] = 0x31;  // read: logged in; write: the supervisor
    data[56] = 0x00;  // no properties to scan
    return kShellOk;
  }
  return kShellNoSuchObject;
}

// The services whose request buffer starts with a length word and a
// subfunction byte: check the buffers before anything reads them.
bool BufferedRequest(ShellRegisters& regs, const uint8_t* request, uint8_t* reply,
                     uint16_t* request_length) {
  if (request == nullptr || reply == nullptr) {
    regs.set_al(kShellBadRequest);
    return false;
  }
  *request_length = LengthWord(request);
  if (*request_length < 1 || *request_length > kMaxRequestBytes) {
    regs.set_al(kShellBadRequest);
    return false;
  }
  return true;
}

// An injected failure: the registers a request that found no server
// leaves, each service's "nothing there" answer.
void FailedRequest(ShellRegisters& regs) {
  if (regs.ah() == 0xE9 || (regs.ah() == 0xF0 && regs.al() == 0x02)) {
    regs.ax = 0;  // no directory handle; no connection
  } else if (regs.ah() == 0xF0 && regs.al() == 0x03) {
    regs.ax = kShellStateFailure;  // AH 00h: not captured
  } else {
    regs.set_al(kShellStateFailure);
  }
}

// The byte that tells a service of one AH from the others.
uint8_t ServiceSelector(const ShellRegisters& regs, const uint8_t* request) {
  switch (regs.ah()) {
    case 0xDF:
      return regs.dl();
    case 0xE0:
    case 0xE2:
    case 0xE3:
      return request != nullptr && LengthWord(request) >= 1 ? request[2] : 0;
    default:
      return regs.al();
  }
}

bool InjectedFault(ShellRegisters& regs, const uint8_t* request) {
  if (shell.faults.empty()) return false;
  const uint8_t selector = ServiceSelector(regs, request);
  for (const ShellModule::Fault& fault : shell.faults) {
    if (fault.ah != regs.ah() || fault.selector != selector) continue;
    if (regs.ax == 0xF003) regs.set_ah(0x00);
    regs.set_al(fault.code);
    return true;
  }
  return false;
}

}  // namespace

void ShellFailService(uint8_t ah, uint8_t selector, uint8_t completion_code) {
  std::erase_if(shell.faults, [&](const ShellModule::Fault& fault) {
    return fault.ah == ah && fault.selector == selector;
  });
  shell.faults.push_back({ah, selector, completion_code});
}

void ShellClearFaults() {
  shell.faults.clear();
  shell.fail_countdown = 0;
}

void ShellFailRequest(uint32_t nth) { shell.fail_countdown = nth; }

uint32_t ShellRequestCount() { return shell.request_count; }

void ShellInterrupt(ShellRegisters& regs, const uint8_t* request, uint8_t* reply) {
  ++shell.request_count;
  if (shell.fail_countdown > 0 && --shell.fail_countdown == 0) return FailedRequest(regs);
  if (InjectedFault(regs, request)) return;
  uint16_t request_length = 0;
  switch (regs.ah()) {
    case 0xE9:
      if (regs.al() == 0x00) return GetDirectoryHandle(regs);
      break;
    case 0xE2:
      if (BufferedRequest(regs, request, reply, &request_length))
        DirectoryServices(regs, request, request_length, reply);
      return;
    case 0xF0:
      if (regs.al() == 0x02) return regs.set_al(shell.server.connection_id);
      if (regs.al() == 0x03) return CaptureStatus(regs);
      break;
    case 0xDF:
      if (regs.dl() == 0x00) return regs.set_al(StartCapture());
      if (regs.dl() == 0x01) return regs.set_al(EndCapture());
      break;
    case 0xB8:
      if (regs.al() == 0x06) return SetCapturePrintQueue(regs);
      if (regs.al() == 0x00 || regs.al() == 0x01) {
        if (reply == nullptr) return regs.set_al(kShellBadRequest);
        return regs.al() == 0x00 ? GetCaptureFlags(regs, reply) : SetCaptureFlags(regs, reply);
      }
      break;
    case 0xE0:
      if (BufferedRequest(regs, request, reply, &request_length)) {
        regs.set_al(request[2] == 0x06 ? PrinterStatus(request, request_length, reply)
                                       : kShellUnknownRequest);
      }
      return;
    case 0xE3:
      if (BufferedRequest(regs, request, reply, &request_length)) {
        uint8_t code = kShellUnknownRequest;
        if (request[2] == 0x11) code = ServerInformation(reply);
        if (request[2] == 0x36) code = BinderyObjectName(request, request_length, reply);
        if (request[2] == 0x37) code = ScanBinderyObject(request, request_length, reply);
        if (request[2] == 0x66) code = QueueCurrentStatus(request, request_length, reply);
        regs.set_al(code);
      }
      return;
    default:
      break;
  }
  regs.set_al(kShellUnknownRequest);
}

std::string ShellLastPrintError() { return shell.last_print_error; }

bool ShellStateWritable(std::string* problem) {
  if (shell.server.state_path.empty()) return true;
  return ShellStateFolderWritable(shell.server.state_path, problem);
}

bool ShellPrintSurvey(PrintSurvey* survey, std::string* error) {
  return shell.printing != nullptr && shell.printing->Survey(survey, error);
}

ShellStateStatus ShellLastStateStatus(std::string* message) {
  if (message != nullptr) *message = shell.last_message;
  return shell.last_status;
}

void ShellReset(const WorkstationSettings& settings) {
  shell = ShellModule{};
  shell.server = settings.server;
  shell.printing = CreatePrintBackend(settings.server);
  // PRN output is spooled beside the state file and sent through the back end.
  PrinterDeviceSetSender(SendPrinterJob);
  const std::string& state_path = settings.server.state_path;
  const size_t slash = state_path.rfind('/');
  PrinterDeviceSetSpoolFolder(slash == std::string::npos ? std::string() : state_path.substr(0, slash));
  shell.defaults = DefaultShellState(settings.server);
  shell.memory = shell.defaults;
  for (const DriveSetting& drive : settings.drives) {
    if (!drive.network || drive.letter < 'A' || drive.letter > 'Z') continue;
    ShellDirectoryHandle entry;
    entry.handle = static_cast<uint8_t>(drive.letter - 'A' + 1);
    entry.letter = drive.letter;
    entry.volume = UpperText(drive.volume);
    entry.volume_path = SettingsDrivePath(drive.volume_path);
    shell.settings_handles.push_back(entry);
  }
  ShellState state;
  const ShellStateStatus status = ReadState(&state);
  if (!StateUsable(status)) {
    // The programs cannot show this themselves: it reaches standard error
    // once the terminal is given back.
    const std::string text = shell.last_message +
                             "; captures and drive mappings are not available until it is "
                             "repaired or removed\r\n";
    MachineQueueHostMessage(text.c_str());
    return;
  }
  // The permanent mappings of earlier runs are drives again at once.
  for (const ShellDirectoryHandle& entry : state.handles) MapDrive(entry);
}

namespace {
ShellWaitNotice g_wait_notice = nullptr;
}  // namespace

// Between the steps of a wait for something outside the program (the state
// lock another program holds, a print server's answer): the screen is
// brought up to date, keys typed meanwhile go to the BIOS buffer, and a
// request to end the program (SIGTERM, SIGHUP) ends it here through its exit
// path. The backend's wait may return early (a test's clock, the
// command-line tool that reads no keys, a key typed): a caller that steps by
// time sleeps the rest of its step.
void ShellPauseWhileWaiting(int ms) {
  ServicePendingSignals();
  CurrentBackend().Present();
  CurrentBackend().WaitInput(ms);
  ServicePendingSignals();
}

void SetShellWaitNotice(ShellWaitNotice notice) { g_wait_notice = notice; }

void ShellNoticeWait(bool waiting) {
  if (g_wait_notice != nullptr) g_wait_notice(waiting);
}

}  // namespace platform
