// Case folding for the plain ASCII letters only, as the C library's
// character class table of the "C" locale does.
#include "toolkit/text_utils.h"

namespace {
unsigned char FoldLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

int CompareNoCase(const char* a, const char* b, size_t count) {
  if (a == nullptr || b == nullptr) return 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char ca = FoldLower(static_cast<unsigned char>(a[i]));
    const unsigned char cb = FoldLower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int ToUpper(int character) {
  return (character >= 'a' && character <= 'z') ? character - 'a' + 'A' : character;
}
