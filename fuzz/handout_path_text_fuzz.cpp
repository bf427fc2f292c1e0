// The paths and names a teacher types into handout's field dialogs ("Change
// Drive\Path Name", "Change File Name", "Verify Copy Destination") and the
// paths the program builds from them and from the roster: any bytes, cut at
// the first NUL into a directory and a name. Every result stays within 63
// characters and its 64-byte buffer, a refused one leaves its buffer as it
// was, a join holds both parts, and a name the 8.3 check accepts is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "distribution/dos_path_text.h"

namespace {

constexpr int kBuffer = platform::kDosPathChars + 1;

// A 64-byte buffer between guard bytes that nothing may touch.
struct Guarded {
  char before[8];
  char text[kBuffer];
  char after[8];
  Guarded() {
    std::memset(before, 0x5A, sizeof before);
    std::memset(after, 0x5A, sizeof after);
    std::memset(text, 0, sizeof text);
  }
  void Set(const std::string& value) { std::memcpy(text, value.c_str(), value.size() + 1); }
  void Check() const {
    for (char c : before)
      if (c != 0x5A) std::abort();
    for (char c : after)
      if (c != 0x5A) std::abort();
    if (std::memchr(text, '\0', sizeof text) == nullptr) std::abort();
  }
};

bool NameCharacter(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
         (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  std::string directory = input.substr(0, cut);
  std::string name = cut == std::string::npos ? "" : input.substr(cut + 1);
  name = name.substr(0, name.find('\0'));
  // A field holds at most 63 characters; the program's buffers are 64 bytes.
  if (directory.size() > static_cast<size_t>(platform::kDosPathChars))
    directory.resize(platform::kDosPathChars);
  if (name.size() > static_cast<size_t>(platform::kDosPathChars))
    name.resize(platform::kDosPathChars);

  Guarded out;
  out.Set("unchanged");
  if (JoinPath(directory.c_str(), name.c_str(), out.text)) {
    const std::string joined = out.text;
    if (joined.size() > static_cast<size_t>(platform::kDosPathChars)) std::abort();
    if (joined.compare(0, directory.size(), directory) != 0) std::abort();
    const std::string tail = !name.empty() && name[0] == '\\' ? name.substr(1) : name;
    if (joined.size() < tail.size() ||
        joined.compare(joined.size() - tail.size(), tail.size(), tail))
      std::abort();
  } else if (std::strcmp(out.text, "unchanged") != 0) {
    std::abort();
  }
  out.Check();

  // Joined in place, as a student's folder is built in its own buffer.
  Guarded in_place;
  in_place.Set(directory);
  const bool joined = JoinPath(in_place.text, name.c_str(), in_place.text);
  if (!joined && directory != in_place.text) std::abort();
  in_place.Check();

  Guarded listed, pattern;
  listed.Set(directory);
  pattern.Set("unchanged");
  if (SearchPattern(listed.text, pattern.text)) {
    if (!EndsWithSeparator(listed.text)) std::abort();
    const std::string p = pattern.text;
    if (p.size() < 3 || p.compare(p.size() - 3, 3, "*.*") != 0) std::abort();
  } else if (directory != listed.text || std::strcmp(pattern.text, "unchanged") != 0) {
    std::abort();
  }
  listed.Check();
  pattern.Check();

  Guarded appended;
  appended.Set(directory);
  if (!AppendPath(appended.text, name.c_str()) && directory != appended.text) std::abort();
  appended.Check();

  if (IsDosFileName(name.c_str())) {
    const size_t dot = name.find('.');
    const size_t base = dot == std::string::npos ? name.size() : dot;
    if (base < 1 || base > 8) std::abort();
    if (dot != std::string::npos && (name.size() - dot - 1 < 1 || name.size() - dot - 1 > 3))
      std::abort();
    for (size_t i = 0; i < name.size(); ++i)
      if (i != dot && !NameCharacter(name[i])) std::abort();
  }

  Guarded upper;
  upper.Set(directory);
  UpperCase(upper.text);
  if (std::strlen(upper.text) != directory.size()) std::abort();
  for (const char* c = upper.text; *c != '\0'; ++c)
    if (*c >= 'a' && *c <= 'z') std::abort();
  upper.Check();
  return 0;
}
