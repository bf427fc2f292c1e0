/*
 * Joins key-line pieces into a bounded buffer and looks for a mark in an array, keeping no state
 * between calls.
 */
#include "distribution/list_screens.h"

void JoinKeyLine(const char* const* pieces, int count, const char* sep, char* out, int out_bytes) {
  int used = 0;
  out[0] = '\0';
  for (int i = 0; i < count; ++i) {
    const char* parts[2] = {i > 0 ? sep : "", pieces[i]};
    for (const char* part : parts) {
      // Stops one byte early for the NUL, so a long line is cut; out_bytes must be at least 1.
      for (; *part != '\0' && used + 1 < out_bytes; ++part) out[used++] = *part;
    }
  }
  out[used] = '\0';
}

bool AnyMarked(const uint8_t* marks, int count) {
  for (int i = 0; i < count; ++i)
    if (marks[i] == 1) return true;
  return false;
}
