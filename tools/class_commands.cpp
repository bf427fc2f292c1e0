// netshell class: a roster exported from a spreadsheet becomes a class
// (student file and class description, each written whole or not at all),
// the students' missing home directories are made, and a class is checked
// the way handout reads it, ending with the command line that starts
// handout on it. Files are read and written through the DOS layer, on the
// drives handout uses.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>

#include "distribution/class_data.h"
#include "distribution/utility_drive.h"
#include "platform/accounts.h"
#include "platform/dos/crt.h"
#include "platform/dos/dos.h"
#include "platform/dos/dta.h"
#include "platform/pc/heap.h"
#include "platform/pc/host_console.h"
#include "platform/settings.h"
#include "platform/shell/network_shell.h"
#include "toolkit/text_utils.h"
#include "tools/commands.h"
#include "tools/output.h"
#include "tools/roster_csv.h"
#include "tools/shell_requests.h"

namespace netshell {
namespace {

struct ClassOptions {
  std::string subcommand;
  std::vector<std::string> positional;
  std::string title;
  bool has_title = false;
  std::string student_file;
  std::string class_dir;  // below SYS:, as handout's fourth argument
  bool skip_bad_rows = false;
  RosterColumns columns;
  int name_columns = 0;  // --name-column given so often
  bool strict = false;   // refuse names that need transliteration
  bool replace = false;  // an existing class may be replaced
  bool owners = false;   // homes: each given to its student's account
  std::string encoding;  // of the CSV; empty: UTF-8 (or UTF-16 with its mark)
};

std::string DosErrorText(uint16_t code) {
  switch (code) {
    case platform::kDosFileNotFound:
      return "file not found";
    case platform::kDosPathNotFound:
      return "path not found";
    case platform::kDosTooManyOpenFiles:
      return "too many open files";
    case platform::kDosAccessDenied:
      return "access denied (read-only, a directory in the way, or the name is taken)";
    case platform::kDosInvalidDrive:
      return "no such drive";
    case platform::kDosNotSameDevice:
      return "not the same drive";
    case platform::kDosWriteProtected:
      return "write protected";
    case platform::kDosNotReady:
      return "drive not ready";
    case platform::kDosDiskFull:
      return "the disk is full";
    case platform::kDosGeneralFailure:
      return "general failure";
    case platform::kDosLinkRefused:
      return "a link to another user's file or folder, which is not followed";
    default:
      return "DOS error " + std::to_string(code);
  }
}

// Prints the message and gives back the exit status in one step, so that callers can write "return
// DosFail(...)". The code is passed in, not read from LastDosError here, because by now other DOS
// calls may have run.
int DosFail(const std::string& what, const std::string& path, uint16_t code) {
  return Fail(kExitRefused, what + " " + Quoted(path) + ": " + DosErrorText(code));
}

// A class name: what stands before ".ITM" in an 8.3 name, and before the
// ":" of the description ("^" would end the description before it began).
bool ValidClassName(const std::string& name) {
  // Since '.', ':' and '\' are not among the accepted characters, a name can be joined into "T:" +
  // name + ".ITM" or onto a class directory without changing the drive, folder or extension.
  // "BIO8" passes; "BIO.8" and the nine characters of "CHEMISTRY" do not.
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string("!#$%&'()-@_`{}~").find(c) != std::string::npos;
    if (!ok) return false;
  }
  return true;
}

// The folder part of a DOS path, with its "\" or ":" ("T:" for "T:X.STU").
std::string FolderOf(const std::string& path) {
  // The last separator of either kind decides: "T:SUB\X.STU" gives "T:SUB\", and "X.STU", which
  // has none, gives an empty string. The separator stays on, so folder + name is the whole path
  // again.
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Reads a whole DOS file, in text mode as handout reads class files when
// text is set. *length is the file's length on disk.
uint16_t ReadDosFile(const std::string& path, bool text, size_t limit, std::string* bytes,
                     long* length) {
  bytes->clear();
  const int handle = platform::CrtOpen(
      path.c_str(), platform::kCrtRead | (text ? platform::kCrtText : platform::kCrtBinary));
  // LastDosError is picked up right after the call that failed, here and below, before another DOS
  // call can overwrite it.
  if (handle < 0) return LastDosError;
  *length = platform::CrtLength(handle);
  uint16_t code = *length < 0 ? LastDosError : 0;
  char block[4096];
  // The limit is tested before a block is read, not within it, so the result can run past limit by
  // almost one block: with a limit of 128 a longer file still delivers up to 4096 bytes. Callers
  // with a hard bound must clamp the size themselves. A file that goes on beyond the last block
  // read shows up as *length being larger than the bytes returned, provided that the read was
  // binary.
  while (code == 0 && bytes->size() < limit) {
    const int got = platform::CrtRead(handle, block, sizeof block);
    if (got < 0) code = LastDosError;
    if (got <= 0) break;
    bytes->append(block, static_cast<size_t>(got));
  }
  // The handle is closed on the error path too. A failure to close is reported only when nothing
  // failed before it, so the first cause is the one the caller sees.
  if (platform::CrtClose(handle) != 0 && code == 0) code = LastDosError;
  return code;
}

// Writes bytes into a new file that takes path's place whole (on the disk
// first) once it is committed, through the DOS layer's safe replace; a
// short write is a full disk. On failure nothing is left and path is as it
// was.
uint16_t StageDosFile(const std::string& path, const std::string& bytes, uint16_t* handle) {
  uint16_t code =
      platform::DosCreateReplacementWith(path.c_str(), platform::kReplaceSynced, handle);
  for (size_t done = 0; code == 0 && done < bytes.size();) {
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 16384));
    uint16_t wrote = 0;
    code = platform::DosWrite(*handle, bytes.data() + done, count, &wrote);
    if (code == 0 && wrote == 0) code = platform::kDosDiskFull;
    done += wrote;
    if (code != 0) platform::DosDiscardReplacement(*handle);
  }
  return code;
}

