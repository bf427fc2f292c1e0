// The workstation settings file: a TOML file (toml++, header-only and
// without exceptions) read into WorkstationSettings. Every fault found gets
// one message "file:line: key: what is wrong"; the record is only replaced
// when the whole file is good.
#define TOML_HEADER_ONLY 1
// Without exceptions toml::parse returns a result that has to be tested before its table is used,
// as LoadSettingsText does. Like the other two switches, it only works if it is defined before
// toml.hpp's contents are included.
#define TOML_EXCEPTIONS 0
// Floats are read with std::from_chars (GCC 11 and later have it for double)
// rather than through an istringstream: the programs link the C++ run-time
// statically, and the stream would bring all of its stream and locale
// machinery (most of a megabyte) into each of them.
#define TOML_FLOAT_CHARCONV 1
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos/dos_limits.h"
#include "platform/pc/utf8.h"
#include "platform/visible_text.h"

namespace platform {

// The record shared by the whole process, built with its defaults on the first call. The reference
// stays good for the life of the program, and LoadSettingsFromEnvironment assigns a new value
// through it.
WorkstationSettings& Settings() {
  static WorkstationSettings settings;
  return settings;
}

namespace {

constexpr uint32_t kHeapKbMax = 640;  // conventional memory
constexpr size_t kQueueNameMax = 47;

// Typed access to the parsed tables, with one stored fault. The getters return false or null both
// for an absent key, which is no fault, and for a wrong value, which is recorded through Fail. In
// both cases *out keeps its old value, so defaults survive. A caller that must tell the two apart
// asks failed().
class Reader {
 public:
  Reader(std::string file, std::string folder)
      : file_(std::move(file)), folder_(std::move(folder)) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Records the first fault only: one clear message is what the user needs.
  void Fail(const toml::node* node, uint32_t fallback_line, const std::string& key,
            const std::string& what) {
    if (failed()) return;
    uint32_t line = fallback_line;
    if (node != nullptr && node->source().begin.line != 0) line = node->source().begin.line;
    error_ = VisibleText(file_ + ":" + std::to_string(line) + ": " + key + ": " + what);
  }

  // Paths in the file are relative to the file's own folder. With folder /home/u, "data" becomes
  // /home/u/data, "/srv/data" stays as it is, and an empty string gives /home/u itself.
  std::string HostPath(const std::string& relative) const {
    if (!relative.empty() && relative[0] == '/') return relative;
    if (relative.empty()) return folder_;
    return folder_ + "/" + relative;
  }

  // Unknown keys are faults: a misspelt key would otherwise be silently ignored.
  void OnlyKeys(const toml::table& table, const std::string& prefix,
                std::initializer_list<std::string_view> known) {
    for (const auto& [key, node] : table) {
      bool found = false;
      for (std::string_view k : known) found = found || key.str() == k;
      if (!found) Fail(&node, 1, Join(prefix, std::string(key.str())), "unknown key");
    }
  }

  // Builds the dotted name used in messages: "dos" and "version" give "dos.version", while an
  // empty prefix, used for the top level, gives the bare key.
  static std::string Join(const std::string& prefix, const std::string& key) {
    return prefix.empty() ? key : prefix + "." + key;
  }

  const toml::table* Table(const toml::table& parent, const std::string& prefix, const char* key) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) {
      Fail(node, 1, Join(prefix, key), "expected a table");
      return nullptr;
    }
    // The pointer leads into the parsed tree and is valid only as long as the parse result lives.
    return node->as_table();
  }

