// Fault sweeps over handout's whole flows (tests/fault_sweep.h): start-up,
// and each menu option from its entry point. Every heap allocation, DOS
// call and shell request a flow makes fails once, in a run of its own; each
// run must end (Esc leaves every screen), with the program's message for
// what went wrong and never a success shown for what did not happen, no
// panel left open, and the files and the shell's state file whole.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "distribution/menu_options.h"
#include "distribution/messages.h"
#include "distribution/program_entry.h"
#include "distribution/utility_drive.h"
#include "fault_sweep.h"
#include "platform/pc/heap.h"
#include "platform/pc/video.h"
#include "platform/shell/network_shell.h"
#include "platform/terminal/headless.h"

namespace {

using namespace bios_keys;

using classroom::ScreenWords;

constexpr const char* kClassDir = "H:\\CLASSES\\CLASS1";
constexpr const char* kBakerHome = "SYS:CLASSES\\CLASS1\\BAKERT__.__";
const std::string kLab(90000, 'l');
const std::string kQuiz = "quiz\r\n";

using fault_sweep::Rule;
using fault_sweep::Source;

// The messages a run showed, each as the program's ErrorCode (its own
// table, ErrorCodeMessage; an unlisted code shows as "An I/O error has
// occurred. Code: n") or, for the texts outside the table, as one of these.
constexpr int kNoMemoryToRun = -1;  // start-up's text on standard output
constexpr int kMappingFailed = -2;
constexpr int kRemovalFailed = -3;
const std::map<int, std::string> kOtherMessages = {
    {kNoMemoryToRun, "Not enough memory to run program."},
    {kMappingFailed, "Error mapping drive S:. Unable to complete mapping."},
    {kRemovalFailed, "An error occurred while trying to remove drive S:. Drive S: is not removed."},
};

// The codes a failure of each kind may be told with: memory for the heap;
// for a DOS call (access denied, or a full disk for a write) the DOS error
// itself, which the copy and the searches show as they get it, or the text
// of the step that failed (start-up's open, close, read and file length, a
// copy's read, a copy's source that may not be read).
const std::set<int> kMemoryCodes = {kErrorNoMemory, kErrorNotAllFiles, kErrorNoCopyBuffer,
                                    kNoMemoryToRun};
const std::map<uint8_t, std::set<int>> kDosFailureCodes = {
    {0x3D, {5, kErrorFileOpen, kErrorSourceDenied}},
    {0x3C, {5}},
    {0x3E, {5, kErrorFileClose}},
    {0x3F, {kErrorFileRead, kErrorReadFailed}},
    {0x40, {platform::kDosDiskFull}},
    {0x42, {5, kErrorNoFileLength}},
    {0x57, {5}},
    {0x4E, {5}},
    {0x4F, {5}},
    {0x41, {5}},
    {0x56, {5}},
    {0x39, {5}},
};

std::set<int> ShownMessages(const fault_sweep::Seen& seen, const std::string& last_screen) {
  std::set<int> shown;
  for (int code = 0; code <= 255; ++code) {
    bool ask = false;
    const char* text = ErrorCodeMessage(code, &ask);
    const std::string words =
        text != nullptr ? classroom::MarkupWords(text)
                        : "An I/O error has occurred. Code: " + std::to_string(code) + " ";
    if (seen.Showed(words)) shown.insert(code);
  }
  for (const auto& [code, words] : kOtherMessages)
    if (seen.Showed(words) || last_screen.find(words) != std::string::npos) shown.insert(code);
  return shown;
}

std::string CodeList(const std::set<int>& codes) {
  std::string text;
  for (int code : codes) text += (text.empty() ? "" : ", ") + std::to_string(code);
  return "{" + text + "}";
}

class HandoutFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8 Science^\r\n");
    ws.WriteFile("sys/CLASSES/CLASS1.STU",
                 StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
    // Two files to hand out, one of two copy blocks; BAKERT has an old
    // copy of one (the conflict question); ADAMSG has two to collect, and
    // the teacher's INBOX an old copy of one of them.
    ws.WriteFile("teacher/LAB1.TXT", kLab);
    ws.WriteFile("teacher/QUIZ1.TXT", kQuiz);
    ws.WriteFile("sys/CLASSES/CLASS1/BAKERT__.__/QUIZ1.TXT", "old quiz");
    ws.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/C.TXT", "see");
    ws.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/B.TXT", "bee");
    ws.WriteFile("teacher/INBOX/C.TXT", "old see");
  }

