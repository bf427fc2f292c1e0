// What the program's list screens (the file lists and the class list of
// both copy flows) share: their function-key line and the test for a mark.
#pragma once
#include <cstdint>

// The screen's function-key line: the pieces joined with sep, into out.
void JoinKeyLine(const char* const* pieces, int count, const char* sep, char* out, int out_bytes);
// Whether any of the count marks is 1 (marked to be copied).
bool AnyMarked(const uint8_t* marks, int count);