  bool String(const toml::table& parent, const std::string& prefix, const char* key,
              std::string* out) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return false;
    if (!node->is_string()) {
      Fail(node, 1, Join(prefix, key), "expected a string");
      return false;
    }
    *out = node->as_string()->get();
    return true;
  }

  // Both bounds are inclusive. The value is read as 64 bits and checked before a caller narrows
  // it, so an oversized number is reported instead of being cut down.
  bool Integer(const toml::table& parent, const std::string& prefix, const char* key, int64_t low,
               int64_t high, int64_t* out) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return false;
    return IntegerNode(node, Join(prefix, key), low, high, out);
  }

  // Also serves list items, which have no key of their own and are reported under the name of the
  // list. node must not be null.
  bool IntegerNode(const toml::node* node, const std::string& key, int64_t low, int64_t high,
                   int64_t* out) {
    if (!node->is_integer()) {
      Fail(node, 1, key, "expected a whole number");
      return false;
    }
    const int64_t value = node->as_integer()->get();
    if (value < low || value > high) {
      Fail(node, 1, key, "must be between " + std::to_string(low) + " and " + std::to_string(high));
      return false;
    }
    *out = value;
    return true;
  }

  bool Boolean(const toml::table& parent, const std::string& prefix, const char* key, bool* out) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return false;
    if (!node->is_boolean()) {
      Fail(node, 1, Join(prefix, key), "expected true or false");
      return false;
    }
    *out = node->as_boolean()->get();
    return true;
  }

  const toml::array* Array(const toml::table& parent, const std::string& prefix, const char* key) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_array()) {
      Fail(node, 1, Join(prefix, key), "expected a list");
      return nullptr;
    }
    return node->as_array();
  }

 private:
  std::string file_;
  std::string folder_;
  std::string error_;
};

// Lower case is refused, so letters can later be compared as they stand.
bool IsDriveLetter(std::string_view text) {
  return text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z';
}