// Writes path whole (binary), or leaves it as it was.
uint16_t WriteDosFile(const std::string& path, const std::string& bytes) {
  // Staging and committing in one go, for files that stand alone. Import calls StageDosFile
  // directly for the description, because there another file has to be put in place between the
  // two steps.
  uint16_t handle = 0;
  const uint16_t code = StageDosFile(path, bytes, &handle);
  return code != 0 ? code : platform::DosCommitReplacement(handle);
}

// handout's class directory when none is given: the class below drive T:'s
// folder on volume SYS:.
bool DefaultClassDir(const std::string& class_name, std::string* class_dir) {
  // With T: on "SYS:SCHOOL", class BIO8 gives "\SCHOOL\BIO8"; with T: on the root, "SYS:", it
  // gives "\BIO8" without a doubled separator. The result has no drive letter, and users put "H:"
  // before it. *class_dir is left alone when false is returned.
  std::string path;
  const uint8_t handle = DriveHandle('T');
  if (handle == 0 || HandlePath(handle, &path) != 0 || path.rfind("SYS:", 0) != 0) return false;
  const std::string below = path.substr(4);
  *class_dir = "\\" + below + (below.empty() ? "" : "\\") + class_name;
  return true;
}

int ParseClassOptions(const Words& words, ClassOptions* options) {
  if (words.empty())
    return UsageError("class takes import, homes, check, handout, collect or status");
  options->subcommand = words[0];
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= words.size()) return false;
      *into = words[++i];
      return true;
    };
    bool ok = true;
    if (word == "--title") {
      ok = value(&options->title);
      options->has_title = true;
    } else if (word == "--student-file") {
      ok = value(&options->student_file);
    } else if (word == "--class-dir") {
      ok = value(&options->class_dir);
    } else if (word == "--name-column") {
      // Given twice: the last name's column, then the first name's.
      if (options->name_columns == 2)
        return UsageError("--name-column is given at most twice (last name, then first name)");
      ok = value(options->name_columns++ == 0 ? &options->columns.name
                                              : &options->columns.first_name);
    } else if (word == "--strict") {
      options->strict = true;
    } else if (word == "--replace") {
      options->replace = true;
    } else if (word == "--owners" && options->subcommand == "homes") {
      options->owners = true;
    } else if (word == "--encoding") {
      ok = value(&options->encoding);
    } else if (word == "--id-column") {
      ok = value(&options->columns.user_id);
    } else if (word == "--skip-bad-rows") {
      options->skip_bad_rows = true;
    } else if (word.size() > 2 && word.rfind("--", 0) == 0) {
      return UsageError("unknown option " + Quoted(word));
    } else {
      options->positional.push_back(word);
    }
    if (!ok) return UsageError(word + " needs a value");
  }
  if (options->positional.empty())
    return UsageError("class " + options->subcommand + " needs the class name");
  const std::string& name = options->positional[0];
  if (!ValidClassName(name))
    return UsageError("a class name is 1-8 characters of A-Z, 0-9 and !#$%&'()-@_`{}~, not " +
                      Quoted(name));
  if (options->student_file.empty()) options->student_file = "T:" + name + ".STU";
  if (options->student_file.size() > platform::kDosPathChars)
    return UsageError("the student file path is longer than 63 characters");
  return kExitOk;
}

// The class's directory below SYS:, given or found from drive T:.
int ResolveClassDir(ClassOptions* options) {
  if (options->class_dir.empty() && !DefaultClassDir(options->positional[0], &options->class_dir))
    return UsageError("drive T: does not lead to a folder of volume SYS:; give --class-dir");
  if (2 + options->class_dir.size() > platform::kDosPathChars)
    return UsageError("the class directory " + Quoted(options->class_dir) +
                      " is longer than 61 characters");
  return kExitOk;
}

// The Roster as handout builds it from the student file.
struct LoadedRoster {
  Roster roster;
  ~LoadedRoster() { FreeRoster(roster); }
};

// Translates the loader's result codes into messages and an exit status. Codes without a case of
// their own are taken as DOS failures, whose reason is still in LastDosError at this point.
int LoadRoster(const std::string& path, LoadedRoster* loaded) {
  switch (LoadStudentFile(path.c_str(), loaded->roster)) {
    case 0:
      return kExitOk;
    case -1:
      return Fail(kExitRefused, "the student file " + Quoted(path) +
                                    " has 32768 bytes or more, more than handout reads");
    case 10:
      return Fail(kExitRefused, "the student file " + Quoted(path) + " holds no students");
    case 102:
      return Fail(kExitRefused, "not enough memory for the roster (dos.heap_kb)");
    default:
      return DosFail("cannot read the student file", path, LastDosError);
  }
}

// A field of a StudentEntry without its trailing blanks, as UTF-8.
std::string EntryField(const char* entry, int column, int count) {
  return FromCodePage437(EntryFieldCodePage437(entry, column, count));
}

// How a home directory stands: 0 a directory, 1 missing, 2 something else.
int HomeState(const std::string& path) {
  if (platform::DosFindFirst(path.c_str(), platform::kAttrDirectory) != 0) return 1;
  return (platform::DtaView(platform::DosGetDta()).Attributes() & platform::kAttrDirectory) != 0
             ? 0
             : 2;
}

// A word quoted for a POSIX shell.
std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quotes, adds an
  // escaped quote and opens them again: a'b becomes 'a'\''b'. Everything else is literal there,
  // including the backslashes of DOS paths.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A word as it can stand on a shell's command line: bare when it holds
