// Any bytes as a roster CSV for netshell's class import, read as the tool
// reads them (the file's encoding first, then the rows, with and without
// --strict). Every student it accepts fits a student file: a name of 1-25
// bytes of code page 437 without control bytes, a user ID of 1-10
// characters a DOS name can hold, no ID twice; the student file it writes
// has 51 bytes a student; --strict accepts no name it had to transliterate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "tools/roster_csv.h"

namespace {

void CheckRoster(const netshell::RosterImport& roster, bool strict) {
  std::set<std::string> ids;
  for (const netshell::RosterStudent& student : roster.students) {
    if (student.name.empty() || student.name.size() > netshell::kRosterNameChars) std::abort();
    for (char c : student.name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || byte == 0xFF) std::abort();
    }
    if (student.user_id.empty() || student.user_id.size() > netshell::kRosterUserIdChars)
      std::abort();
    for (char c : student.user_id) {
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
      if (!ok) std::abort();
    }
    if (!ids.insert(student.user_id).second) std::abort();
    if (student.line < 1) std::abort();
    if (strict && !student.transliterated.empty()) std::abort();
  }
  if (netshell::StudentFileBytes(roster.students).size() != 51 * roster.students.size())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The same bytes as a file named Windows-1252 must only ever fail on the
  // five bytes that encoding leaves undefined.
  const netshell::RosterText named = netshell::DecodeRosterCsv(bytes, "windows-1252");
  if (!named.error.empty() && bytes.find_first_of("\x81\x8D\x8F\x90\x9D") == std::string::npos)
    std::abort();
  const netshell::RosterText text = netshell::DecodeRosterCsv(bytes, "");
  if (!text.error.empty()) return 0;
  for (bool strict : {false, true})
    CheckRoster(netshell::ReadRosterCsv(text.utf8, {}, strict), strict);
  return 0;
}
