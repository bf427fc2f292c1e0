/*
 * Tests how drive S: is tied to a student's home directory, first through the path and lookup
 * functions alone, then through the set and remove menu options run on a headless workstation. In
 * those runs the option under test owns the control flow: whenever it waits for a key, a hook
 * stores the screen and supplies the next scripted key. The assertions then compare three things:
 * the stored screens, the student index left in the menu context, and the path the shell itself
 * reports for S:. Keys must therefore be scripted before each option runs, and a stored screen's
 * index is the number of keys given before it.
 */
#include "distribution/utility_drive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "distribution/menu_options.h"
#include "platform/pc/heap.h"
#include "platform/shell/network_shell.h"
#include "platform/terminal/headless.h"
#include "state_lock_holder.h"
#include "toolkit/shell_wait_notice.h"

namespace {

using namespace bios_keys;

using classroom::ScreenWords;
using classroom::Workstation;

// High byte 2Dh is the scan code, low byte 78h the letter x. The tests use it as a key that
// neither closes a message nor chooses anything.
constexpr uint16_t kLetterX = 0x2D78;
constexpr const char* kClassDir = "H:\\CLASSES\\CLASS1";

// A roster as BuildRoster makes it from the student file's lines.
using Students = std::vector<std::pair<std::string, std::string>>;  // name, user ID

// Owns its roster for its whole life, so whatever points at the roster, such as the menu context,
// must be done with it before this object goes.
struct TestRoster {
  explicit TestRoster(const Students& students) {
    std::string data;
    for (const auto& [name, user_id] : students) {
      std::string line = StudentLine(name, user_id);
      // The CR is the last character but one of the line; only it goes, and the LF stays to end
      // the record.
      line.erase(line.size() - 2, 1);  // text mode: CR LF arrives as LF
      data += line;
    }
    // Only EXPECT can stand here, since the ASSERT macros return from the function and a
    // constructor cannot use them.
    EXPECT_EQ(BuildRoster(data.data(), static_cast<long>(data.size()), false, roster), 0);
    EXPECT_EQ(roster.count, static_cast<int16_t>(students.size()));
  }
  ~TestRoster() { FreeRoster(roster); }
  Roster roster;
};

// The key is the user ID with a dot after the eighth character, and no dot when nothing follows
// it. The folder name pads both parts with underscores to eight and two. ABCDEFGHI thus gives the
// key ABCDEFGH.I and the folder ABCDEFGH.I_, and the drive letter H: turns into the volume name
// SYS:.
TEST(UtilityDrive, SearchKeyAndMappingPath) {
  struct Case {
    std::string user_id, key, path;
  } cases[] = {
      {"SMITH", "SMITH", "SYS:\\CLASSES\\CLASS1\\SMITH___.__"},
      {"ABCDEFGHI", "ABCDEFGH.I", "SYS:\\CLASSES\\CLASS1\\ABCDEFGH.I_"},
      {"ABCDEFGHIJ", "ABCDEFGH.IJ", "SYS:\\CLASSES\\CLASS1\\ABCDEFGH.IJ"},
      {"ABCDEFGH", "ABCDEFGH", "SYS:\\CLASSES\\CLASS1\\ABCDEFGH.__"},
      {"", "", "SYS:\\CLASSES\\CLASS1\\________.__"},
  };
  for (const Case& c : cases) {
    TestRoster students(Students{{"Someone", c.user_id}});
    char key[kSearchKeyBytes];
    StudentSearchKey(students.roster.items[0], key);
    EXPECT_EQ(std::string(key), c.key) << "user ID \"" << c.user_id << "\"";
    char path[platform::kDosPathBytes];
    ASSERT_TRUE(MappingPath(kClassDir, students.roster.items[0], path)) << c.user_id;
    EXPECT_EQ(std::string(path), c.path) << c.user_id;
  }
  // 63 characters is the most the mapping path may have.
  TestRoster one(Students{{"Someone", "SMITH"}});
  char path[platform::kDosPathBytes];
  // The 46 letters left over fill the path exactly: 4 for "SYS:", 1 for the backslash after it, 46
  // letters, then 12 for a backslash and the eleven characters of SMITH___.__ make 63.
  const std::string fits = "H:\\" + std::string(63 - 4 - 12 - 1, 'A');
  EXPECT_TRUE(MappingPath(fits.c_str(), one.roster.items[0], path));
  EXPECT_EQ(std::strlen(path), 63u);
  // One letter more makes 64 characters, which has to be refused.
  const std::string too_long = fits + "A";
  EXPECT_FALSE(MappingPath(too_long.c_str(), one.roster.items[0], path));
}

// The expected value is the student's index in the roster, or -1 for none. A student's own home
// wins over a mere occurrence of a key, otherwise SMITH would be found inside SMITHJ__.__ and
// index 0 returned for the first case. When no home matches, the first key that occurs in the path
// decides, which is why the same folder under CLASS2 gives 0. The shell's paths lack the backslash
// after "SYS:" that MappingPath writes, and the comparison has to bear that.
TEST(UtilityDrive, WhichStudentIsOnDriveS) {
  struct Case {
    const char* label;
    Students students;
    const char* s_path;
    int16_t mapped;
  } cases[] = {
      {"SMITHJ's home, SMITH first",
       {{"Smith", "SMITH"}, {"Smith J", "SMITHJ"}},
       "SYS:CLASSES\\CLASS1\\SMITHJ__.__",
       1},
      {"SMITH's home",
       {{"Smith", "SMITH"}, {"Smith J", "SMITHJ"}},
       "SYS:CLASSES\\CLASS1\\SMITH___.__",
       0},
      {"lower-case user IDs",
       {{"Adams", "adamsg"}, {"Baker", "bakert"}},
       "SYS:CLASSES\\CLASS1\\BAKERT__.__",
       1},
      {"a blank user ID never counts",
       {{"Nobody", ""}, {"Baker", "BAKERT"}},
       "SYS:CLASSES\\CLASS1\\BAKERT__.__",
       1},
      {"a blank user ID on its own home", {{"Nobody", ""}}, "SYS:CLASSES\\CLASS1\\________.__", -1},
      {"outside the class", {{"Adams", "ADAMSG"}, {"Baker", "BAKERT"}}, "SYS:PUBLIC", -1},
      {"inside a home: the key occurs in the path",
       {{"Adams", "ADAMSG"}, {"Baker", "BAKERT"}},
       "SYS:CLASSES\\CLASS1\\BAKERT__.__\\WORK",
       1},
      {"ten characters", {{"Long", "ABCDEFGHIJ"}}, "SYS:CLASSES\\CLASS1\\ABCDEFGH.IJ", 0},
      {"another class: the first key found",
       {{"Smith", "SMITH"}, {"Smith J", "SMITHJ"}},
       "SYS:CLASSES\\CLASS2\\SMITHJ__.__",
       0},
  };
  for (const Case& c : cases) {
    TestRoster students(c.students);
    EXPECT_EQ(MappedStudentOf(students.roster, kClassDir, c.s_path), c.mapped) << c.label;
  }
}

// A class of three on a headless workstation: ADAMSG, SMITH and SMITHJ,
// each with a home directory, and drive S: set through the shell.
class UtilityDriveFlow : public ::testing::Test {
 protected:
  // The folders and settings are in place before Start, and everything taken from the DOS heap
  // comes after it.
  void SetUp() override {
    for (const char* home : {"ADAMSG__.__", "SMITH___.__", "SMITHJ__.__"})
      station.MakeFolder(std::string("sys/CLASSES/CLASS1/") + home);
    // A valid place for S: that is no student's home.
    station.MakeFolder("sys/PUBLIC");
    // Lets the F1 key in the removal test find the help text.
    station.settings.append = {std::string(PROJECT_SOURCE_DIR) + "/help"};
    station.Start();  // a fresh DOS heap: the roster comes after it
    students = std::make_unique<TestRoster>(
        Students{{"Adams, Grace", "ADAMSG"}, {"Smith, Ann", "SMITH"}, {"Smith, John", "SMITHJ"}});
    panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    context.class_dir = kClassDir;
    context.start_dir = "C:\\";
    context.roster = &students->roster;
    context.class_description = "Grade 8 Science";
    context.panel_open = &panel_open;
    context.panel_buffer = panel_buffer;
  }