// nothing the shell reads specially.
std::string ShellWord(const std::string& word) {
  // An empty word is quoted as well, since bare it would vanish and shift the arguments behind it.
  // BIO8 stays bare, while a class named R&D, which is a valid name, is quoted.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./:-") == std::string::npos;
  return plain ? word : ShellQuoted(word);
}

// Builds a line of the form DOS_WORKSTATION='...' handout A B BIO8 '\SCHOOL\BIO8' 'T:BIO8.STU'.
// The last two go through ShellQuoted without a test because the shell would eat their
// backslashes. The variable is left out when the settings have no source path to name.
std::string HandoutCommand(const ClassOptions& options, const std::string& program_path) {
  // handout beside this netshell and the settings file, both by their
  // absolute paths, so that the line works in the teacher's folder it is
  // printed with (handout found on PATH when netshell was found there).
  const std::string folder = platform::RunningProgramFolder();
  const std::string handout = program_path.find('/') == std::string::npos || folder.empty()
                                  ? "handout"
                                  : folder + "/handout";
  const std::string settings = platform::HostAbsolutePath(platform::Settings().source_path);
  return (settings.empty() ? "" : "DOS_WORKSTATION=" + ShellQuoted(settings) + " ") +
         ShellWord(handout) + " A B " + ShellWord(options.positional[0]) + " " +
         ShellQuoted(options.class_dir) + " " + ShellQuoted(options.student_file);
}

// The "class homes" command for the class these options name, with the
// --class-dir and --student-file given when they are not the defaults, so
// that the command a message suggests works on the same class.
std::string HomesCommand(const ClassOptions& options) {
  auto same = [](const std::string& a, const std::string& b) {
    // The sizes are compared first so that a path which merely begins with the other does not
    // count as the same.
    return a.size() == b.size() && CompareNoCase(a.c_str(), b.c_str(), a.size()) == 0;
  };
  const std::string& name = options.positional[0];
  std::string command = "netshell class homes " + name;
  std::string default_dir;
  // When drive T: gives no default directory, the option is printed in any case, since without it
  // the suggested command would stop in ResolveClassDir.
  if (!DefaultClassDir(name, &default_dir) || !same(default_dir, options.class_dir))
    command += " --class-dir " + ShellQuoted(options.class_dir);
  const std::string default_file = "T:" + name + ".STU";
  if (!same(default_file, options.student_file))
    command += " --student-file " + ShellQuoted(options.student_file);
  return command;
}

// A warning: on standard error, as every message of the tool.
void Warn(const std::string& message) { Fail(kExitOk, message); }

// A DOS path as DOS names it: in upper case (the names it writes are).
std::string DosSpelling(std::string path) {
  // Only the letters a to z change, independent of any locale; other bytes, accented letters among
  // them, stay as they are. The path comes in by value, so the caller's string is untouched.
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return path;
}

// The same path with another extension: "T:BIO8.STU" -> "T:BIO8.BAK".
std::string WithExtension(const std::string& path, const std::string& extension) {
  // The folder is split off first so that a dot in a folder's name is not taken for the extension:
  // "T:A.B\BIO8" gives "T:A.B\BIO8.BAK". A name without a dot is kept whole and gets the new
  // extension.
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  return folder + name.substr(0, name.find('.')) + "." + extension;
}

// The user IDs and names of a student file's bytes, as handout reads them;
// false when there is no memory for its roster (dos.heap_kb).
bool StudentsOf(const std::string& bytes,
                std::vector<std::pair<std::string, std::string>>* students) {
  Roster roster;
  // The roster is freed whether or not it could be built, and on failure the loop does not run, so
  // students is then unchanged. Names and IDs are copied into strings before the entries go away.
  const bool read = BuildRoster(bytes.data(), static_cast<long>(bytes.size()), false, roster) == 0;
  for (int16_t i = 0; read && i < roster.count; ++i)
    students->emplace_back(EntryField(roster.items[i], kStudentUserIdColumn, kStudentUserIdChars),
                           EntryField(roster.items[i], kStudentNameColumn, kStudentNameChars));
  FreeRoster(roster);
  return read;
}

// Who a replaced class gains and loses, by user ID, as "Name (ID)".
void RosterChanges(const std::vector<std::pair<std::string, std::string>>& old_students,
                   const std::vector<RosterStudent>& new_students,
                   std::vector<std::pair<std::string, std::string>>* added,
                   std::vector<std::pair<std::string, std::string>>* removed) {
  // Two passes over both lists, matching on the user ID alone: old IDs 1001 and 1002 against new
  // 1002 and 1003 give 1003 as added and 1001 as removed. A student whose name changed under the
  // same ID is in neither list. The new names are converted because they are still in code page
  // 437, while the old ones are UTF-8 already.
  for (const RosterStudent& student : new_students) {
    bool was_there = false;
    for (const auto& old : old_students) was_there = was_there || old.first == student.user_id;
    if (!was_there) added->emplace_back(student.user_id, FromCodePage437(student.name));
  }
  for (const auto& old : old_students) {
    bool stays = false;
    for (const RosterStudent& student : new_students) stays = stays || student.user_id == old.first;
    if (!stays) removed->push_back(old);
  }
}

std::string StudentList(const std::vector<std::pair<std::string, std::string>>& students) {
  std::string list;
  for (const auto& [user_id, name] : students)
    list += (list.empty() ? "" : ", ") + name + " (" + user_id + ")";
  return list;
}

// No students give "[]". Import prints null instead when no comparison was made, so a reader can
// tell "nobody changed" from "not known".
std::string StudentsJson(const std::vector<std::pair<std::string, std::string>>& students) {
  std::string list;
  for (const auto& [user_id, name] : students)
    list += (list.empty() ? "" : ", ") + std::string("{\"user_id\": ") + Json(user_id) +
            ", \"name\": " + Json(name) + "}";
  return "[" + list + "]";
}

