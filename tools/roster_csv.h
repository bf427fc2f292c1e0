// A class roster exported from a spreadsheet (CSV) turned into the students
// of a student file: a pure reader, bytes in and records out, with every
// refused row and why. It reads UTF-8 with or without a byte-order mark,
// CR LF or LF line ends, comma- or semicolon-separated fields, and quoted
// fields with "" for a quote and line ends inside, as spreadsheets write
// them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace netshell {

inline constexpr size_t kRosterNameChars = 25;
inline constexpr size_t kRosterUserIdChars = 10;
inline constexpr size_t kStudentRecordBytes = 51;   // 49 data bytes, CR, LF
inline constexpr size_t kRosterMaxStudents = 642;   // a student file stays below 32768 bytes
inline constexpr size_t kRosterMaxBytes = 1 << 20;  // a larger CSV is refused unread

// Which header columns hold the name and the user ID. Empty: found by the
// usual header names ("Name", "Student Name", "Last Name" and "First
// Name"; "User ID", "Username", "Login", "ID"), without regard to case,
// blanks, "_" and "-".
struct RosterColumns {
  std::string name;
  std::string user_id;
};

// One accepted student, in code page 437: the name cut to 25 characters,
// the user ID in upper case.
struct RosterStudent {
  int line = 0;  // where its row starts in the CSV, from 1
  std::string name;
  std::string user_id;
  bool name_cut = false;
};

struct RefusedRow {
  int line = 0;
  std::string reason;  // may quote the row's text: show it escaped
};

struct RosterImport {
  std::vector<RosterStudent> students;
  std::vector<RefusedRow> refused;
  std::string error;  // a fault of the whole file (no header, no such column); empty if none
};

// Reads the CSV. Rows are checked in order; a user ID is at most 10
// characters of A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~ (what stands in
// a DOS name and the server's), and neither it nor the home directory name
// it gives may repeat an earlier row's. Rows whose fields are all empty are
// skipped.
RosterImport ReadRosterCsv(std::string_view csv, const RosterColumns& columns);

// The student file: one 51-byte record per student (a 5-digit number,
// the name in bytes 5-29, the user ID in 38-47, CR LF).
std::string StudentFileBytes(const std::vector<RosterStudent>& students);

// UTF-8 text in code page 437: false (and *bad the first character that
// cannot be written, as UTF-8) when a character is not in it, is a control
// character, or the bytes are not UTF-8. U+00A0 becomes a blank.
bool ToCodePage437(std::string_view utf8, std::string* cp437, std::string* bad);

}  // namespace netshell
