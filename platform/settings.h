// The workstation settings: one TOML file (named by DOS_WORKSTATION) that
// describes the stand-in PC, its drives and the file server behind the
// network shell. Host paths in the record are absolute, already resolved
// against the folder of the settings file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DriveSetting {
  char letter = 0;          // 'A'-'Z'
  bool network = false;     // a mapping of the network shell
  std::string host_path;    // local drive: host folder
  std::string volume;       // network drive: volume name ("SYS")
  std::string volume_path;  // network drive: path inside the volume, no leading "\"
  // Local drive: a diskette drive, whose missing folder is a drive with no
  // diskette in it rather than a fault of the settings.
  bool removable = false;
};

struct QueueSetting {
  uint32_t id = 0;         // bindery object ID
  uint16_t type = 0x0003;  // bindery object type (print queue)
  std::string name;        // at most 47 characters
};

// Where the shell's printers, queues and capture really print.
enum class PrintBackendKind {
  kEmulated,  // the state file alone (the default: tests, the demo)
  kCups,      // the host's print system: a capture sets the user's default destination
};

struct PrintSetting {
  PrintBackendKind backend = PrintBackendKind::kEmulated;
  // CUPS: the destination of each file-server printer 0-4 ("" : none) and
  // of the local printer ("" : End LPT Capture removes the user's default).
  std::string printer_destinations[5];
  std::string local_destination;
  // CUPS: the destination of each queue ([[server.queue]] destination).
  std::vector<std::pair<uint32_t, std::string>> queue_destinations;
  // Emulated: host folder that receives the PRN jobs ("" : none can be sent).
  std::string spool_folder;
  // CUPS: the print server ("host", "host:port" or a socket path) when
  // CUPS_SERVER is not set; "" : the one of the user's client.conf.
  std::string print_server;
};

struct ServerSetting {
  std::string name = "CLASSROOM";
  uint8_t version = 3;
  uint8_t subversion = 11;
  std::vector<std::pair<std::string, std::string>> volumes;  // name, host folder
  bool printers[5] = {true, false, false, false, false};     // file-server printers 0-4
  std::vector<QueueSetting> queues;
  uint8_t connection_id = 1;
  std::string state_path;  // host path of the shell's state file
  PrintSetting print;
};

struct WorkstationSettings {
  std::string source_path;  // the settings file itself, for messages
  uint8_t dos_major = 6;
  uint8_t dos_minor = 22;
  uint32_t heap_kb = 400;
  std::vector<std::string> append;  // host folders searched by bare-name opens
  bool mono = false;                // video adapter
  bool enhanced_keyboard = true;
  uint16_t com_ports[4] = {0x3F8, 0x2F8, 0, 0};
  uint16_t lpt_ports[3] = {0x378, 0, 0};
  std::vector<DriveSetting> drives;
  char current_drive = 'C';
  std::string current_directory = "\\";  // DOS path on current_drive
  // Start in the host's working directory when it lies inside a local
  // drive's folder (set by LoadSettingsFromEnvironment; tests leave it off).
  bool follow_host_directory = false;
  ServerSetting server;
};

// The settings in force (defaults until loaded).
WorkstationSettings& Settings();

}  // namespace platform

namespace platform {

// Reads the file named by DOS_WORKSTATION (or the documented default) into
// Settings(). On failure *error holds one clear message naming the file,
// the line and the key, and false is returned.
bool LoadSettingsFromEnvironment(std::string* error);
bool LoadSettingsFile(const std::string& host_path, WorkstationSettings* settings,
                      std::string* error);
// The same for text already in memory; name is used in messages and
// relative paths are taken against folder.
bool LoadSettingsText(const std::string& name, std::string_view text, const std::string& folder,
                      WorkstationSettings* settings, std::string* error);

}  // namespace platform