// The host folder handout is to be started in: its start directory, the
// teacher's own, is the folder it starts in when that lies on a local drive,
// and the settings' [current] drive and directory otherwise.
std::string TeacherFolder() {
  // Finds the current drive's host folder and adds the current directory. For a network drive the
  // folder is the host path of its volume plus the path within the volume: a volume at /srv/sys,
  // volume path "STAFF" and current directory "\BIO" give /srv/sys/STAFF/BIO.
  const platform::WorkstationSettings& settings = platform::Settings();
  std::string folder;
  for (const platform::DriveSetting& drive : settings.drives) {
    if (drive.letter != settings.current_drive) continue;
    folder = drive.host_path;
    if (drive.network) {
      // Cleared so that a volume that is not among the server's gives an empty result, not the
      // drive's host_path.
      folder.clear();
      for (const auto& [volume, host] : settings.server.volumes)
        if (volume == drive.volume) folder = host;
      if (!folder.empty() && !drive.volume_path.empty()) folder += "\\" + drive.volume_path;
    }
  }
  // Returned before the current directory is added; otherwise "\BIO" alone would turn into /BIO,
  // an absolute host path that has nothing to do with the drive.
  if (folder.empty()) return folder;
  folder += settings.current_directory;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A roster import as it goes: what the command line and the CSV give, the
// class that is there already (its files kept in memory, so that it can be
// put back), and who the new roster adds and removes.
struct ImportJob {
  std::string class_name;
  std::string title;  // in code page 437
  std::string description_path;
  std::string source;  // the CSV file, "-" for standard input
  RosterImport roster;
  bool had_students = false;
  bool had_description = false;
  std::string old_students;
  std::string old_description;
  std::string student_backup;
  std::string description_backup;
  bool compared = false;  // the old roster was read and set against the new
  std::vector<std::pair<std::string, std::string>> added;
  std::vector<std::pair<std::string, std::string>> removed;
};

// The CSV's bytes, from its file or standard input, at most one byte past
// the largest roster taken.
int ReadCsv(const std::string& source, std::string* csv) {
  // The CSV is the tool's own input, read with the standard library.
  std::ifstream file;
  if (source != "-") {
    file.open(source, std::ios::binary);
    if (!file) return Fail(kExitRefused, "cannot read the CSV file " + Quoted(source));
  }
  std::istream& in = source == "-" ? std::cin : file;
  char block[16384];
  while (csv->size() <= kRosterMaxBytes) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    csv->append(block, static_cast<size_t>(got));
  }
  if (in.bad()) return Fail(kExitRefused, "cannot read the CSV file " + Quoted(source));
  return kExitOk;
}

// Read: the class name, the title and the student file from the command
// line, and the students from the CSV.
int ReadImport(ClassOptions& options, ImportJob* job) {
  if (options.positional.size() != 2)
    return UsageError("class import takes the class name and the CSV file (- for standard input)");
  job->class_name = DosSpelling(options.positional[0]);
  if (!options.has_title) return UsageError("class import needs --title, the class description");
  std::string bad;
  if (!ToCodePage437(options.title, &job->title, &bad))
    return UsageError("the title holds " + Quoted(bad) + ", which code page 437 cannot hold");
  if (job->title.empty() || job->title.size() > kClassDescriptionChars ||
      job->title.find('^') != std::string::npos)
    return UsageError("the title is 1-80 characters without '^'");
  job->description_path = "T:" + job->class_name + ".ITM";
  options.student_file = DosSpelling(options.student_file);

  std::string csv;
  job->source = options.positional[1];
  if (int status = ReadCsv(job->source, &csv); status != kExitOk) return status;
  if (csv.size() > kRosterMaxBytes)
    return Fail(kExitRefused, "the CSV file is larger than 1 MB: not a class roster");
  const RosterText text = DecodeRosterCsv(csv, options.encoding);
  if (!text.error.empty()) return Fail(kExitRefused, Quoted(job->source) + ": " + text.error);
  job->roster = ReadRosterCsv(text.utf8, options.columns, options.strict);
  if (!job->roster.error.empty())
    return Fail(kExitRefused, Quoted(job->source) + ": " + job->roster.error);
  return kExitOk;
}

// What became of each row that is not stored as it stands, in line order,
// on standard error after the file's own warnings.
void WarnAboutRows(const ClassOptions& options, const ImportJob& job) {
  for (const std::string& warning : job.roster.warnings) Warn(job.source + ": " + warning);
  std::vector<std::pair<int, std::string>> row_notes;
  for (const RefusedRow& row : job.roster.refused)
    row_notes.emplace_back(row.line, row.reason + (options.skip_bad_rows ? " (skipped)" : ""));
  for (const RosterStudent& student : job.roster.students) {
    if (!student.transliterated.empty()) {
      std::string letters;
      for (const std::string& letter : student.transliterated)
        letters += (letters.empty() ? "'" : ", '") + letter + "'";
      row_notes.emplace_back(student.line, "'" + student.original + "' is stored as '" +
                                               FromCodePage437(student.name) +
                                               "' (code page 437 has no " + letters + ")");
    } else if (student.name_cut) {
      row_notes.emplace_back(student.line,
                             "the name is cut to 25 characters: " + FromCodePage437(student.name));
    }
    if (student.letters_lost)
      row_notes.emplace_back(student.line, "'" + student.original +
                                               "': letters probably lost before export ('?' "
                                               "stands where a letter was; --strict refuses it)");
  }
  std::stable_sort(row_notes.begin(), row_notes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, note] : row_notes)
    Warn(job.source + ": line " + std::to_string(line) + ": " + note);
}

