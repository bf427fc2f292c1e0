// Collecting files from a student: the student screen, the student's file
// screen, "Verify Copy Destination" and the copy run, on the headless
// machine with the copies checked on the host disk.
#include "distribution/collect_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "dos_alias.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"

namespace {

using namespace bios_keys;

using classroom::Step;
using classroom::Typed;

constexpr const char* kAdams = "sys/CLASSES/CLASS1/ADAMSG__.__";
constexpr const char* kBaker = "sys/CLASSES/CLASS1/BAKERT__.__";

class Collect : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.settings.drives.push_back({'A', false, ws.Host("floppy"), "", ""});
    ws.MakeFolder("floppy");
    ws.MakeFolder("teacher/INBOX");
    // Host order puts C.TXT before b.txt: the list keeps that order.
    ws.WriteFile(std::string(kAdams) + "/C.TXT", "see");
    ws.WriteFile(std::string(kAdams) + "/b.txt", "bee");
    ws.WriteFile(std::string(kAdams) + "/HANDOUT.USE", "");
    ws.WriteFile(std::string(kBaker) + "/NOTES.TXT", "notes");
  }
  void Run(std::vector<Step> steps, const char* start_dir = "C:\\INBOX",
           std::function<void()> on_sleep = {}, uint32_t failing_allocation = 0) {
    roster.reset();
    ws.Start();
    roster =
        std::make_unique<classroom::TestRoster>(std::vector<std::pair<std::string, std::string>>{
            {"Adams, Grace", "ADAMSG"}, {"Baker, Tom", "BAKERT"}, {"Chen, Lily", "CHENL"}});
    panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    script = classroom::AnswerWith(std::move(steps));
    script->on_sleep = std::move(on_sleep);
    platform::HeapFailAllocation(failing_allocation);
    CollectSelectStudent(start_dir, "H:\\CLASSES\\CLASS1", roster->roster, "Grade 8", panel_open,
                         panel_buffer);
    platform::HeapFailAllocation(0);
    EXPECT_FALSE(panel_open);
  }
  std::string Read(const std::string& relative) const { return ws.Read(relative); }
  std::vector<std::string> Files(const std::string& relative) const { return ws.Files(relative); }
  bool WaitShowed(size_t index, const std::string& words) const {
    return index < script->waits.size() && script->waits[index].find(words) != std::string::npos;
  }

  classroom::Workstation ws;
  std::unique_ptr<classroom::TestRoster> roster;
  uint8_t* panel_buffer = nullptr;
  bool panel_open = false;
  classroom::KeyScript* script = nullptr;
};

std::vector<Step> Field(const std::string& text) { return classroom::RetypeField(40, text, kF10); }

TEST_F(Collect, TwoFilesFromAStudentAndTheDestinationKeptForTheNext) {
  const utimbuf times{1709634030, 1709634030};
  utime(ws.Host(std::string(kAdams) + "/C.TXT").c_str(), &times);
  Run({kF10,                     // 0: Adams
       kIns, kDown, kIns, kF10,  // 1-4: both files
       kF10,                     // 5: the destination as taken at start-up
       kEsc,                     // 6: the file list again, both unmarked
       kDown, kF10,              // 7-8: Baker
       kF7, kF10,                // 9-10
       kEsc,                     // 11: the confirmed destination is offered: give up
       kEsc, kEsc});             // 12-13
  EXPECT_TRUE(WaitShowed(1, "Copy Student Files - Select Files Filename C.TXT B.TXT"))
      << script->waits[1];
  EXPECT_TRUE(WaitShowed(1, "[F1]=Help [F7]=Mark All [F10]=Continue [Ins]=Mark [Esc]=Exit"));
  EXPECT_TRUE(WaitShowed(5, "Verify Copy Destination")) << script->waits[5];
  EXPECT_TRUE(WaitShowed(5, "Current destination..[C:\\INBOX [F1]=Help")) << script->waits[5];
  EXPECT_TRUE(
      script->Showed("Copying file H:\\CLASSES\\CLASS1\\ADAMSG__.__\\C.TXT to C:\\INBOX\\C.TXT"));
  EXPECT_TRUE(
      script->Showed("Copying file H:\\CLASSES\\CLASS1\\ADAMSG__.__\\B.TXT to C:\\INBOX\\B.TXT"));
  EXPECT_TRUE(WaitShowed(6, "Highlighted Item 2 of 2"))
      << "the last copied file is current: " << script->waits[6];
  EXPECT_TRUE(WaitShowed(11, "Current destination..[C:\\INBOX\\ [F1]=Help")) << script->waits[11];
  EXPECT_EQ(Files("teacher/INBOX"), (std::vector<std::string>{"B.TXT", "C.TXT"}));
  EXPECT_EQ(Read("teacher/INBOX/C.TXT"), "see");
  EXPECT_EQ(Read("teacher/INBOX/B.TXT"), "bee");
  struct stat info {};
  stat(ws.Host("teacher/INBOX/C.TXT").c_str(), &info);
  EXPECT_EQ(info.st_mtime, 1709634030);
  EXPECT_TRUE(WaitShowed(13, "Copy Student Files - Select Students"));
  EXPECT_TRUE(WaitShowed(13, "[F1]=Help [F7]=Unmark All [F10]=Select Student [Esc]=Exit"));
}