// A DOS directory: backslashes, no drive, at most 63 characters.
bool IsDosDirectory(const std::string& text) {
  if (text.size() > kDosPathChars) return false;
  // The cast makes bytes above 7Fh large instead of negative where char is signed, so they are not
  // mistaken for control characters. An empty text passes.
  for (char c : text)
    if (c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void ReadDos(Reader& r, const toml::table& root, WorkstationSettings* s) {
  const toml::table* dos = r.Table(root, "", "dos");
  if (dos == nullptr) return;
  r.OnlyKeys(*dos, "dos", {"version", "heap_kb", "append"});
  std::string version;
  if (r.String(*dos, "dos", "version", &version)) {
    const size_t dot = version.find('.');
    // One or two digits on each side of the first dot. "6." and "6.2.1" fail on length, and a
    // second dot that fits the length fails the digit test in the loop. With at most two digits,
    // both numbers stay below 100 and fit a byte.
    bool good = dot != std::string::npos && dot > 0 && dot < 3 && version.size() - dot - 1 >= 1 &&
                version.size() - dot - 1 <= 2;
    int major = 0;
    int minor = 0;
    for (size_t i = 0; good && i < version.size(); ++i) {
      if (i == dot) continue;
      if (version[i] < '0' || version[i] > '9')
        good = false;
      else if (i < dot)
        major = major * 10 + (version[i] - '0');
      else
        minor = minor * 10 + (version[i] - '0');
    }
    // "6.3" is 6.30 as DOS writes it, so a one-digit minor counts tens.
    if (good && version.size() - dot - 1 == 1) minor *= 10;
    // The node is looked up again only to give the message its line number.
    if (!good || major < 1) {
      r.Fail(dos->get("version"), 1, "dos.version", "expected a version such as \"6.22\"");
    } else {
      s->dos_major = static_cast<uint8_t>(major);
      s->dos_minor = static_cast<uint8_t>(minor);
    }
  }
  int64_t heap_kb = 0;
  if (r.Integer(*dos, "dos", "heap_kb", 1, kHeapKbMax, &heap_kb))
    s->heap_kb = static_cast<uint32_t>(heap_kb);
  if (const toml::array* append = r.Array(*dos, "dos", "append")) {
    // A list in the file replaces the folders already in the record, and an empty list leaves
    // none. The order of the file is kept.
    s->append.clear();
    for (const toml::node& item : *append) {
      if (!item.is_string()) {
        r.Fail(&item, 1, "dos.append", "expected a list of folder names");
        return;
      }
      s->append.push_back(r.HostPath(item.as_string()->get()));
    }
  }
}

// The list must have exactly count entries, since each value's place decides which port it sets.
// When the key is absent the ports keep the values they had.
void ReadPorts(Reader& r, const toml::table& bios, const char* key, uint16_t* ports, size_t count) {
  const toml::array* list = r.Array(bios, "bios", key);
  if (list == nullptr) return;
  const std::string name = std::string("bios.") + key;
  if (list->size() != count) {
    r.Fail(list, 1, name, "expected " + std::to_string(count) + " port address words");
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    int64_t value = 0;
    if (!r.IntegerNode(list->get(i), name, 0, 0xFFFF, &value)) return;
    ports[i] = static_cast<uint16_t>(value);
  }
}

// The three tables are independent: each one that is absent leaves its part of the record at the
// defaults.
void ReadMachine(Reader& r, const toml::table& root, WorkstationSettings* s) {
  if (const toml::table* video = r.Table(root, "", "video")) {
    r.OnlyKeys(*video, "video", {"adapter"});
    std::string adapter;
    if (r.String(*video, "video", "adapter", &adapter)) {
      if (adapter == "colour" || adapter == "color")
        s->mono = false;
      else if (adapter == "mono")
        s->mono = true;
      else
        r.Fail(video->get("adapter"), 1, "video.adapter", "expected \"colour\" or \"mono\"");
    }
  }
  if (const toml::table* keyboard = r.Table(root, "", "keyboard")) {
    r.OnlyKeys(*keyboard, "keyboard", {"enhanced"});
    r.Boolean(*keyboard, "keyboard", "enhanced", &s->enhanced_keyboard);
  }
  if (const toml::table* bios = r.Table(root, "", "bios")) {
    r.OnlyKeys(*bios, "bios", {"com", "lpt"});
    ReadPorts(r, *bios, "com", s->com_ports, 4);
    ReadPorts(r, *bios, "lpt", s->lpt_ports, 3);
  }
}

void ReadDrives(Reader& r, const toml::table& root, WorkstationSettings* s) {
  const toml::table* drives = r.Table(root, "", "drives");
  if (drives == nullptr) return;
  // Cleared only when the table is there. An empty [drives] table therefore means no drives at
  // all, and LoadSettingsText adds its default drive C: only when the key is missing.
  s->drives.clear();
  for (const auto& [key, node] : *drives) {
    const std::string letter(key.str());
    const std::string name = "drives." + letter;
    if (!IsDriveLetter(letter)) {
      r.Fail(&node, 1, name, "a drive is one capital letter A-Z");
      return;
    }
    if (!node.is_table()) {
      r.Fail(&node, 1, name, "expected { path = \"...\" } or { volume = \"...\", path = \"...\" }");
      return;
    }
    const toml::table& table = *node.as_table();
    r.OnlyKeys(table, name, {"path", "volume", "removable"});
    DriveSetting drive;
    drive.letter = letter[0];
    std::string path;
    const bool has_path = r.String(table, name, "path", &path);
    // The presence of a volume is what makes a drive a network drive; there is no separate key for
    // it. The path then means a directory on that volume, otherwise a host folder.
    drive.network = r.String(table, name, "volume", &drive.volume);
    const bool has_removable = r.Boolean(table, name, "removable", &drive.removable);
    // A false from the getters may mean a wrong type. Stopping here keeps a drive with a faulty
    // volume from being treated as a local one.
    if (r.failed()) return;
    if (drive.network && has_removable) {
      r.Fail(table.get("removable"), 1, name + ".removable", "only a local drive can be removable");
      return;
    }
    if (drive.network) {
      // The path of a network drive may be left out; it is then empty, which passes and stands for
      // the top of the volume. Whether the volume exists is checked later by CheckDrives, once the
      // server has been read.
      if (!IsDosDirectory(path)) {
        r.Fail(table.get("path"), 1, name + ".path",
               "expected a DOS directory of at most 63 characters");
        return;
      }
      while (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.erase(0, 1);
      // Kept without leading slashes, relative to the volume: "\PUBLIC\BIN" becomes "PUBLIC\BIN".
      drive.volume_path = path;
    } else {
      // An empty path is refused as well as a missing one, because HostPath would turn it into the
      // settings file's own folder.
      if (!has_path || path.empty()) {
        r.Fail(&node, 1, name + ".path", "a local drive needs the host folder");
        return;
      }
      drive.host_path = r.HostPath(path);
    }
    s->drives.push_back(drive);
  }
}

// Checks only the form of the two values. Whether the drive exists is left to CheckCurrent.
void ReadCurrent(Reader& r, const toml::table& root, WorkstationSettings* s) {
  const toml::table* current = r.Table(root, "", "current");
  if (current == nullptr) return;
  r.OnlyKeys(*current, "current", {"drive", "directory"});
  std::string drive;
  if (r.String(*current, "current", "drive", &drive)) {
    if (!IsDriveLetter(drive))
      r.Fail(current->get("drive"), 1, "current.drive", "a drive is one capital letter A-Z");
    else
      s->current_drive = drive[0];
  }
  std::string directory;
  if (r.String(*current, "current", "directory", &directory)) {
    if (!IsDosDirectory(directory))
      r.Fail(current->get("directory"), 1, "current.directory",
             "expected a DOS directory of at most 63 characters");
    else
      s->current_directory = directory;
  }
}

// Settings are ours to trust no further than this: a destination name is
// handed to the print system and written into the user's lpoptions file.
constexpr const char* kDestinationRule =
    "expected a CUPS destination name: 1 to 127 letters, digits, '-', '_' or '.'";

// The ranges are spelt out, so the answer does not depend on the locale as isalnum would. Blanks,
// slashes, quotes, line breaks and letters outside ASCII all fail.
bool ValidDestination(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (char c : name) {
    const bool good = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!good) return false;
  }
  return true;
}

// A print server name goes to libcups as it is: host, host:port or the
// path of a local socket, printable ASCII without blanks.
bool ValidPrintServer(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  // Bytes above 7Fh fail on either kind of char: as negative values they are below the blank, as
  // positive ones they are above '~'.
  for (char c : name)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// [server.print]: the print back end and, for CUPS, the destinations.
void ReadPrint(Reader& r, const toml::table& server, PrintSetting* out) {
  const toml::table* print = r.Table(server, "server", "print");
  if (print == nullptr) return;
  r.OnlyKeys(*print, "server.print", {"backend", "printers", "local", "spool", "server"});
  std::string backend;
  if (r.String(*print, "server.print", "backend", &backend)) {
    if (backend == "emulated")
      out->backend = PrintBackendKind::kEmulated;
    else if (backend == "cups")
      out->backend = PrintBackendKind::kCups;
    else
      r.Fail(print->get("backend"), 1, "server.print.backend", "expected \"emulated\" or \"cups\"");
  }
  // The value is stored before it is checked. That does no harm, because a recorded fault makes
  // LoadSettingsText discard the whole record. An empty local destination is accepted.
  if (r.String(*print, "server.print", "local", &out->local_destination) &&
      !out->local_destination.empty() && !ValidDestination(out->local_destination))
    r.Fail(print->get("local"), 1, "server.print.local", kDestinationRule);
  if (r.String(*print, "server.print", "server", &out->print_server) &&
      !ValidPrintServer(out->print_server))
    r.Fail(print->get("server"), 1, "server.print.server",
           "expected a print server: host, host:port or a socket path, 1 to 255 printable "
           "characters without blanks");
  std::string spool;
  if (r.String(*print, "server.print", "spool", &spool)) {
    // HostPath would turn an empty name into the settings folder, so it is refused first.
    if (spool.empty())
      r.Fail(print->get("spool"), 1, "server.print.spool", "expected a folder");
    else
      out->spool_folder = r.HostPath(spool);
  }
  if (const toml::table* printers = r.Table(*print, "server.print", "printers")) {
    for (const auto& [key, node] : *printers) {
      const std::string number(key.str());
      const std::string full = "server.print.printers." + number;
      // One digit from 0 to 4 is all the key may be, which also bounds the array index taken from
      // it below: "3" gives index 3.
      if (number.size() != 1 || number[0] < '0' || number[0] > '4') {
        r.Fail(&node, 1, full, "file-server printers are numbered 0 to 4");
        return;
      }
      if (!node.is_string() || !ValidDestination(node.as_string()->get())) {
        r.Fail(&node, 1, full, kDestinationRule);
        return;
      }
      out->printer_destinations[number[0] - '0'] = node.as_string()->get();
    }
  }
}

// Fills s->server, then hands its print part to ReadPrint. An early return happens only after a
// fault has been recorded, so the half-filled record it leaves is thrown away by the caller.
void ReadServer(Reader& r, const toml::table& root, WorkstationSettings* s) {
  const toml::table* server = r.Table(root, "", "server");
  if (server == nullptr) return;
  r.OnlyKeys(*server, "server",
             {"name", "version", "subversion", "printers", "state", "connection", "volumes",
              "queue", "print"});
  ServerSetting& out = s->server;
  if (r.String(*server, "server", "name", &out.name) && (out.name.empty() || out.name.size() > 47))
    r.Fail(server->get("name"), 1, "server.name", "expected 1 to 47 characters");
  int64_t value = 0;
  if (r.Integer(*server, "server", "version", 0, 255, &value))
    out.version = static_cast<uint8_t>(value);
  if (r.Integer(*server, "server", "subversion", 0, 255, &value))
    out.subversion = static_cast<uint8_t>(value);
  if (r.Integer(*server, "server", "connection", 1, 250, &value))
    out.connection_id = static_cast<uint8_t>(value);
  std::string state;
  if (r.String(*server, "server", "state", &state)) {
    if (state.empty())
      r.Fail(server->get("state"), 1, "server.state", "expected a file name");
    else
      out.state_path = r.HostPath(state);
  }
  if (const toml::array* printers = r.Array(*server, "server", "printers")) {
    // The list replaces the defaults: [0, 2] leaves printers 0 and 2 on and the rest off. A number
    // given twice changes nothing.
    for (bool& p : out.printers) p = false;
    for (const toml::node& item : *printers) {
      if (!r.IntegerNode(&item, "server.printers", 0, 4, &value)) return;
      out.printers[value] = true;
    }
  }
  if (const toml::table* volumes = r.Table(*server, "server", "volumes")) {
    out.volumes.clear();
    for (const auto& [key, node] : *volumes) {
      const std::string name(key.str());
      const std::string full = "server.volumes." + name;
      bool good = !name.empty() && name.size() <= 15;
      // Lower case fails here, and CheckDrives compares a drive's volume with these names exactly,
      // so both have to be written in capitals.
      for (char c : name)
        good = good && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
      if (!good) {
        r.Fail(&node, 1, full, "a volume name is 1 to 15 capital letters, digits or _");
        return;
      }
      // The type is tested before as_string is used, which would give null for any other type.
      if (!node.is_string() || node.as_string()->get().empty()) {
        r.Fail(&node, 1, full, "expected the host folder of the volume");
        return;
      }
      out.volumes.emplace_back(name, r.HostPath(node.as_string()->get()));
    }
  }
  if (const toml::node* queues = server->get("queue")) {
    // This test makes sure that every item is a table, so the loop below can use as_table without
    // checking for null.
    if (!queues->is_array_of_tables()) {
      r.Fail(queues, 1, "server.queue", "expected [[server.queue]] tables");
      return;
    }
    out.queues.clear();
    for (const toml::node& item : *queues->as_array()) {
      const toml::table& table = *item.as_table();
      r.OnlyKeys(table, "server.queue", {"id", "type", "name", "destination"});
      QueueSetting queue;
      // A value of the wrong type or out of range has already been recorded by Integer, and Fail
      // keeps the first message. The text below is therefore seen only when the key is missing.
      if (!r.Integer(table, "server.queue", "id", 1, 0xFFFFFFFFLL, &value)) {
        r.Fail(&item, 1, "server.queue.id", "each queue needs its bindery object ID");
        return;
      }
      queue.id = static_cast<uint32_t>(value);
      // The type is optional; without it the queue keeps the default of QueueSetting.
      if (r.Integer(table, "server.queue", "type", 0, 0xFFFF, &value))
        queue.type = static_cast<uint16_t>(value);
      if (!r.String(table, "server.queue", "name", &queue.name)) {
        r.Fail(&item, 1, "server.queue.name", "each queue needs a name");
        return;
      }
      if (queue.name.empty() || queue.name.size() > kQueueNameMax) {
        r.Fail(table.get("name"), 1, "server.queue.name", "expected 1 to 47 characters");
        return;
      }
      std::string destination;
      if (r.String(table, "server.queue", "destination", &destination)) {
        if (!ValidDestination(destination))
          r.Fail(table.get("destination"), 1, "server.queue.destination", kDestinationRule);
        // Destinations are kept with the print settings and tied to their queue by its ID, not by
        // position. ReadPrint, called afterwards, leaves this list alone.
        out.print.queue_destinations.emplace_back(queue.id, destination);
      }
      out.queues.push_back(queue);
    }
  }
  ReadPrint(r, *server, &out.print);
}

// Cross-checks once everything is read: network drives need a volume that
// the server has.
void CheckDrives(Reader& r, const toml::table& root, const WorkstationSettings& s) {
  for (const DriveSetting& drive : s.drives) {
    if (!drive.network) continue;
    bool found = false;
    for (const auto& volume : s.server.volumes) found = found || volume.first == drive.volume;
    if (!found) {
      const toml::node* node = root["drives"][std::string(1, drive.letter)]["volume"].node();
      r.Fail(node, 1, std::string("drives.") + drive.letter + ".volume",
             "no such volume in [server.volumes]");
      return;
    }
  }
}

// The current drive must be one the workstation has.
void CheckCurrent(Reader& r, const toml::table& root, const WorkstationSettings& s) {
  const toml::node* node = root["current"]["drive"].node();
  // Without a drive key in the file there is nothing to check, so a current drive that comes from
  // the defaults is not compared with the list.
  if (node == nullptr) return;
  for (const DriveSetting& drive : s.drives)
    if (drive.letter == s.current_drive) return;
  r.Fail(node, 1, "current.drive", "no such drive in [drives]");
}

// Without a [drives] table the workstation has one drive C: on the host's
// current folder.
bool DefaultDrive(DriveSetting* drive) {
  char buffer[4096];
  // Fails when the current folder is gone or its path does not fit the buffer; *drive is then
  // untouched.
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  drive->letter = 'C';
  drive->host_path = buffer;
  return true;
}

// The result is made absolute where possible, so that paths built on it survive a later change of
// directory. In /home/u, "ws.toml" gives /home/u and "conf/ws.toml" gives /home/u/conf, while
// "/ws.toml" gives "/". If the current folder cannot be found, the result stays relative.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) return buffer;
    return ".";
  }
  if (slash == 0) return "/";
  std::string folder = path.substr(0, slash);
  if (folder[0] != '/') {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) folder = std::string(buffer) + "/" + folder;
  }
  return folder;
}

