// netshell class homes and class check on a hand-made student file whose
// user IDs are no folder names: the students are named, nothing is made
// outside the class directory, and the command refuses. The check also
// names a state folder that cannot be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "class_run.h"
#include "distribution/classroom.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

// Runs the homes and check commands on a workstation's folders and compares the exit status, the
// messages and, for homes, the whole file tree. The fixture writes a class of four students, of
// whom only ADAMSG has a usable ID, and starts the station. Class runs one command and collects
// its output, while Everything lists paths relative to the root, so that a listing from before the
// command can be set against one from after it.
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
    station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG") +
                                                    StudentLine("Evil, Eve", "..\\..\\EVIL") +
                                                    StudentLine("Colon, Cal", "A:B") +
                                                    StudentLine("Star, Stu", "*"));
    station.Start();
  }
  classroom::Workstation station;
};

TEST_F(ClassHomes, HomesMakesOnlyTheReachableOnesAndNamesTheOthers) {
  const std::set<std::string> before = Everything(station);
  const Outcome homes = Class({"homes", "CLASS1"});
  EXPECT_EQ(homes.status, netshell::kExitRefused) << homes.errors;
  std::set<std::string> expected = before;
  // A home's name is the ID filled up with underscores to ten characters, with a dot after the
  // eighth: ADAMSG gives ADAMSG__.__. No other path may be new.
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
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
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

namespace {

// A file where a student's home directory belongs: that student is one
// failure, said in the summary and the exit status, and the others are made.
TEST(ClassHomesInTheWay, AFileInAHomesPlaceIsOneFailure) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8^\r\n");
  station.WriteFile("sys/CLASSES/CLASS1.STU",
                    StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
  station.WriteFile("sys/CLASSES/CLASS1/BAKERT__.__", "a file, not a folder");
  station.Start();
  const Outcome homes = Class({"homes", "CLASS1"});
  EXPECT_EQ(homes.status, netshell::kExitRefused);
  EXPECT_NE(homes.out.find("H:\\CLASSES\\CLASS1\\BAKERT__.__  a file is in the way  Baker, Tom"),
            std::string::npos)
      << homes.out;
  EXPECT_NE(homes.out.find("1 made, 0 existed, 1 failed."), std::string::npos) << homes.out;
  EXPECT_EQ(homes.errors, "netshell: 1 home directory is missing\n");
  EXPECT_EQ(station.Read("sys/CLASSES/CLASS1/BAKERT__.__"), "a file, not a folder");
  EXPECT_TRUE(std::filesystem::is_directory(station.Host("sys/CLASSES/CLASS1/ADAMSG__.__")));
}

// The words a POSIX shell reads from a line: each on a line of its own.
std::string ShellWords(const classroom::Workstation& station, const std::string& line) {
  const std::string script = station.Host("words.sh");
  std::ofstream(script) << "set -- " << line << "\nprintf '%s\\n' \"$@\"\n";
  std::string words;
  if (FILE* shell = popen(("sh '" + script + "' 2>&1").c_str(), "r")) {
    char chunk[256];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, shell)) > 0;) words.append(chunk, got);
    if (pclose(shell) != 0) words += "(the shell failed)";
  }
  return words;
}

// The lines class check prints to start handout read back, as a shell
// reads them, as the very folder and settings path even when both hold a
// "'" (a teacher named O'Brien).
TEST(ClassCheckCommand, TheLinesItPrintsAreReadByAShellAsTheyAreMeant) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8^\r\n");
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
  station.MakeFolder("sys/CLASSES/CLASS1/ADAMSG__.__");
  const std::string folder = station.Host("O'Brien's files");
  const std::string settings = station.Host("Mr O'Brien/workstation.toml");
  station.MakeFolder("O'Brien's files");
  station.settings.drives[0].host_path = folder;
  station.settings.source_path = settings;
  station.Start();
  const Outcome check = Class({"check", "CLASS1"});
  ASSERT_EQ(check.status, netshell::kExitOk) << check.out << check.errors;
  const size_t start = check.out.find("Start handout on it with:\n  cd ");
  ASSERT_NE(start, std::string::npos) << check.out;
  const size_t cd_end = check.out.find('\n', start + 28);
  const size_t command_end = check.out.find('\n', cd_end + 1);
  const std::string cd_line = check.out.substr(start + 28, cd_end - start - 28);
  const std::string command_line = check.out.substr(cd_end + 3, command_end - cd_end - 3);
  EXPECT_EQ(ShellWords(station, cd_line), "cd\n" + folder + "\n") << cd_line;
  EXPECT_EQ(
      ShellWords(station, command_line),
      "DOS_WORKSTATION=" + settings + "\nhandout\nA\nB\nCLASS1\n\\CLASSES\\CLASS1\nT:CLASS1.STU\n")
      << command_line;
}

}  // namespace

// The 63 characters of a DOS path: a class directory may have 61 after
// "H:", a home's path ("H:", the class directory and the 12 characters of
// the home's name) 63; one character more is refused.
TEST(ClassPathLimits, SixtyThreeCharactersFitAndOneMoreIsRefused) {
  classroom::Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8^\r\n");
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
  // Folders of 8 characters (each with its "\"), then one of `last`.
  const auto class_dir = [&](size_t length) {
    std::string dir;
    while (dir.size() + 9 < length) dir += "\\ABCDEFGH";
    dir += "\\" + std::string(length - dir.size() - 1, 'X');
    std::string host = "sys";
    for (size_t at = 1; at <= dir.size();) {
      const size_t next = std::min(dir.find('\\', at), dir.size());
      host += "/" + dir.substr(at, next - at);
      at = next + 1;
    }
    station.MakeFolder(host);
    return dir;
  };
  station.Start();
  struct Case {
    size_t length;  // of the class directory
    int status;
    const char* said;
  } cases[] = {
      {49, netshell::kExitOk, "ADAMSG__.__  made"},
      {50, netshell::kExitRefused, "ADAMSG__.__  path longer than 63 characters"},
      {61, netshell::kExitRefused, "ADAMSG__.__  path longer than 63 characters"},
      {62, netshell::kExitUsage, "is longer than 61 characters"},
  };
  for (const Case& c : cases) {
    const std::string dir = class_dir(c.length);
    SCOPED_TRACE(dir);
    ASSERT_EQ(dir.size(), c.length);
    const Outcome homes = Class({"homes", "CLASS1", "--class-dir", dir});
    EXPECT_EQ(homes.status, c.status) << homes.out << homes.errors;
    EXPECT_NE((homes.out + homes.errors).find(c.said), std::string::npos)
        << homes.out << homes.errors;
  }
}
