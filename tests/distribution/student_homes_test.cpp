// A student's home directory is one folder name inside the class directory.
// A hand-made student file whose user ID holds "..\", ":" or a wildcard
// gives a student without a home: copies to and from that student fail
// with "path not found" and nothing outside the class directory is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "distribution/class_data.h"
#include "distribution/collect_files.h"
#include "distribution/file_selection.h"
#include "distribution/utility_drive.h"
#include "platform/pc/heap.h"

namespace {

using namespace bios_keys;

using classroom::Step;

constexpr const char* kPathNotFound = "The drive\\path entered does not exist.";

// The IDs a hand-edited student file can hold that are no folder name.
const char* const kHomelessIds[] = {"..\\..\\EVIL", "A:B", "*"};

TEST(StudentHomes, OnlyAUserIdThatIsAFolderNameGivesAHome) {
  const struct {
    std::string user_id;
    bool home;
  } cases[] = {
      {"SMITH", true},
      {"smith", true},
      {"O'BRIEN-2", true},
      {"\x90TIENNE", true},
      {"..\\..\\EVIL", false},
      {"A:B", false},
      {"*", false},
      {"AB?", false},
      {"A.B", false},
      {"A/B", false},
      {"A\x01"
       "B",
       false},
      {"A\"B", false},
      {"..", false},
      {"A+B", false},
  };
  for (const auto& c : cases) {
    classroom::TestRoster students({{"Someone", c.user_id}});
    char name[kHomeDirNameChars + 1];
    EXPECT_EQ(HomeDirName(students.roster.items[0], name), c.home) << c.user_id;
    char mapping[platform::kDosPathBytes];
    EXPECT_EQ(MappingPath("H:\\CLASSES\\CLASS1", students.roster.items[0], mapping), c.home)
        << c.user_id << ": drive S: leads to the home or is not mapped";
  }
}

// Every name under the workstation's folder, files and folders alike.
std::set<std::string> Everything(const classroom::Workstation& ws) {
  std::set<std::string> names;
  const std::filesystem::path root = ws.Host("");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    names.insert(entry.path().lexically_relative(root).string());
  return names;
}

class HomelessStudent : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.WriteFile("teacher/LAB1.TXT", "lab one\r\n");
    ws.MakeFolder("sys/CLASSES/CLASS1/ADAMSG__.__");
    // Where "..\..\EVIL" leads without the rule: a folder that exists.
    ws.WriteFile("sys/EV.IL/SECRET.TXT", "not a student's");
  }
  void Start(const char* user_id) {
    roster.reset();
    ws.Start();
    roster =
        std::make_unique<classroom::TestRoster>(std::vector<std::pair<std::string, std::string>>{
            {"Adams, Grace", "ADAMSG"}, {"Intruder, Ivy", user_id}});
    panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
  }

  classroom::Workstation ws;
  std::unique_ptr<classroom::TestRoster> roster;
  uint8_t* panel_buffer = nullptr;
  bool panel_open = false;
};

TEST_F(HomelessStudent, DistributeServesTheOthersAndStopsWithPathNotFound) {
  for (const char* user_id : kHomelessIds) {
    SCOPED_TRACE(user_id);
    std::filesystem::remove_all(ws.Host("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT"));
    const std::set<std::string> before = Everything(ws);
    Start(user_id);
    // LAB1.TXT, on to the students, all of them, copy; the message; out.
    auto* script = classroom::AnswerWith({kIns, kF10, kF7, kF10, kEsc, kEsc, kEsc});
    DistributeSelectFiles("C:\\", "H:\\CLASSES\\CLASS1", roster->roster, "Grade 8", panel_open,
                          panel_buffer);
    EXPECT_TRUE(script->Showed(kPathNotFound));
    std::set<std::string> expected = before;
    expected.insert("sys/CLASSES/CLASS1/ADAMSG__.__/LAB1.TXT");
    EXPECT_EQ(Everything(ws), expected);
    EXPECT_EQ(ws.Read("sys/EV.IL/SECRET.TXT"), "not a student's");
  }
}

TEST_F(HomelessStudent, CollectListsNothingAndSaysPathNotFound) {
  for (const char* user_id : kHomelessIds) {
    SCOPED_TRACE(user_id);
    const std::set<std::string> before = Everything(ws);
    Start(user_id);
    auto* script = classroom::AnswerWith({kDown, kF10, kEsc, kEsc});
    CollectSelectStudent("C:\\", "H:\\CLASSES\\CLASS1", roster->roster, "Grade 8", panel_open,
                         panel_buffer);
    EXPECT_TRUE(script->Showed(kPathNotFound));
    EXPECT_FALSE(script->Showed("SECRET.TXT")) << "a folder outside the class was listed";
    EXPECT_EQ(Everything(ws), before);
  }
}

}  // namespace
