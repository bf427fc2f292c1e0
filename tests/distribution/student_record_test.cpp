// The student file's record at its fields' limits: the bytes the writer
// puts where the class's files have them, and the entry the reader makes
// of them again.
#include "distribution/student_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StudentRecord, WrittenAndReadBackAtTheFieldsLimits) {
  const std::string blanks8(8, ' ');
  const struct Case {
    const char* label;
    long number;
    std::string name;
    std::string user_id;
    std::string record;  // bytes 0-4, 5-29, 30-37, 38-47, 48, CR LF
    std::string entry;   // columns 0-24, 25-39, 40-49, NUL
    bool holds_a_student;
  } cases[] = {
      {"both fields filled to their last byte", 642, std::string(25, 'N'), "STUDENT001",
       "00642" + std::string(25, 'N') + blanks8 + "STUDENT001" + " \r\n",
       std::string(25, 'N') + std::string(15, ' ') + "STUDENT001" + '\0', true},
      {"longer fields cut to theirs", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJK",
       "00001ABCDEFGHIJKLMNOPQRSTUVWXY" + blanks8 + "ABCDEFGHIJ" + " \r\n",
       "ABCDEFGHIJKLMNOPQRSTUVWXY" + std::string(15, ' ') + "ABCDEFGHIJ" + '\0', true},
      {"the number past five digits, no user ID", 100002, "Adams, Grace", "",
       "00002Adams, Grace" + std::string(13, ' ') + blanks8 + std::string(10, ' ') + " \r\n",
       "Adams, Grace" + std::string(38, ' ') + '\0', true},
      {"code page 437 letters as they are, the largest number", 99999, "M\x9aller, J\x82r\x93me",
       "MULLERJ",
       "99999M\x9aller, J\x82r\x93me" + std::string(11, ' ') + blanks8 + "MULLERJ   " + " \r\n",
       "M\x9aller, J\x82r\x93me" + std::string(26, ' ') + "MULLERJ   " + '\0', true},
      {"nothing in either field: no student", 7, "", "", "00007" + std::string(44, ' ') + "\r\n",
       std::string(50, ' ') + '\0', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char record[StudentRecordLayout::kBytes];
    WriteStudentRecord(c.number, c.name, c.user_id, record);
    EXPECT_EQ(std::string(record, sizeof record), c.record);
    // Text mode gives the line without its CR LF; the reader takes it so.
    const long line_bytes = StudentRecordLayout::kDataBytes;
    EXPECT_EQ(StudentRecordHoldsAStudent(record, line_bytes), c.holds_a_student);
    StudentEntry entry;
    ReadStudentRecord(record, line_bytes, &entry);
    EXPECT_EQ(std::string(entry.text, sizeof entry.text), c.entry);
  }
}

}  // namespace
