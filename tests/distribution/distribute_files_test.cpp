// Handing files out: the file screen, the student screen and the copy run
// on the headless machine, with the copies checked on the host disk.
#include "distribution/distribute_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "distribution/file_selection.h"
#include "dos_alias.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"

namespace {

using namespace bios_keys;

using classroom::AnswerWith;
using classroom::KeyScript;
using classroom::Step;
using classroom::Typed;

constexpr time_t kSourceTime = 1709634030;  // an even second: DOS keeps seconds / 2
constexpr const char* kHome = "sys/CLASSES/CLASS1/";

std::string StudentDir(const char* user) { return std::string(kHome) + user; }

time_t ModifiedAt(const std::string& host_path) {
  struct stat info {};
  stat(host_path.c_str(), &info);
  return info.st_mtime;
}

// A classroom with three teacher files and two students with their home
// directories; the test adds its keys and runs option 1.
class Distribute : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSource("LAB1.TXT", "lab one\r\n");
    WriteSource("QUIZ1.TXT", std::string(70000, 'q'));  // more than one block
    WriteSource("READING.TXT", "reading\r\n");
    ws.MakeFolder(StudentDir("ADAMSG__.__"));
    ws.MakeFolder(StudentDir("BAKERT__.__"));
  }
  void WriteSource(const std::string& name, const std::string& bytes) {
    ws.WriteFile("teacher/" + name, bytes);
    const utimbuf times{kSourceTime, kSourceTime};
    utime(ws.Host("teacher/" + name).c_str(), &times);
  }
  void Run(std::vector<Step> steps, std::function<void()> on_sleep = {},
           const char* class_dir = "H:\\CLASSES\\CLASS1",
           const std::string& first_name = "Adams, Grace") {
    roster.reset();
    ws.Start();
    roster =
        std::make_unique<classroom::TestRoster>(std::vector<std::pair<std::string, std::string>>{
            {first_name, "ADAMSG"}, {"Baker, Tom", "BAKERT"}});
    panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    script = AnswerWith(std::move(steps));
    script->on_sleep = std::move(on_sleep);
    DistributeSelectFiles("C:\\", class_dir, roster->roster, "Grade 8 Science", panel_open,
                          panel_buffer);
    EXPECT_FALSE(panel_open);
  }
  // Option 1 for a class of n students "Student NN" (user IDs SNN, each
  // with a home directory), LAB1.TXT marked, then the steps of the
  // student screen.
  void RunClassOf(int n, std::vector<Step> student_steps) {
    std::vector<std::pair<std::string, std::string>> students;
    for (int i = 1; i <= n; ++i) {
      char number[4];
      std::snprintf(number, sizeof number, "%02d", i);
      students.push_back({std::string("Student ") + number, std::string("S") + number});
      ws.MakeFolder(StudentDir((std::string("S") + number + "_____.__").c_str()));
    }
    roster.reset();
    ws.Start();
    roster = std::make_unique<classroom::TestRoster>(students);
    panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    std::vector<Step> steps = {kIns, kF10};
    steps.insert(steps.end(), student_steps.begin(), student_steps.end());
    script = AnswerWith(std::move(steps));
    DistributeSelectFiles("C:\\", "H:\\CLASSES\\CLASS1", roster->roster, "Grade 8 Science",
                          panel_open, panel_buffer);
  }
  std::string Read(const std::string& relative) const { return ws.Read(relative); }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(ws.Host(relative));
  }
  // Whether the student's row shows the mark colour (the bar too).
  static bool MarkedOnScreen(const std::string& name) {
    for (int row = 0; row < 25; ++row) {
      const size_t at = platform::HeadlessRowText(row).find(name);
      if (at == std::string::npos) continue;
      const uint8_t attr =
          static_cast<uint8_t>(platform::HeadlessCell(row, static_cast<int>(at)) >> 8);
      return attr == 0x20 || (attr & 0x0F) == 0x02;
    }
    ADD_FAILURE() << name << " is not on the screen";
    return false;
  }
  std::vector<std::string> Files(const std::string& relative) const { return ws.Files(relative); }

  classroom::Workstation ws;
  std::unique_ptr<classroom::TestRoster> roster;
  uint8_t* panel_buffer = nullptr;
  bool panel_open = false;
  KeyScript* script = nullptr;
};

