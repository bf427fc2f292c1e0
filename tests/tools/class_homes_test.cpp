// netshell class homes and class check on a hand-made student file whose
// user IDs are no folder names: the students are named, nothing is made
// outside the class directory, and the command refuses. The check also
// names a state folder that cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "class_run.h"
#include "distribution/classroom.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

std::set<std::string> Everything(const classroom::Workstation& station) {
  std::set<std::string> names;
  const std::filesystem::path root = station.Host("");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    names.insert(entry.path().lexically_relative(root).string());
  return names;
}

using Outcome = ClassRun;

Outcome Class(const netshell::Words& words) { return RunClass(words); }

class ClassHomes : public ::testing::Test {
 protected:
  void SetUp() override {
    station.MakeFolder("sys/CLASSES/CLASS1");
    station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8^\r\n");
    station.WriteFile("sys/CLASSES/CLASS1.STU",
                      classroom::StudentLine("Adams, Grace", "ADAMSG") +
                          classroom::StudentLine("Evil, Eve", "..\\..\\EVIL") +
                          classroom::StudentLine("Colon, Cal", "A:B") +
                          classroom::StudentLine("Star, Stu", "*"));
    station.Start();
  }
  classroom::Workstation station;
};

TEST_F(ClassHomes, HomesMakesOnlyTheReachableOnesAndNamesTheOthers) {
  const std::set<std::string> before = Everything(station);
  const Outcome homes = Class({"homes", "CLASS1"});
  EXPECT_EQ(homes.status, netshell::kExitRefused) << homes.errors;
  std::set<std::string> expected = before;
  expected.insert("sys/CLASSES/CLASS1/ADAMSG__.__");
  EXPECT_EQ(Everything(station), expected) << homes.out;
  for (const char* who : {"Evil, Eve", "Colon, Cal", "Star, Stu"})
    EXPECT_NE(homes.out.find(std::string("gives no home directory name  ") + who),
              std::string::npos)
        << who << "\n"
        << homes.out;

  const Outcome check = Class({"check", "CLASS1"});
  EXPECT_EQ(check.status, netshell::kExitRefused) << check.errors;
  for (const char* who : {"(Evil, Eve): the user ID '..\\..\\EVIL'",
                          "(Colon, Cal): the user ID 'A:B'", "(Star, Stu): the user ID '*'"})
    EXPECT_NE(check.out.find(who), std::string::npos) << who << "\n" << check.out;
  EXPECT_EQ(check.out.find("Start handout"), std::string::npos) << check.out;
}

TEST_F(ClassHomes, CheckNamesAStateFolderThatCannotBeMade) {
  station.WriteFile("sys/CLASSES/CLASS1.STU", classroom::StudentLine("Adams, Grace", "ADAMSG"));
  station.MakeFolder("sys/CLASSES/CLASS1/ADAMSG__.__");
  station.WriteFile("a-file", "in the way");
  station.settings.server.state_path = station.Host("a-file/state/shell.toml");
  station.Start();
  const Outcome check = Class({"check", "CLASS1"});
  EXPECT_EQ(check.status, netshell::kExitRefused);
  EXPECT_NE(check.out.find("state folder " + station.Host("a-file/state") + " cannot be made"),
            std::string::npos)
      << check.out;
}

}  // namespace
