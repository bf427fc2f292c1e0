// One line of a student file, as the roster import writes it
// (WriteStudentRecord, numbered 1): the name and the user ID cut to their
// fields. For the tests and the benchmarks that make a class's student file.
#pragma once
#include <string>

#include "distribution/student_record.h"

inline std::string StudentLine(const std::string& name, const std::string& user_id) {
  char record[StudentRecordLayout::kBytes];
  WriteStudentRecord(1, name, user_id, record);
  return std::string(record, sizeof record);
}
