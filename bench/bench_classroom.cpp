#include "bench/bench_classroom.h"

#include <filesystem>
#include <fstream>

#include "distribution/class_data.h"
#include "distribution/student_record.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "tests/student_line.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// The home directory name handout gives the student of a record.
std::string HomeOf(const std::string& record) {
  StudentEntry entry;
  ReadStudentRecord(record.data(), StudentRecordLayout::kDataBytes, &entry);
  char home[kHomeDirNameChars + 1];
  HomeDirName(entry.text, home);
  return home + 1;  // without the leading backslash
}

}  // namespace

std::vector<std::string> WriteClassroom(const std::string& base, const std::string& class_name,
                                        const std::vector<BenchStudent>& students,
                                        const std::string& dos_settings) {
  const std::string classes = base + "/sys/CLASSES/";
  fs::create_directories(base + "/teacher");
  fs::create_directories(base + "/state");
  fs::create_directories(classes);
  std::ofstream(base + "/workstation.toml")
      << dos_settings
      << "[drives]\nC = { path = \"teacher\" }\nH = { volume = \"SYS\", path = \"\" }\n"
         "T = { volume = \"SYS\", path = \"CLASSES\" }\n[server]\nstate = \"state/shell.state\"\n"
         "[server.volumes]\nSYS = \"sys\"\n";
  std::ofstream(classes + class_name + ".ITM", std::ios::binary)
      << class_name << ":Benchmark class^\r\n";
  std::string roster;
  std::vector<std::string> homes;
  for (const BenchStudent& student : students) {
    const std::string record = StudentLine(student.name, student.user_id);
    roster += record;
    homes.push_back(classes + class_name + "/" + HomeOf(record));
    fs::create_directories(homes.back());
  }
  std::ofstream(classes + class_name + ".STU", std::ios::binary) << roster;
  return homes;
}

void StartHeadlessClassroom(const std::string& base) {
  platform::WorkstationSettings settings;
  settings.drives.push_back({'C', false, base + "/teacher", "", ""});
  settings.drives.push_back({'H', false, base + "/class", "", ""});
  settings.current_drive = 'C';
  platform::HeadlessStart({}, settings);
}

}  // namespace bench