TEST_F(Distribute, TwoFilesToTwoStudents) {
  bool unmarked_after = false;
  bool files_still_marked = false;
  Run({kIns, kDown, kIns, kF10,  // LAB1.TXT and QUIZ1.TXT (sorted), on to the students
       kIns, kDown, kIns, kF10,  // both students, copy
       Step(
           [&] {
             unmarked_after = !MarkedOnScreen("Adams, Grace") && !MarkedOnScreen("Baker, Tom");
           },
           kF10),
       kEsc, kEsc,
       Step([&] { files_still_marked = MarkedOnScreen("LAB1.TXT") && MarkedOnScreen("QUIZ1.TXT"); },
            kEsc)});
  EXPECT_TRUE(unmarked_after);
  EXPECT_TRUE(files_still_marked) << "a run leaves the file marks as they were";
  EXPECT_TRUE(script->Showed("No students have been selected."));
  for (const char* user : {"ADAMSG__.__", "BAKERT__.__"}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(Files(StudentDir(user)), (std::vector<std::string>{"LAB1.TXT", "QUIZ1.TXT"}));
    for (const char* name : {"LAB1.TXT", "QUIZ1.TXT"}) {
      EXPECT_EQ(Read(StudentDir(user) + "/" + name), Read(std::string("teacher/") + name)) << name;
      EXPECT_EQ(ModifiedAt(ws.Host(StudentDir(user) + "/" + name)), kSourceTime) << name;
    }
  }
  EXPECT_TRUE(script->Showed(
      "Copying files to selected student:Adams, Grace Please Wait... [Esc]=Stop Copying"));
  EXPECT_TRUE(script->Showed("Copying files to selected student:Baker, Tom"));
  int successes = 0;
  for (const std::string& screen : script->sleeps)
    if (screen.find("File(s) copied successfully.") != std::string::npos) ++successes;
  EXPECT_EQ(successes, 2);
}

