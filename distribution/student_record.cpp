#include "distribution/student_record.h"

#include <cstring>

namespace {

using Layout = StudentRecordLayout;

// Copies one field of a student line into the entry. Bytes past the line's
// end are blanks (the entry was blanked before); a NUL inside the line ends
// the copy and fills the rest of the field with NUL bytes.
void CopyField(const char* line, long line_bytes, long offset, long chars, char* destination) {
  for (long i = 0; i < chars; ++i) {
    const long at = offset + i;
    if (at >= line_bytes) return;
    if (line[at] == '\0') {
      std::memset(destination + i, '\0', static_cast<size_t>(chars - i));
      return;
    }
    destination[i] = line[at];
  }
}

void PutField(std::string_view text, long offset, long chars, char* record) {
  std::memcpy(record + offset, text.data(),
              text.size() < static_cast<size_t>(chars) ? text.size() : static_cast<size_t>(chars));
}

}  // namespace

void WriteStudentRecord(long number, std::string_view name, std::string_view user_id,
                        char (&record)[Layout::kBytes]) {
  std::memset(record, ' ', Layout::kDataBytes);
  // The last five decimal digits, most significant first.
  auto digits = static_cast<unsigned long>(number) % 100000u;
  for (long at = Layout::kNumber + Layout::kNumberChars - 1; at >= Layout::kNumber; --at) {
    record[at] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  PutField(name, Layout::kName, Layout::kNameChars, record);
  PutField(user_id, Layout::kUserId, Layout::kUserIdChars, record);
  record[Layout::kDataBytes] = '\r';
  record[Layout::kDataBytes + 1] = '\n';
}

bool StudentRecordHoldsAStudent(const char* line, long line_bytes) {
  const long fields[2][2] = {{Layout::kName, Layout::kNameChars},
                             {Layout::kUserId, Layout::kUserIdChars}};
  for (const auto& field : fields) {
    for (long at = field[0]; at < field[0] + field[1] && at < line_bytes && line[at] != '\0'; ++at)
      if (line[at] != ' ') return true;
  }
  return false;
}

void ReadStudentRecord(const char* line, long line_bytes, StudentEntry* entry) {
  std::memset(entry->text, ' ', kStudentEntryBytes - 1);
  entry->text[kStudentEntryBytes - 1] = '\0';
  CopyField(line, line_bytes, Layout::kName, Layout::kNameChars, entry->text + kStudentNameColumn);
  CopyField(line, line_bytes, Layout::kUserId, Layout::kUserIdChars,
            entry->text + kStudentUserIdColumn);
}