  // Answers each key wait with the next step's key; a step may change the
  // world first. The screen's words at every wait are kept.
  void Answer(std::vector<std::function<uint16_t()>> steps) {
    // Clearing the kept screens also restarts the count that picks the next step, so a test can
    // call this once for each option it runs.
    script = std::move(steps);
    screens.clear();
    cells.clear();
    platform::HeadlessSetKeyWaitHook([this] {
      screens.push_back(ScreenWords());
      std::vector<uint16_t> screen;
      for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
          screen.push_back(platform::HeadlessCell(row, column));
      // The screen is stored before the step runs, so a change a step makes to the world can show
      // only from the next screen on.
      cells.push_back(screen);
      // The screen of this wait is already counted, so wait 1 takes script[0]. A wait beyond the
      // script fails the test and answers Esc, which lets the option find its way out instead of
      // waiting for ever.
      if (screens.size() > script.size()) {
        ADD_FAILURE() << "more key waits than keys; screen: " << screens.back();
        platform::HeadlessPushKey(kEsc);
        return;
      }
      platform::HeadlessPushKey(script[screens.size() - 1]());
    });
  }
  static std::function<uint16_t()> Key(uint16_t key) {
    return [key] { return key; };
  }

  // The attribute of the list row that shows this name, at wait number n.
  uint8_t RowAttr(size_t n, const std::string& name) const {
    // Each cell holds the character in its low byte and the attribute in its high byte. One
    // character is added per cell, so the position in the text is also the column.
    for (int row = 0; row < 25; ++row) {
      std::string text;
      for (int column = 0; column < 80; ++column)
        text += static_cast<char>(cells.at(n)[row * 80 + column] & 0xFF);
      // The blank after the name keeps a short name from matching the start of a longer one.
      const size_t at = text.find(name + " ");
      if (at != std::string::npos) return static_cast<uint8_t>(cells.at(n)[row * 80 + at] >> 8);
    }
    ADD_FAILURE() << name << " is not on screen " << n;
    return 0;
  }