TEST_F(Distribute, TheConflictQuestionAndItsAnswers) {
  const std::string question =
      "The file:LAB1.TXT already exists. Press F2 to input a new filename. Press F10 to overwrite "
      "the existing file. Press [Esc] to not copy this file. [Esc]=No Copy [F2]=Change Name "
      "[F10]=Overwrite";
  struct Case {
    const char* label;
    std::vector<Step> answer;  // from the question on
    std::vector<std::string> files;
    const char* lab1;   // what LAB1.TXT holds afterwards
    const char* shown;  // a message on the way, or null
    int beeps;
    bool refuse_name_search = false;  // DOS refuses the search for the new name
  } cases[] = {
      {"Esc skips", {kEsc}, {"LAB1.TXT", "OTHER.TXT"}, "old", nullptr, 0},
      {"F10 overwrites", {kF10}, {"LAB1.TXT", "OTHER.TXT"}, "lab one\r\n", nullptr, 0},
      {"D and < only beep",
       {Typed('D'), Typed('<'), kEsc},
       {"LAB1.TXT", "OTHER.TXT"},
       "old",
       nullptr,
       2},
      {"F2, a name that exists, then Esc",
       classroom::JoinSteps({{kF2}, classroom::RetypeField(8, "other.txt", kF10), {kEsc}, {kEsc}}),
       {"LAB1.TXT", "OTHER.TXT"},
       "old",
       "The filename specified already exists.",
       0},
      {"F2, a new name",
       classroom::JoinSteps({{kF2}, classroom::RetypeField(8, "new.txt", kEnter)}),
       {"LAB1.TXT", "NEW.TXT", "OTHER.TXT"},
       "old",
       nullptr,
       0},
      // A search for the new name that DOS refuses is no proof the name is
      // free: its error, and the field again.
      {"F2, the search for the name refused, then Esc",
       classroom::JoinSteps({{kF2}, classroom::RetypeField(8, "new.txt", kF10), {kEsc}, {kEsc}}),
       {"LAB1.TXT", "OTHER.TXT"},
       "old",
       "Destination file is read only, or the destination directory is full.",
       0,
       true},
      {"F2, a path is no name",
       classroom::JoinSteps({{kF2}, classroom::RetypeField(8, "..\\X.TXT", kF10), {kEsc}, {kEsc}}),
       {"LAB1.TXT", "OTHER.TXT"},
       "old",
       "valid: up to 8 characters, a dot and up to 3 more",
       0},
      {"F2, an empty name",
       classroom::JoinSteps({{kF2}, classroom::RetypeField(8, "", kF10), {kEsc}, {kEsc}}),
       {"LAB1.TXT", "OTHER.TXT"},
       "old",
       "valid: up to 8 characters, a dot and up to 3 more",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ws.WriteFile(StudentDir("ADAMSG__.__") + "/LAB1.TXT", "old");
    ws.WriteFile(StudentDir("ADAMSG__.__") + "/OTHER.TXT", "other");
    std::filesystem::remove(ws.Host(StudentDir("ADAMSG__.__") + "/NEW.TXT"));
    chmod(ws.Host(StudentDir("ADAMSG__.__") + "/LAB1.TXT").c_str(), 0640);
    bool asked = false;
    std::vector<Step> steps = {kIns, kF10, kIns};
    steps.push_back(Step(kF10));
    steps.push_back(
        Step([&] { asked = classroom::ScreenWords().find(question) != std::string::npos; },
             c.answer[0].key));
    steps.insert(steps.end(), c.answer.begin() + 1, c.answer.end());
    if (c.refuse_name_search) {
      // The key that ends the field edit: the name's search fails.
      Step& ending = steps[steps.size() - 3];
      ending.before = [] { platform::DosFailCall(0x4E, 1, 5); };
    }
    steps.push_back(kEsc);
    steps.push_back(kEsc);
    Run(steps);
    EXPECT_TRUE(asked) << script->waits.at(4);
    EXPECT_EQ(Files(StudentDir("ADAMSG__.__")), c.files);
    EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/LAB1.TXT"), c.lab1);
    EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/OTHER.TXT"), "other");
    if (std::string(c.label) == "F10 overwrites") {
      struct stat info {};
      stat(ws.Host(StudentDir("ADAMSG__.__") + "/LAB1.TXT").c_str(), &info);
      EXPECT_EQ(info.st_mode & 0777, 0640u);
      EXPECT_EQ(info.st_mtime, kSourceTime);
    }
    if (c.files.size() == 3) {
      EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/NEW.TXT"), "lab one\r\n");
    }
    if (c.shown != nullptr) {
      EXPECT_TRUE(script->Showed(c.shown));
    }
    int beeps = 0;
    for (const platform::Tone& tone : platform::HeadlessTones())
      if (tone.frequency_hz == 300 && tone.duration_ticks == 9) ++beeps;
    EXPECT_EQ(beeps, c.beeps);
  }
}

TEST_F(Distribute, AKeyDuringARunStopsItAfterTheFileBeingStarted) {
  // The key is typed while the first file's question is answered: that file
  // is copied, the next one (started when the key was noticed) too, the
  // third is not; Adams was not served whole and keeps the mark, as does
  // Baker, who was never reached.
  ws.WriteFile(StudentDir("ADAMSG__.__") + "/LAB1.TXT", "old");
  bool adams = false, baker = false;
  Run({kF7, kF10, kIns, kDown, kIns, kF10, Step(kF10, Typed('x')),
       Step(
           [&] {
             adams = MarkedOnScreen("Adams, Grace");
             baker = MarkedOnScreen("Baker, Tom");
           },
           kEsc),
       kEsc});
  EXPECT_EQ(Files(StudentDir("ADAMSG__.__")), (std::vector<std::string>{"LAB1.TXT", "QUIZ1.TXT"}));
  EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/LAB1.TXT"), "lab one\r\n");
  EXPECT_TRUE(Files(StudentDir("BAKERT__.__")).empty());
  EXPECT_TRUE(adams);
  EXPECT_TRUE(baker);
}

TEST_F(Distribute, AKeyAfterAStudentsFilesEndsTheRunWithThatStudentServed) {
  // Typed while the notice of the first student stays on the screen.
  bool typed = false;
  bool adams = true, baker = false;
  Run({kIns, kF10, kIns, kDown, kIns, kF10,
       Step(
           [&] {
             adams = MarkedOnScreen("Adams, Grace");
             baker = MarkedOnScreen("Baker, Tom");
           },
           kEsc),
       kEsc},
      [&] {
        if (!typed && classroom::ScreenWords().find("student:Adams") != std::string::npos) {
          platform::HeadlessPushKey(Typed('x'));
          typed = true;
        }
      });
  EXPECT_TRUE(typed);
  EXPECT_EQ(Files(StudentDir("ADAMSG__.__")), (std::vector<std::string>{"LAB1.TXT"}));
  EXPECT_TRUE(Files(StudentDir("BAKERT__.__")).empty());
  EXPECT_FALSE(adams);
  EXPECT_TRUE(baker);
}

// A student of the roster whose home directory is missing (the class was
// set up by hand and one was forgotten): the students before are served,
// the run ends at that student with the path error, which keeps its mark,
// and no directory is made for it.
TEST_F(Distribute, AStudentWithoutAHomeDirectoryEndsTheRunThere) {
  std::filesystem::remove_all(ws.Host(StudentDir("BAKERT__.__")));
  bool adams_marked = true;
  bool baker_marked = false;
  Run({kIns, kF10,  // LAB1.TXT, on to the students
       kF7, kF10,   // the whole class, copy
       kEsc,        // the error
       Step(
           [&] {
             adams_marked = MarkedOnScreen("Adams, Grace");
             baker_marked = MarkedOnScreen("Baker, Tom");
           },
           kEsc),
       kEsc});
  EXPECT_TRUE(script->Showed("The drive\\path entered does not exist."));
  EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/LAB1.TXT"), "lab one\r\n");
  EXPECT_FALSE(Exists(StudentDir("BAKERT__.__")));
  EXPECT_FALSE(adams_marked) << "a student served is unmarked";
  EXPECT_TRUE(baker_marked) << "the student whose turn failed keeps the mark";
}

// Run as root, a copy handed out belongs to its student (the owner and
// group of the home); a home its student made read-only (no write bit at
// all) is respected by root too: code 5, and the run ends at that student.
TEST_F(Distribute, AsRootACopyIsTheStudentsAndAReadOnlyHomeIsRespected) {
  if (geteuid() != 0) GTEST_SKIP() << "root, to give the homes to their students";
  ASSERT_EQ(chown(ws.Host(StudentDir("ADAMSG__.__")).c_str(), 5401, 5400), 0);
  ASSERT_EQ(chmod(ws.Host(StudentDir("ADAMSG__.__")).c_str(), 02770), 0);
  ASSERT_EQ(chown(ws.Host(StudentDir("BAKERT__.__")).c_str(), 5402, 5400), 0);
  ASSERT_EQ(chmod(ws.Host(StudentDir("BAKERT__.__")).c_str(), 0550), 0);
  Run({kIns, kF10, kF7, kF10, kEsc, kEsc, kEsc});
  struct stat info {};
  ASSERT_EQ(stat(ws.Host(StudentDir("ADAMSG__.__") + "/LAB1.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 5401u);
  EXPECT_EQ(info.st_gid, 5400u);
  EXPECT_TRUE(
      script->Showed("Destination file is read only, or the destination directory is full."));
  EXPECT_EQ(Files(StudentDir("BAKERT__.__")), std::vector<std::string>{});
}

TEST_F(Distribute, PathsJoinWithOneSeparatorAndLongOnesAreRefused) {
  // A ClassDir with a final "\\" gives no "\\\\"; a NUL among a name's 25
  // bytes shows as a blank and the notice keeps its last line.
  Run({kIns, kF10, kIns, kF10, kEsc, kEsc}, {}, "H:\\CLASSES\\CLASS1\\", std::string("Ad\0ms", 5));
  EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/LAB1.TXT"), "lab one\r\n");
  EXPECT_TRUE(
      script->Showed("Copying files to selected student:Ad Please Wait... [Esc]=Stop Copying"));
  // ClassDir + home directory + name past 63 characters: refused before
  // anything is opened; the student keeps the mark.
  const std::string long_class = "H:\\" + std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" +
                                 std::string(8, 'E') + "\\" + std::string(8, 'F') + "\\" +
                                 std::string(8, 'G');
  bool adams = false;
  Run({kIns, kF10, kIns, kF10, kEsc, Step([&] { adams = MarkedOnScreen("Adams, Grace"); }, kEsc),
       kEsc},
      {}, long_class.c_str());
  EXPECT_TRUE(script->Showed("The drive\\path is too"));
  EXPECT_TRUE(adams);
}

// A name the file list showed names the same file at the copy, whatever
// else came or went in the teacher's folder meanwhile; a marked file that
// went is reported, and no other file's bytes are handed out under its name.
TEST_F(Distribute, TheMarkedFileIsTheOneHandedOutWhileNeighboursComeAndGo) {
  struct Case {
    const char* label;
    std::vector<std::string> add, remove;
    const char* arrives;  // worksheet_alpha.txt's alias in the student's folder, or null
  } cases[] = {
      {"a neighbour saved before it", {"worksheet_aardvark.txt"}, {}, "alpha"},
      {"the marked file removed", {"worksheet_aardvark.txt"}, {"worksheet_alpha.txt"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(ws.Host(StudentDir("ADAMSG__.__")));
    ws.MakeFolder(StudentDir("ADAMSG__.__"));
    for (const char* name : {"worksheet_aardvark.txt", "worksheet_alpha.txt", "worksheet_beta.txt"})
      std::filesystem::remove(ws.Host(std::string("teacher/") + name));
    WriteSource("worksheet_alpha.txt", "alpha");
    WriteSource("worksheet_beta.txt", "beta");
    const auto change = [&] {
      for (const std::string& name : c.add) WriteSource(name, name);
      for (const std::string& name : c.remove) std::filesystem::remove(ws.Host("teacher/" + name));
    };
    // The list, sorted: beta's alias, LAB1.TXT, QUIZ1.TXT, READING.TXT,
    // alpha's alias. Alpha's marked, on to the students; Adams marked; the
    // change before the copy's F10.
    const std::string alpha = DosAliasOf("worksheet_alpha.txt");
    const std::string beta = DosAliasOf("worksheet_beta.txt");
    ASSERT_LT(beta, "LAB1.TXT");
    ASSERT_GT(alpha, "READING.TXT");
    std::vector<Step> steps = {kDown, kDown, kDown, kDown, kIns, kF10, kIns, Step(change, kF10)};
    if (c.arrives == nullptr) steps.push_back(kEsc);  // the message for the missing file
    steps.insert(steps.end(), {kEsc, kEsc});
    Run(steps);
    EXPECT_TRUE(script->Showed(beta + " LAB1.TXT"));
    EXPECT_TRUE(script->Showed("READING.TXT " + alpha));
    EXPECT_EQ(script->Showed("The current directory does not contain any files."),  // code 2
              c.arrives == nullptr);
    if (c.arrives != nullptr) {
      EXPECT_EQ(Files(StudentDir("ADAMSG__.__")), std::vector<std::string>{alpha});
      EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/" + alpha), c.arrives);
    } else {
      EXPECT_EQ(Files(StudentDir("ADAMSG__.__")), std::vector<std::string>{});
    }
  }
}

// The teacher's "My Long Report 2.docx" and Adams's "My Long Reading.docx"
// were both MYLONG~1.DOC, each in its folder: handing the teacher's out
// asked whether to overwrite, and F10 wrote the report into Adams's
// document. Each long name has its own alias now: the hand-out makes a new
// file in Adams's home without a question, and his document stays his.
TEST_F(Distribute, ALongNameHandedOutNeverMeetsAnotherLongNamesDocument) {
  WriteSource("My Long Report 2.docx", "the teacher's report");
  ws.WriteFile(StudentDir("ADAMSG__.__") + "/My Long Reading.docx", "Adams's reading");
  const std::string report = DosAliasOf("My Long Report 2.docx");
  ASSERT_LT(report, "LAB1.TXT");  // the first of the list
  // The report marked, Adams marked, copied; F10 would also answer a
  // question, were one asked.
  Run({kIns, kF10, kIns, kF10, kF10, kEsc, kEsc, kEsc});
  EXPECT_FALSE(script->Showed("already exists"));
  EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/My Long Reading.docx"), "Adams's reading");
  EXPECT_EQ(Read(StudentDir("ADAMSG__.__") + "/" + report), "the teacher's report");
  EXPECT_EQ(Files(StudentDir("ADAMSG__.__")),
            (std::vector<std::string>{report, "My Long Reading.docx"}));
}

// After a run the current student is the one right after the last served,
// and the list's top follows it so that it stays among the 18 rows shown.
TEST_F(Distribute, AfterARunTheStudentAfterTheLastServedIsCurrentAndShown) {
  std::string after_two;
  RunClassOf(5, {kIns, kDown, kDown, kIns, kF10,  // students 1 and 3
                 Step([&] { after_two = classroom::ScreenWords(); }, kEsc), kEsc});
  EXPECT_EQ(Files(StudentDir("S03_____.__")), std::vector<std::string>{"LAB1.TXT"});
  EXPECT_NE(after_two.find("Highlighted Item 4 of 5"), std::string::npos) << after_two;

  // Student 19 is on the last of the 18 rows (the top is student 2); after
  // its run student 20 is current, and the top moves down one row.
  std::string after_one;
  std::vector<Step> steps(18, Step(kDown));
  steps.push_back(kIns);
  steps.push_back(kF10);
  steps.push_back(Step([&] { after_one = classroom::ScreenWords(); }, kEsc));
  steps.push_back(kEsc);
  RunClassOf(25, steps);
  EXPECT_EQ(Files(StudentDir("S19_____.__")), std::vector<std::string>{"LAB1.TXT"});
  EXPECT_NE(after_one.find("Highlighted Item 20 of 25"), std::string::npos) << after_one;
  for (const char* shown : {"Student 03", "Student 20"})
    EXPECT_NE(after_one.find(shown), std::string::npos) << shown << ": " << after_one;
  for (const char* hidden : {"Student 02", "Student 21"})
    EXPECT_EQ(after_one.find(hidden), std::string::npos) << hidden << ": " << after_one;
}

}  // namespace