// One of the class's files that is there, kept in memory: false with the
// status when it cannot be read whole (a missing file or folder is no
// file: true, *there false).
bool KeepFileThere(const std::string& path, const std::string& what, bool* there,
                   std::string* bytes, int* status) {
  long length = 0;
  const uint16_t read = ReadDosFile(path, false, kRosterMaxBytes, bytes, &length);
  *there = read == 0;
  if (read != 0 && read != 2 && read != 3) {  // there is one, but it cannot be kept
    *status = DosFail("cannot read the " + what + " that is there,", path, read);
    return false;
  }
  if (*there && static_cast<size_t>(length) != bytes->size()) {
    *status = Fail(kExitRefused, "the " + what + " " + Quoted(path) +
                                     " that is there is too large to keep a copy of; nothing "
                                     "was written");
    return false;
  }
  return true;
}

// Check: whether the rows and the class that is there let the import go
// on, before anything is written.
int CheckImport(const ClassOptions& options, ImportJob* job) {
  WarnAboutRows(options, *job);
  if (!job->roster.refused.empty() && !options.skip_bad_rows)
    return Fail(kExitRefused,
                "nothing was written: " + Count(job->roster.refused.size(), "row", "rows") +
                    " refused (--skip-bad-rows writes the others)");
  if (job->roster.students.empty()) return Fail(kExitRefused, "nothing was written: no students");
  if (CompareNoCase(options.student_file.c_str(), job->description_path.c_str(),
                    job->description_path.size() + 1) == 0)
    return UsageError("the student file cannot be the class description " +
                      Quoted(job->description_path));
  // The student file that is there is kept in memory, so that if the
  // description cannot be put in place the class goes back to what it was.
  int status = kExitOk;
  if (!KeepFileThere(options.student_file, "student file", &job->had_students, &job->old_students,
                     &status) ||
      !KeepFileThere(job->description_path, "class description", &job->had_description,
                     &job->old_description, &status))
    return status;
  // A class that is there is replaced only when asked; its old files are
  // kept beside the new ones first (as .BAK and .IBK: both may share one
  // name and folder), so a failure anywhere leaves them.
  job->student_backup = WithExtension(options.student_file, "BAK");
  job->description_backup = WithExtension(job->description_path, "IBK");
  if (!job->had_students && !job->had_description) return kExitOk;
  const std::string there =
      job->had_students && job->had_description
          ? Shown(options.student_file) + " and " + Shown(job->description_path)
          : Shown(job->had_students ? options.student_file : job->description_path);
  if (!options.replace)
    return Fail(kExitRefused, "the class " + job->class_name + " is there already (" + there +
                                  "): nothing was written; --replace replaces it and keeps "
                                  "the old files beside it");
  const std::string& description = job->description_path;
  for (const std::string* backup : {&job->student_backup, &job->description_backup})
    for (const std::string* live : {&options.student_file, &description})
      if (CompareNoCase(backup->c_str(), live->c_str(), live->size() + 1) == 0)
        return UsageError("the copy of an old file would be " + Quoted(*backup) +
                          ", a file of the class itself; give the student file another name");
  return kExitOk;
}

// Write: the old files' copies beside the class, then both files beside
// their places, the student file put in place, then the description; if
// the description cannot be, the old student file is put back.
int WriteImport(const ClassOptions& options, ImportJob* job) {
  if (job->had_students) {
    if (const uint16_t kept = WriteDosFile(job->student_backup, job->old_students); kept != 0)
      return DosFail("cannot write the copy of the old student file", job->student_backup, kept);
    std::vector<std::pair<std::string, std::string>> old_roster;
    job->compared = StudentsOf(job->old_students, &old_roster);
    if (job->compared)
      RosterChanges(old_roster, job->roster.students, &job->added, &job->removed);
    else
      Warn(
          "not enough memory to read the old student file (dos.heap_kb): the students added "
          "and removed are not listed");
  }
  if (job->had_description) {
    if (const uint16_t kept = WriteDosFile(job->description_backup, job->old_description);
        kept != 0)
      return DosFail("cannot write the copy of the old class description", job->description_backup,
                     kept);
  }
  uint16_t description = 0;
  uint16_t code = StageDosFile(job->description_path, job->class_name + ":" + job->title + "^\r\n",
                               &description);
  if (code != 0)
    return DosFail("cannot write the class description beside", job->description_path, code);
  code = WriteDosFile(options.student_file, StudentFileBytes(job->roster.students));
  if (code != 0) {
    platform::DosDiscardReplacement(description);
    return DosFail("cannot write the student file", options.student_file, code);
  }
  code = platform::DosCommitReplacement(description);
  if (code != 0) {
    const uint16_t back = job->had_students ? WriteDosFile(options.student_file, job->old_students)
                                            : platform::DosDelete(options.student_file.c_str());
    DosFail("cannot write the class description", job->description_path, code);
    return Fail(kExitRefused, back == 0 ? "the student file is as it was; nothing was changed"
                                        : "and the student file could not be put back: it holds "
                                          "the new roster");
  }
  return kExitOk;
}

