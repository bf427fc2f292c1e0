// The fault sweep of each program's start-up on a real terminal, through
// the real terminal backend: the test-only driver (fault_driver.cpp) runs
// handout or prnsel on a copy of the demo classroom once without a fault,
// to count the heap allocations, DOS calls and shell requests of the
// start-up up to the first screen and its Esc, then once for each of them
// failing. Every run must end by itself (no crash, no hang) after the
// program's first screen or its message, and give the terminal back: the
// tty settings as `stty -g` has them, the terminal's modes, and the screen
// after the exit, exactly as before or as the run without a fault left it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"
#include "tests/fault_points.h"

namespace e2e {
namespace {

#if defined(FAULT_DRIVER) && defined(PROJECT_SOURCE)

// A screen that waits for a key and that Esc answers: the first screen of
// each program (Esc there ends it) and every message of both.
constexpr const char* kWaitingWords[] = {
    "Press [F10] to choose an option.",  // handout's main menu
    "[F10]=Choose Highlighted Printer",  // prnsel's list
    "Press [Esc] to continue.",         "[Esc]=Continue", "[Any key]=Continue",  // messages
};
constexpr const char* kMessageWords[] = {
    "Press [Esc] to continue.",
    "[Esc]=Continue",
    "[Any key]=Continue",
    // Without its panel work area a program writes this on the screen and
    // ends after about two seconds, waiting for no key.
    "Not enough memory to run program.",
};

struct SweptProgram {
  const char* name;  // the driver's program
  std::vector<std::string> arguments;
  const char* first_screen;  // words of the program's first screen, whatever it lists
  const char* clean_screen;  // and as a run without a fault shows it
  void (*prepare)(const TempDir& dir);
};

void NothingMore(const TempDir&) {}

// prnsel starts captured to file-server printer 0, so its start-up lists
// every printer and asks the shell about each.
void CapturedToPrinter0(const TempDir& dir) {
  std::string flags(126, '0');
  flags.replace(4, 6, "080001");  // tab size 8, printer 0, one copy
  flags.replace(106, 2, "01");    // connection 1
  dir.WriteFile("state/shell.state",
                "shell-state 1\ncaptured yes\ncapture-flags " + flags + "\nend\n");
}

const SweptProgram kPrograms[] = {
    {"handout", kDemoHandoutArguments, "Distribute Files - Select Function",
     "Grade 8 Science - Room 114 - Mr. Lee Distribute Files - Select Function", &NothingMore},
    // A capture status that fails shows the local printer's screen, and a
    // printer not found a shorter list, without a message.
    {"prnsel",
     {"H:\\PUBLIC\\STATIONS.TXT"},
     "Choose a Network Printer",
     "Current Printer: Network Printer #0 Using the Network Printer Art Room Colour Library Laser",
     &CapturedToPrinter0},
};

bool HasAny(const std::string& words, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (words.find(list[i]) != std::string::npos) return true;
  return false;
}

// What one run left and showed.
struct TerminalRun {
  bool launched = false;
  ExitStatus status;
  std::vector<std::string> screens;  // the words of every screen it settled on
  std::string tty_before, tty_after;
  TerminalModes modes_before, modes_after;
  Snapshot after_exit;  // the terminal's screen once the program has gone
  bool counted = false;
  fault_sweep::Counts counts;

