// The utility drive S: (menu options 3 and 4): which student's home
// directory drive S: leads to, pointing S: at a chosen student's home, and
// taking the mapping away. S: is a permanent directory handle of the network
// shell, made and removed through the shell's client (shell_client.h).
#pragma once
#include <cstdint>

#include "distribution/class_data.h"
#include "platform/shell/shell_state.h"

constexpr int kSearchKeyBytes = 12;  // 10 characters, the "." and the NUL
// A path as the shell's length byte carries it, and its NUL.
constexpr int kShellPathBytes = static_cast<int>(platform::kMaxShellPathChars) + 1;

// The user ID of a StudentEntry (columns 40-49, up to a NUL) without its
// trailing blanks; with 9 or 10 characters a "." goes after the eighth, as
// in the student's home directory name (ABCDEFGHIJ gives ABCDEFGH.IJ).
void StudentSearchKey(const char* entry, char* key12);

// "SYS:" + the class directory without its "H:" + HomeDirName of the entry.
// False when that is longer than 63 characters, or when the user ID gives
// no home of its own (HomeDirName); nothing is written then.
bool MappingPath(const char* class_dir, const char* entry, char* path64);

// The Roster index of the student whose home directory drive S: leads to,
// given the path the shell reports for S:; -1 for none. A student whose home
// directory is that path (without regard to case) comes first; only when no
// home matches does a student whose search key occurs in the path count, the
// first in Roster order, again without regard to case. A blank user ID
// never counts.
int16_t MappedStudentOf(const Roster& roster, const char* class_dir, const char* s_path);

// Asks the shell where drive S: leads and works out the student on it.
// *drive_s_handle is S:'s directory handle (0: none) and *mapped_student
// the student's index or -1.
void FindMappedStudent(const Roster& roster, const char* class_dir, int16_t* mapped_student,
                       uint8_t* drive_s_handle);

// Allocate Permanent Directory Handle for drive S: with the path; the
// shell's completion code (0 = success).
uint8_t MapDriveS(const char* mapping_path);

// Option 3: the students in a list, the one on S: marked; F10 points S: at
// the highlighted student's home. Returns at Esc. mapped_student follows
// the mapping.
void SetUtilityDrive(const Roster& roster, const char* class_dir, const char* class_description,
                     bool& panel_open, uint8_t* panel_buffer, int16_t& mapped_student);

// Option 4: shows the student on S: and removes the mapping with Enter or
// F10. Returns after the removal or at Esc.
void RemoveUtilityDrive(const Roster& roster, int16_t& mapped_student, uint8_t drive_s_handle,
                        const char* class_description, bool& panel_open, uint8_t* panel_buffer);