TEST_F(Collect, TheFileJustCopiedBecomesCurrentWhereverTheCursorWas) {
  Run({kF10,               // 0: Adams
       kIns, kDown, kF10,  // 1-3: C.TXT marked, the cursor left on B.TXT
       kF10,               // 4: the destination
       kEsc,               // 5: the file list again
       kEsc, kEsc});
  EXPECT_EQ(Files("teacher/INBOX"), (std::vector<std::string>{"C.TXT"}));
  EXPECT_TRUE(WaitShowed(5, "Highlighted Item 1 of 2")) << script->waits[5];
}

TEST_F(Collect, TheDestinationDialog) {
  ws.MakeFolder("teacher/EMPTY");
  struct Case {
    const char* label;
    std::vector<Step> dialog;
    const char* shown;
    const char* field_after;  // the field as shown again, or null
    const char* lands;        // the host folder the copy lands in, or null
  } cases[] = {
      {"a: is A:", Field("a:"), nullptr, nullptr, "floppy"},
      {"a missing path, then Esc", classroom::JoinSteps({Field("c:\\nowhere"), {kEsc}, {kEsc}}),
       "The drive\\path entered does not exist.", "Current destination..[c:\\nowhere\\ [F1]",
       nullptr},
      {"an existing empty directory", Field("c:\\empty"), nullptr, nullptr, "teacher/EMPTY"},
      {"a path over 59 characters",
       classroom::JoinSteps({Field("c:\\" + std::string(58, 'x')), {kEsc}, {kEsc}}),
       "The drive\\path is too", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Step> steps = {kDown, kF10, kIns, kF10};
    steps.insert(steps.end(), c.dialog.begin(), c.dialog.end());
    steps.push_back(kEsc);
    steps.push_back(kEsc);
    Run(steps);
    if (c.shown != nullptr) {
      EXPECT_TRUE(script->Showed(c.shown));
    }
    if (c.field_after != nullptr) {
      EXPECT_TRUE(script->Showed(c.field_after)) << "the field keeps the \\";
    }
    if (c.lands != nullptr) {
      EXPECT_EQ(Read(std::string(c.lands) + "/NOTES.TXT"), "notes");
      EXPECT_TRUE(script->Showed("to " + std::string(c.label[0] == 'a' && c.label[1] == ':'
                                                         ? "A:NOTES.TXT"
                                                         : "C:\\EMPTY\\NOTES.TXT")));
    } else {
      EXPECT_FALSE(std::filesystem::exists(ws.Host("teacher/INBOX/NOTES.TXT")));
    }
  }
}

TEST_F(Collect, AConflictAtTheDestination) {
  struct Case {
    const char* label;
    std::vector<Step> answer;
    const char* inbox_c;  // C.TXT in the teacher's folder afterwards
    bool c_marked;
  } cases[] = {
      {"Esc clears the mark", {kEsc}, "old", false},
      {"F2 then Esc leaves it marked and the run goes on", {kF2, kEsc}, "old", true},
      {"F10 overwrites", {kF10}, "see", false},
      {"D only beeps", {Typed('D'), kEsc}, "old", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ws.WriteFile("teacher/INBOX/C.TXT", "old");
    std::filesystem::remove(ws.Host("teacher/INBOX/B.TXT"));
    std::vector<Step> steps = {kF10, kF7, kF10, kF10};
    steps.insert(steps.end(), c.answer.begin(), c.answer.end());
    // After the run: F10 again shows whether C.TXT is still marked.
    steps.push_back(kF10);
    if (c.c_marked) {
      steps.push_back(kF10);  // the destination
      steps.push_back(kEsc);  // the question for C.TXT again: Esc
    } else {
      steps.push_back(kEsc);  // "No files have been selected for copying."
    }
    steps.push_back(kEsc);
    steps.push_back(kEsc);
    Run(steps);
    EXPECT_TRUE(script->Showed("The file:C.TXT already exists."));
    EXPECT_EQ(Read("teacher/INBOX/C.TXT"), c.inbox_c);
    EXPECT_EQ(Read("teacher/INBOX/B.TXT"), "bee") << "the run always goes on to the next file";
    EXPECT_EQ(script->Showed("No files have been selected for copying."), !c.c_marked);
  }
}

TEST_F(Collect, AKeyDuringARunEndsItAfterTheCurrentFile) {
  ws.WriteFile(std::string(kAdams) + "/D.TXT", "dee");
  bool typed = false;
  Run({kF10, kF7, kF10, kF10, kF10, kF10, kEsc, kEsc, kEsc}, "C:\\INBOX", [&] {
    if (!typed && classroom::ScreenWords().find("Copying file") != std::string::npos) {
      platform::HeadlessPushKey(Typed('x'));
      typed = true;
    }
  });
  // C.TXT copied while the key came; B.TXT and D.TXT stay marked: the next
  // F10 copies them (the third F10 above confirms the destination again).
  EXPECT_TRUE(typed);
  EXPECT_EQ(Files("teacher/INBOX"), (std::vector<std::string>{"B.TXT", "C.TXT", "D.TXT"}));
  EXPECT_TRUE(script->Showed("Copying file H:\\CLASSES\\CLASS1\\ADAMSG__.__\\B.TXT"));
  size_t run_notices = 0;
  for (const std::string& screen : script->sleeps)
    if (screen.find("ADAMSG__.__\\C.TXT to") != std::string::npos) ++run_notices;
  EXPECT_EQ(run_notices, 1u);
}

TEST_F(Collect, StudentsWhoseDirectoryCannotBeListed) {
  ws.MakeFolder("sys/CLASSES/CLASS1/BAKERT__.__/SUB");  // folders are no files
  std::filesystem::remove(ws.Host(std::string(kBaker) + "/NOTES.TXT"));
  struct Case {
    const char* label;
    uint16_t down;  // how many rows down the student is
    uint32_t failing_allocation;
    uint16_t search_fails;  // the DOS code the search of the folder fails with, or 0
    const char* message;
  } cases[] = {
      {"empty", 1, 0, 0, "The selected user's directory does not contain any files."},
      {"missing", 2, 0, 0, "The selected user's directory does not contain any files."},
      {"no memory", 0, 2, 0, "Not enough memory to continue."},  // the list, after the marks
      // The share gone: its own cause, not an empty or a missing folder.
      {"the network drive's server gone", 0, 0, 55,
       "The file server of the network drive cannot be reached. Unable to continue."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Step> steps(c.down, Step(kDown));
    bool marked = false;
    steps.push_back(c.search_fails == 0
                        ? Step(kF10)
                        : Step([&] { platform::DosFailCall(0x4E, 1, c.search_fails); }, kF10));
    steps.push_back(Step(
        [&] {
          // The student is marked all the same (70h on its row, or the bar).
          for (int row = 0; row < 25; ++row) {
            const std::string text = platform::HeadlessRowText(row);
            if (text.find(c.down == 0   ? "Adams"
                          : c.down == 1 ? "Baker"
                                        : "Chen") == std::string::npos)
              continue;
            const uint8_t attr = static_cast<uint8_t>(platform::HeadlessCell(row, 2) >> 8);
            marked = attr == 0x70 || (attr & 0x0F) == 0x07;
          }
        },
        kEsc));
    steps.push_back(kEsc);
    Run(steps, "C:\\INBOX", {}, c.failing_allocation);
    EXPECT_TRUE(script->Showed(c.message)) << script->waits.back();
    EXPECT_TRUE(marked);
  }
}

// A search of the student's folder that fails before its end says so (the
// message for its DOS code) and lists nothing: the names it found before
// are no list of the folder (a network drive gone part-way is the same).
// Esc goes back to the students.
TEST_F(Collect, ASearchThatFailsMidwayIsReported) {
  Run({Step([] { platform::DosFailCall(0x4F, 1, 5); }, kF10), kEsc, kEsc, kEsc});
  ASSERT_GE(script->waits.size(), 3u);
  EXPECT_TRUE(WaitShowed(1, "Destination file is read only")) << script->waits[1];
  EXPECT_TRUE(WaitShowed(2, "Copy Student Files - Select Students")) << script->waits[2];
  EXPECT_FALSE(WaitShowed(2, "C.TXT")) << script->waits[2];
}

TEST_F(Collect, OnlyTheMarkerFileIsAnEmptyList) {
  std::filesystem::remove(ws.Host(std::string(kBaker) + "/NOTES.TXT"));
  ws.WriteFile(std::string(kBaker) + "/handout.use", "");
  Run({kDown, kF10, kF10, kEsc, kEsc, kEsc});
  EXPECT_TRUE(script->Showed("No files have been selected for copying."));
  EXPECT_FALSE(script->Showed("HANDOUT.USE"));
  EXPECT_FALSE(script->Showed("does not contain any files"));
}

TEST_F(Collect, TheStudentsOwnDirectoryAsDestinationIsRefused) {
  // The file exists there, of course: F10 at the question.
  Run(classroom::JoinSteps(
      {{kF10, kIns, kF10}, Field("h:\\classes\\class1\\adamsg__.__"), {kF10, kEsc, kEsc, kEsc}}));
  EXPECT_TRUE(
      script->Showed("The source and the destination are the same file. Nothing was copied."));
  EXPECT_EQ(Read(std::string(kAdams) + "/C.TXT"), "see");
}

TEST_F(Collect, AStudentsLinksAndOddNamesStayHarmless) {
  ws.WriteFile("outside/secret.txt", "secret");
  std::filesystem::create_symlink(ws.Host("outside/secret.txt"),
                                  ws.Host(std::string(kBaker) + "/SECRET.TXT"));
  std::filesystem::create_symlink(ws.Host("outside"), ws.Host(std::string(kBaker) + "/OUT"));
  ws.WriteFile(std::string(kBaker) + "/\x1b[31mRED.TXT", "red");
  ws.WriteFile(std::string(kBaker) + "/\x07\x08.TXT", "bell");
  // A link the student put where the teacher's copy will go.
  std::filesystem::create_symlink(ws.Host("outside/secret.txt"),
                                  ws.Host("teacher/INBOX/NOTES.TXT"));
  Run({kDown, kF10, kF7, kF10, kF10, kF10, kEsc, kEsc, kEsc});
  const std::string& list = script->waits.at(2);
  EXPECT_EQ(list.find("SECRET"), std::string::npos) << list;
  EXPECT_NE(list.find("Highlighted Item 1 of 3"), std::string::npos)
      << "two odd names and NOTES.TXT: " << list;
  for (const std::string& screen : script->waits) EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  EXPECT_EQ(Read("outside/secret.txt"), "secret") << "no write went through the link";
  EXPECT_TRUE(std::filesystem::is_symlink(ws.Host("teacher/INBOX/NOTES.TXT")));
}

// What the copy run may not take whole it refuses with the message of its
// cause, and nothing arrives: a link to another user's file (a symbolic
// link the student made, or a hard link to a file that is not theirs), a
// source the teacher may not read (not the destination's message), one
// whose length was stale at the copy; a file saved again between the
// listing and the copy arrives whole, as private as it was in the home.
TEST_F(Collect, WhatCannotBeCopiedWholeOrOnTheStudentsBehalfIsRefusedAndNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "root, to give the homes to their students";
  const std::string baker = std::string(kBaker) + "/";
  const struct {
    const char* label;
    std::function<void()> before_copy;  // at the F10 that confirms the destination
    const char* message;                // null: copied
    std::string arrives;
  } cases[] = {
      {"a link to another student's file",
       [&] {
         std::filesystem::create_symlink("../ADAMSG__.__/C.TXT", ws.Host(baker + "ESSAY.TXT"));
         ASSERT_EQ(lchown(ws.Host(baker + "ESSAY.TXT").c_str(), 5301, 5300), 0);
         ASSERT_EQ(chown(ws.Host(std::string(kAdams) + "/C.TXT").c_str(), 5302, 5300), 0);
       },
       "The file is a link to another user's file. It was not copied.", ""},
      {"a hard link to root's file",
       [&] {
         ASSERT_EQ(
             link(ws.Host("teacher/SECRET.TXT").c_str(), ws.Host(baker + "ESSAY.TXT").c_str()), 0);
       },
       "The file is a link to another user's file. It was not copied.", ""},
      {"a source the teacher may not read",
       [&] {
         ws.WriteFile(baker + "ESSAY.TXT", "essay");
         platform::DosFailHostCall(platform::kHostFaultOpen, 1, EACCES);
       },
       "Access to the file being copied is denied: it cannot be read. Unable to continue.", ""},
      {"a stale length at the copy",
       [&] {
         ws.WriteFile(baker + "ESSAY.TXT", "essay");
         platform::DosStaleLength(1, 2);
       },
       "An error occurred while reading the file being copied. Unable to continue.", ""},
      {"saved again after the listing",
       [&] {
         ws.WriteFile(baker + "ESSAY.TXT", "the essay as saved again, longer");
         chmod(ws.Host(baker + "ESSAY.TXT").c_str(), 0600);
       },
       nullptr, "the essay as saved again, longer"},
  };
  ws.WriteFile("teacher/SECRET.TXT", "root's");
  chmod(ws.Host("teacher/SECRET.TXT").c_str(), 0600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(ws.Host(kBaker));
    ws.WriteFile(baker + "ESSAY.TXT", "essay");
    ASSERT_EQ(chown(ws.Host(kBaker).c_str(), 5301, 5300), 0);
    ASSERT_EQ(chown(ws.Host(kAdams).c_str(), 5302, 5300), 0);
    std::filesystem::remove(ws.Host("teacher/INBOX/ESSAY.TXT"));
    std::vector<Step> steps = {kDown, kF10, kIns, kF10,
                               Step(
                                   [&] {
                                     std::filesystem::remove(ws.Host(baker + "ESSAY.TXT"));
                                     c.before_copy();
                                   },
                                   kF10)};
    if (c.message != nullptr) steps.push_back(kEsc);
    steps.insert(steps.end(), {kEsc, kEsc});
    Run(steps);
    platform::DosClearFaults();
    if (c.message != nullptr) {
      EXPECT_TRUE(script->Showed(c.message)) << script->waits.back();
    }
    EXPECT_EQ(Read("teacher/INBOX/ESSAY.TXT"), c.arrives);
    EXPECT_EQ(Files("teacher/INBOX"), c.arrives.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"ESSAY.TXT"});
    struct stat info {};
    if (!c.arrives.empty() && stat(ws.Host("teacher/INBOX/ESSAY.TXT").c_str(), &info) == 0) {
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
}

// A name the list showed names the same file at the copy, whatever else
// came or went in the student's folder meanwhile; a marked file that went
// is reported, and no other file's bytes arrive under its name.
TEST_F(Collect, TheMarkedFileIsTheOneCopiedWhileNeighboursComeAndGo) {
  const std::string baker = std::string(kBaker) + "/";
  struct Case {
    const char* label;
    std::vector<std::string> add, remove;
    const char* arrives;  // report_alpha.txt's alias in the teacher's folder, or null
  } cases[] = {
      {"a neighbour saved before it", {"report_aardvark.txt"}, {}, "alpha"},
      {"a neighbour before it removed, one added", {"report_aardvark.txt"}, {"NOTES.TXT"}, "alpha"},
      {"the neighbour after it removed", {}, {"report_beta.txt"}, "alpha"},
      {"the marked file removed", {"report_aardvark.txt"}, {"report_alpha.txt"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(ws.Host("teacher/INBOX"));
    ws.MakeFolder("teacher/INBOX");
    std::filesystem::remove_all(ws.Host(kBaker));
    ws.WriteFile(baker + "NOTES.TXT", "notes");
    ws.WriteFile(baker + "report_alpha.txt", "alpha");
    ws.WriteFile(baker + "report_beta.txt", "beta");
    const auto change = [&] {
      for (const std::string& name : c.add) ws.WriteFile(baker + name, name);
      for (const std::string& name : c.remove) std::filesystem::remove(ws.Host(baker + name));
    };
    // Baker's list, in find order: NOTES.TXT, alpha's alias, beta's. Baker,
    // alpha's marked; the change before F10; the destination.
    const std::string alpha = DosAliasOf("report_alpha.txt");
    const std::string beta = DosAliasOf("report_beta.txt");
    std::vector<Step> steps = {kDown, kF10, kDown, kIns, Step(change, kF10), kF10};
    if (c.arrives == nullptr) steps.push_back(kEsc);  // the message for the missing file
    steps.insert(steps.end(), {kEsc, kEsc, kEsc});
    Run(steps);
    EXPECT_TRUE(WaitShowed(2, "NOTES.TXT " + alpha + " " + beta)) << script->waits.at(2);
    if (c.arrives != nullptr) {
      EXPECT_EQ(Files("teacher/INBOX"), std::vector<std::string>{alpha});
      EXPECT_EQ(Read("teacher/INBOX/" + alpha), c.arrives);
    } else {
      EXPECT_EQ(Files("teacher/INBOX"), std::vector<std::string>{});
      EXPECT_TRUE(WaitShowed(6, "The current directory does not contain any files."))  // code 2
          << script->waits.at(6);
    }
  }
}

}  // namespace
