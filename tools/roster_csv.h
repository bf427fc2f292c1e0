// A class roster exported from a spreadsheet (CSV) turned into the students
// of a student file: a pure reader, bytes in and records out, with every
// refused row and why. It reads UTF-8 with or without a byte-order mark,
// CR LF or LF line ends, comma- or semicolon-separated fields, and quoted
// fields with "" for a quote and line ends inside, as spreadsheets write
// them. A name with letters code page 437 lacks is stored with their
// nearest letters (the C library's transliteration), and the row says so.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "distribution/student_record.h"

namespace netshell {

inline constexpr size_t kRosterNameChars = StudentRecordLayout::kNameChars;
inline constexpr size_t kRosterUserIdChars = StudentRecordLayout::kUserIdChars;
inline constexpr size_t kRosterMaxStudents = kStudentRecordsMax;  // 642
inline constexpr size_t kRosterMaxBytes = 1 << 20;                // a larger CSV is refused unread

// Which header columns hold the name and the user ID. Empty: found by the
// usual header names in English ("Name", "Student Name", "Last Name" and
// "First Name"; "User ID", "Username", "Login", "ID") and as German,
// French, Spanish, Italian, Dutch, Polish and Portuguese exports give them
// ("Nachname", "Vorname", "Benutzername"; "Nom", "Prénom", "Identifiant";
// "Nazwisko", "Imię", "Login" ...), without regard to case, blanks, "_",
// "-", "." and apostrophes. With first_name too, name is the last name's
// column, and the two are written "Last, First".
struct RosterColumns {
  std::string name;
  std::string first_name;
  std::string user_id;
};

// One accepted student, in code page 437: the name cut to 25 characters,
// the user ID in upper case.
struct RosterStudent {
  int line = 0;  // where its row starts in the CSV, from 1
  std::string name;
  std::string user_id;
  bool name_cut = false;
  std::string original;                     // the name as the CSV has it (UTF-8)
  std::vector<std::string> transliterated;  // its letters code page 437 lacks, each once
  bool letters_lost = false;  // "?" or U+FFFD where a letter stood (an earlier export's loss)
};

struct RefusedRow {
  int line = 0;
  std::string reason;  // may quote the row's text: show it escaped
};

struct RosterImport {
  std::vector<RosterStudent> students;
  std::vector<RefusedRow> refused;
  std::string error;  // a fault of the whole file (no header, no such column); empty if none
  std::vector<std::string> warnings;  // about the whole file (a half name: one name column)
};

// The bytes of a CSV file as UTF-8. encoding empty: UTF-8 (a byte-order
// mark dropped), or UTF-16 when the file starts with its byte-order mark;
// bytes that are not UTF-8 give one error naming the likely encoding and
// the fix. Otherwise an iconv encoding name ("windows-1252").
struct RosterText {
  std::string utf8;
  std::string error;  // empty if none
};
RosterText DecodeRosterCsv(std::string_view bytes, const std::string& encoding);

// Reads the CSV. Rows are checked in order; a user ID is at most 10
// characters of A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~ (what stands in
// a DOS name and the server's), and neither it nor the home directory name
// it gives may repeat an earlier row's. Rows whose fields are all empty are
// skipped. strict: a name with a letter code page 437 lacks is refused
// instead of transliterated, and so is one that holds "?" or U+FFFD (its
// letters probably lost before export; otherwise stored with "?" and
// reported).
RosterImport ReadRosterCsv(std::string_view csv, const RosterColumns& columns, bool strict = false);

// The student file: one record per student, numbered from 1
// (WriteStudentRecord).
std::string StudentFileBytes(const std::vector<RosterStudent>& students);

// UTF-8 text in code page 437: false (and *bad the first character that
// cannot be written, as UTF-8) when a character is not in it, is a control
// character, or the bytes are not UTF-8. U+00A0 becomes a blank.
bool ToCodePage437(std::string_view utf8, std::string* cp437, std::string* bad);
// The same, with each character code page 437 lacks written with its
// nearest characters (platform::TransliterateToCodePage437) and listed,
// once each, in *transliterated. False, with *bad as above, for a character
// that has no such spelling, a control character or bytes that are not
// UTF-8.
bool ToCodePage437Transliterated(std::string_view utf8, std::string* cp437,
                                 std::vector<std::string>* transliterated, std::string* bad);

}  // namespace netshell