// Report: what was written and kept, and who came and went, on standard
// output (one JSON object with json).
void ReportImport(const ClassOptions& options, const ImportJob& job, bool json) {
  const RosterImport& roster = job.roster;
  std::string cut_json;
  std::string transliterated_json;
  for (const RosterStudent& student : roster.students) {
    if (student.name_cut) cut_json += (cut_json.empty() ? "" : ", ") + std::to_string(student.line);
    if (!student.transliterated.empty())
      transliterated_json += (transliterated_json.empty() ? "" : ", ") +
                             std::string("{\"line\": ") + std::to_string(student.line) +
                             ", \"original\": " + Json(student.original) +
                             ", \"stored\": " + Json(FromCodePage437(student.name)) + "}";
  }
  const bool replaced = job.had_students || job.had_description;
  if (json) {
    std::string refused;
    for (const RefusedRow& row : roster.refused)
      refused += (refused.empty() ? "" : ", ") + std::string("{\"line\": ") +
                 std::to_string(row.line) + ", \"reason\": " + Json(row.reason) + "}";
    std::string backups;
    if (job.had_students) backups += Json(job.student_backup);
    if (job.had_description)
      backups += (backups.empty() ? "" : ", ") + Json(job.description_backup);
    std::cout << "{\"class\": " << Json(job.class_name)
              << ", \"student_file\": " << Json(options.student_file)
              << ", \"description_file\": " << Json(job.description_path)
              << ", \"students\": " << roster.students.size() << ", \"skipped\": [" << refused
              << "], \"names_cut\": [" << cut_json << "], \"transliterated\": ["
              << transliterated_json << "], \"replaced\": " << (replaced ? "true" : "false")
              << ", \"backups\": [" << backups
              << "], \"added\": " << (job.compared ? StudentsJson(job.added) : "null")
              << ", \"removed\": " << (job.compared ? StudentsJson(job.removed) : "null") << "}\n";
    return;
  }
  std::cout << job.class_name << ": " << Count(roster.students.size(), "student", "students")
            << " written to " << Shown(options.student_file) << ", the class description to "
            << Shown(job.description_path) << ".\n";
  if (!replaced) return;
  std::cout << "The old "
            << (job.had_students ? "student file is kept as " + Shown(job.student_backup) : "")
            << (job.had_students && job.had_description ? ", the old " : "")
            << (job.had_description ? "class description as " + Shown(job.description_backup) : "")
            << ".\n";
  if (!job.compared) return;
  std::cout << "Added: "
            << (job.added.empty() ? "none" : Count(job.added.size(), "student", "students"))
            << (job.added.empty() ? "" : ": " + Shown(StudentList(job.added))) << "\n";
  std::cout << "Removed: "
            << (job.removed.empty() ? "none" : Count(job.removed.size(), "student", "students"))
            << (job.removed.empty()
                    ? ""
                    : ": " + Shown(StudentList(job.removed)) + " (their home directories stay)")
            << "\n";
}

int Import(ClassOptions& options, bool json) {
  ImportJob job;
  if (int status = ReadImport(options, &job); status != kExitOk) return status;
  if (int status = CheckImport(options, &job); status != kExitOk) return status;
  if (int status = WriteImport(options, &job); status != kExitOk) return status;
  ReportImport(options, job, json);
  return kExitOk;
}

// The login of a student's own Unix account: the user ID in lower case.
std::string LoginOf(const char* entry) {
  std::string login =
      FromCodePage437(EntryFieldCodePage437(entry, kStudentUserIdColumn, kStudentUserIdChars));
  for (char& c : login)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return login;
}

// A home directory given to its student's account, with the class
// directory's group (the teacher's) and mode 2770: the student and the
// teacher may write it, nobody else may enter it. "" when done, else why
// not (an account that is missing is never made).
std::string GiveHome(const std::string& path, const char* entry, uint32_t class_group) {
  const std::string login = LoginOf(entry);
  platform::HostAccount account;
  if (!platform::FindHostAccount(login, &account)) return "no account " + Quoted(login);
  if (const uint16_t code = platform::DosGiveFolder(path.c_str(), account.uid, class_group, 02770))
    return "cannot be given to " + Quoted(login) + ": " + DosErrorText(code);
  return "";
}

int Homes(ClassOptions& options, bool json) {
  if (options.positional.size() != 1) return UsageError("class homes takes the class name");
  if (int status = ResolveClassDir(&options); status != kExitOk) return status;
  // Giving a folder away is root's alone: refused before anything is made.
  if (options.owners && !platform::RunningAsRoot())
    return Fail(kExitRefused,
                "class homes --owners gives each home to its student's account, which only root "
                "may do");
  LoadedRoster loaded;
  if (int status = LoadRoster(options.student_file, &loaded); status != kExitOk) return status;
  // A new class has no directory yet: it is made first (its parent must be there).
  const std::string class_path = "H:" + options.class_dir;
  if (HomeState(class_path) == 1) {
    if (const uint16_t code = platform::DosMakeDirectory(class_path.c_str()); code != 0)
      return DosFail("cannot make the class directory", class_path, code);
    if (!json) std::cout << Shown(class_path) << "  made (the class directory)\n";
  } else if (HomeState(class_path) == 2) {
    return Fail(kExitRefused, "the class directory " + Quoted(class_path) + " is a file");
  }
  uint32_t class_owner = 0;
  uint32_t class_group = 0;
  if (options.owners) {
    if (const uint16_t code =
            platform::DosFolderOwner(class_path.c_str(), &class_owner, &class_group))
      return DosFail("cannot read the owner of the class directory", class_path, code);
  }
  int made = 0;
  int existed = 0;
  int failed = 0;
  std::string items;
  for (int16_t i = 0; i < loaded.roster.count; ++i) {
    const char* entry = loaded.roster.items[i];
    const std::string name = EntryField(entry, kStudentNameColumn, kStudentNameChars);
    char key[kSearchKeyBytes];
    StudentSearchKey(entry, key);
    std::string state;
    std::string path;
    char home[kHomeDirNameChars + 1];
    const bool reachable = HomeDirName(entry, home);
    if (key[0] == '\0') {
      state = "no user ID";
      ++failed;
    } else if (!reachable) {
      // Nothing is made: the name would lead out of the class directory.
      state = "user ID " + Quoted(EntryField(entry, kStudentUserIdColumn, kStudentUserIdChars)) +
              " gives no home directory name";
      ++failed;
    } else {
      path = "H:" + options.class_dir + home;
      if (path.size() > platform::kDosPathChars) {
        state = "path longer than 63 characters";
        ++failed;
      } else if (const int now = HomeState(path); now == 0) {
        state = "existed";
        ++existed;
      } else if (now == 2) {
        state = "a file is in the way";
        ++failed;
      } else if (const uint16_t code = platform::DosMakeDirectory(path.c_str()); code == 0) {
        state = "made";
        ++made;
      } else {
        state = "cannot be made: " + DosErrorText(code);
        ++failed;
      }
    }
    // The home, there now, given to its student's own account.
    std::string owner;
    if (options.owners && (state == "made" || state == "existed")) {
      const std::string why_not = GiveHome(path, entry, class_group);
      owner = why_not.empty() ? LoginOf(entry) : "";
      state += why_not.empty() ? ", given to " + Quoted(owner) : "; not given: " + why_not;
      if (!why_not.empty()) ++failed;
    }
    if (!json)
      std::cout << Shown(path.empty() ? "(none)" : path) << "  " << state << "  " << Shown(name)
                << "\n";
    items += (items.empty() ? "" : ", ") + std::string("{\"name\": ") + Json(name) +
             ", \"home\": " + Json(path) + ", \"state\": " + Json(state) +
             (options.owners ? ", \"owner\": " + (owner.empty() ? "null" : Json(owner)) : "") + "}";
  }
  if (json)
    std::cout << "{\"homes\": [" << items << "], \"made\": " << made << ", \"existed\": " << existed
              << ", \"failed\": " << failed << "}\n";
  else
    std::cout << made << " made, " << existed << " existed"
              << (failed ? ", " + std::to_string(failed) + " failed" : "") << ".\n";
  return failed == 0
             ? kExitOk
             : Fail(kExitRefused, Count(static_cast<size_t>(failed), "home directory is",
                                        "home directories are") +
                                      (options.owners ? " missing or not given" : " missing"));
}

