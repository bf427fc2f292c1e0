// Any bytes as a roster CSV for netshell's class import. Every student it
// accepts fits a student file: a name of 1-25 bytes of code page 437
// without control bytes, a user ID of 1-10 characters a DOS name can hold,
// no ID twice; the student file it writes has 51 bytes a student.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "tools/roster_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view csv(reinterpret_cast<const char*>(data), size);
  const netshell::RosterImport roster = netshell::ReadRosterCsv(csv, {});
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
  }
  if (netshell::StudentFileBytes(roster.students).size() != 51 * roster.students.size())
    std::abort();
  return 0;
}
