// Collecting files back from students: "Copy Student Files - Select
// Students", the student's files ("Select Files"), "Verify Copy
// Destination" and the copy run into the teacher's directory.
#pragma once
#include <cstdint>

#include "distribution/class_data.h"

// The screen for option 2; returns on Esc.
void CollectSelectStudent(const char* start_dir, const char* class_dir, const Roster& roster,
                          const char* class_description, bool& panel_open, uint8_t* panel_buffer);

// The file screen of one student. student_dir holds ClassDir on entry and
// gets the student's home directory. Returns 0 after the teacher left with
// Esc, or the listing's error when the directory could not be listed (2 or
// 18 empty, 3 missing, 102 no memory, 21 not ready, kErrorPathTooLong, ...);
// kErrorNoHome, with nothing listed, when the user ID gives no home name.
int CollectSelectFiles(const char* entry, char* student_dir, char* destination,
                       const char* class_description, bool& panel_open, uint8_t* panel_buffer);

// "Verify Copy Destination" on the 64-byte destination. True when it was
// confirmed: it then ends with "\" (or ":") and is in upper case. False on
// Esc, or when there is no memory for the field (102).
bool VerifyDestinationDialog(char* destination, bool& panel_open, uint8_t* panel_buffer);
