// "Distribute Files - Select Students" and the copy run behind its F10:
// every marked file into the home directory of every marked student,
// student after student, with a question before anything is overwritten.
#pragma once
#include <cstdint>

#include "distribution/class_data.h"

// The students screen; returns on Esc. student_marks has one byte for
// every student of the roster and outlives the screen; the file list and
// its marks are only read. source_dir ends with "\" or ":".
void DistributeSelectStudents(const Roster& roster, uint8_t* student_marks, char** files,
                              int16_t file_count, const uint8_t* file_marks, const char* source_dir,
                              const char* class_dir, const char* class_description,
                              bool& panel_open, uint8_t* panel_buffer);

// A key waiting stops a copy run (DOS input status: the key is not read
// and stays in the buffer).
bool StopKeyWaiting();
// The top index that keeps item in view of a list of 18 rows.
int16_t TopFollowing(int16_t item, int16_t top);
