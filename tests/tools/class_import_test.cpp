// A roster import is written whole or not at all: with a DOS call made to
// fail at each step of the writing, the class stays as it was and no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "distribution/classroom.h"
#include "platform/dos/fault_injection.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

TEST(ClassImport, AFailingStepLeavesTheClassAsItWas) {
  struct Case {
    const char* label;
    uint8_t function;
    uint32_t nth;
    uint16_t dos_error;
    bool existing_class;
  } cases[] = {
      {"the disk fills while the description is written", 0x40, 1, 0, true},
      {"the student file's temporary file cannot be made", 0x3C, 2, 5, true},
      {"the student file cannot be put in place", 0x56, 1, 5, true},
      {"the description cannot be put in place: the old roster comes back", 0x56, 2, 5, true},
      {"the same for a new class: no student file is left", 0x56, 2, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation station;
    const std::string old_students = classroom::StudentLine("Adams, Grace", "ADAMSG");
    if (c.existing_class) {
      station.WriteFile("sys/CLASSES/CLASS1.STU", old_students);
      station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Old^\r\n");
    }
    station.WriteFile("roster.csv", "Name,User ID\r\nBaker,BAKERT\r\n");
    station.Start();
    platform::DosFailCall(c.function, c.nth, c.dos_error);
    testing::internal::CaptureStderr();
    const int status = netshell::ClassCommand(
        {"import", "CLASS1", station.Host("roster.csv"), "--title", "New"}, false, "netshell");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, netshell::kExitRefused) << errors;
    EXPECT_NE(errors.find("netshell: cannot write"), std::string::npos) << errors;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(station.Host("sys/CLASSES")))
      if (!entry.is_directory()) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    if (c.existing_class) {
      EXPECT_EQ(left, (std::vector<std::string>{"CLASS1.ITM", "CLASS1.STU"}));
      EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.STU"), old_students);
      EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.ITM"), "CLASS1:Old^\r\n");
    } else {
      EXPECT_EQ(left, std::vector<std::string>{});
    }
  }
}

}  // namespace