// Reads one UTF-8 sequence at text[i] (a byte above 7Fh). Returns its
// length, 0 when the bytes are not UTF-8; *code gets the code point.
size_t ReadUtf8(std::string_view text, size_t i, uint32_t* code) {
  const int length = Utf8SequenceLength(static_cast<uint8_t>(text[i]));
  char32_t value = 0;
  // The order matters: the length is checked against the end of the text before Utf8Decode reads
  // that many bytes, so a sequence cut off at the end is refused without reading past it.
  if (length == 0 || i + static_cast<size_t>(length) > text.size() ||
      !Utf8Decode(reinterpret_cast<const uint8_t*>(text.data() + i), length, &value))
    return 0;
  *code = value;
  return static_cast<size_t>(length);
}

void AppendEscape(uint32_t code, std::string* out) {
  char escape[12];
  if (code <= 0xFFFF)
    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
  else
    std::snprintf(escape, sizeof escape, "\\U%08X", static_cast<unsigned>(code));
  out->append(escape);
}

// Counts the equal quotes from i on without moving i, so the callers can tell one quote from three
// before they decide what to copy.
size_t QuoteRun(std::string_view text, size_t i, char quote) {
  size_t n = 0;
  while (i + n < text.size() && text[i + n] == quote) ++n;
  return n;
}