int Check(ClassOptions& options, bool json, const std::string& program_path) {
  if (options.positional.size() != 1) return UsageError("class check takes the class name");
  if (int status = ResolveClassDir(&options); status != kExitOk) return status;
  std::vector<std::string> problems;
  const std::string description_path = "T:" + options.positional[0] + ".ITM";
  std::string bytes;
  long length = 0;
  char description[kClassDescriptionChars + 1] = {};
  if (const uint16_t code =
          ReadDosFile(description_path, true, kClassDescriptionScanBytes, &bytes, &length);
      code != 0) {
    problems.push_back("the class description " + Quoted(description_path) + ": " +
                       DosErrorText(code));
  } else if (FindClassDescription(
                 bytes.data(),
                 static_cast<long>(std::min<size_t>(bytes.size(), kClassDescriptionScanBytes)),
                 description, kClassDescriptionChars) != 0) {
    problems.push_back("the class description " + Quoted(description_path) +
                       " has no ':' followed by a '^' in its first 128 bytes");
  }
  LoadedRoster loaded;
  if (int status = LoadRoster(options.student_file, &loaded); status != kExitOk) return status;
  std::vector<std::string> homes;
  // Each student's own account, where there is one: whether it may write
  // the home (the student saves there).
  struct Account {
    std::string user_id, login;
    bool exists = false;
    int writes = -1;  // -1: no home to tell of
    std::string home;
  };
  std::vector<Account> accounts;
  for (int16_t i = 0; i < loaded.roster.count; ++i) {
    const char* entry = loaded.roster.items[i];
    const std::string who = "student " + std::to_string(i + 1) + " (" +
                            EntryField(entry, kStudentNameColumn, kStudentNameChars) + ")";
    Account& account = accounts.emplace_back();
    account.user_id = EntryField(entry, kStudentUserIdColumn, kStudentUserIdChars);
    account.login = LoginOf(entry);
    platform::HostAccount host_account;
    account.exists =
        !account.login.empty() && platform::FindHostAccount(account.login, &host_account);
    char key[kSearchKeyBytes];
    StudentSearchKey(entry, key);
    if (key[0] == '\0') {
      problems.push_back(who + " has no user ID");
      continue;
    }
    char home[kHomeDirNameChars + 1];
    if (!HomeDirName(entry, home)) {
      problems.push_back(who + ": the user ID " +
                         Quoted(EntryField(entry, kStudentUserIdColumn, kStudentUserIdChars)) +
                         " gives no home directory name in the class directory (copies to and "
                         "from this student fail)");
      homes.emplace_back();
      continue;
    }
    for (size_t j = 0; j < homes.size(); ++j)
      if (homes[j] == home)
        problems.push_back(who + " shares the home directory " + std::string(home + 1) +
                           " with student " + std::to_string(j + 1));
    homes.push_back(home);
    const std::string path = "H:" + options.class_dir + home;
    if (path.size() > platform::kDosPathChars) {
      problems.push_back(who + ": the home directory " + Quoted(path) +
                         " is longer than 63 characters");
    } else if (const int state = HomeState(path); state == 2) {
      problems.push_back(who + ": a file is in the way of the home directory " + Quoted(path) +
                         " (move it, then " + HomesCommand(options) + ")");
    } else if (state != 0) {
      problems.push_back(who + ": no home directory " + Quoted(path) + " (" +
                         HomesCommand(options) + " makes it)");
    } else if (account.exists) {
      bool can = false;
      const uint16_t looked =
          platform::DosAccountCanWrite(path.c_str(), host_account.uid, host_account.groups.data(),
                                       host_account.groups.size(), &can);
      if (looked != 0) {
        // Not known either way: the home cannot be looked at (a link, say).
        problems.push_back(who + ": the home directory " + Quoted(path) +
                           " cannot be looked at: " + DosErrorText(looked));
      } else {
        account.writes = can ? 1 : 0;
        account.home = path;
      }
      if (looked == 0 && !can)
        problems.push_back(who + ": the account " + Quoted(account.login) +
                           " cannot write the home " + Quoted(path) +
                           " (as root: " + HomesCommand(options) + " --owners)");
    }
  }
  const bool any_account = std::any_of(accounts.begin(), accounts.end(),
                                       [](const Account& account) { return account.exists; });
  // Captures and drive S: need the shell's state file.
  if (std::string state_problem;
      !platform::ShellStateWritable(&state_problem) || !platform::ShellStateUsable(&state_problem))
    problems.push_back(state_problem + " (drive S: and captures fail until it is fixed)");
  char mapping[platform::kDosPathBytes];
  const std::string class_dir = "H:" + options.class_dir;
  // Whether the class directory leaves room for a home name on drive S:.
  char sample[kStudentEntryBytes];
  std::memset(sample, 'A', sizeof sample - 1);
  sample[kStudentEntryBytes - 1] = '\0';
  const bool mappable = MappingPath(class_dir.c_str(), sample, mapping);
  const std::string command = HandoutCommand(options, program_path);
  const std::string teacher_folder = TeacherFolder();
  if (json) {
    std::string list;
    for (const std::string& problem : problems) list += (list.empty() ? "" : ", ") + Json(problem);
    std::string account_list;
    for (const Account& account : accounts)
      account_list += (account_list.empty() ? "" : ", ") + std::string("{\"user_id\": ") +
                      Json(account.user_id) + ", \"login\": " + Json(account.login) +
                      ", \"account\": " + (account.exists ? "true" : "false") +
                      ", \"writes_home\": " +
                      (account.writes < 0 ? "null"
                       : account.writes   ? "true"
                                          : "false") +
                      "}";
    std::cout << "{\"class\": " << Json(options.positional[0])
              << ", \"description\": " << Json(FromCodePage437(description))
              << ", \"students\": " << loaded.roster.count << ", \"problems\": [" << list
              << "], \"accounts\": [" << account_list << "]"
              << ", \"drive_s\": " << (mappable ? "true" : "false")
              << ", \"directory\": " << Json(teacher_folder) << ", \"command\": " << Json(command)
              << "}\n";
  } else {
    std::cout << options.positional[0] << ": \"" << FromCodePage437(description) << "\", "
              << Count(static_cast<size_t>(loaded.roster.count), "student", "students")
              << ", class directory H:" << Shown(options.class_dir) << "\n";
    for (const std::string& problem : problems) std::cout << "problem: " << Shown(problem) << "\n";
    // Students need accounts of their own only where they log in to save
    // their work: without any, one line says so.
    if (!any_account)
      std::cout << "accounts: no student has a Unix account of their user ID in lower case\n";
    for (const Account& account : accounts) {
      if (!any_account) break;
      std::cout << "account: " << Shown(account.user_id) << ": "
                << (!account.exists      ? "no account " + Quoted(account.login)
                    : account.writes < 0 ? Quoted(account.login) + " (no home to write)"
                    : account.writes == 1
                        ? Quoted(account.login) + " can write " + Quoted(account.home)
                        : Quoted(account.login) + " cannot write " + Quoted(account.home))
                << "\n";
    }
    if (!mappable)
      std::cout << "note: the class directory is too long for drive S: (handout's option 3)\n";
    if (problems.empty())
      std::cout << "Start handout on it with:\n"
                << (teacher_folder.empty() ? "" : "  cd " + Shown(ShellWord(teacher_folder)) + "\n")
                << "  " << Shown(command) << "\n";
  }
  return problems.empty()
             ? kExitOk
             : Fail(kExitRefused, Count(problems.size(), "problem", "problems") + " found");
}

}  // namespace

