// One distribution run (two files to two students, one of them with an old
// copy to overwrite) with each heap allocation, and then each use of each
// DOS call, made to fail in turn until the run no longer reaches the fault.
// Every time the screens stay usable (the run comes back to the menu's
// caller on Esc), a failure shows a message, and the students' directories
// hold only whole files: a copy is there in full, or the old file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classroom.h"
#include "distribution/file_selection.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"

namespace {

constexpr uint16_t kEsc = 0x011B, kF7 = 0x4100, kF10 = 0x4400;
const std::string kLab(90000, 'l');  // two blocks
const std::string kQuiz = "quiz\r\n";

struct Outcome {
  bool finished = false;
  bool message = false;
  int waits = 0;
};

class FaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.WriteFile("teacher/LAB1.TXT", kLab);
    ws.WriteFile("teacher/QUIZ1.TXT", kQuiz);
    ws.MakeFolder("sys/CLASSES/CLASS1/ADAMSG__.__");
    ws.MakeFolder("sys/CLASSES/CLASS1/BAKERT__.__");
  }

  // The run with the fault armed by arm() just before option 1 starts. The
  // keys follow the screens: F7 and F10 on each list the first time, F10
  // (overwrite) at the question, Esc for every message and to leave.
  Outcome RunWith(void (*arm)(uint32_t), uint32_t n) {
    ws.WriteFile("sys/CLASSES/CLASS1/BAKERT__.__/QUIZ1.TXT", "old quiz");
    ws.Start();
    static Outcome outcome;
    static int file_screens, student_screens;
    outcome = Outcome{};
    file_screens = student_screens = 0;
    classroom::TestRoster roster(std::vector<std::pair<std::string, std::string>>{
        {"Adams, Grace", "ADAMSG"}, {"Baker, Tom", "BAKERT"}});
    auto* panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    platform::HeadlessSetKeyWaitHook([] {
      const std::string words = classroom::ScreenWords();
      uint16_t key = kEsc;
      if (++outcome.waits > 200) {
        ADD_FAILURE() << "the run does not end: " << words;
      } else if (words.find("Press [Esc] to continue.") != std::string::npos ||
                 words.find("[Esc]=Continue") != std::string::npos) {
        outcome.message = true;
      } else if (words.find("already exists. Press F2") != std::string::npos) {
        key = kF10;
      } else if (words.find("Select Students") != std::string::npos) {
        key = ++student_screens == 1 ? kF7 : student_screens == 2 ? kF10 : kEsc;
      } else if (words.find("Select Files") != std::string::npos) {
        key = ++file_screens == 1 ? kF7 : file_screens == 2 ? kF10 : kEsc;
      }
      platform::HeadlessPushKey(key);
    });
    bool panel_open = false;
    arm(n);
    DistributeSelectFiles("C:\\", "H:\\CLASSES\\CLASS1", roster.roster, "Grade 8", panel_open,
                          panel_buffer);
    outcome.finished = true;
    return outcome;
  }

  std::string Read(const std::string& relative) const { return ws.Read(relative); }

  // Only whole files: each name is the whole copy (or the old file); true
  // when every copy is there.
  bool OnlyWholeFiles(const std::string& label) {
    int copies = 0;
    for (const char* user : {"ADAMSG__.__", "BAKERT__.__"}) {
      const std::string dir = std::string("sys/CLASSES/CLASS1/") + user;
      for (const std::string& name : ws.Files(dir)) {
        const std::string bytes = Read(dir + "/" + name);
        if (name == "LAB1.TXT" && bytes == kLab)
          ++copies;
        else if (name == "QUIZ1.TXT" && bytes == kQuiz)
          ++copies;
        else if (!(name == "QUIZ1.TXT" && bytes == "old quiz" &&
                   std::string(user) == "BAKERT__.__"))
          ADD_FAILURE() << label << ": " << dir << "/" << name << " holds " << bytes.size()
                        << " bytes";
      }
      std::filesystem::remove_all(ws.Host(dir));
      ws.MakeFolder(dir);
    }
    return copies == 4;
  }

  classroom::Workstation ws;
};

TEST_F(FaultSweep, EachAllocationOfTheRunFails) {
  ASSERT_TRUE(RunWith([](uint32_t) {}, 0).finished);
  ASSERT_TRUE(OnlyWholeFiles("no fault")) << "the run copies everything without a fault";
  uint32_t n = 1;
  for (;; ++n) {
    const Outcome outcome = RunWith(platform::HeapFailAllocation, n);
    const bool reached = !platform::HeapFailurePending();
    platform::HeapFailAllocation(0);
    const std::string label = "allocation " + std::to_string(n);
    EXPECT_TRUE(outcome.finished) << label;
    const bool whole = OnlyWholeFiles(label);
    // The largest-block probe may only find a smaller block: no failure.
    EXPECT_TRUE(whole || outcome.message) << label << ": a copy is missing and nothing said so";
    if (!reached) break;
    ASSERT_LT(n, 1000u);
  }
  EXPECT_GT(n, 10u) << "the sweep reached the run's allocations";
}

TEST_F(FaultSweep, EachDosCallOfTheRunFails) {
  const uint8_t functions[] = {0x3D, 0x3C, 0x3E, 0x3F, 0x40, 0x42, 0x57, 0x4E, 0x4F, 0x56};
  for (uint8_t function : functions) {
    static uint8_t current;
    current = function;
    uint32_t n = 1;
    for (;; ++n) {
      const Outcome outcome =
          RunWith([](uint32_t nth) { platform::DosFailCall(current, nth, 5); }, n);
      const bool reached = !platform::DosFaultPending(function);
      platform::DosClearFaults();
      char label[48];
      std::snprintf(label, sizeof label, "call %02Xh number %u", function, n);
      EXPECT_TRUE(outcome.finished) << label;
      const bool whole = OnlyWholeFiles(label);
      EXPECT_TRUE(whole || outcome.message) << label << ": a copy is missing and nothing said so";
      if (!reached) break;
      ASSERT_LT(n, 200u) << label;
    }
    EXPECT_GT(n, 1u) << "the run makes DOS call " << int(function);
  }
}

}  // namespace
