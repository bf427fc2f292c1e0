// netshell class handout, collect and status: the whole class at once from
// the command line, on the same class data, drives and DOS layer as
// handout's screens, at copy speed. The teacher's files and the folder that
// collects the students' work are host paths (the tool's own arguments);
// the students' homes are reached through drive H: as handout reaches
// them. Every file written goes through the DOS layer's safe replace, its
// data copied in the kernel (DosCopyFileData), its DOS date and time kept.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>

#include "distribution/class_data.h"
#include "distribution/dos_path_text.h"
#include "distribution/utility_drive.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/pc/code_page_437.h"
#include "platform/workstation_check.h"
#include "tools/commands.h"
#include "tools/output.h"
#include "tools/progress_line.h"

namespace netshell {
namespace {

constexpr size_t kDosPathChars = 63;
constexpr uint16_t kSameFile = 0xFF00;       // source and destination are one file
constexpr uint16_t kSourceChanged = 0xFF01;  // the source's length moved during the copy
constexpr uint16_t kNoHandle = 0xFFFF;
constexpr uint16_t kDiskFull = 28;                  // a full disk, or a source refused for its size
constexpr uint64_t kDosFileBytesMax = 0xFFFFFFFFu;  // a DOS file's length is 32 bits
// DTA offsets of a found entry, as DOS lays them out.
constexpr int kDtaAttributes = 21;
constexpr int kDtaTime = 22;
constexpr int kDtaDate = 24;
constexpr int kDtaSize = 26;
constexpr int kDtaName = 30;

struct CopyOptions {
  Words class_words;  // for SetUpClass: the subcommand, positional words, class options
  std::vector<std::string> students;
  bool overwrite = false;
  bool dry_run = false;
  bool csv = false;
  bool quiet = false;
  std::string into;
};

std::string Reason(uint16_t code) {
  if (code == kSameFile) return "it is the teacher's own file";
  if (code == kSourceChanged) return "the file changed while it was copied";
  if (code == platform::kDosLinkRefused) return "is a link to another user's file; not collected";
  return DosErrorMessage(code);
}

// Splits "A,B,C"; false for an empty piece.
bool SplitList(const std::string& text, std::vector<std::string>* pieces) {
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string piece =
        text.substr(start, comma == std::string::npos ? comma : comma - start);
    if (piece.empty()) return false;
    pieces->push_back(piece);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

int ParseCopyOptions(const Words& words, CopyOptions* options) {
  const std::string& command = words[0];
  options->class_words.push_back(command);
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::string value;
    auto take = [&] {
      if (i + 1 >= words.size()) return false;
      value = words[++i];
      return true;
    };
    // Options that mean nothing for this command are refused, not ignored.
    auto only = [&](std::initializer_list<const char*> commands) {
      for (const char* name : commands)
        if (command == name) return true;
      return false;
    };
    if (word == "--class-dir" || word == "--student-file") {
      if (!take()) return UsageError(word + " needs a value");
      options->class_words.push_back(word);
      options->class_words.push_back(value);
    } else if (word == "--students") {
      if (!take()) return UsageError(word + " needs a value");
      if (!SplitList(value, &options->students))
        return UsageError("--students takes user IDs separated by commas, not " + Quoted(value));
    } else if (word == "--existing" && only({"handout", "collect"})) {
      if (!take()) return UsageError(word + " needs a value");
      if (value != "skip" && value != "overwrite")
        return UsageError("--existing takes skip or overwrite, not " + Quoted(value));
      options->overwrite = value == "overwrite";
    } else if (word == "--dry-run" && only({"handout", "collect"})) {
      options->dry_run = true;
    } else if (word == "--quiet" && only({"handout", "collect"})) {
      options->quiet = true;
    } else if (word == "--into" && only({"collect"})) {
      if (!take()) return UsageError(word + " needs a value");
      if (value.empty()) return UsageError("--into needs a folder");
      options->into = value;
    } else if (word == "--csv" && only({"status"})) {
      options->csv = true;
    } else if (word.size() > 1 && word[0] == '-') {
      return UsageError("class " + command + " has no option " + Quoted(word));
    } else {
      options->class_words.push_back(word);
    }
  }
  return kExitOk;
}

struct Student {
  const char* entry;
  std::string user_id;  // code page 437, as the student file holds it
  std::string name;
  // The text that names the student in messages: "ADAMSG (Adams, Grace)".
  std::string Label() const {
    return FromCodePage437(user_id.empty() ? "(no user ID)" : user_id) + " (" +
           FromCodePage437(name) + ")";
  }
};

bool SameUserId(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The students the command works on: all, or those --students names.
int ChooseStudents(const ClassSetup& setup, const std::vector<std::string>& wanted,
                   std::vector<Student>* chosen) {
  std::vector<Student> all;
  for (int16_t i = 0; i < setup.roster.count; ++i) {
    const char* entry = setup.roster.items[i];
    all.push_back({entry, EntryFieldCodePage437(entry, kStudentUserIdColumn, kStudentUserIdChars),
                   EntryFieldCodePage437(entry, kStudentNameColumn, kStudentNameChars)});
  }
  if (wanted.empty()) {
    *chosen = all;
    return kExitOk;
  }
  for (const std::string& id : wanted) {
    std::string cp437;
    const auto found = std::find_if(all.begin(), all.end(), [&](const Student& s) {
      return platform::CodePage437FromUtf8(id, &cp437) && SameUserId(s.user_id, cp437);
    });
    if (found == all.end())
      return UsageError("the class " + setup.name + " has no student with the user ID " +
                        Quoted(id));
    if (std::none_of(chosen->begin(), chosen->end(),
                     [&](const Student& s) { return s.entry == found->entry; }))
      chosen->push_back(*found);
  }
  return kExitOk;
}

// What a DOS path finds: a file or directory (with its DTA fields), or nothing.
struct Found {
  bool exists = false;
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  std::string name;
};

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Get32(const uint8_t* at) { return Get16(at) | static_cast<uint32_t>(Get16(at + 2)) << 16; }

Found FromDta() {
  const uint8_t* dta = platform::DosGetDta();
  Found found;
  found.exists = true;
  found.attributes = dta[kDtaAttributes];
  found.time = Get16(dta + kDtaTime);
  found.date = Get16(dta + kDtaDate);
  found.size = Get32(dta + kDtaSize);
  found.name.assign(reinterpret_cast<const char*>(dta + kDtaName),
                    strnlen(reinterpret_cast<const char*>(dta + kDtaName), 13));
  return found;
}

// One entry looked up by its path (no wildcards): 0 found or not there; the
// DOS error of a search that could not be made (3 a missing directory).
uint16_t LookAt(const std::string& path, Found* found) {
  *found = Found();
  const uint16_t code = platform::DosFindFirst(
      path.c_str(), platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory);
  if (code == platform::kDosFileNotFound || code == platform::kDosNoMoreFiles) return 0;
  if (code != 0) return code;
  *found = FromDta();
  return 0;
}

// The student's home directory as handout reaches it (ClassDir +
// HomeDirName), checked to be there; false with the reason otherwise.
bool StudentHome(const std::string& class_dir, const Student& student, std::string* home,
                 std::string* why) {
  char key[kSearchKeyBytes];
  StudentSearchKey(student.entry, key);
  if (key[0] == '\0') {
    *why = "no user ID";
    return false;
  }
  char name[kHomeDirNameChars + 1];
  // A user ID such as ..\..\X or A:B would lead out of the class directory.
  if (!HomeDirName(student.entry, name)) {
    *why = "no home directory: the user ID is not one DOS name (" +
           DosErrorMessage(platform::kDosPathNotFound) + ")";
    return false;
  }
  char path[kPathBytes];
  if (!JoinPath(class_dir.c_str(), name, path)) {
    *why = "the home directory's path is longer than 63 characters";
    return false;
  }
  *home = path;
  Found found;
  if (const uint16_t code = LookAt(*home, &found);
      code != 0 || !found.exists || (found.attributes & platform::kAttrDirectory) == 0) {
    *why = "no home directory " + Quoted(*home);
    return false;
  }
  return true;
}

// A file's size as a message gives it: "1099511627776 bytes (1.1 TB)".
std::string SizeText(uint64_t bytes) {
  return std::to_string(bytes) + " bytes (" + ByteCount(bytes) + ")";
}

// Why a copy was refused before anything was written: the source is
// longer than a DOS file or than the free space where it goes (28 from the
// create); "" when neither (a disk that filled up, say).
std::string TooLarge(uint16_t source, const std::string& path) {
  uint64_t bytes = 0;
  uint64_t free_bytes = 0;
  if (platform::DosCopyFits(source, path.c_str(), &bytes, &free_bytes) != kDiskFull) return "";
  const std::string size = SizeText(bytes);
  if (bytes > kDosFileBytesMax)
    return size + ", more than a DOS file can hold (4 GiB - 1); nothing was written";
  return size + ", more than the " + ByteCount(free_bytes) +
         " free where it goes; nothing was written";
}

// Copies the open source into path through the safe replace (options: whose
// the copy is), with the source's DOS date and time. The copy is whole or
// refused: the source is read to its end, and a fresh look at it after the
// last byte must find what the look before the first one found. 0, or the
// failure's code with *why.
uint16_t CopyInto(uint16_t source, const std::string& path, uint16_t options, std::string* why) {
  uint32_t copied = 0;
  uint32_t position = 0;
  platform::DosFileLook before;
  uint16_t code = platform::DosSeek(source, 0, platform::kSeekSet, &position);
  if (code == 0) code = platform::DosLookAtFile(source, &before);
  uint16_t to = kNoHandle;
  bool same_file = false;
  if (code == 0)
    code = platform::DosCreateReplacementUnlessSame(source, path.c_str(), &to, &same_file, options);
  if (code == 0 && same_file) code = kSameFile;
  if (code != 0) {
    *why = code == kDiskFull ? TooLarge(source, path) : "";
    if (why->empty()) *why = Reason(code);
    return code;
  }
  code = platform::DosCopyFileData(source, to, &copied);
  if (code == 0 && !platform::DosUnchangedSince(source, before, copied)) code = kSourceChanged;
  uint16_t time = 0;
  uint16_t date = 0;
  if (code == 0) code = platform::DosGetFileTime(source, &time, &date);
  if (code == 0) code = platform::DosSetFileTime(to, time, date);
  if (code == 0)
    code = platform::DosCommitReplacement(to);
  else
    platform::DosDiscardReplacement(to);
  if (code != 0) *why = Reason(code);
  return code;
}

uint16_t CloseAfter(uint16_t handle, uint16_t code) {
  const uint16_t closed = platform::DosClose(handle);
  return code != 0 ? code : closed;
}

// A host path's last name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A teacher's file to hand out or compare: its host path, the DOS name it
// takes in a home, its length; or why it cannot be.
struct TeacherFile {
  std::string host;
  std::string dos;    // code page 437, for DOS paths
  std::string shown;  // the same as the terminal shows it
  uint32_t size = 0;
  std::string refused;
};

uint16_t OpenLength(uint16_t handle, uint64_t* bytes) {
  platform::DosFileLook look;
  const uint16_t code = platform::DosLookAtFile(handle, &look);
  *bytes = look.bytes;
  return code;
}

// Reads the teacher's files' names and lengths. A name that cannot stand
// in a home as it is (not 8.3) is refused: a DOS program would see it
// under another name. Two files of one DOS name are a usage error.
int ReadTeacherFiles(const std::vector<std::string>& paths, std::vector<TeacherFile>* files) {
  for (const std::string& path : paths) {
    TeacherFile file;
    file.host = path;
    char dos[13];
    uint16_t handle = kNoHandle;
    if (!platform::DosNameOfHostName(BaseName(path).c_str(), dos)) {
      file.shown = Shown(BaseName(path));
      file.refused = "not a DOS name (8 characters, a dot and 3 more, no blanks): rename it";
      files->push_back(file);
      continue;
    }
    file.dos = dos;
    file.shown = FromCodePage437(dos);
    uint64_t bytes = 0;
    if (const uint16_t code = platform::DosOpenHostFile(path.c_str(), &handle); code != 0)
      file.refused = "cannot read " + Quoted(path) + ": " + Reason(code);
    else if (const uint16_t failed = CloseAfter(handle, OpenLength(handle, &bytes)); failed != 0)
      file.refused = "cannot read " + Quoted(path) + ": " + Reason(failed);
    else if (bytes > kDosFileBytesMax)
      file.refused = SizeText(bytes) + ", more than a DOS file can hold (4 GiB - 1)";
    file.size = static_cast<uint32_t>(std::min<uint64_t>(bytes, kDosFileBytesMax));
    for (const TeacherFile& other : *files)
      if (other.dos == file.dos)
        return UsageError(Quoted(other.host) + " and " + Quoted(path) + " are both " + file.shown +
                          " on a DOS drive");
    files->push_back(file);
  }
  return kExitOk;
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + Json(item);
  return "[" + out + "]";
}

// Why a host folder for collected work could not be made or used: DOS has
// only "path not found" for a file that stands where the folder should be.
std::string FolderNotMade(const std::string& folder, uint16_t code) {
  const bool file_in_way =
      code == platform::kDosPathNotFound && platform::HostFolderProblem(folder) == "not a folder";
  if (code == platform::kDosLinkRefused)
    return "cannot use the folder " + Quoted(folder) +
           ": it is a symbolic link, which is not followed; nothing was written through it";
  return "cannot make the folder " + Quoted(folder) + ": " +
         (file_in_way ? std::string("a file of that name is in the way") : Reason(code));
}

int Handout(const CopyOptions& options, const ClassSetup& setup,
            const std::vector<Student>& students, bool json) {
  if (setup.arguments.empty())
    return UsageError("class handout takes the class name and the files to hand out");
  std::vector<TeacherFile> files;
  if (int status = ReadTeacherFiles(setup.arguments, &files); status != kExitOk) return status;

  struct Outcome {
    std::vector<std::string> copied, skipped;  // user IDs
    std::string failed;                        // JSON: the user IDs and why
    size_t failures = 0;
    std::vector<std::string> lines;  // what is said of each student
  };
  std::vector<Outcome> outcomes(files.size());
  uint64_t total_bytes = 0;
  for (const TeacherFile& file : files)
    if (file.refused.empty()) total_bytes += uint64_t{file.size} * students.size();
  ProgressLine progress(!options.quiet && !options.dry_run, static_cast<int>(students.size()),
                        total_bytes);
  uint64_t done_bytes = 0;
  const char* would = options.dry_run ? "would be " : "";
  for (size_t s = 0; s < students.size(); ++s) {
    const Student& student = students[s];
    const std::string id = FromCodePage437(student.user_id);
    std::string home;
    std::string home_problem;
    const bool has_home = StudentHome(setup.class_dir, student, &home, &home_problem);
    for (size_t f = 0; f < files.size(); ++f) {
      const TeacherFile& file = files[f];
      Outcome& outcome = outcomes[f];
      auto fail = [&](const std::string& why) {
        ++outcome.failures;
        outcome.failed += std::string(outcome.failed.empty() ? "" : ", ") +
                          "{\"user_id\": " + Json(id) + ", \"reason\": " + Json(why) + "}";
        outcome.lines.push_back("  failed   " + student.Label() + ": " + why);
      };
      if (!file.refused.empty()) continue;
      done_bytes += file.size;
      if (!has_home) {
        fail(home_problem);
        continue;
      }
      const std::string destination = home + "\\" + file.dos;
      Found there;
      if (destination.size() > kDosPathChars) {
        fail("the path " + Quoted(destination) + " is longer than 63 characters");
        continue;
      }
      if (const uint16_t code = LookAt(destination, &there); code != 0) {
        fail(Reason(code));
        continue;
      }
      if (there.exists && (there.attributes & platform::kAttrDirectory) != 0) {
        fail("a directory " + Quoted(destination) + " is in the way");
        continue;
      }
      if (there.exists && !options.overwrite) {
        outcome.skipped.push_back(id);
        outcome.lines.push_back("  skipped  " + student.Label() + ": has " + file.shown +
                                " already (--existing overwrite replaces it)");
        continue;
      }
      if (there.exists && (there.attributes & platform::kAttrReadOnly) != 0) {
        fail("the student's " + file.shown + " is read-only");
        continue;
      }
      if (options.dry_run) {
        outcome.copied.push_back(id);
        outcome.lines.push_back(std::string(there.exists ? "  replace  " : "  copy     ") +
                                student.Label());
        continue;
      }
      uint16_t source = kNoHandle;
      std::string why;
      uint16_t code = platform::DosOpenHostFile(file.host.c_str(), &source);
      if (code != 0)
        why = Reason(code);
      else
        code = CloseAfter(source,
                          CopyInto(source, destination, platform::kReplaceForFolderOwner, &why));
      if (code != 0) {
        fail("cannot write " + Quoted(destination) + ": " + (why.empty() ? Reason(code) : why));
      } else {
        outcome.copied.push_back(id);
      }
      progress.Update(static_cast<int>(s), done_bytes);
    }
    progress.Update(static_cast<int>(s + 1), done_bytes);
  }
  progress.Finish();

  size_t failures = 0;
  std::string items;
  for (size_t f = 0; f < files.size(); ++f) {
    const TeacherFile& file = files[f];
    const Outcome& outcome = outcomes[f];
    failures += outcome.failures + (file.refused.empty() ? 0 : 1);
    if (json) {
      items += std::string(items.empty() ? "" : ", ") + "{\"file\": " + Json(file.shown) +
               ", \"source\": " + Json(file.host) + ", \"bytes\": " + std::to_string(file.size) +
               ", \"copied\": " + JsonList(outcome.copied) +
               ", \"skipped\": " + JsonList(outcome.skipped) + ", \"failed\": [" + outcome.failed +
               "], \"refused\": " + (file.refused.empty() ? "null" : Json(file.refused)) + "}";
      continue;
    }
    if (!file.refused.empty()) {
      std::cout << file.shown << ": refused, " << Shown(file.refused) << "\n";
      continue;
    }
    std::cout << file.shown << ": " << outcome.copied.size() << " " << would << "copied, "
              << outcome.skipped.size() << " " << would << "skipped, " << outcome.failures << " "
              << (options.dry_run ? "would fail" : "failed") << "\n";
    // A real run names the students skipped or failed; a dry run every one.
    for (const std::string& line : outcome.lines) std::cout << Shown(line) << "\n";
  }
  if (json) {
    std::cout << "{\"class\": " << Json(setup.name)
              << ", \"dry_run\": " << (options.dry_run ? "true" : "false")
              << ", \"students\": " << students.size() << ", \"files\": [" << items << "]}\n";
  } else if (options.dry_run) {
    std::cout << "Nothing was written (--dry-run).\n";
  }
  if (failures == 0) return kExitOk;
  return Fail(kExitRefused, options.dry_run ? Count(failures, "copy", "copies") + " would fail"
                                            : Count(failures, "copy", "copies") + " failed");
}

// A user ID as the name of a host folder: its letters as UTF-8; false for
// what cannot be one name of a host folder.
bool FolderName(const std::string& user_id, std::string* folder) {
  *folder = platform::Utf8FromCodePage437(user_id);
  if (folder->empty() || *folder == "." || *folder == "..") return false;
  for (char c : *folder)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// A drive letter no drive uses, for the host folder a collection writes to.
char FreeDriveLetter() {
  for (char letter = 'Z'; letter > 'C'; --letter)
    if (!platform::DriveExists(letter)) return letter;
  return 0;
}

// The wildcard patterns of a collection: one DOS name each, no path.
int CheckPatterns(const std::vector<std::string>& patterns) {
  if (patterns.empty())
    return UsageError("class collect takes the class name, DOS patterns (*.TXT) and --into DIR");
  for (const std::string& pattern : patterns)
    if (pattern.empty() || pattern.size() > 12 ||
        pattern.find_first_of("\\/:") != std::string::npos)
      return UsageError("a pattern is one DOS name with ? and * (QUIZ?.*), not " + Quoted(pattern));
  return kExitOk;
}

int Collect(const CopyOptions& options, const ClassSetup& setup,
            const std::vector<Student>& students, bool json) {
  if (int status = CheckPatterns(setup.arguments); status != kExitOk) return status;
  if (options.into.empty())
    return UsageError("class collect needs --into DIR, where the work goes");
  const char letter = FreeDriveLetter();
  if (letter == 0) return Fail(kExitRefused, "no drive letter is free for the folder --into names");

  struct Handed {
    std::string home;
    std::string problem;  // no home, a search that failed, a folder that cannot be made
    std::vector<Found> files;
    std::vector<std::string> copied, kept;
    // Left alone under skip although the copy collected before is another
    // file or an older version (a new neighbour can give a long name's
    // alias to another file in a later run): never reported as kept.
    std::vector<std::string> differs;
    std::vector<std::string> failed;  // "NAME: why"
  };
  std::vector<Handed> handed(students.size());
  uint64_t total_bytes = 0;
  // First every student's files, so the progress line knows the work.
  for (size_t s = 0; s < students.size(); ++s) {
    Handed& h = handed[s];
    if (!StudentHome(setup.class_dir, students[s], &h.home, &h.problem)) continue;
    std::set<std::string> names;
    for (const std::string& pattern : setup.arguments) {
      const std::string search = h.home + "\\" + pattern;
      if (search.size() > kDosPathChars) {
        h.problem = "the pattern " + Quoted(search) + " is longer than 63 characters";
        break;
      }
      uint16_t code = platform::DosFindFirst(search.c_str(), platform::kAttrReadOnly);
      for (; code == 0; code = platform::DosFindNext()) {
        Found found = FromDta();
        if (names.insert(found.name).second) {
          total_bytes += found.size;
          h.files.push_back(found);
        }
      }
      if (code != platform::kDosNoMoreFiles && code != platform::kDosFileNotFound)
        h.problem = "cannot search " + Quoted(search) + ": " + Reason(code);
    }
  }

  const std::string into = options.into;
  bool into_ready = options.dry_run;
  if (!options.dry_run) {
    // The folder itself is made when missing (not its parents).
    if (const uint16_t code = platform::DosSubstHostFolder(letter, into.c_str(), true); code != 0)
      return Fail(kExitRefused, FolderNotMade(into, code));
    into_ready = true;
  }
  ProgressLine progress(!options.quiet && !options.dry_run, static_cast<int>(students.size()),
                        total_bytes);
  uint64_t done_bytes = 0;
  for (size_t s = 0; s < students.size() && into_ready; ++s) {
    Handed& h = handed[s];
    std::string folder;
    if (h.files.empty()) {
      progress.Update(static_cast<int>(s + 1), done_bytes);
      continue;
    }
    if (!FolderName(students[s].user_id, &folder)) {
      h.problem = "the user ID cannot name a folder";
      continue;
    }
    const std::string target = into + "/" + folder;
    // A dry run looks into the folder when it is there; it makes nothing.
    // The folder is the teacher's alone (0700), and never a link.
    const uint16_t made =
        platform::DosSubstPrivateFolder(letter, into.c_str(), folder.c_str(), !options.dry_run);
    if (made != 0 && !(options.dry_run && made == platform::kDosPathNotFound)) {
      h.problem = FolderNotMade(target, made);
      continue;
    }
    for (const Found& file : h.files) {
      const std::string destination = std::string(1, letter) + ":\\" + file.name;
      Found there;
      const uint16_t looked = made == 0 ? LookAt(destination, &there) : 0;
      done_bytes += file.size;
      // A look that failed says nothing of a copy collected before.
      if (looked != 0) {
        h.failed.push_back(FromCodePage437(file.name) + ": " + Reason(looked));
        continue;
      }
      if (there.exists && (there.attributes & platform::kAttrDirectory)) {
        h.failed.push_back(FromCodePage437(file.name) + ": a folder of that name is in the way");
        continue;
      }
      if (there.exists && !options.overwrite) {
        const bool same = there.size == file.size && there.date == file.date &&
                          there.time == file.time;
        (same ? h.kept : h.differs).push_back(FromCodePage437(file.name));
        continue;
      }
      if (options.dry_run) {
        h.copied.push_back(FromCodePage437(file.name));
        continue;
      }
      const std::string source_path = h.home + "\\" + file.name;
      uint16_t source = kNoHandle;
      std::string why;
      uint16_t code = platform::DosOpen(source_path.c_str(), platform::kOpenRead, &source);
      if (code != 0)
        why = Reason(code);
      else
        code = CloseAfter(source, CopyInto(source, destination, platform::kReplacePrivate, &why));
      if (code != 0)
        h.failed.push_back(FromCodePage437(file.name) + ": " + why);
      else
        h.copied.push_back(FromCodePage437(file.name));
      progress.Update(static_cast<int>(s), done_bytes);
    }
    progress.Update(static_cast<int>(s + 1), done_bytes);
  }
  progress.Finish();
  platform::DriveRemove(letter);

  size_t failures = 0;
  size_t handed_in = 0;
  size_t files_copied = 0;
  std::vector<std::string> nothing;
  std::string items;
  for (size_t s = 0; s < students.size(); ++s) {
    const Handed& h = handed[s];
    const std::string id = FromCodePage437(students[s].user_id);
    failures += h.failed.size() + (h.problem.empty() ? 0 : 1);
    if (h.files.empty() && h.problem.empty()) nothing.push_back(id);
    if (!h.files.empty()) ++handed_in;
    files_copied += h.copied.size();
    std::vector<std::string> names;
    for (const Found& file : h.files) names.push_back(FromCodePage437(file.name));
    if (json) {
      std::string folder;
      FolderName(students[s].user_id, &folder);
      items += std::string(items.empty() ? "" : ", ") + "{\"user_id\": " + Json(id) +
               ", \"name\": " + Json(FromCodePage437(students[s].name)) +
               ", \"folder\": " + Json(h.files.empty() ? "" : into + "/" + folder) +
               ", \"handed_in\": " + JsonList(names) + ", \"copied\": " + JsonList(h.copied) +
               ", \"kept\": " + JsonList(h.kept) + ", \"differs\": " + JsonList(h.differs) +
               ", \"failed\": " + JsonList(h.failed) +
               ", \"problem\": " + (h.problem.empty() ? "null" : Json(h.problem)) + "}";
      continue;
    }
    std::string line = students[s].Label() + ": ";
    if (!h.problem.empty()) {
      line += "failed, " + h.problem;
    } else if (h.files.empty()) {
      line += "nothing";
    } else {
      std::string list;
      for (const std::string& name : h.copied) list += (list.empty() ? "" : " ") + name;
      line += list.empty() ? "nothing new" : list;
      if (!h.kept.empty()) {
        std::string kept;
        for (const std::string& name : h.kept) kept += (kept.empty() ? "" : " ") + name;
        line += "; kept the copy already collected of " + kept;
      }
      if (!h.differs.empty()) {
        std::string differs;
        for (const std::string& name : h.differs) differs += (differs.empty() ? "" : " ") + name;
        line += "; not taken, the copy collected before differs (--existing overwrite takes it): " +
                differs;
      }
      for (const std::string& failed : h.failed) line += "; failed " + failed;
    }
    std::cout << Shown(line) << "\n";
  }
  if (json) {
    std::cout << "{\"class\": " << Json(setup.name) << ", \"into\": " << Json(into)
              << ", \"dry_run\": " << (options.dry_run ? "true" : "false") << ", \"students\": ["
              << items << "], \"handed_in_nothing\": " << JsonList(nothing) << "}\n";
  } else {
    std::cout << Count(handed_in, "student", "students") << " handed in; "
              << Count(files_copied, "file", "files") << (options.dry_run ? " would be" : "")
              << " copied into " << Quoted(into) << "; " << nothing.size() << " handed in nothing";
    std::string list;
    for (const std::string& id : nothing) list += (list.empty() ? "" : " ") + id;
    std::cout << (list.empty() ? "" : ": " + Shown(list)) << ".\n";
    if (options.dry_run) std::cout << "Nothing was written (--dry-run).\n";
  }
  if (failures == 0) return kExitOk;
  return Fail(kExitRefused, Count(failures, "failure", "failures") + " (see above)");
}

// Whether two open files hold the same bytes (their lengths already equal).
uint16_t SameBytes(uint16_t a, uint16_t b, uint32_t size, bool* same) {
  static uint8_t block_a[32768];
  static uint8_t block_b[32768];
  *same = true;
  for (uint32_t done = 0; done < size && *same;) {
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(size - done, sizeof block_a));
    uint16_t got_a = 0;
    uint16_t got_b = 0;
    if (uint16_t code = platform::DosRead(a, block_a, want, &got_a); code != 0) return code;
    if (uint16_t code = platform::DosRead(b, block_b, want, &got_b); code != 0) return code;
    *same = got_a == want && got_b == want && std::equal(block_a, block_a + want, block_b);
    done += want;
  }
  return 0;
}

// A DOS date and time as "1995-03-02 14:10:08".
std::string DateText(uint16_t date, uint16_t time) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return text;
}

// A code page 437 text padded with blanks to width characters, as UTF-8.
std::string Padded(const std::string& cp437, size_t width) {
  std::string text = cp437;
  if (text.size() < width) text.append(width - text.size(), ' ');
  return FromCodePage437(text);
}

int Status(const CopyOptions& options, const ClassSetup& setup,
           const std::vector<Student>& students, bool json) {
  if (setup.arguments.empty())
    return UsageError("class status takes the class name and the files handed out");
  if (json && options.csv) return UsageError("--json and --csv: one of the two");
  std::vector<TeacherFile> files;
  if (int status = ReadTeacherFiles(setup.arguments, &files); status != kExitOk) return status;
  for (const TeacherFile& file : files)
    if (!file.refused.empty()) return Fail(kExitRefused, file.shown + ": " + file.refused);

  if (options.csv) std::cout << "user_id,name,file,state,date,size\r\n";
  if (!json && !options.csv)
    std::cout << Padded("User ID", 12) << Padded("Name", 27) << Padded("File", 14) << "State\n";
  std::string items;
  for (const Student& student : students) {
    std::string home;
    std::string problem;
    const bool has_home = StudentHome(setup.class_dir, student, &home, &problem);
    for (const TeacherFile& file : files) {
      std::string state = "no home directory";
      Found there;
      if (has_home) {
        const std::string path = home + "\\" + file.dos;
        state = "missing";
        if (path.size() <= kDosPathChars && LookAt(path, &there) == 0 && there.exists &&
            (there.attributes & platform::kAttrDirectory) == 0) {
          state = "changed";
          bool same = false;
          uint16_t theirs = kNoHandle;
          uint16_t ours = kNoHandle;
          const uint16_t opened = platform::DosOpen(path.c_str(), platform::kOpenRead, &theirs);
          // The link rule holds here too: what a link of theirs leads to
          // is not theirs to show.
          if (opened == platform::kDosLinkRefused) {
            state = "a link to another user's file";
            there = Found();  // nor its date and size
          }
          if (there.size == file.size && opened == 0) {
            if (platform::DosOpenHostFile(file.host.c_str(), &ours) == 0) {
              if (SameBytes(theirs, ours, file.size, &same) != 0) same = false;
              platform::DosClose(ours);
            }
          }
          if (opened == 0) platform::DosClose(theirs);
          if (same) state = "as handed out";
        } else {
          there = Found();
        }
      }
      const std::string id = FromCodePage437(student.user_id);
      const std::string date = there.exists ? DateText(there.date, there.time) : "";
      const std::string size = there.exists ? std::to_string(there.size) : "";
      if (json) {
        items += std::string(items.empty() ? "" : ", ") + "{\"user_id\": " + Json(id) +
                 ", \"name\": " + Json(FromCodePage437(student.name)) +
                 ", \"file\": " + Json(file.shown) + ", \"state\": " + Json(state) +
                 ", \"date\": " + (there.exists ? Json(date) : "null") +
                 ", \"size\": " + (there.exists ? size : "null") + "}";
      } else if (options.csv) {
        std::cout << CsvCell(Shown(id)) << "," << CsvCell(Shown(FromCodePage437(student.name)))
                  << "," << CsvCell(file.shown) << "," << CsvCell(state) << "," << CsvCell(date)
                  << "," << CsvCell(size) << "\r\n";
      } else {
        std::cout << Shown(Padded(student.user_id, 12)) << Shown(Padded(student.name, 27))
                  << Padded(file.dos, 14) << state
                  << (state == "changed" ? "  " + date + ", " + ByteCount(there.size) : "") << "\n";
      }
    }
  }
  if (json) std::cout << "{\"class\": " << Json(setup.name) << ", \"status\": [" << items << "]}\n";
  return kExitOk;
}

}  // namespace

bool IsClassCopyCommand(const std::string& subcommand) {
  return subcommand == "handout" || subcommand == "collect" || subcommand == "status";
}

int ClassCopyCommand(const Words& words, bool json) {
  CopyOptions options;
  if (int status = ParseCopyOptions(words, &options); status != kExitOk) return status;
  ClassSetup setup;
  if (int status = SetUpClass(options.class_words, &setup); status != kExitOk) return status;
  std::vector<Student> students;
  if (int status = ChooseStudents(setup, options.students, &students); status != kExitOk)
    return status;
  // Searches of our own, in a DTA of our own.
  static uint8_t dta[128];
  platform::DosSetDta(dta);
  if (words[0] == "handout") return Handout(options, setup, students, json);
  if (words[0] == "collect") return Collect(options, setup, students, json);
  return Status(options, setup, students, json);
}

}  // namespace netshell