// The shared start for other class commands: parse, find the directory, load the roster. *setup is
// not touched until all three have succeeded, so after a failure the caller still has what it
// passed in.
int SetUpClass(const Words& words, ClassSetup* setup) {
  ClassOptions options;
  if (int status = ParseClassOptions(words, &options); status != kExitOk) return status;
  if (int status = ResolveClassDir(&options); status != kExitOk) return status;
  LoadedRoster loaded;
  if (int status = LoadRoster(options.student_file, &loaded); status != kExitOk) return status;
  setup->name = options.positional[0];
  // Everything after the class name is passed on unchecked; how many arguments are right is for
  // the caller to decide.
  setup->arguments.assign(options.positional.begin() + 1, options.positional.end());
  // Unlike ClassOptions::class_dir, this one carries its drive letter, so it must not get "H:" a
  // second time.
  setup->class_dir = "H:" + options.class_dir;
  // Hands the loaded entries over without copying them. From here the owner of setup has to free
  // them, while loaded's destructor frees whatever roster setup held before.
  std::swap(setup->roster, loaded.roster);
  return kExitOk;
}

std::string DosErrorMessage(uint16_t code) { return DosErrorText(code); }

std::string EntryFieldCodePage437(const char* entry, int column, int count) {
  // Cuts at the first null and then drops trailing blanks: a column holding "1001" and four blanks
  // gives "1001", and one of blanks alone gives an empty string. Leading blanks stay. The entry
  // must have column + count readable bytes, since the whole width is copied before the null is
  // looked for.
  std::string text(entry + column, static_cast<size_t>(count));
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int ClassCommand(const Words& words, bool json, const std::string& program_path) {
  // The copy commands leave before ParseClassOptions runs and get all their words, because that
  // parser refuses options it does not know. An empty word list falls through to the parser, which
  // answers with the usage message.
  if (!words.empty() && IsClassCopyCommand(words[0])) return ClassCopyCommand(words, json);
  ClassOptions options;
  if (int status = ParseClassOptions(words, &options); status != kExitOk) return status;
  if (options.subcommand == "import") return Import(options, json);
  if (options.subcommand == "homes") return Homes(options, json);
  if (options.subcommand == "check") return Check(options, json, program_path);
  // Reached after the options were parsed without error, so a mistyped subcommand that also lacks
  // a class name is told about the name first.
  return UsageError("class takes import, homes, check, handout, collect or status, not " +
                    Quoted(options.subcommand));
}

}  // namespace netshell