// The toml++ 3.3 parser meets undefined behaviour when it tests characters
// from U+00A1 to U+0499 for white space (the test ends in an "unreachable"
// branch), and it tests characters well ahead of where a value ends. So the
// parser is handed a text with no byte above 7Fh and the same meaning: in
// strings each such character becomes its \u or \U escape (literal strings
// become basic strings for that, their backslashes and quotes escaped), in
// comments it becomes "?". A character above 7Fh anywhere else, or bytes that
// are not UTF-8, refuse the file: the line is returned (0 when all is well).
uint32_t MakeAscii(std::string_view text, std::string* ascii, bool* bad_utf8) {
  // What the scan is inside of at text[i]. The two literal states are written out as basic
  // strings, so their content needs escaping that the basic states already have.
  enum class State { kNormal, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };
  State state = State::kNormal;
  uint32_t line = 1;
  *bad_utf8 = false;
  ascii->clear();
  ascii->reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      uint32_t code = 0;
      // Tested before the state is looked at, so bytes that are not UTF-8 refuse the file even
      // inside a comment.
      const size_t length = ReadUtf8(text, i, &code);
      if (length == 0) {
        *bad_utf8 = true;
        return line;
      }
      if (state == State::kComment)
        ascii->push_back('?');
      else if (state == State::kNormal)
        return line;
      else
        AppendEscape(code, ascii);
      // The loop adds one more, so this steps over the whole sequence.
      i += length - 1;
      continue;
    }
    if (c == '\n') {
      // Newlines are copied one for one, so line numbers reported by the parser and by Reader are
      // those of the original file. Columns can shift through the escapes, and the messages give
      // none.
      ++line;
      // A comment ends here; so does a one-line string, which the parser
      // then reports as unterminated on this line.
      if (state == State::kComment || state == State::kBasic || state == State::kLiteral)
        state = State::kNormal;
      ascii->push_back(c);
      continue;
    }
    switch (state) {
      case State::kNormal:
        if (c == '#') {
          state = State::kComment;
          ascii->push_back(c);
        } else if (c == '"' && QuoteRun(text, i, '"') >= 3) {
          state = State::kMultiBasic;
          ascii->append("\"\"\"");
          i += 2;
        } else if (c == '\'' && QuoteRun(text, i, '\'') >= 3) {
          state = State::kMultiLiteral;
          // A multi-line literal string opens with three double quotes in the output, because only
          // a basic string can hold the escapes.
          ascii->append("\"\"\"");
          i += 2;
        } else if (c == '"') {
          state = State::kBasic;
          ascii->push_back(c);
        } else if (c == '\'') {
          state = State::kLiteral;
          ascii->push_back('"');
        } else {
          ascii->push_back(c);
        }
        break;
      case State::kComment:
        ascii->push_back(c);
        break;
      case State::kBasic:
      case State::kMultiBasic: {
        if (c == '\\' && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0x80 &&
            text[i + 1] != '\n') {
          ascii->push_back(c);
          ascii->push_back(text[++i]);
          break;
        }
        // Only the state changes here; the quote itself is written by the push_back at the end of
        // the case.
        if (state == State::kBasic && c == '"') state = State::kNormal;
        if (state == State::kMultiBasic && c == '"') {
          // Up to two quotes may stand before the closing three.
          const size_t run = QuoteRun(text, i, '"');
          // A run of four is one quote of content and the closing three; all four are copied and
          // the string ends. A run of one or two is content and is copied quote by quote. From a
          // longer run five are taken, and the rest is scanned as text outside the string.
          if (run >= 3) {
            const size_t taken = run > 5 ? 5 : run;
            ascii->append(taken, '"');
            i += taken - 1;
            state = State::kNormal;
            break;
          }
        }
        ascii->push_back(c);
        break;
      }
      case State::kLiteral:
      case State::kMultiLiteral: {
        if (c == '\'') {
          const size_t run = QuoteRun(text, i, '\'');
          if (state == State::kLiteral || run >= 3) {
            // A one-line literal ends at its first quote. In the multi-line form a run of four
            // gives taken 4 and closing 3, so one ' is written as content, followed by three
            // double quotes.
            const size_t taken = state == State::kLiteral ? 1 : (run > 5 ? 5 : run);
            const size_t closing = state == State::kLiteral ? 1 : 3;
            for (size_t k = 0; k < taken - closing; ++k) ascii->append("'");
            ascii->append(closing, '"');
            i += taken - 1;
            state = State::kNormal;
            break;
          }
          ascii->push_back(c);
        } else if (c == '\\' || c == '"') {
          ascii->push_back('\\');
          ascii->push_back(c);
        } else {
          ascii->push_back(c);
        }
        break;
      }
    }
  }
  // A string still open at the end of the text is not reported here; the parser finds it in the
  // converted text.
  return 0;
}

}  // namespace

