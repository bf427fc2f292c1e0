// One record of the student file, the class roster as the class's files
// hold it: a fixed line of 49 data bytes and CR LF. Its layout is named
// here once, with its one writer (the roster import, and the tests' and
// benchmarks' student files) and its one reader (the Roster handout
// builds, which class check and the whole-class commands read too).
#pragma once
#include <string_view>

#include "distribution/class_data.h"

struct StudentRecordLayout {
  // The record's number, five digits: written, never read.
  static constexpr long kNumber = 0;
  static constexpr long kNumberChars = 5;
  // The student's name and user ID, blank-padded; the entry takes them as
  // they stand (kStudentNameColumn, kStudentUserIdColumn).
  static constexpr long kName = 5;
  static constexpr long kNameChars = kStudentNameChars;
  static constexpr long kUserId = 38;
  static constexpr long kUserIdChars = kStudentUserIdChars;
  static constexpr long kDataBytes = 49;
  static constexpr long kBytes = kDataBytes + 2;  // CR LF
};

// The most records a student file holds: it stays below 32768 bytes.
constexpr long kStudentRecordsMax = (kStudentFileLimitBytes - 1) / StudentRecordLayout::kBytes;

// Writes the record of one student: its number (from 1; modulo 100000)
// in five digits, the name and the user ID cut to their fields and blank-padded,
// blanks between them, CR LF.
void WriteStudentRecord(long number, std::string_view name, std::string_view user_id,
                        char (&record)[StudentRecordLayout::kBytes]);

// Whether a student line (one record up to its LF, as text mode reads it;
// line_bytes may be shorter or longer than a record) holds a student: a
// character other than a blank in its name or its user ID, up to the
// line's end or a NUL in the field.
bool StudentRecordHoldsAStudent(const char* line, long line_bytes);

// The entry of the student a line holds: columns 0-49 blank, NUL at column
// 50, the name at column 0 and the user ID at column 40. Bytes past the
// line's end stay blanks; a NUL inside a field ends its copy and fills the
// rest of that field with NUL bytes. Nothing past line_bytes is read.
void ReadStudentRecord(const char* line, long line_bytes, StudentEntry* entry);
