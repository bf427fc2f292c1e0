// What netshell's whole-class commands share (class handout, collect,
// status and return; class_copy_commands.cpp and the files beside it): the
// options, the students chosen, a student's home, the long-name look at a
// file, the one copy that is whole or refused, and the messages for what
// failed. Files in the homes are named by their host names as they are
// (the DOS layer's long-name services), homes by their DOS names, as
// handout reaches them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tools/commands.h"
#include "tools/due_time.h"

namespace netshell {

// The copy's own failures, beside the DOS codes.
inline constexpr uint16_t kSameFile = 0xFF00;       // source and destination are one file
inline constexpr uint16_t kSourceChanged = 0xFF01;  // the source moved during the copy

struct CopyOptions {
  Words class_words;  // for SetUpClass: the subcommand, positional words, class options
  std::vector<std::string> students;
  bool overwrite = false;      // --existing overwrite (handout, collect)
  bool skip_existing = false;  // --existing skip (return)
  bool dry_run = false;
  bool csv = false;
  bool quiet = false;
  bool update = false;             // collect --update
  bool include_untouched = false;  // collect --include-untouched
  bool has_due = false;            // --due
  WallTime due;
  std::string into;
};

struct Student {
  const char* entry;
  std::string user_id;  // code page 437, as the student file holds it
  std::string name;
  // The text that names the student in messages: "ADAMSG (Adams, Grace)".
  std::string Label() const;
  // The user ID as the record and the JSON write it.
  std::string Id() const;
};

// The students the command works on: all, or those --students names.
int ChooseStudents(const ClassSetup& setup, const std::vector<std::string>& wanted,
                   std::vector<Student>* chosen);

// A student's home: its DOS path, as handout reaches it, and the same as a
// long path (UTF-8), to which the files' host names are added.
struct Home {
  std::string dos;
  std::string path;
};
// The student's home, checked to be there; false with the reason otherwise
// (a share that cannot be reached named as such).
bool StudentHome(const std::string& class_dir, const Student& student, Home* home,
                 std::string* why);

// What a long path finds: a file or folder, its host name and DOS name.
struct Found {
  bool exists = false;
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint64_t size = 0;
  std::string name;  // the host name
  std::string dos;   // the DOS name
};
Found FromFindData(const platform::DosFindData& data);
// One entry looked up by its long path (no wildcards): 0 found or not
// there; the DOS error of a look that could not be made.
uint16_t LookAt(const std::string& path, Found* found);
// A long path of a folder and a name in it.
std::string Within(const std::string& folder, const std::string& name);

// A DOS error code as the class commands say it, the path it was met on
// naming the share for a network drive whose server is gone ("the share
// SYS at /mnt/school cannot be reached").
std::string Reason(uint16_t code, const std::string& path);
// A file's size as a message gives it: "1099511627776 bytes (1.1 TB)".
std::string SizeText(uint64_t bytes);
std::string JsonList(const std::vector<std::string>& items);
// Names joined by blanks ("QUIZ2.TXT essay.docx"), as the reports list them.
std::string Listed(const std::vector<std::string>& names);

// The SHA-256 of an open file as 64 hex digits; "" with *code on failure.
std::string Sha256Of(uint16_t handle, uint16_t* code);
// Copies the open source into the long path through the safe replace
// (options: whose the copy is), with the source's DOS date and time. The
// copy is whole or refused: the source is read to its end, and a fresh look
// at it after the last byte must find what `before` found (taken before
// the source was hashed, so the copy holds the bytes hashed). 0, or the
// failure's code with *why.
uint16_t CopyInto(uint16_t source, const std::string& path, uint16_t options,
                  const platform::DosFileLook& before, std::string* why);
uint16_t CloseAfter(uint16_t handle, uint16_t code);
// Closes a file that was only read (a source hashed, looked at or copied
// from): what it gave is known whole and nothing of it can be lost, so the
// close's code is let go.
void CloseReadFile(uint16_t handle);
// The next numbered backup name of `name` in the folder (a long path), as
// `cp --backup=numbered` names them: NAME.~N~, N one more than the highest
// there. 0, or the DOS code of a folder that could not be searched.
uint16_t NumberedBackup(const std::string& folder, const std::string& name, std::string* backup);
// Whether a name is one of those backups (NAME.~N~).
bool IsNumberedBackup(const std::string& name);
// What a report adds when a file moved aside as backup for a copy that
// then failed could (code 0) or could not be put back under its name: ""
// or "; <what> stays as <backup> (<reason>)". path names the drive for the
// reason.
std::string KeptBack(uint16_t code, const std::string& what, const std::string& backup,
                     const std::string& path);

// A user ID as the name of a host folder: its letters as UTF-8; false for
// what cannot be one name of a host folder.
bool FolderName(const std::string& user_id, std::string* folder);
// A drive letter no drive uses, for a host folder of the teacher's.
char FreeDriveLetter();
// Why a host folder for the teacher's copies could not be made or used.
std::string FolderNotMade(const std::string& folder, uint16_t code);
// How late a file of this date and time is for the due time: "" when on
// time; *seconds gets the lateness.
std::string LateFor(const CopyOptions& options, uint16_t date, uint16_t time, int64_t* seconds);

int Handout(const CopyOptions& options, const ClassSetup& setup,
            const std::vector<Student>& students, bool json);
int Collect(const CopyOptions& options, const ClassSetup& setup,
            const std::vector<Student>& students, bool json);
int Status(const CopyOptions& options, const ClassSetup& setup,
           const std::vector<Student>& students, bool json);
int Return(const CopyOptions& options, const ClassSetup& setup,
           const std::vector<Student>& students, bool json);

}  // namespace netshell