// Converts the text to ASCII, parses it, reads the tables into a local record, then runs the
// cross-checks. *settings is assigned only at the very end, so the caller keeps its old record on
// every failure, and *error is set on each of them.
bool LoadSettingsText(const std::string& name, std::string_view text, const std::string& folder,
                      WorkstationSettings* settings, std::string* error) {
  std::string ascii;
  bool bad_utf8 = false;
  if (const uint32_t line = MakeAscii(text, &ascii, &bad_utf8)) {
    *error = VisibleText(name) + ":" + std::to_string(line) +
             (bad_utf8 ? ": bytes that are not UTF-8 text"
                       : ": a character that is not ASCII outside a string");
    return false;
  }
  // Owns the tree that root and all the node pointers below lead into, so it has to outlive the
  // readers and checks.
  toml::parse_result parsed = toml::parse(std::string_view(ascii), name);
  if (!parsed) {
    const toml::parse_error& fault = parsed.error();
    *error = VisibleText(name + ":" + std::to_string(fault.source().begin.line) + ": " +
                         std::string(fault.description()));
    return false;
  }
  const toml::table& root = parsed.table();
  Reader r(name, folder);
  WorkstationSettings s;
  s.source_path = name;
  // The readers go on after a fault, but only the first one is kept. The order of these calls
  // therefore decides which of several faults the user sees.
  r.OnlyKeys(root, "", {"dos", "video", "keyboard", "bios", "drives", "current", "server"});
  ReadDos(r, root, &s);
  ReadMachine(r, root, &s);
  ReadDrives(r, root, &s);
  // Asks whether the key is there and not whether the list is empty, so an empty or faulty
  // [drives] table does not bring in drive C:.
  if (root.get("drives") == nullptr) {
    DriveSetting drive;
    if (!DefaultDrive(&drive)) {
      *error = VisibleText(name) +
               ": no [drives] table, and the current folder for drive C: cannot be found";
      return false;
    }
    s.drives.push_back(drive);
  }
  ReadCurrent(r, root, &s);
  ReadServer(r, root, &s);
  // The two checks have to follow all the readers: a network drive is compared with the volumes
  // that ReadServer fills, and the current drive with the full list, the default drive included.
  CheckDrives(r, root, s);
  CheckCurrent(r, root, s);
  if (r.failed()) {
    *error = r.error();
    return false;
  }
  *settings = std::move(s);
  return true;
}