  // Asks the shell rather than the menu context, so a test sees where S: really leads. An empty
  // string means S: is not mapped; "?" means the shell refused the question.
  std::string SPath() const {
    const uint8_t handle = DriveSHandleNow();
    if (handle == 0) return "";
    // The first two bytes are the length of what follows, low byte first: the subfunction 01h and
    // the directory handle.
    uint8_t request[4] = {2, 0, 0x01, handle};
    // The length word offers 255 bytes for the answer, which with the word itself makes 257. The
    // answer begins with the path's length in reply[2], and the text follows without a closing
    // NUL.
    uint8_t reply[257] = {255, 0};
    platform::ShellRegisters regs;
    regs.ax = 0xE200;
    platform::ShellInterrupt(regs, request, reply);
    return regs.al() == 0 ? std::string(reinterpret_cast<char*>(reply + 3), reply[2]) : "?";
  }
  static uint8_t DriveSHandleNow() {
    platform::ShellRegisters regs;
    regs.ax = 0xE900;
    // Drives count from A = 0, so 18 is S. The handle comes back in AL, 0 when the drive has none.
    regs.dx = 18;
    platform::ShellInterrupt(regs, nullptr, nullptr);
    return regs.al();
  }

  Workstation station;
  // Declared after the station and so destroyed before it: the roster is freed while the
  // workstation still stands.
  std::unique_ptr<TestRoster> students;
  bool panel_open = false;
  uint8_t* panel_buffer = nullptr;
  MenuContext context;
  std::vector<std::function<uint16_t()>> script;
  std::vector<std::string> screens;
  std::vector<std::vector<uint16_t>> cells;
};

// The five screens are the list, the list after Down, the message, the message again after the
// letter, and the list. Had the letter closed the message, the first Esc would have left the list
// and only four screens would exist.
TEST_F(UtilityDriveFlow, SetMovesTheMarkToTheChosenStudent) {
  ASSERT_EQ(MapDriveS("SYS:CLASSES\\CLASS1\\SMITHJ__.__"), 0);
  // Down to SMITH, F10; the message until Esc; then the list again; Esc.
  Answer({Key(kDown), Key(kF10), Key(kLetterX), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  ASSERT_EQ(screens.size(), 5u);
  EXPECT_NE(screens[0].find("Grade 8 Science Set Utility Drive Letter - Select Student"),
            std::string::npos)
      << screens[0];
  EXPECT_NE(screens[0].find("[F1]=Help [F10]=Select Student [Esc]=Exit"), std::string::npos);
  // 70h is the attribute of the marked row, black on light grey.
  EXPECT_EQ(RowAttr(0, "Smith, John"), 0x70) << "S: on SMITHJ: SMITHJ marked, not SMITH";
  EXPECT_NE(RowAttr(0, "Smith, Ann"), 0x70);
  EXPECT_NE(screens[2].find("The home directory of student: Smith, Ann is now set to drive "
                            "'S:'. [Esc]=Exit"),
            std::string::npos)
      << screens[2];
  // Compared with a row that was never mapped, so the test does not depend on the colour of plain
  // rows.
  EXPECT_EQ(RowAttr(4, "Smith, John"), RowAttr(4, "Adams, Grace")) << "the old mark is gone";
  EXPECT_EQ(context.mapped_student, 1);
  EXPECT_EQ(SPath(), "SYS:CLASSES\\CLASS1\\SMITH___.__");
  EXPECT_FALSE(panel_open);
}

TEST_F(UtilityDriveFlow, RefusedMappingKeepsTheOneThereWas) {
  ASSERT_EQ(MapDriveS("SYS:CLASSES\\CLASS1\\SMITHJ__.__"), 0);
  // This call removes a folder only when it is empty, as SetUp left it.
  std::filesystem::remove(station.Host("sys/CLASSES/CLASS1/ADAMSG__.__"));
  // F10 on ADAMSG (no home directory): the error until Esc; the list stays.
  Answer({Key(kF10), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_NE(screens[1].find("Error mapping drive S:. Unable to complete mapping. Press [Esc] to "
                            "continue."),
            std::string::npos)
      << screens[1];
  // The mark is looked up on the list drawn after the error, so a mark moved before the mapping
  // succeeded would show here.
  EXPECT_EQ(RowAttr(2, "Smith, John"), 0x70) << "SMITHJ is still on S:";
  EXPECT_EQ(context.mapped_student, 2);
  EXPECT_EQ(SPath(), "SYS:CLASSES\\CLASS1\\SMITHJ__.__");
}

// Another program holds the shell state's lock: the mapping shows "Please
// Wait ...", gives up within a few seconds with the mapping's error (the
// notice gone), and S: stays where it was.
TEST_F(UtilityDriveFlow, MappingWhileAnotherProgramHoldsTheStateGivesUp) {
  ASSERT_EQ(MapDriveS("SYS:CLASSES\\CLASS1\\SMITHJ__.__"), 0);
  // Taken only after S: is mapped, because the mapping above needs the same lock.
  StateLockHolder holder(station.settings.server.state_path);
  ASSERT_TRUE(holder.holding());
  const ShellWaitNoticeInstalled notice;
  bool please_wait = false;
  platform::HeadlessSetSleepHook([&] {
    // Once seen, the notice stays noted, since later sleeps may find it gone from the screen.
    please_wait = please_wait || ScreenWords().find("Please Wait ...") != std::string::npos;
  });
  Answer({Key(kF10), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  // The hook refers to a local variable of this test, so it must not outlive it.
  platform::HeadlessSetSleepHook({});
  // Checked before Release, otherwise it would not show that the mapping gave up while the lock
  // was still held.
  EXPECT_TRUE(holder.StillHolding()) << "it came back only when the lock was let go";
  holder.Release();
  EXPECT_TRUE(please_wait);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_NE(screens[1].find("Error mapping drive S:. Unable to complete mapping."),
            std::string::npos)
      << screens[1];
  EXPECT_EQ(screens[1].find("Please Wait"), std::string::npos) << screens[1];
  EXPECT_EQ(context.mapped_student, 2);
  EXPECT_EQ(SPath(), "SYS:CLASSES\\CLASS1\\SMITHJ__.__");
}

// Esc typed while "Please Wait ..." shows gives the wait up at once: the
// mapping's error, S: where it was, and the wait ended within a step or
// two of the Esc, where the lock's bound is sixty steps away. The Esc was
// the wait's: the keys typed ahead of it still answer the screens after.
TEST_F(UtilityDriveFlow, EscDuringTheWaitGivesUpAtOnce) {
  // The script holds one Esc for the error and one for the list. Three screens at the end show
  // that the Esc pushed by the sleep hook was used up by the wait; left in the buffer, it would
  // have closed the error without a key wait.
  ASSERT_EQ(MapDriveS("SYS:CLASSES\\CLASS1\\SMITHJ__.__"), 0);
  StateLockHolder holder(station.settings.server.state_path);
  ASSERT_TRUE(holder.holding());
  const ShellWaitNoticeInstalled notice;
  int steps = 0;
  // Starts at -1 so that the first step after the Esc counts as 0. The Esc goes in at step 3, step
  // 4 makes this 0 and step 5 makes it 1, the highest value accepted below.
  int steps_after_esc = -1;
  platform::HeadlessSetSleepHook([&] {
    // Sleeps without the notice on the screen are not part of the wait and are not counted.
    if (ScreenWords().find("Please Wait ...") == std::string::npos) return;
    ++steps;
    if (steps == 3) platform::HeadlessPushKey(kEsc);
    if (steps > 3) ++steps_after_esc;
  });
  Answer({Key(kF10), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  platform::HeadlessSetSleepHook({});
  EXPECT_TRUE(holder.StillHolding());
  holder.Release();
  EXPECT_LE(steps_after_esc, 1) << steps << " steps in all";
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_NE(screens[1].find("Error mapping drive S:. Unable to complete mapping."),
            std::string::npos)
      << screens[1];
  EXPECT_EQ(context.mapped_student, 2);
  EXPECT_EQ(SPath(), "SYS:CLASSES\\CLASS1\\SMITHJ__.__");
}

TEST_F(UtilityDriveFlow, PathsTheShellCannotTakeAreNeverSent) {
  // A class directory so long that the mapping path passes 63 characters,
  // and a student without a user ID: the error, and S: as it was.
  const std::string long_dir = "H:\\" + std::string(50, 'D');
  // The path would have 67 characters: 4 for "SYS:", 1 for the backslash, 50 letters and 12 for
  // the backslash and home folder.
  context.class_dir = long_dir.c_str();
  Answer({Key(kF10), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  EXPECT_NE(screens.at(1).find("Error mapping drive S:."), std::string::npos) << screens.at(1);
  EXPECT_EQ(DriveSHandleNow(), 0);

  TestRoster blank(Students{{"Nobody, Yet", ""}});
  // MappingPath gives exactly this folder for a blank user ID. With the folder present, the
  // refusal cannot come from a missing directory.
  station.MakeFolder("sys/CLASSES/CLASS1/________.__");
  context.class_dir = kClassDir;
  context.roster = &blank.roster;
  Answer({Key(kF10), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  EXPECT_NE(screens.at(1).find("Error mapping drive S:."), std::string::npos) << screens.at(1);
  EXPECT_EQ(DriveSHandleNow(), 0);
}

TEST_F(UtilityDriveFlow, NoMemoryForTheMarks) {
  // Set after SetUp has made the roster and the panel buffer, so the failure falls on the option's
  // own allocation.
  platform::HeapFailAllocation(1);
  Answer({Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  EXPECT_NE(screens.at(0).find("Not enough memory to continue."), std::string::npos);
}

// Enter removes the drive as F10 does, although the key line names only F10. The help screen is
// the third one, and its Esc leads back to the removal screen, not out of the option.
TEST_F(UtilityDriveFlow, RemoveShowsTheStudentAndRemovesWithEnter) {
  ASSERT_EQ(MapDriveS("SYS:CLASSES\\CLASS1\\SMITHJ__.__"), 0);
  // Another key redraws; F1 shows help; Enter removes; Esc ends the notice.
  Answer({Key(kLetterX), Key(kF1), Key(kEsc), Key(kEnter), Key(kEsc)});
  RunMenuOption(kOptionRemoveUtilityDrive, context);
  ASSERT_EQ(screens.size(), 5u);
  const std::string line = "Student Name: Smith, John User ID: SMITHJ";
  EXPECT_NE(screens[0].find("Grade 8 Science Remove Utility Drive Letter"), std::string::npos);
  EXPECT_NE(screens[0].find("Student currently mapped to drive S is: " + line), std::string::npos)
      << screens[0];
  EXPECT_NE(screens[0].find("[F1]=Help [F10]=Remove Drive [Esc]=Exit"), std::string::npos);
  // Reads the screen as it stands after the option has returned, to pin the text to its row and
  // column; the kept screens are searched for words only.
  EXPECT_EQ(platform::HeadlessRowText(6).substr(9, 39), "Student currently mapped to drive S is:");
  EXPECT_NE(screens[2].find("Remove Drive S:"), std::string::npos) << "help: " << screens[2];
  EXPECT_NE(screens[4].find("Drive S: mapping is removed. [Esc]=Exit"), std::string::npos)
      << screens[4];
  EXPECT_EQ(context.mapped_student, -1);
  EXPECT_EQ(DriveSHandleNow(), 0);

  // Chosen again, the option finds S: afresh: not mapped.
  Answer({Key(kEsc)});
  RunMenuOption(kOptionRemoveUtilityDrive, context);
  EXPECT_NE(screens.at(0).find(
                "Drive S: is not currently mapped to a student's home directory. [Esc]=Exit"),
            std::string::npos)
      << screens.at(0);
}

// Each change to the state file happens inside a step, after the screen is drawn and before its
// F10 arrives, so the option has already found the student when the removal meets the damaged
// file.
TEST_F(UtilityDriveFlow, RefusedRemovalKeepsTheScreen) {
  ASSERT_EQ(MapDriveS("SYS:CLASSES\\CLASS1\\SMITH___.__"), 0);
  std::string kept;
  // While the screen is up the state file is damaged: F10 is refused and
  // the screen stays; repaired, F10 removes.
  Answer({[&] {
            kept = station.Read("state.toml");
            station.WriteFile("state.toml", "not a state file\n");
            return kF10;
          },
          Key(kEsc),
          [&] {
            // The saved text must go back before the second F10, and it also lets the shell answer
            // the handle query at the end.
            station.WriteFile("state.toml", kept);
            return kF10;
          },
          Key(kEsc)});
  RunMenuOption(kOptionRemoveUtilityDrive, context);
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_NE(screens[1].find("An error occurred while trying to remove drive S:. Drive S: is not "
                            "removed. Press [Esc] to continue."),
            std::string::npos)
      << screens[1];
  EXPECT_NE(screens[2].find("Student Name: Smith, Ann User ID: SMITH"), std::string::npos)
      << screens[2];
  EXPECT_NE(screens[3].find("Drive S: mapping is removed."), std::string::npos) << screens[3];
  EXPECT_EQ(DriveSHandleNow(), 0);
}

TEST_F(UtilityDriveFlow, DriveSOutsideTheClass) {
  ASSERT_EQ(MapDriveS("SYS:PUBLIC"), 0);
  Answer({Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  // With S: outside the class no row may carry the mark.
  for (const char* name : {"Adams, Grace", "Smith, Ann", "Smith, John"})
    EXPECT_NE(RowAttr(0, name), 0x70) << name;
  Answer({Key(kEsc)});
  RunMenuOption(kOptionRemoveUtilityDrive, context);
  EXPECT_NE(screens.at(0).find("Drive S: is not currently mapped"), std::string::npos);
  EXPECT_EQ(SPath(), "SYS:PUBLIC") << "nothing was removed";
}

}  // namespace

// The fixture's unnamed namespace is closed above, but its names stay visible to the end of this
// source file.
TEST_F(UtilityDriveFlow, ControlBytesInANameShowAsBlanks) {
  // 02h would read as the panel's markup; 07h, 08h and 0Dh would act on the
  // teletype line of option 4 instead of showing the name.
  TestRoster odd(Students{{std::string("Bad\x02Name\x07\x08\x0D", 12), "SMITH"}});
  context.roster = &odd.roster;
  Answer({Key(kF10), Key(kEsc), Key(kEsc)});
  RunMenuOption(kOptionSetUtilityDrive, context);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_NE(screens[1].find("The home directory of student: Bad Name"), std::string::npos)
      << screens[1];
  EXPECT_NE(screens[1].find("is now set to drive 'S:'. [Esc]=Exit"), std::string::npos)
      << screens[1];
  // The second half needs S: on this student, so a failure here ends the test.
  ASSERT_EQ(context.mapped_student, 0);

  Answer({Key(kEsc)});
  RunMenuOption(kOptionRemoveUtilityDrive, context);
  // The name has a field of 25 columns: the eight characters of "Bad Name" and 17 blanks, some of
  // them standing for the control bytes at its end. With the 14 characters of the label and the 5
  // of " User" that makes the 44 compared.
  EXPECT_EQ(platform::HeadlessRowText(8).substr(9, 44),
            "Student Name: Bad Name" + std::string(17, ' ') + " User");
  EXPECT_NE(platform::HeadlessRowText(8).find("User ID: SMITH"), std::string::npos)
      << platform::HeadlessRowText(8);
}
