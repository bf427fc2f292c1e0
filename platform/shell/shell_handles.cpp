// The shell's directory handles and the paths they name: Get Directory
// Handle, and Get Directory Path, Allocate Permanent Directory Handle and
// Deallocate Directory Handle of the directory services (E2h). A handle's
// path is a folder of a server volume in canonical form; its letter is a
// network drive of the DOS layer.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path_split.h"
#include "platform/dos/drives.h"
#include "platform/shell/shell_internal.h"

namespace platform::shell_internal {
namespace {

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

}  // namespace

// Makes the handle's letter a DOS drive, naming the volume as the settings
// spell it.
bool MapDrive(const ShellDirectoryHandle& entry) {
  for (const auto& volume : shell.server.volumes)
    if (SameName(volume.first, entry.volume))
      return DriveMapNetwork(entry.letter, volume.first, entry.volume_path);
  return false;
}

namespace {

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
    if (SplitDosPath(base->volume_path, DotDotAtRoot::kRefuse, EmptyPart::kRefuse, StoredShellName,
                     &components) != DosPathSplit::kOk)
      return kShellInvalidPath;
  }
  if (SplitDosPath(text, DotDotAtRoot::kRefuse, EmptyPart::kSkip, StoredShellName, &components) !=
      DosPathSplit::kOk)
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

}  // namespace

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

namespace {

uint8_t GetDirectoryPath(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  using Layout = DirectoryPathLayout;
  if (request_length < Layout::kRequestLength) return kShellBadRequest;
  ShellState state;
  ReadState(&state);
  const std::vector<ShellDirectoryHandle> all = AllHandles(state);
  const ShellDirectoryHandle* entry = FindHandle(all, request[Layout::kHandle]);
  if (entry == nullptr) return kShellBadHandle;
  const std::string path = HandlePath(*entry);
  const auto needed = static_cast<uint16_t>(1 + path.size());
  if (LengthWord(reply) < needed) return kShellBadRequest;
  reply[Layout::kReplyPathLength] = static_cast<uint8_t>(path.size());
  std::memcpy(reply + Layout::kReplyPath, path.data(), path.size());
  SetLengthWord(reply, needed);
  return kShellOk;
}

uint8_t AllocatePermanentHandle(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  using Layout = AllocateHandleLayout;
  if (request_length < Layout::kRequestFixedLength) return kShellBadRequest;
  const uint8_t source = request[Layout::kSourceHandle];
  const char letter = Upper(static_cast<char>(request[Layout::kDriveLetter]));
  const uint8_t path_length = request[Layout::kPathLength];
  if (request_length < Layout::kRequestFixedLength + path_length) return kShellBadRequest;
  if (letter < 'A' || letter > 'Z') return kShellBadRequest;
  if (LengthWord(reply) < Layout::kReplyLength) return kShellBadRequest;
  const std::string_view text(reinterpret_cast<const char*>(request + Layout::kPath), path_length);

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
  reply[Layout::kReplyHandle] = wanted.handle;
  reply[Layout::kReplyRights] = 0xFF;  // effective rights: all
  SetLengthWord(reply, Layout::kReplyLength);
  return kShellOk;
}

uint8_t DeallocateHandle(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < DeallocateHandleLayout::kRequestLength) return kShellBadRequest;
  const uint8_t handle = request[DeallocateHandleLayout::kHandle];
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

}  // namespace

void DirectoryServices(ShellRegisters& regs, const uint8_t* request, uint16_t request_length,
                       uint8_t* reply) {
  uint8_t code = kShellUnknownRequest;
  switch (request[kRequestSubfunction]) {
    case DirectoryPathLayout::kSubfunction:
      code = GetDirectoryPath(request, request_length, reply);
      break;
    case AllocateHandleLayout::kSubfunction:
      code = AllocatePermanentHandle(request, request_length, reply);
      break;
    case DeallocateHandleLayout::kSubfunction:
      code = DeallocateHandle(request, request_length, reply);
      break;
    default:
      break;
  }
  regs.set_al(code);
}

}  // namespace platform::shell_internal
