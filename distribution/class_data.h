// The class the program works on: the command line, the class description,
// the student file read into the Roster, the teacher's start directory, and
// the two objects every message needs (PanelBuffer and PanelOpen).
#pragma once
#include <cstdint>

#include "platform/dos/dos_limits.h"

constexpr int kStudentEntryBytes = 51;  // 50 display columns and the NUL
constexpr int kStudentNameColumn = 0;
constexpr int kStudentNameChars = 25;
constexpr int kStudentUserIdColumn = 40;
constexpr int kStudentUserIdChars = 10;
constexpr int kHomeDirNameChars = 12;  // "\" 8 "." 2
constexpr int kClassDescriptionChars = 80;
constexpr int kClassDescriptionScanBytes = 128;
constexpr long kStudentFileLimitBytes = 32768;  // the file is read in one piece
constexpr int kStartDirChars = 62;
// The header shown above student lines: "User ID" stands at column 40.
constexpr const char* kStudentHeader =
    "Student Name\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4User ID";
constexpr int kArgumentCount = 5;

// One student laid out as one list line: name in columns 0-24, blanks,
// user ID in columns 40-49, NUL in column 50.
struct StudentEntry {
  char text[kStudentEntryBytes];
};

// The class in file order. items[i] is the text of StudentEntry i, so the
// array can be handed to the pick list as it is. Built once, never changed.
struct Roster {
  int16_t count = 0;
  const char** items = nullptr;
};

struct ClassData {
  char class_dir[platform::kDosPathBytes] = {};  // ClassDir: "H:" + argument 4
  char start_dir[platform::kDosPathBytes] = {};  // StartDir: drive, ":\", current directory
  char class_description[kClassDescriptionChars + 1] = {};  // ClassDescription
  char student_file[platform::kDosPathBytes] = {};          // argument 5
  Roster roster;
  uint8_t* panel_buffer = nullptr;  // PanelBuffer, 8192 bytes from the DOS heap
};

// Fills class_dir, start_dir, class_description and the roster and
// allocates the panel buffer. On failure the reason has been shown (a
// message panel answered with Esc, or the no-memory text on standard
// output) and false is returned.
bool LoadClassData(int argc, char** argv, ClassData& data, bool& panel_open);

// Reads "T:" + class_name + ".ITM" and keeps the text between its first ":"
// and its first "^" (within the first 128 bytes), cut to max_chars.
bool ReadClassDescription(const char* class_name, char* description, int max_chars,
                          bool& panel_open, uint8_t* panel_buffer);

// Builds the roster from the student file's data as read in text mode
// (CR LF already LF, nothing after a Ctrl-Z): one student for each line
// that holds a name or a user ID, with LF or CR LF line ends and whatever
// the lines' lengths; blank lines give none. A rest after the last LF is a
// line only when cut_by_ctrl_z (a Ctrl-Z ended the data there). Returns 0
// or ErrorCode 102.
int BuildRoster(const char* data, long data_bytes, bool cut_by_ctrl_z, Roster& roster);

// Opens, measures, reads and parses the student file as the program reads
// it at start-up. Returns 0 or the ErrorCode of the first failure (7, 11,
// 10, 102, 6, 8; LastDosError holds the DOS error of a failed call); -1 for
// a file of 32768 bytes or more.
int LoadStudentFile(const char* path, Roster& roster);

// Finds the class description in the first bytes of its file: the text
// after the first ":" up to the first "^", cut to max_chars. Returns 0, or
// ErrorCode 118 when a delimiter is missing or the "^" comes first.
int FindClassDescription(const char* bytes, long count, char* description, int max_chars);

// Gives the Roster's entries and array back to the heap (the program keeps
// its Roster to the end; tests and the fuzz target do not).
void FreeRoster(Roster& roster);

// Twelve characters and a NUL: "\" + user ID characters with "." at
// position 9 and "_" from the first blank or NUL of the user ID on.
// Returns whether that is one 8.3 component in the class directory: a user
// ID holding "\", ":", ".", a wildcard, a control byte or any other
// character DOS refuses in names gives a student without a reachable home,
// whom no copy, mapping or tool may follow out of the class directory.
bool HomeDirName(const char* entry, char* name13);

// The current drive's letter, ":\" and the DOS current directory; false
// when it cannot be obtained or the result is longer than 62 characters.
bool StartDir(char* start_dir64);

// "H:" + argument 4; false when the result would not fit in 63 characters.
bool ClassDir(const char* argument4, char* class_dir64);