  void Answer(std::vector<Rule> rules) { script_.Answer(std::move(rules)); }

  // A fresh machine with the class's roster and panel buffer, S: where
  // s_path says (none when empty).
  void StartMachine(const char* s_path, const char* start_dir = "C:\\") {
    roster_.reset();  // into the old heap, before the machine starts afresh
    ws.Start();
    if (s_path != nullptr) {
      EXPECT_EQ(MapDriveS(s_path), 0);
    }
    roster_ =
        std::make_unique<classroom::TestRoster>(std::vector<std::pair<std::string, std::string>>{
            {"Adams, Grace", "ADAMSG"}, {"Baker, Tom", "BAKERT"}});
    panel_buffer_ = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    panel_open_ = false;
    context_ = MenuContext{};
    // (the start directory must outlive the run: callers pass literals)
    context_.class_dir = kClassDir;
    context_.start_dir = start_dir;
    context_.roster = &roster_->roster;
    context_.class_description = "Grade 8 Science";
    context_.panel_open = &panel_open_;
    context_.panel_buffer = panel_buffer_;
  }

  // One menu option from its entry point, the sweep's fault armed there;
  // then the program's exit, as Esc on the main menu takes it.
  void RunOption(fault_sweep::Sweep& sweep, int option) {
    sweep.Begin();
    RunMenuOption(option, context_);
    sweep.End();
    last_screen_ = ScreenWords();
    sweep.Exit(0);
  }

  // Where S: leads now ("" for nowhere).
  static std::string DriveSPath() {
    platform::ShellRegisters regs;
    regs.ax = 0xE900;
    regs.dx = 18;
    platform::ShellInterrupt(regs, nullptr, nullptr);
    if (regs.al() == 0) return "";
    uint8_t request[4] = {2, 0, 0x01, regs.al()};
    uint8_t reply[2 + 255] = {255, 0};
    regs.ax = 0xE200;
    platform::ShellInterrupt(regs, request, reply);
    return regs.al() == 0 ? std::string(reinterpret_cast<char*>(reply + 3), reply[2]) : "?";
  }

  // What every run must give: an end, no panel left open, and no message
  // but the program's own for the kind of failure met (shell_failure: the
  // flow's message for a refused shell request).
  void ExpectEnded(const std::string& label, const fault_sweep::Point& point,
                   int shell_failure = 0) {
    EXPECT_FALSE(run_.hung) << label << ": the run does not end; screen: " << run_.Last();
    EXPECT_FALSE(panel_open_) << label << ": a message panel is left open";
    own_messages_.clear();
    if (point.source == Source::kHeap) own_messages_ = kMemoryCodes;
    if (point.source == Source::kDos) own_messages_ = kDosFailureCodes.at(point.function);
    if (point.source == Source::kShell && shell_failure != 0) own_messages_ = {shell_failure};
    const std::set<int> shown = ShownMessages(run_, last_screen_);
    for (int code : shown) {
      EXPECT_EQ(own_messages_.count(code), 1u)
          << label << ": message " << code << " is not one for this failure (those are "
          << CodeList(own_messages_) << "); the screen: " << run_.Last();
    }
    told_ = false;
    for (int code : shown) told_ = told_ || own_messages_.count(code) == 1;
  }
  // Whether the last judged run showed the program's message for its failure.
  bool Told() const { return told_; }

  classroom::Workstation ws;
  std::unique_ptr<classroom::TestRoster> roster_;
  uint8_t* panel_buffer_ = nullptr;
  bool panel_open_ = false;
  MenuContext context_;
  fault_sweep::ScreenScript script_;
  const fault_sweep::Seen& run_ = script_.seen;
  std::string last_screen_;  // what the screen holds as the flow ends
  std::set<int> own_messages_;
  bool told_ = false;
};

