// A roster import is written whole or not at all: with a DOS call made to
// fail at each step of the writing, the class stays as it was and no
// temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(ClassImport, TwoImportsAtOnceEachWriteTheirOwnClass) {
  classroom::Workstation station;
  // Files named as the import's temporaries once were: nobody's to touch.
  station.WriteFile("sys/CLASSES/NETSHLS.TMP", "an administrator's file");
  station.WriteFile("sys/CLASSES/NETSHLD.TMP", "another one");
  const char* const users[] = {"BAKERT", "CROSSC"};
  for (int k = 0; k < 2; ++k)
    station.WriteFile("roster" + std::to_string(k + 1) + ".csv",
                      std::string("Name,User ID\r\nStudent,") + users[k] + "\r\n");
  station.Start();
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
      const std::string number = std::to_string(k + 1);
      if ((children[k] = fork()) == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        _exit(netshell::ClassCommand({"import", "CLASS" + number, station.Host("roster" + number + ".csv"),
                                      "--title", "Title " + number},
                                     false, "netshell"));
      }
    }
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      ASSERT_EQ(waitpid(children[k], &status, 0), children[k]);
      ASSERT_TRUE(WIFEXITED(status));
      // A refusal says so; a success wrote this class's own roster.
      if (WEXITSTATUS(status) == netshell::kExitRefused) continue;
      ASSERT_EQ(WEXITSTATUS(status), 0);
      const std::string number = std::to_string(k + 1);
      const std::string students = station.Read("sys/CLASSES/CLASS" + number + ".STU");
      EXPECT_NE(students.find(users[k]), std::string::npos) << students;
      EXPECT_EQ(students.find(users[1 - k]), std::string::npos) << students;
      EXPECT_EQ(station.Read("sys/CLASSES/CLASS" + number + ".ITM"), "CLASS" + number + ":Title " + number + "^\r\n");
    }
  }
  EXPECT_EQ(station.Read("sys/CLASSES/NETSHLS.TMP"), "an administrator's file");
  EXPECT_EQ(station.Read("sys/CLASSES/NETSHLD.TMP"), "another one");
  EXPECT_EQ(station.Files("sys/CLASSES"),
            (std::vector<std::string>{"CLASS1", "CLASS1.ITM", "CLASS1.STU", "CLASS2.ITM", "CLASS2.STU", "NETSHLD.TMP",
                                      "NETSHLS.TMP"}));
}

}  // namespace
