// Host names in the long-name services (README.md, "Long names"): which new
// names a program may give a file or folder, which DOS name a long name
// stands for when no host file has it, and the patterns of a long search,
// matched against host names without regard to case (the C library's case
// tables, platform/pc/text_encoding.h: Ö and ö are one letter as A and a
// are).
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/pc/text_encoding.h"
#include "platform/pc/utf8.h"

namespace platform::dos {
namespace {

// A byte that is not UTF-8 stands for itself among the code points, where
// no character can be: U+DC80 + its value (a lone surrogate).
constexpr char32_t kStrayByteBase = 0xDC00;

// The code points of text; false (when given strict) at the first byte
// that is not UTF-8, else that byte as a stray one.
bool CodePoints(std::string_view text, bool strict, std::u32string* points) {
  points->clear();
  for (size_t i = 0; i < text.size();) {
    const auto* at = reinterpret_cast<const uint8_t*>(text.data() + i);
    const int length = Utf8SequenceLength(*at);
    char32_t c = 0;
    if (length > 0 && i + static_cast<size_t>(length) <= text.size() &&
        Utf8Decode(at, length, &c)) {
      points->push_back(c);
      i += static_cast<size_t>(length);
      continue;
    }
    if (strict) return false;
    points->push_back(kStrayByteBase + *at);
    ++i;
  }
  return true;
}

// Glob matching of folded code points: "*" any run, "?" one character.
bool Glob(std::u32string_view pattern, std::u32string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::u32string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool CreatableHostName(std::string_view name) {
  if (name.empty() || name.size() > kDosLongNameBytes || name == "." || name == "..") return false;
  if (HostNameHidden(name)) return false;
  std::u32string points;
  if (!CodePoints(name, true, &points)) return false;
  for (char32_t c : points)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'/' || c == U'\\') return false;
  return true;
}

bool DosNameAsItStands(std::string_view cp437, bool allow_wildcards, std::string* dos) {
  // A name DOS would cut ("ESSAY.TXTX") is a long name, not that DOS name.
  return CanonicalDosName(cp437, allow_wildcards, dos) && dos->size() == cp437.size();
}

LongPattern::LongPattern(std::string_view pattern) {
  std::u32string points;
  CodePoints(pattern, false, &points);
  for (char32_t c : points) folded.push_back(CapitalLetter(c));
  // "NAME.*" takes NAME without an extension too, as DOS's "*.*" does.
  if (folded.size() >= 2 && folded.compare(folded.size() - 2, 2, U".*") == 0)
    without_extension = folded.substr(0, folded.size() - 2);
  std::string cp437;
  dos_form = CodePage437FromHostName(pattern, &cp437) && DosNameAsItStands(cp437, true, &dos);
}

bool LongPattern::MatchesHost(std::string_view host) const {
  std::u32string name;
  CodePoints(host, false, &name);
  for (char32_t& c : name) c = CapitalLetter(c);
  if (Glob(folded, name)) return true;
  return !without_extension.empty() && name.find(U'.') == std::u32string::npos &&
         Glob(without_extension, name);
}

}  // namespace platform::dos

namespace platform {

bool DosLongNameAllowed(const char* name) { return dos::CreatableHostName(name); }

}  // namespace platform