// The whole program from its command line to the main menu, and Esc.
TEST_F(HandoutFaultSweep, StartUp) {
  fault_sweep::Sweep sweep(ws.Host(""), "state.toml");
  const int points = sweep.Run(
      "handout start-up",
      [&] {
        ws.Start();
        Answer({{"Select Function", {kEsc}}});
        std::vector<std::string> arguments = {"handout",           "A",           "B", "CLASS1",
                                              "\\CLASSES\\CLASS1", "T:CLASS1.STU"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        sweep.Begin();
        const int status = HandoutMain(static_cast<int>(arguments.size()), argv.data());
        sweep.End();
        last_screen_ = ScreenWords();
        EXPECT_EQ(status, 0);
        sweep.Exit(static_cast<uint8_t>(status));
      },
      [&](const std::string& label, const fault_sweep::Point& point) {
        ExpectEnded(label, point);
        const bool menu = run_.Showed("Grade 8 Science Distribute Files - Select Function");
        if (point.source == fault_sweep::Source::kNone) {
          EXPECT_TRUE(menu) << "without a fault the menu shows: " << run_.Last();
        }
        // Without its panel work area the program writes its message to
        // standard output, the screen, and waits no key.
        EXPECT_TRUE(menu || Told())
            << label << ": the program stopped without a message: " << run_.Last();
        EXPECT_FALSE(run_.Showed("Select Function") && !menu)
            << label << ": the menu shows without its class description";
        // The screen is handed back with the cursor on again.
        EXPECT_EQ(platform::VideoGetCursor(0).start_line & 0x20, 0) << label;
      });
  EXPECT_GT(points, 10);
}

// Option 3: S: from ADAMSG's home to BAKERT's.
TEST_F(HandoutFaultSweep, MapDriveS) {
  fault_sweep::Sweep sweep(ws.Host(""), "state.toml");
  const int points = sweep.Run(
      "handout map S:",
      [&] {
        StartMachine("SYS:CLASSES\\CLASS1\\ADAMSG__.__");
        Answer({{"is now set to drive 'S:'", {kEsc}},
                {"Set Utility Drive Letter - Select Student", {kDown, kF10, kEsc}}});
        RunOption(sweep, kOptionSetUtilityDrive);
      },
      [&](const std::string& label, const fault_sweep::Point& point) {
        ExpectEnded(label, point, kMappingFailed);
        const bool mapped = DriveSPath() == kBakerHome;
        const bool success = run_.Showed("Baker, Tom is now set to drive 'S:'");
        if (point.source == fault_sweep::Source::kNone) {
          EXPECT_TRUE(mapped && success) << run_.Last();
        }
        EXPECT_FALSE(success && !mapped)
            << label << ": success shown, S: leads to " << DriveSPath();
        EXPECT_TRUE(mapped || Told())
            << label << ": S: is not mapped and nothing said so: " << run_.Last();
        EXPECT_TRUE(mapped || DriveSPath() == "SYS:CLASSES\\CLASS1\\ADAMSG__.__")
            << label << ": S: leads to " << DriveSPath();
      });
  EXPECT_GE(points, 3);
}

// Option 4: BAKERT's S: taken away.
TEST_F(HandoutFaultSweep, UnmapDriveS) {
  fault_sweep::Sweep sweep(ws.Host(""), "state.toml");
  const int points = sweep.Run(
      "handout unmap S:",
      [&] {
        StartMachine(kBakerHome);
        Answer({{"Drive S: mapping is removed.", {kEsc}},
                {"is not currently mapped", {kEsc}},
                {"Student currently mapped to drive S is:", {kF10, kEsc}}});
        RunOption(sweep, kOptionRemoveUtilityDrive);
      },
      [&](const std::string& label, const fault_sweep::Point& point) {
        ExpectEnded(label, point, kRemovalFailed);
        const bool removed = DriveSPath().empty();
        const bool success = run_.Showed("Drive S: mapping is removed.");
        if (point.source == fault_sweep::Source::kNone) {
          EXPECT_TRUE(removed && success) << run_.Last();
        }
        EXPECT_EQ(success, removed)
            << label << ": S: leads to \"" << DriveSPath() << "\"; the screen: " << run_.Last();
        EXPECT_TRUE(removed || Told() || run_.Showed("is not currently mapped"))
            << label << ": S: is still there and nothing said so: " << run_.Last();
      });
  EXPECT_GE(points, 3);
}

// Option 1: two files to both students, BAKERT's old QUIZ1.TXT overwritten
// at the question.
TEST_F(HandoutFaultSweep, DistributeWithAConflict) {
  fault_sweep::Sweep sweep(ws.Host(""), "state.toml");
  const int points = sweep.Run(
      "handout distribute",
      [&] {
        StartMachine(nullptr);
        Answer({{"already exists. Press F2", {kF10}},
                {"Select Students", {kF7, kF10, kEsc}},
                {"Select Files", {kF7, kF10, kEsc}}});
        RunOption(sweep, kOptionDistribute);
      },
      [&](const std::string& label, const fault_sweep::Point& point) {
        ExpectEnded(label, point);
        int copies = 0;
        for (const char* home : {"ADAMSG__.__", "BAKERT__.__"}) {
          const std::string dir = std::string("sys/CLASSES/CLASS1/") + home;
          copies += ws.Read(dir + "/LAB1.TXT") == kLab;
          copies += ws.Read(dir + "/QUIZ1.TXT") == kQuiz;
        }
        if (point.source == fault_sweep::Source::kNone) {
          EXPECT_EQ(copies, 4) << run_.Last();
        }
        EXPECT_TRUE(copies == 4 || Told())
            << label << ": " << 4 - copies << " copies missing and nothing said so";
        EXPECT_TRUE(!run_.Showed("File(s) copied successfully.") || copies >= 2)
            << label << ": success shown without a student served";
        // A student's own file is written over only when the teacher said so.
        const bool replaced = ws.Read("sys/CLASSES/CLASS1/BAKERT__.__/QUIZ1.TXT") != "old quiz";
        EXPECT_TRUE(!replaced || run_.Showed("The file:QUIZ1.TXT already exists."))
            << label << ": BAKERT's QUIZ1.TXT was written over without the question";
      });
  EXPECT_GT(points, 20);
}

// Option 2: ADAMSG's two files into the teacher's INBOX, the old C.TXT
// there overwritten at the question.
TEST_F(HandoutFaultSweep, Collect) {
  fault_sweep::Sweep sweep(ws.Host(""), "state.toml");
  const int points = sweep.Run(
      "handout collect",
      [&] {
        StartMachine(nullptr, "C:\\INBOX");
        Answer({{"already exists. Press F2", {kF10}},
                {"Verify Copy Destination", {kF10, kEsc}},
                {"Copy Student Files - Select Files", {kF7, kF10, kEsc}},
                {"Copy Student Files - Select Students", {kF10, kEsc}}});
        RunOption(sweep, kOptionCollect);
      },
      [&](const std::string& label, const fault_sweep::Point& point) {
        ExpectEnded(label, point);
        // A file is copied, or a message said why not; only a listing cut
        // short by memory shows fewer files and says nothing (as one cut
        // at 500 names does), so then only the files listed count.
        const bool heap = point.source == fault_sweep::Source::kHeap;
        int copies = 0;
        for (const auto& [name, bytes] : {std::pair{"C.TXT", "see"}, std::pair{"B.TXT", "bee"}}) {
          const bool copied = ws.Read(std::string("teacher/INBOX/") + name) == bytes;
          copies += copied;
          const bool listed = !heap || run_.Showed(std::string("Select Files Filename ") + name) ||
                              run_.Showed(std::string(" ") + name + " Highlighted");
          EXPECT_TRUE(copied || !listed || Told())
              << label << ": " << name << " is not copied and nothing said so: " << run_.Last();
        }
        if (point.source == fault_sweep::Source::kNone) {
          EXPECT_EQ(copies, 2) << run_.Last();
        }
        // The teacher's own file is written over only when the teacher said so.
        const bool replaced = ws.Read("teacher/INBOX/C.TXT") != "old see";
        EXPECT_TRUE(!replaced || run_.Showed("The file:C.TXT already exists."))
            << label << ": the INBOX's C.TXT was written over without the question";
      });
  EXPECT_GT(points, 10);
}

}  // namespace
