// netshell class handout, collect, status and return: the whole class at
// once from the command line, on the same class data, drives and DOS layer
// as handout's screens, at copy speed. The teacher's files and the folders
// that hold the students' work are host paths (the tool's own arguments);
// the students' homes are reached through drive H: as handout reaches
// them, and their files by their host names as they are, through the DOS
// layer's long-name services. Every file written goes through the safe
// replace, its data copied in the kernel (DosCopyFileData), its DOS date
// and time kept. This file holds the options, what the commands share
// (class_copy.h) and the hand-out; collect, status and return have a file
// each beside it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "distribution/class_data.h"
#include "distribution/dos_path_text.h"
#include "distribution/utility_drive.h"
#include "platform/dos/drives.h"
#include "platform/dos/dta.h"
#include "platform/pc/code_page_437.h"
#include "platform/pc/host_console.h"
#include "platform/workstation_check.h"
#include "tools/class_copy.h"
#include "tools/class_record.h"
#include "tools/output.h"
#include "tools/progress_line.h"

namespace netshell {
namespace {

// Splits "A,B,C"; false for an empty piece.
bool SplitList(const std::string& text, std::vector<std::string>* pieces) {
  // An empty text, "A,,B" and "A," all end in false, since a piece is tested before it is stored.
  // "A,B" gives "A" with the comma at 1, then starts at 2, finds no further comma, stores "B" and
  // returns true. Pieces found before an empty one stay in *pieces, so a caller drops the list on
  // false.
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

// Sorts the words into two sets: those meant for SetUpClass go to class_words in the order given,
// and the rest set fields here. words must hold at least the subcommand, as words[0] is read
// unchecked. The first word that does not fit ends the parse with a usage error, before any drive
// or file is touched.
int ParseCopyOptions(const Words& words, CopyOptions* options) {
  const std::string& command = words[0];
  options->class_words.push_back(command);
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::string value;
    // Moves i past the value, so the loop does not read it again as an option. The next word is
    // taken whatever it looks like: "--into --quiet" makes "--quiet" the folder.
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
    // Only the presence of a value is checked here; option and value go on as two words, and
    // SetUpClass judges them.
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
      // Set both ways, not only to true, so that the last --existing on the line decides:
      // "overwrite" followed by "skip" leaves false.
      options->overwrite = value == "overwrite";
    } else if (word == "--existing" && only({"return"})) {
      if (!take()) return UsageError(word + " needs a value");
      if (value != "skip" && value != "backup")
        return UsageError("--existing takes backup or skip, not " + Quoted(value));
      // Backup is what a return does without the option, so only skip needs a flag.
      options->skip_existing = value == "skip";
    } else if (word == "--dry-run" && only({"handout", "collect", "return"})) {
      options->dry_run = true;
    } else if (word == "--quiet" && only({"handout", "collect", "return"})) {
      options->quiet = true;
    } else if (word == "--into" && only({"collect", "return"})) {
      if (!take()) return UsageError(word + " needs a value");
      if (value.empty()) return UsageError("--into needs a folder");
      options->into = value;
    } else if (word == "--update" && only({"collect"})) {
      options->update = true;
    } else if (word == "--include-untouched" && only({"collect"})) {
      options->include_untouched = true;
    } else if (word == "--due" && only({"collect", "status"})) {
      if (!take()) return UsageError(word + " needs a value");
      if (!ParseDueTime(value, &options->due))
        return UsageError(
            "--due takes a local time such as '2024-03-15 14:00' (or a day, "
            "'2024-03-15', meaning its end), not " +
            Quoted(value));
      options->has_due = true;
    } else if (word == "--csv" && only({"status"})) {
      options->csv = true;
    } else if (word.size() > 1 && word[0] == '-') {
      // Reached by unknown options and by known ones whose only() list lacks this command, such as
      // --csv with collect. A lone "-" has length 1 and passes as a positional word.
      return UsageError("class " + command + " has no option " + Quoted(word));
    } else {
      options->class_words.push_back(word);
    }
  }
  // Tested after the loop, so the order of the two options does not matter. "--update --existing
  // skip" passes, because skip leaves overwrite false.
  if (options->update && options->overwrite)
    return UsageError(
        "--update keeps the copy collected before, --existing overwrite does not: "
        "one of the two");
  return kExitOk;
}

// The lengths are compared first because this form of std::equal reads as many characters from b
// as a has, and would run past a shorter b.
bool SameUserId(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters for code page 437 letters above 0x7F: where char is signed they are
           // negative, and toupper is undefined for such values.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// A host path's last name.
std::string BaseName(const std::string& path) {
  // "/srv/week1/quiz.txt" gives "quiz.txt"; a path without a slash is returned whole, and one that
  // ends in a slash gives "".
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A teacher's file to hand out: its host path, the name it takes in a
// home (its own), its length, DOS date and time and SHA-256, and the look
// taken before it was hashed; or why it cannot be handed out.
struct TeacherFile {
  std::string host;
  std::string name;
  uint64_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  std::string sha256;
  // Handed to CopyInto for every student, which ties each copy to the bytes that were hashed once
  // at the start.
  platform::DosFileLook look;
  // Empty for a file that can be handed out. With a reason in it, the file stays in the list to be
  // reported, but Handout leaves it out of the copying, the byte total and the record.
  std::string refused;
};

// Reads the teacher's files: names, lengths, dates and hashes. A name a
// home cannot take as it is (not UTF-8 text, a control character) is
// refused; two files of one name are a usage error.
int ReadTeacherFiles(const std::vector<std::string>& paths, std::vector<TeacherFile>* files) {
  // A file that cannot be used does not stop the others; it is stored with its reason. Two files
  // of one name do stop the whole command, because the second would land on the first in every
  // home.
  for (const std::string& path : paths) {
    TeacherFile file;
    file.host = path;
    file.name = BaseName(path);
    if (!platform::DosLongNameAllowed(file.name.c_str())) {
      file.refused =
          "its name cannot be written in a home (not UTF-8 text, or a control "
          "character in it): rename it";
      files->push_back(file);
      continue;
    }
    // Marks "not opened", so that the close below runs only when the open gave a handle, even if a
    // later step failed.
    uint16_t handle = platform::kDosNoHandle;
    uint16_t code = platform::DosOpenHostFile(path.c_str(), &handle);
    // The look has to come before the hash. A change made while the file is being hashed then
    // shows as a difference when CopyInto looks again; a look taken afterwards would hide it.
    if (code == 0) code = platform::DosLookAtFile(handle, &file.look);
    if (code == 0) file.sha256 = Sha256Of(handle, &code);
    if (code == 0) code = platform::DosGetFileTime(handle, &file.time, &file.date);
    // The close keeps an earlier failure's code and otherwise adds its own, so a failed close
    // refuses the file as well.
    if (handle != platform::kDosNoHandle) code = CloseAfter(handle, code);
    file.size = file.look.bytes;
    // The path given to Reason is empty because this is a host path with no drive letter from
    // which a share could be named.
    if (code != 0)
      file.refused = "cannot read " + Quoted(path) + ": " + Reason(code, "");
    else if (file.size > platform::kDosFileBytesMax)
      file.refused = SizeText(file.size) + ", more than a DOS file can hold (4 GiB - 1)";
    // Also runs for a file refused for reading or size, so a clash of names is reported before
    // anything else is said of the files.
    for (const TeacherFile& other : *files)
      if (other.name == file.name)
        return UsageError(Quoted(other.host) + " and " + Quoted(path) + " are both " +
                          Quoted(file.name) + " in a home");
    files->push_back(file);
  }
  return kExitOk;
}

}  // namespace

std::string Student::Label() const {
  // A roster entry without a user ID still gets a usable label, for example "(no user ID) (Adams,
  // Grace)".
  return FromCodePage437(user_id.empty() ? "(no user ID)" : user_id) + " (" +
         FromCodePage437(name) + ")";
}

std::string Student::Id() const { return FromCodePage437(user_id); }

int ChooseStudents(const ClassSetup& setup, const std::vector<std::string>& wanted,
                   std::vector<Student>* chosen) {
  std::vector<Student> all;
  for (int16_t i = 0; i < setup.roster.count; ++i) {
    const char* entry = setup.roster.items[i];
    // The entry is kept as a pointer into the roster, so setup must outlive the students chosen
    // from it.
    all.push_back({entry, EntryFieldCodePage437(entry, kStudentUserIdColumn, kStudentUserIdChars),
                   EntryFieldCodePage437(entry, kStudentNameColumn, kStudentNameChars)});
  }
  // Without --students the whole roster replaces *chosen, in roster order. With a list, students
  // are appended in the order they were asked for.
  if (wanted.empty()) {
    *chosen = all;
    return kExitOk;
  }
  for (const std::string& id : wanted) {
    std::string cp437;
    // The roster holds code page 437 and the command line UTF-8, so the wanted ID is converted
    // before comparing. An ID with no code page 437 form matches nobody and ends in the same error
    // as an unknown one.
    const auto found = std::find_if(all.begin(), all.end(), [&](const Student& s) {
      return platform::CodePage437FromUtf8(id, &cp437) && SameUserId(s.user_id, cp437);
    });
    if (found == all.end())
      return UsageError("the class " + setup.name + " has no student with the user ID " +
                        Quoted(id));
    // "ADAMSG,adamsg" names one student twice; comparing the entry pointers keeps the second out,
    // so that no home is worked on twice in a run.
    if (std::none_of(chosen->begin(), chosen->end(),
                     [&](const Student& s) { return s.entry == found->entry; }))
      chosen->push_back(*found);
  }
  return kExitOk;
}

Found FromFindData(const platform::DosFindData& data) {
  Found found;
  found.exists = true;
  found.attributes = data.attributes;
  found.time = data.time;
  found.date = data.date;
  found.size = data.size;
  found.name = data.long_name;
  // The two names come in different encodings: long_name is taken as it is, while the DOS name is
  // converted from code page 437, so both fields end up as UTF-8.
  found.dos = platform::Utf8FromCodePage437(data.short_name);
  return found;
}

uint16_t LookAt(const std::string& path, Found* found) {
  *found = Found();
  platform::DosFindData data;
  // Without these attribute bits a DOS search passes over hidden files, system files and
  // directories, and a name that is taken would look free to the caller.
  const uint16_t code = platform::DosLongFindFirst(
      path.c_str(), platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory,
      &data);
  // Only these two codes mean "not there". Others, a missing parent path among them, go back as
  // failures, so a caller tests the code first and found->exists second.
  if (code == platform::kDosFileNotFound || code == platform::kDosNoMoreFiles) return 0;
  if (code != 0) return code;
  *found = FromFindData(data);
  return 0;
}

std::string Within(const std::string& folder, const std::string& name) {
  // "H:\CLASS" and "X" give "H:\CLASS\X"; "H:\" and "H:" get no further backslash, and an empty
  // folder gives the name alone.
  return folder + (folder.empty() || folder.back() == '\\' || folder.back() == ':' ? "" : "\\") +
         name;
}

bool StudentHome(const std::string& class_dir, const Student& student, Home* home,
                 std::string* why) {
  // The checks run from the roster entry outwards: a key, one valid DOS name, a path that fits,
  // and last the look at the disk. *home is filled before that look, so it is to be used only when
  // the result is true.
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
  // JoinPath writes into this fixed DOS path buffer and reports a path that does not fit, which
  // becomes the message about 63 characters.
  char path[platform::kDosPathBytes];
  if (!JoinPath(class_dir.c_str(), name, path)) {
    *why = "the home directory's path is longer than 63 characters";
    return false;
  }
  home->dos = path;
  home->path = platform::Utf8FromCodePage437(home->dos);
  Found found;
  const uint16_t code = LookAt(home->path, &found);
  // A share gone is not a home that is missing.
  if (code == platform::kDosNetworkDeviceGone) {
    *why = Reason(code, home->dos);
    return false;
  }
  // Any other failed look is reported as a missing home too, and so is a plain file standing under
  // the home's name.
  if (code != 0 || !found.exists || (found.attributes & platform::kAttrDirectory) == 0) {
    *why = "no home directory " + Quoted(home->dos);
    return false;
  }
  return true;
}

std::string Reason(uint16_t code, const std::string& path) {
  // The first two codes are this tool's own and mean nothing to DosErrorMessage, so they must be
  // caught before the last line. The ones after them replace the general DOS wording with what it
  // means for these commands.
  if (code == kSameFile) return "it is the teacher's own file";
  if (code == kSourceChanged) return "the file changed while it was copied";
  if (code == platform::kDosLinkRefused) return "is a link to another user's file; not collected";
  if (code == platform::kDosInvalidName)
    return "the name cannot be written here (not UTF-8 text, or a control character in it)";
  if (code == platform::kDosFileExists) return "a file of that name is there";
  std::string volume;
  std::string folder;
  // The length test guards path[1], as several callers pass an empty path. Without a drive letter,
  // or when DriveShare finds no share for it, the plain sentence below is used.
  if (code == platform::kDosNetworkDeviceGone && path.size() >= 2 && path[1] == ':' &&
      platform::DriveShare(path[0], &volume, &folder))
    return "the share " + volume + " at " + Quoted(folder) + " cannot be reached";
  if (code == platform::kDosNetworkDeviceGone) return "the network share cannot be reached";
  return DosErrorMessage(code);
}

std::string SizeText(uint64_t bytes) {
  return std::to_string(bytes) + " bytes (" + ByteCount(bytes) + ")";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out;
  // The separator goes in front of every item but the first, so an empty list gives "[]".
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + Json(item);
  return "[" + out + "]";
}

std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
  return list;
}

std::string Sha256Of(uint16_t handle, uint16_t* code) {
  uint8_t digest[32];
  uint64_t bytes = 0;
  *code = platform::DosFileSha256(handle, digest, &bytes);
  // A digest is used only when the read succeeded, so an empty string stands for "no hash", which
  // the JSON report writes as null.
  return *code == 0 ? HexDigest(digest) : std::string();
}

namespace {

// Why a copy was refused before anything was written: the source is
// longer than a DOS file or than the free space where it goes (28 from the
// create); "" when neither (a disk that filled up, say).
std::string TooLarge(uint16_t source, const std::string& path) {
  uint64_t bytes = 0;
  uint64_t free_bytes = 0;
  // Asks again what the create already refused, this time to get the two sizes for the message.
  // Any other answer returns "", and CopyInto falls back on Reason.
  if (platform::DosCopyFits(source, path.c_str(), &bytes, &free_bytes) != platform::kDosDiskFull)
    return "";
  const std::string size = SizeText(bytes);
  // Tested before the free space, because a file over the DOS limit would be refused however much
  // room there was.
  if (bytes > platform::kDosFileBytesMax)
    return size + ", more than a DOS file can hold (4 GiB - 1); nothing was written";
  return size + ", more than the " + ByteCount(free_bytes) +
         " free where it goes; nothing was written";
}

}  // namespace

uint16_t CopyInto(uint16_t source, const std::string& path, uint16_t options,
                  const platform::DosFileLook& before, std::string* why) {
  uint32_t copied = 0;
  uint32_t position = 0;
  // The handle may have been read before, by hashing for example, and the copy would otherwise
  // begin wherever that left the position.
  uint16_t code = platform::DosSeek(source, 0, platform::kSeekSet, &position);
  uint16_t to = platform::kDosNoHandle;
  bool same_file = false;
  if (code == 0)
    code = platform::DosLongCreateReplacement(source, path.c_str(), &to, &same_file, options);
  // The create reports this case through the flag and not through its code, so it is turned into a
  // failure here, before any data is copied.
  if (code == 0 && same_file) code = kSameFile;
  if (code != 0) {
    *why = code == platform::kDosDiskFull ? TooLarge(source, path) : "";
    if (why->empty()) *why = Reason(code, path);
    return code;
  }
  code = platform::DosCopyFileData(source, to, &copied);
  // Checked once the last byte is read, against both the earlier look and the number of bytes
  // copied. If someone adds a line to the source after it was hashed, the look differs and the
  // replacement is discarded instead of committed.
  if (code == 0 && !platform::DosUnchangedSince(source, before, copied)) code = kSourceChanged;
  uint16_t time = 0;
  uint16_t date = 0;
  // The date and time go on before the commit, so a failure to set them can still discard the
  // replacement.
  if (code == 0) code = platform::DosGetFileTime(source, &time, &date);
  if (code == 0) code = platform::DosSetFileTime(to, time, date);
  if (code == 0)
    code = platform::DosCommitReplacement(to);
  else
    platform::DosDiscardReplacement(to);
  // Placed after the commit so that its own failure gets a reason as well. The code of a discard
  // is not looked at; the failure that led to it is the one reported.
  if (code != 0) *why = Reason(code, path);
  return code;
}

uint16_t CloseAfter(uint16_t handle, uint16_t code) {
  const uint16_t closed = platform::DosClose(handle);
  // The earlier failure wins, being the cause. After a success the close's code counts, since a
  // close can be the first to report a write that failed.
  return code != 0 ? code : closed;
}

void CloseReadFile(uint16_t handle) { (void)platform::DosClose(handle); }

std::string KeptBack(uint16_t code, const std::string& what, const std::string& backup,
                     const std::string& path) {
  if (code == 0) return "";
  return "; " + what + " stays as " + Shown(backup) + " (" + Reason(code, path) + ")";
}

bool IsNumberedBackup(const std::string& name) {
  if (name.size() < 4 || name.back() != '~') return false;
  // The search starts before the closing "~". In "QUIZ2.TXT.~12~", 14 characters long, the mark is
  // found at 9 and the digits are checked at 11 and 12. "X.~~" has its mark at 1, leaving no room
  // for a digit, and is turned down.
  const size_t mark = name.rfind(".~", name.size() - 2);
  if (mark == std::string::npos || mark + 2 >= name.size() - 1) return false;
  for (size_t i = mark + 2; i + 1 < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

uint16_t NumberedBackup(const std::string& folder, const std::string& name, std::string* backup) {
  const std::string stem = name + ".~";
  // Starting from 0 makes the first backup number 1. Gaps are not filled: with .~1~ and .~3~ in
  // the folder the next is .~4~.
  unsigned long highest = 0;
  platform::DosFindData data;
  const std::string pattern = Within(folder, "*");
  // Hidden files, system files and directories are included because they occupy a name just as an
  // ordinary file does.
  uint16_t code = platform::DosLongFindFirst(
      pattern.c_str(), platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory,
      &data);
  for (; code == 0; code = platform::DosLongFindNext(&data)) {
    const std::string there = data.long_name;
    if (there.size() > stem.size() && there.compare(0, stem.size(), stem) == 0 &&
        IsNumberedBackup(there) && there.size() - stem.size() <= 10)
      highest = std::max(highest, std::stoul(there.substr(stem.size())));
  }
  if (code != platform::kDosNoMoreFiles) return code;  // a search of "*" ends so, found or not
  *backup = stem + std::to_string(highest + 1) + "~";
  return 0;
}

bool FolderName(const std::string& user_id, std::string* folder) {
  *folder = platform::Utf8FromCodePage437(user_id);
  // "." and ".." would mean the parent folder itself or the one above it, not a folder for one
  // student.
  if (folder->empty() || *folder == "." || *folder == "..") return false;
  for (char c : *folder)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

char FreeDriveLetter() {
  // Runs from Z down to D, so A, B and C are not offered. When all of those are in use the result
  // is 0, which a caller must test before using it as a letter.
  for (char letter = 'Z'; letter > 'C'; --letter)
    if (!platform::DriveExists(letter)) return letter;
  return 0;
}

std::string FolderNotMade(const std::string& folder, uint16_t code) {
  // DOS has only "path not found" for a file that stands where the folder
  // should be.
  const bool file_in_way =
      code == platform::kDosPathNotFound && platform::HostFolderProblem(folder) == "not a folder";
  // Needs its own text, because Reason words this code for a student's file that was not
  // collected.
  if (code == platform::kDosLinkRefused)
    return "cannot use the folder " + Quoted(folder) +
           ": it is a symbolic link, which is not followed; nothing was written through it";
  return "cannot make the folder " + Quoted(folder) + ": " +
         (file_in_way ? std::string("a file of that name is in the way") : Reason(code, ""));
}

std::string LateFor(const CopyOptions& options, uint16_t date, uint16_t time, int64_t* seconds) {
  *seconds = 0;
  if (!options.has_due) return "";
  // Both times are counted in seconds, so their difference is the lateness itself. A file of
  // 14:00:02 against a due time of 14:00:00 is 2 seconds late; one of exactly 14:00:00 is on time.
  const int64_t late = WallTimeOfDos(date, time).seconds - options.due.seconds;
  if (late <= 0) return "";
  *seconds = late;
  return "late by " + LateText(late);
}

int Handout(const CopyOptions& options, const ClassSetup& setup,
            const std::vector<Student>& students, bool json) {
  // For a hand-out, what SetUpClass leaves in setup.arguments are the host paths of the teacher's
  // files.
  if (setup.arguments.empty())
    return UsageError("class handout takes the class name and the files to hand out");
  std::vector<TeacherFile> files;
  // Each file is hashed once, before the first student; the copies are then checked against that
  // look and are not hashed again.
  if (int status = ReadTeacherFiles(setup.arguments, &files); status != kExitOk) return status;

  struct Outcome {
    std::vector<std::string> copied, skipped;  // user IDs
    std::string failed;                        // JSON: the user IDs and why
    size_t failures = 0;
    std::vector<std::string> lines;  // what is said of each student
    RecordLine record;
  };
  // Runs parallel to files: outcomes[f] belongs to files[f] throughout, so refused files keep an
  // unused place.
  std::vector<Outcome> outcomes(files.size());
  uint64_t total_bytes = 0;
  const std::string when = platform::LocalTimeNowText();
  for (size_t f = 0; f < files.size(); ++f) {
    const TeacherFile& file = files[f];
    // A file of 1,000 bytes for 30 students adds 30,000. The loop below counts done_bytes by the
    // same rule, without refused files, so the two meet at the end.
    if (file.refused.empty()) total_bytes += file.size * students.size();
    // The empty list at the end is filled during the loop with one pair of user ID and result per
    // student.
    outcomes[f].record = {
        when, "handout", "", file.name, file.size, DateText(file.date, file.time), file.sha256, {}};
  }
  ProgressLine progress(!options.quiet && !options.dry_run, static_cast<int>(students.size()),
                        total_bytes);
  uint64_t done_bytes = 0;
  const char* would = options.dry_run ? "would be " : "";
  for (size_t s = 0; s < students.size(); ++s) {
    const Student& student = students[s];
    const std::string id = student.Id();
    Home home;
    std::string home_problem;
    // Looked up once per student. A missing home then fails each usable file for that student, and
    // the run goes on with the next.
    const bool has_home = StudentHome(setup.class_dir, student, &home, &home_problem);
    for (size_t f = 0; f < files.size(); ++f) {
      const TeacherFile& file = files[f];
      Outcome& outcome = outcomes[f];
      // Keeps the count, the JSON, the text line and the record in step. It does not leave the
      // loop, so the checks that use it follow it with continue.
      auto fail = [&](const std::string& why) {
        ++outcome.failures;
        outcome.failed += std::string(outcome.failed.empty() ? "" : ", ") +
                          "{\"user_id\": " + Json(id) + ", \"reason\": " + Json(why) + "}";
        outcome.lines.push_back("  failed   " + student.Label() + ": " + why);
        outcome.record.to.emplace_back(id, "failed");
      };
      // A refused file is counted once in the final tally and not once per student.
      if (!file.refused.empty()) continue;
      // Added before the outcome is known, so that skipped and failed copies move the progress on
      // too.
      done_bytes += file.size;
      if (!has_home) {
        fail(home_problem);
        continue;
      }
      const std::string destination = Within(home.path, file.name);
      Found there;
      if (const uint16_t code = LookAt(destination, &there); code != 0) {
        fail(Reason(code, home.dos));
        continue;
      }
      // Stands before the skip test; otherwise a directory of that name would be reported as the
      // student having the file already.
      if (there.exists && (there.attributes & platform::kAttrDirectory) != 0) {
        fail("a directory " + Quoted(Within(home.dos, there.name)) + " is in the way");
        continue;
      }
      // Stands before the read-only test, so without --existing overwrite a read-only file counts
      // as skipped and not as failed.
      if (there.exists && !options.overwrite) {
        outcome.skipped.push_back(id);
        outcome.lines.push_back("  skipped  " + student.Label() + ": has " + there.name +
                                " already (--existing overwrite replaces it)");
        outcome.record.to.emplace_back(id, "skipped");
        continue;
      }
      if (there.exists && (there.attributes & platform::kAttrReadOnly) != 0) {
        fail("the student's " + there.name + " is read-only");
        continue;
      }
      // Placed after all the looks, so a dry run foretells the same skips and failures they find.
      // Trouble that only opening or writing would meet does not show in it.
      if (options.dry_run) {
        outcome.copied.push_back(id);
        outcome.lines.push_back(std::string(there.exists ? "  replace  " : "  copy     ") +
                                student.Label());
        continue;
      }
      uint16_t source = platform::kDosNoHandle;
      std::string why;
      uint16_t code = platform::DosOpenHostFile(file.host.c_str(), &source);
      if (code != 0)
        why = Reason(code, "");
      else
        code = CloseAfter(source, CopyInto(source, destination, platform::kReplaceForFolderOwner,
                                           file.look, &why));
      if (code != 0) {
        // An existing file is named as it stands in the home, which may be spelled differently
        // from the teacher's name for it.
        fail("cannot write " + Quoted(Within(home.dos, there.exists ? there.name : file.name)) +
             ": " + (why.empty() ? Reason(code, home.dos) : why));
      } else {
        outcome.copied.push_back(id);
        outcome.record.to.emplace_back(id, there.exists ? "replaced" : "copied");
      }
      progress.Update(static_cast<int>(s), done_bytes);
    }
    // The continues above skip the update inside the loop, so this one brings the line up to date
    // and counts the student as finished.
    progress.Update(static_cast<int>(s + 1), done_bytes);
  }
  progress.Finish();

  // The record, with the class on the share: what each student was given.
  std::string record_problem;
  if (!options.dry_run) {
    std::vector<RecordLine> lines;
    for (size_t f = 0; f < files.size(); ++f)
      if (files[f].refused.empty()) lines.push_back(outcomes[f].record);
    std::string written;
    const std::string class_dir = platform::Utf8FromCodePage437(setup.class_dir);
    // A record that cannot be written does not undo the copies; the problem is kept until the
    // results have been printed.
    if (const uint16_t code = WriteRecord(class_dir, lines, &written); code != 0)
      record_problem = "the record of this hand-out could not be written (" +
                       Quoted(RecordFolder(setup.class_dir)) + ": " +
                       Reason(code, setup.class_dir) +
                       "): class status and collect will not know of it";
  }

  size_t failures = 0;
  std::string items;
  for (size_t f = 0; f < files.size(); ++f) {
    const TeacherFile& file = files[f];
    const Outcome& outcome = outcomes[f];
    // With one refused file and another that failed for 2 students the sum is 3, however large the
    // class is.
    failures += outcome.failures + (file.refused.empty() ? 0 : 1);
    if (json) {
      items += std::string(items.empty() ? "" : ", ") + "{\"file\": " + Json(file.name) +
               ", \"source\": " + Json(file.host) + ", \"bytes\": " + std::to_string(file.size) +
               ", \"copied\": " + JsonList(outcome.copied) +
               ", \"skipped\": " + JsonList(outcome.skipped) + ", \"failed\": [" + outcome.failed +
               "], \"refused\": " + (file.refused.empty() ? "null" : Json(file.refused)) +
               ", \"sha256\": " + (file.sha256.empty() ? "null" : Json(file.sha256)) + "}";
      continue;
    }
    if (!file.refused.empty()) {
      std::cout << Shown(file.name) << ": refused, " << Shown(file.refused) << "\n";
      continue;
    }
    std::cout << Shown(file.name) << ": " << outcome.copied.size() << " " << would << "copied, "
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
  // Its result is dropped because the lines below choose the exit code, and copies that failed are
  // still reported after it. Either problem alone is enough for kExitRefused.
  if (!record_problem.empty()) Fail(kExitRefused, record_problem);
  if (failures == 0) return record_problem.empty() ? kExitOk : kExitRefused;
  return Fail(kExitRefused, options.dry_run ? Count(failures, "copy", "copies") + " would fail"
                                            : Count(failures, "copy", "copies") + " failed");
}

bool IsClassCopyCommand(const std::string& subcommand) {
  // This list, the only() lists in ParseCopyOptions and the dispatch in ClassCopyCommand have to
  // agree when a command is added.
  return subcommand == "handout" || subcommand == "collect" || subcommand == "status" ||
         subcommand == "return";
}

// Options are parsed before the class is set up, and students are chosen from its roster after
// that, so a mistyped option is reported first. setup stays alive here for as long as the students
// point into it.
int ClassCopyCommand(const Words& words, bool json) {
  CopyOptions options;
  if (int status = ParseCopyOptions(words, &options); status != kExitOk) return status;
  ClassSetup setup;
  if (int status = SetUpClass(options.class_words, &setup); status != kExitOk) return status;
  std::vector<Student> students;
  if (int status = ChooseStudents(setup, options.students, &students); status != kExitOk)
    return status;
  // Searches of our own, in a DTA of our own.
  static uint8_t dta[platform::DtaLayout::kBytes];
  // DOS keeps the address of the transfer area and not a copy of it, hence the static buffer. It
  // is set before the dispatch because the commands search the homes.
  platform::DosSetDta(dta);
  if (words[0] == "handout") return Handout(options, setup, students, json);
  if (words[0] == "collect") return Collect(options, setup, students, json);
  if (words[0] == "return") return Return(options, setup, students, json);
  // Whatever is not one of the three above ends here, so a new subcommand needs its own test
  // before this line.
  return Status(options, setup, students, json);
}

}  // namespace netshell
