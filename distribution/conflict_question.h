// What both copy runs ask when the destination file exists: the conflict
// question, and the "Change File Name" dialog behind its F2.
#pragma once
#include <cstdint>

#include "toolkit/keys.h"

// Whether a file of the path's name is there (FindFirst with attribute 0
// finds it). A search that fails for another reason than no such file, no
// such path or no more files leaves its DOS error in *error (else 0): a
// refused search is no proof that the name is free, and taking it for one
// would write over a file nobody was asked about.
bool DestinationExists(const char* path, int* error);

// "The file:NAME already exists." with its three answers; returns kKeyEsc
// (do not copy), kKeyF2 (another name) or kKeyF10 (overwrite). Any other
// key, a typed "D" or "<" too, beeps and the question stays.
KeyCode ConflictQuestion(const char* name, bool& panel_open, uint8_t* panel_buffer);

// Offers the file name of destination (a 64-byte path) for change. True
// when a new name was accepted: destination then holds it, in upper case.
// A name that exists gives 117, a search for it that fails its DOS error,
// one that is not a DOS 8.3 name (empty, or holding "\", ":", "*" or "?")
// kErrorBadFileName, each with the field again as typed. False on Esc, or
// when there is no memory for the field (102).
bool ChangeFileNameDialog(char* destination, bool& panel_open, uint8_t* panel_buffer);

// The step before each copy of both runs, for a destination (a 64-byte
// path) of the file name: when it exists, the conflict question and, on F2,
// the "Change File Name" dialog. Each run then keeps its own ending and
// marks from what happened.
struct ConflictStep {
  bool copy = true;       // go on with the copy (to destination as it now is)
  bool declined = false;  // Esc to the question: do not copy this file
  bool renamed = false;   // F2: the dialog was shown (the screen needs a redraw)
  int search_error = 0;   // the search for the destination failed: no copy
};
ConflictStep ResolveConflict(const char* name, char* destination, bool& panel_open,
                             uint8_t* panel_buffer);