bool LoadSettingsFile(const std::string& host_path, WorkstationSettings* settings,
                      std::string* error) {
  // O_NONBLOCK: a FIFO put in its place must not hang the open; anything
  // but a regular file is refused before a byte is read.
  const int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = VisibleText(host_path) + ": the workstation settings file cannot be read";
    return false;
  }
  struct stat info {};
  // The check is made on the open descriptor, not on the path, so it is about the same file that
  // is then read, even if the name is replaced in between.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = VisibleText(host_path) + ": the workstation settings file is not a regular file";
    return false;
  }
  std::string text;
  char chunk[4096];
  constexpr size_t kMaxBytes = 1u << 20;  // a settings file is small
  bool read_error = false;
  // The loop goes on while the text is at most the limit, so a file of exactly 1 MiB reaches its
  // end and is accepted. A larger one stops after passing the limit by no more than one chunk, and
  // the size test below refuses it.
  while (text.size() <= kMaxBytes) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // A read interrupted by a signal is tried again; it is neither an error nor the end of the
    // file.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read_error = got < 0;
      break;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  // A partly read text is not parsed, since a file cut short could still be valid TOML with
  // settings missing.
  if (read_error) {
    *error = VisibleText(host_path) + ": the workstation settings file cannot be read";
    return false;
  }
  if (text.size() > kMaxBytes) {
    *error = VisibleText(host_path) + ":1: the workstation settings file is larger than 1 MiB";
    return false;
  }
  // The file's folder becomes the base for the relative paths inside it, wherever the program was
  // started.
  return LoadSettingsText(host_path, text, FolderOf(host_path), settings, error);
}

bool LoadSettingsFromEnvironment(std::string* error) {
  const char* named = std::getenv("DOS_WORKSTATION");
  WorkstationSettings settings;
  // A variable that is set but empty counts as not set. A named file that fails to load is an
  // error, with no falling back to the defaults.
  if (named != nullptr && named[0] != '\0') {
    if (!LoadSettingsFile(named, &settings, error)) return false;
  } else {
    // Without a settings file the host's working directory is drive C:.
    DriveSetting drive;
    if (!DefaultDrive(&drive)) {
      *error = "the current folder cannot be found (and DOS_WORKSTATION is not set)";
      return false;
    }
    settings.drives.push_back(drive);
    settings.source_path = "(built-in defaults)";
  }
  // Set after both branches, because a successful load replaces the whole record and would wipe
  // out a value set earlier.
  settings.follow_host_directory = true;
  // The shared record is changed only here, once everything has succeeded; on an error it keeps
  // what it held.
  Settings() = settings;
  return true;
}

}  // namespace platform
