// The drive table: local drives on host folders, network drives on a volume
// of the file server, the current drive and each drive's current directory
// (DOS 0Eh/19h, 3Bh/47h), and the reset of the whole DOS layer.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "classroom_version.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_path_split.h"
#include "platform/dos/drives.h"
#include "platform/dos/fault_injection.h"
#include "platform/dos/printer_device.h"
#include "platform/pc/host_console.h"
#include "platform/pc/machine_parts.h"

namespace platform {
namespace dos {
namespace {

Drive drives[kDriveCount];
int current_drive = 2;
std::vector<std::string> append_folders;

// DOS components of a directory written "\CLASS1\SUB" or "CLASS1\SUB".
bool SplitDosDirectory(const std::string& text, std::vector<std::string>* components) {
  components->clear();
  return SplitDosPath(
             text, DotDotAtRoot::kStay, EmptyPart::kSkip,
             [](std::string_view part, bool, std::string* name) {
               return CanonicalDosName(part, false, name);
             },
             components) == DosPathSplit::kOk;
}

bool DirectoryExists(int drive, const std::vector<std::string>& components) {
  int fd = -1;
  if (OpenDosDirectory(drive, components, &fd) != kDosOk) return false;
  close(fd);
  return true;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

// The host's working directory as a DOS drive and directory, when it lies
// inside a local drive's folder (a teacher who starts the program in a
// folder works there).
bool FollowHostDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  const std::string cwd = buffer;
  for (int index = 0; index < kDriveCount; ++index) {
    Drive& d = drives[index];
    if (!d.present || d.network) continue;
    const std::string root = RealPath(d.host_root);
    if (root.empty()) continue;
    if (cwd != root && !(cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                         cwd[root.size()] == '/'))
      continue;
    std::vector<std::string> components;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = root.size() + 1;
    DirEntry entry;
    while (fd >= 0 && start < cwd.size()) {
      size_t slash = cwd.find('/', start);
      if (slash == std::string::npos) slash = cwd.size();
      const std::string host = cwd.substr(start, slash - start);
      start = slash + 1;
      std::string dos_name;
      if (LookupHostName(fd, host, &entry) == Lookup::kFound) dos_name = entry.dos;
      const int next =
          dos_name.empty() ? -1 : openat(fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      components.push_back(dos_name);
    }
    if (fd < 0) return false;
    close(fd);
    current_drive = index;
    d.current = components;
    return true;
  }
  return false;
}

// The help folder of an installed program: CLASSROOM_HELP_FROM_BIN from the
// folder the running executable lies in (PREFIX/bin -> PREFIX/share/...),
// so the programs find their help with no APPEND setting wherever the
// installation was put. Empty when the executable cannot be found.
std::string InstalledHelpFolder() {
  const std::string folder = RunningProgramFolder();
  return folder.empty() ? std::string() : folder + "/" + CLASSROOM_HELP_FROM_BIN;
}

}  // namespace

Drive& DriveAt(int index) { return drives[index]; }
int DriveIndexOfLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}
int CurrentDrive() { return current_drive; }
void SetCurrentDrive(int index) { current_drive = index; }
const std::vector<std::string>& AppendFolders() { return append_folders; }

}  // namespace dos

using namespace dos;

void DosReset(const WorkstationSettings& settings) {
  FilesReset();
  PrinterDeviceReset();
  FindReset();
  DirectoryViewsReset();
  DosClearFaults();
  DosResetCallCounts();
  HeapReset(settings.heap_kb * 1024u);
  for (Drive& d : drives) d = Drive();
  // The settings' APPEND folders come first, then the installed help.
  append_folders = settings.append;
  static const std::string installed_help = InstalledHelpFolder();
  if (!installed_help.empty()) append_folders.push_back(installed_help);
  for (const DriveSetting& setting : settings.drives) {
    if (setting.letter < 'A' || setting.letter > 'Z') continue;
    Drive& d = drives[setting.letter - 'A'];
    d.present = true;
    d.network = setting.network;
    if (setting.network) {
      d.volume = setting.volume;
      for (const auto& volume : settings.server.volumes)
        if (volume.first == setting.volume) d.host_root = volume.second;
      if (!SplitDosDirectory(setting.volume_path, &d.current)) d.current.clear();
    } else {
      d.host_root = setting.host_path;
    }
  }
  current_drive = 2;
  if (settings.current_drive >= 'A' && settings.current_drive <= 'Z' &&
      drives[settings.current_drive - 'A'].present) {
    current_drive = settings.current_drive - 'A';
    std::vector<std::string> components;
    if (SplitDosDirectory(settings.current_directory, &components) &&
        DirectoryExists(current_drive, components))
      drives[current_drive].current = components;
  }
  if (settings.follow_host_directory) FollowHostDirectory();
}

bool DriveMapNetwork(char letter, const std::string& volume, const std::string& volume_path) {
  const int index = DriveIndexOfLetter(letter);
  if (index < 0) return false;
  std::string host_root;
  for (const auto& v : Settings().server.volumes)
    if (v.first == volume) host_root = v.second;
  if (host_root.empty()) return false;
  std::vector<std::string> components;
  if (!SplitDosDirectory(volume_path, &components)) return false;
  Drive mapped;
  mapped.present = true;
  mapped.network = true;
  mapped.volume = volume;
  mapped.host_root = host_root;
  mapped.current = components;
  Drive saved = drives[index];
  drives[index] = mapped;
  // Only a directory that is there can be mapped; a refused map leaves the
  // drive as it was.
  if (!DirectoryExists(index, components)) {
    drives[index] = saved;
    return false;
  }
  return true;
}

void DriveRemove(char letter) {
  const int index = DriveIndexOfLetter(letter);
  if (index >= 0) drives[index] = Drive();
}

bool DriveExists(char letter) {
  const int index = DriveIndexOfLetter(letter);
  return index >= 0 && drives[index].present;
}

bool DriveShare(char letter, std::string* volume, std::string* host_folder) {
  const int index = DriveIndexOfLetter(letter);
  if (index < 0 || !drives[index].present || !drives[index].network) return false;
  *volume = drives[index].volume;
  *host_folder = drives[index].host_root;
  return true;
}

uint8_t DosGetCurrentDrive() { return static_cast<uint8_t>(current_drive); }

uint8_t DosSetCurrentDrive(uint8_t drive) {
  if (drive < kDriveCount && drives[drive].present) current_drive = drive;
  return kDriveCount;  // 0Eh returns the number of drive letters
}

uint16_t DosGetCurrentDirectory(uint8_t drive, char* buffer64) {
  const int index = drive == 0 ? current_drive : drive - 1;
  if (index < 0 || index >= kDriveCount || !drives[index].present) return kDosInvalidDrive;
  std::string text;
  for (const std::string& component : drives[index].current) {
    if (!text.empty()) text += '\\';
    text += component;
  }
  if (text.size() > kDosPathChars) text.resize(kDosPathChars);
  std::memcpy(buffer64, text.c_str(), text.size() + 1);
  return kDosOk;
}

uint16_t DosSetCurrentDirectory(const char* path) {
  Resolved resolved;
  if (uint16_t code = ResolveParent(path, Intent::kRead, false, &resolved))
    return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
  std::vector<std::string> components = resolved.dos_parent;
  if (!resolved.last.empty()) {
    components.push_back(resolved.last);
    if (!DirectoryExists(resolved.drive, components)) return kDosPathNotFound;
  }
  drives[resolved.drive].current = components;
  return kDosOk;
}

}  // namespace platform
