// Directory listing and the "Distribute Files - Select Files" screen: the
// FileList of one directory (at most 500 names, never the marker file
// HANDOUT.USE), marking, F2 to another drive and directory, F10 on to the
// students. ListDirectory also serves the collection of students' files.
#pragma once
#include <cstdint>

#include "distribution/class_data.h"

constexpr int kFileListEntries = 500;
constexpr int kHeaderChars = 81;

// The directory's ordinary files in the order of the directory search. The
// path (64 bytes, in and out) gets its final "\" when it ends with neither
// "\" nor ":". True with *names (an array of kFileListEntries from the DOS
// heap) and *count; *error is 0, or 103 when more names were left out (500
// taken, or no memory after some). False with no names: *error is the
// search's DOS code (2 or 18 no files, 3 no such path, 21 not ready, 55 a
// network drive gone, also part-way through the search: never a shorter
// list), 102 for no memory, or kErrorPathTooLong when the search pattern
// would pass 63 characters. The caller frees the list with FreeFileList.
bool ListDirectory(char* path, char*** names, int16_t* count, int* error);
void FreeFileList(char** names, int16_t count);
// Byte-by-byte order of two names, no case folding (strcmp's sign).
int CompareNames(const char* a, const char* b);
void SortFileList(char** names, int16_t count);

// The screen for option 1; returns on Esc.
void DistributeSelectFiles(const char* start_dir, const char* class_dir, const Roster& roster,
                           const char* class_description, bool& panel_open, uint8_t* panel_buffer);

// What the file screen keeps while it is open.
struct FileScreen {
  char path[platform::kDosPathBytes] = {};  // the current directory, in normal form once listed
  char header[kHeaderChars + 1] = {};
  char** names = nullptr;
  int16_t count = 0;
  uint8_t file_marks[kFileListEntries] = {};
  int16_t current = 0;
  int16_t top = 0;
};

// F2 on the file screen: "Change Drive\Path Name". On a listed directory
// the screen's list, marks, indexes, path and header are replaced; after a
// failed listing the list is empty (count 0, indexes 0).
void ChangePathDialog(FileScreen& screen, const char* start_dir, bool& panel_open,
                      uint8_t* panel_buffer);
