/*
 * Joins, copies and checks DOS path text held in fixed 64-byte buffers. AppendPath and CopyPath
 * measure before they write, and JoinPath and SearchPattern build on them, so a refusal leaves the
 * caller's buffer as it was. The file name check stands apart and only reads its string.
 */
#include "distribution/dos_path_text.h"

#include <cstring>

#include "toolkit/text_utils.h"

bool EndsWithSeparator(const char* path) {
  const size_t length = std::strlen(path);
  return length > 0 && (path[length - 1] == '\\' || path[length - 1] == ':');
}

bool AppendPath(char* buffer64, const char* text) {
  const size_t length = std::strlen(buffer64);
  const size_t more = std::strlen(text);
  if (length + more > static_cast<size_t>(platform::kDosPathChars)) return false;
  std::memcpy(buffer64 + length, text, more + 1);
  return true;
}

bool CopyPath(char* out64, const char* text) {
  const size_t length = std::strlen(text);
  if (length > static_cast<size_t>(platform::kDosPathChars)) return false;
  std::memcpy(out64, text, length + 1);
  return true;
}

bool JoinPath(const char* directory, const char* name, char* out64) {
  // Built in a local buffer first, so out64 stays intact on a refusal and may be the same buffer
  // as directory or name.
  char joined[platform::kDosPathChars + 1];
  if (!CopyPath(joined, directory)) return false;
  const size_t length = std::strlen(directory);
  const char last = length > 0 ? directory[length - 1] : '\0';
  if (last == '\\' && name[0] == '\\') ++name;
  if (!EndsWithSeparator(directory) && name[0] != '\\' && !AppendPath(joined, "\\")) return false;
  if (!AppendPath(joined, name)) return false;
  std::memcpy(out64, joined, std::strlen(joined) + 1);
  return true;
}

bool SearchPattern(char* directory64, char* pattern64) {
  const bool separated = EndsWithSeparator(directory64);
  // The 3 is for "*.*": "C:\WORK" needs 7 + 1 + 3 = 11. Testing the whole sum first means neither
  // step below can fail once the directory has been changed.
  if (std::strlen(directory64) + (separated ? 0 : 1) + 3 >
      static_cast<size_t>(platform::kDosPathChars))
    return false;
  if (!separated) AppendPath(directory64, "\\");
  return JoinPath(directory64, "*.*", pattern64);
}

void UpperCase(char* text) {
  for (; *text != '\0'; ++text)
    *text = static_cast<char>(ToUpper(static_cast<unsigned char>(*text)));
}

namespace {

bool IsNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL, so without the first test the scans in IsDosFileName
  // would run past the end of the name.
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool IsDosFileName(const char* name) {
  int base = 0;
  while (IsNameCharacter(name[base])) ++base;
  if (base < 1 || base > 8) return false;
  if (name[base] == '\0') return true;
  if (name[base] != '.') return false;
  int extension = 0;
  while (IsNameCharacter(name[base + 1 + extension])) ++extension;
  // "A." fails here for its empty extension, and "A.B.C" because the scan stops at the second dot.
  return extension >= 1 && extension <= 3 && name[base + 1 + extension] == '\0';
}