  bool Showed(const std::string& words) const {
    for (const std::string& screen : screens)
      if (screen.find(words) != std::string::npos) return true;
    return false;
  }
  bool Told() const {
    for (const std::string& screen : screens)
      if (HasAny(screen, kMessageWords, std::size(kMessageWords))) return true;
    return false;
  }
  std::string Last() const { return screens.empty() ? "(no screen)" : screens.back(); }
};

TerminalRun RunOnce(const SweptProgram& program, const fault_sweep::Point& point) {
  TerminalRun run;
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  program.prepare(dir);
  const std::string counts_file = dir.Path() + "/fault-counts";
  std::vector<std::string> arguments = {program.name, fault_sweep::PointArgument(point),
                                        counts_file};
  arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
  std::string error;
  auto session = Session::Launch(ProgramOnWorkstation(dir, FAULT_DRIVER, arguments), &error);
  if (session == nullptr) {
    ADD_FAILURE() << error;
    return run;
  }
  run.launched = true;
  Session& s = *session;
  // The program takes the terminal (its alternate screen) before anything
  // is armed; it may have left it again already.
  auto gone = [&s](const Snapshot& now) {
    return !now.alternate_screen && s.LastAlternateScreen().rows > 0;
  };
  s.WaitForScreen([&](const Snapshot& now) { return now.alternate_screen || gone(now); });
  // Each screen it settles on: Esc for one that waits for a key, and for
  // any other the wait until it changes (a notice that stays for a delay).
  for (int step = 0; step < 20; ++step) {
    if (!s.WaitQuiet(150)) break;
    const Snapshot now = s.Screen();
    if (gone(now)) break;
    const std::string words = Words(now);
    if (run.screens.empty() || run.screens.back() != words) run.screens.push_back(words);
    if (HasAny(words, kWaitingWords, std::size(kWaitingWords))) s.SendKey(Key::kEscape);
    s.WaitForScreen([&](const Snapshot& next) { return gone(next) || Words(next) != words; }, 5000);
  }
  if (s.LastAlternateScreen().rows > 0) {
    const std::string last = Words(s.LastAlternateScreen());
    // (blank when the exit's clearing was the last thing drawn)
    if (last.find_first_not_of(' ') != std::string::npos &&
        (run.screens.empty() || run.screens.back() != last))
      run.screens.push_back(last);
  }
  run.status = s.WaitExit();
  run.tty_before = s.TtyModesAtStart();
  run.modes_before = s.ModesAtStart();
  run.tty_after = s.TtyModes();
  run.modes_after = s.Modes();
  run.after_exit = s.Screen();
  std::ifstream in(counts_file);
  std::stringstream line;
  line << in.rdbuf();
  run.counted = fault_sweep::ParseCountsLine(line.str(), &run.counts);
  return run;
}

// The screen after the exit as text, with the cursor.
std::string AfterExit(const TerminalRun& run) {
  return run.after_exit.Text() + "\ncursor at " + std::to_string(run.after_exit.cursor.row) + "," +
         std::to_string(run.after_exit.cursor.column) +
         (run.after_exit.cursor.visible ? " visible" : " hidden");
}

class FaultSweepOnATerminal : public testing::TestWithParam<SweptProgram> {};

TEST_P(FaultSweepOnATerminal, EveryFailureOfTheStartUpGivesTheTerminalBack) {
  const SweptProgram& program = GetParam();
  const TerminalRun clean = RunOnce(program, {});
  ASSERT_TRUE(clean.launched);
  ASSERT_TRUE(clean.status.finished) << "without a fault: " << clean.Last();
  ASSERT_TRUE(clean.counted) << "the driver wrote no counts";
  EXPECT_TRUE(clean.Showed(program.clean_screen)) << clean.Last();
  EXPECT_FALSE(clean.Told()) << clean.Last();
  EXPECT_EQ(clean.status.code, 0);
  EXPECT_EQ(clean.tty_after, clean.tty_before);
  EXPECT_EQ(clean.modes_after, clean.modes_before);

  int tried[4] = {};
  fault_sweep::ForEachPoint(clean.counts, [&](const fault_sweep::Point& point) {
    ++tried[static_cast<int>(point.source)];
    const std::string label = std::string(program.name) + ", " + fault_sweep::Label(point);
    const TerminalRun run = RunOnce(program, point);
    if (!run.launched) return;
    // It ends by itself, not by a signal, and never stops unexplained.
    EXPECT_TRUE(run.status.finished) << label << ": the run does not end: " << run.Last();
    EXPECT_FALSE(run.status.signalled)
        << label << ": ended by signal " << run.status.code << ": " << run.Last();
    EXPECT_TRUE(run.counted && fault_sweep::Reached(run.counts, point) >= point.nth)
        << label << ": the run did not come to the failing point";
    const bool first_screen = run.Showed(program.first_screen);
    EXPECT_TRUE(first_screen || run.Told())
        << label << ": the program stopped without a message: " << run.Last();
    // handout ends with 0 whatever it met; prnsel with 1 after a message
    // that ended its start.
    EXPECT_TRUE(run.status.code == 0 || (run.status.code == 1 && run.Told()))
        << label << ": exit status " << run.status.code;
    // The terminal as it was, and the screen as the run without a fault
    // leaves it.
    EXPECT_EQ(run.tty_after, run.tty_before) << label << ": the tty settings differ";
    EXPECT_EQ(run.modes_after, run.modes_before)
        << label << "\nnow:    " << run.modes_after.Describe()
        << "\nbefore: " << run.modes_before.Describe();
    EXPECT_EQ(AfterExit(run), AfterExit(clean)) << label << ": the screen after the exit";
  });
  const int heap = tried[static_cast<int>(fault_sweep::Source::kHeap)];
  const int dos = tried[static_cast<int>(fault_sweep::Source::kDos)];
  const int shell = tried[static_cast<int>(fault_sweep::Source::kShell)];
  std::printf(
      "fault sweep of %s start-up on a terminal: %d failure points tried (%d heap allocations, "
      "%d DOS calls, %d shell requests)\n",
      program.name, heap + dos + shell, heap, dos, shell);
  RecordProperty(std::string("failure_points_") + program.name + "_start_up_on_a_terminal",
                 heap + dos + shell);
  EXPECT_GT(heap + dos + shell, 10);
}

INSTANTIATE_TEST_SUITE_P(Each, FaultSweepOnATerminal, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<SweptProgram>& param) {
                           return std::string(param.param.name);
                         });

#endif

}  // namespace
}  // namespace e2e
