// Fault sweeps on a real terminal, through the real terminal backend:
// handout's start-up, and prnsel's start-up and each of its printer
// switches (the start-ups also on a terminal without an alternate
// screen). The test-only driver (fault_driver.cpp) runs the program on a
// copy of the demo classroom once without a fault, to count the heap
// allocations, DOS calls and shell requests of its main routine, then once
// for each of them failing. Every run must end by itself (no crash, no
// hang) after the program's first screen or its message, and give the
// terminal back: the tty settings as `stty -g` has them, the terminal's
// modes, and the screen after the exit, exactly as before or as the run
// without a fault left it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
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
    // the messages
    "Press [Esc] to continue.",
    "[Esc]=Continue",
    "[Any key]=Continue",
};
constexpr const char* kMessageWords[] = {
    "Press [Esc] to continue.",
    "[Esc]=Continue",
    "[Any key]=Continue",
    // Without its panel work area a program writes this on the screen and
    // ends after about two seconds, waiting for no key.
    "Not enough memory to run program.",
};

// A frame is finished when the program has written nothing for this long.
constexpr int kQuietMs = 100;

// Words of the programs' messages for a failure.
constexpr const char* kFailureWords[] = {"Error ", "error ", "Not enough memory", "Unable to"};

struct SweptFlow {
  const char* flow;     // the test's name for it
  const char* program;  // the driver's program
  std::vector<std::string> arguments;
  const char* first_screen;  // words of the program's first screen, whatever it lists
  const char* clean_screen;  // and as a run without a fault shows it
  void (*prepare)(const TempDir& dir);
  // Pressed the first time the first screen shows (the switch); Esc
  // answers every other screen.
  std::vector<Key> keys;
  const char* term = "xterm-256color";
};

// A flow is named by its name in failure messages.
void PrintTo(const SweptFlow& flow, std::ostream* out) { *out << flow.flow; }

void NothingMore(const TempDir&) {}

// The capture set to file-server printer 0, started or not. Started,
// prnsel's start-up lists every printer and asks the shell about each.
void CaptureState(const TempDir& dir, bool captured) {
  std::string flags(126, '0');
  flags.replace(4, 6, "080001");  // tab size 8, printer 0, one copy
  flags.replace(106, 2, "01");    // connection 1
  dir.WriteFile("state/shell.state", std::string("shell-state 1\ncaptured ") +
                                         (captured ? "yes" : "no") + "\ncapture-flags " + flags +
                                         "\nend\n");
}
void CapturedToPrinter0(const TempDir& dir) { CaptureState(dir, true); }
void NotCaptured(const TempDir& dir) { CaptureState(dir, false); }

const std::vector<std::string> kStations = {"H:\\PUBLIC\\STATIONS.TXT"};
// The list of the demo, sorted: Art Room Colour, Library Laser, Network
// Printer #0 (current), Network Printer #2, Use the Local Printer.
constexpr const char* kPrnselFirst = "Choose a Network Printer";
const SweptFlow kFlows[] = {
    {"handout_start_up",
     "handout",
     kDemoHandoutArguments,
     "Distribute Files - Select Function",
     "Grade 8 Science - Room 114 - Mr. Lee Distribute Files - Select Function",
     &NothingMore,
     {}},
    // A capture status that fails shows the local printer's screen, and a
    // printer not found a shorter list, without a message.
    {"prnsel_start_up",
     "prnsel",
     kStations,
     kPrnselFirst,
     "Current Printer: Network Printer #0 Using the Network Printer Art Room Colour Library Laser",
     &CapturedToPrinter0,
     {}},
    // The same start-ups on a terminal without an alternate screen, where
    // the exit leaves the screen it cleared.
    {"handout_start_up_linux",
     "handout",
     kDemoHandoutArguments,
     "Distribute Files - Select Function",
     "Grade 8 Science - Room 114 - Mr. Lee Distribute Files - Select Function",
     &NothingMore,
     {},
     "linux"},
    {"prnsel_start_up_linux",
     "prnsel",
     kStations,
     kPrnselFirst,
     "Current Printer: Network Printer #0 Using the Network Printer Art Room Colour Library Laser",
     &CapturedToPrinter0,
     {},
     "linux"},
    {"prnsel_start_capture",
     "prnsel",
     kStations,
     kPrnselFirst,
     "Current Printer: Network Printer #0 Using the Network Printer",
     &NotCaptured,
     {Key::kF10}},
    {"prnsel_local_printer",
     "prnsel",
     kStations,
     kPrnselFirst,
     "Using the Local Printer Use the Network Printer",
     &CapturedToPrinter0,
     {Key::kEnd, Key::kF10}},
    {"prnsel_server_printer",
     "prnsel",
     kStations,
     kPrnselFirst,
     "Now printing to Network Printer #2.",
     &CapturedToPrinter0,
     {Key::kDown, Key::kDown, Key::kDown, Key::kF10}},
    {"prnsel_print_station_printer",
     "prnsel",
     kStations,
     kPrnselFirst,
     "Now printing to Library Laser, serving print queue: LIBRARY_LASER.",
     &CapturedToPrinter0,
     {Key::kDown, Key::kF10}},
};

bool HasAny(const std::string& words, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (words.find(list[i]) != std::string::npos) return true;
  return false;
}

// Whether two screens show the same cells (glyphs and colours) and cursor:
// a moved highlight changes no words.
bool SameScreen(const Snapshot& a, const Snapshot& b) {
  if (a.cells.size() != b.cells.size() || a.cursor.row != b.cursor.row ||
      a.cursor.column != b.cursor.column)
    return false;
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const Cell& x = a.cells[i];
    const Cell& y = b.cells[i];
    if (x.glyph != y.glyph || x.foreground != y.foreground || x.background != y.background ||
        x.bold != y.bold || x.reverse != y.reverse)
      return false;
  }
  return true;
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

TerminalRun RunOnce(const SweptFlow& flow, const fault_sweep::Point& point) {
  TerminalRun run;
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  flow.prepare(dir);
  const std::string counts_file = dir.Path() + "/fault-counts";
  std::vector<std::string> arguments = {flow.program, fault_sweep::PointArgument(point),
                                        counts_file};
  arguments.insert(arguments.end(), flow.arguments.begin(), flow.arguments.end());
  std::string error;
  LaunchOptions options = ProgramOnWorkstation(dir, FAULT_DRIVER, arguments);
  options.environment.push_back(std::string("TERM=") + flow.term);
  auto session = Session::Launch(options, &error);
  if (session == nullptr) {
    ADD_FAILURE() << error;
    return run;
  }
  run.launched = true;
  Session& s = *session;
  // The program takes the terminal before anything is armed: on a terminal
  // with an alternate screen it is gone once it has left that screen, on
  // one without once it has ended; it may be gone already.
  auto gone = [&s](const Snapshot& now) {
    return !now.alternate_screen && s.LastAlternateScreen().rows > 0;
  };
  s.WaitForScreen([&](const Snapshot& now) {
    return now.alternate_screen || gone(now) ||
           Words(now).find_first_not_of(' ') != std::string::npos;
  });
  // One key, then the wait until the screen has changed and settled; a
  // key that changes nothing (a beep) ends the wait after a second.
  auto press = [&](Key key) {
    const Snapshot before = s.Screen();
    s.SendKey(key);
    s.WaitForScreen([&](const Snapshot& next) { return gone(next) || !SameScreen(next, before); },
                    1000);
  };
  // Each screen it settles on: the flow's keys on the first screen, Esc
  // for any other that waits for a key, and for the rest the wait until it
  // changes (a notice that stays for a delay).
  bool keys_sent = false;
  for (int step = 0; step < 20; ++step) {
    if (!s.WaitQuiet(kQuietMs)) break;
    const Snapshot now = s.Screen();
    if (gone(now) || s.WaitExit(0).finished) break;
    const std::string words = Words(now);
    if (run.screens.empty() || run.screens.back() != words) run.screens.push_back(words);
    const bool message = HasAny(words, kMessageWords, std::size(kMessageWords));
    if (!keys_sent && !message && words.find(flow.first_screen) != std::string::npos &&
        !flow.keys.empty()) {
      keys_sent = true;
      // The keys that move in the list go together; the last, the choice,
      // once they have been drawn, so that what it leads to is seen.
      for (size_t i = 0; i + 1 < flow.keys.size(); ++i) s.SendKey(flow.keys[i]);
      if (flow.keys.size() > 1 && s.WaitQuiet(kQuietMs)) {
        const std::string moved = Words(s.Screen());
        if (run.screens.back() != moved) run.screens.push_back(moved);
      }
      press(flow.keys.back());
    } else if (HasAny(words, kWaitingWords, std::size(kWaitingWords))) {
      press(Key::kEscape);
    } else {
      s.WaitForScreen([&](const Snapshot& next) { return gone(next) || Words(next) != words; },
                      5000);
    }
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

class FaultSweepOnATerminal : public testing::TestWithParam<SweptFlow> {};

TEST_P(FaultSweepOnATerminal, EveryFailureGivesTheTerminalBack) {
  const SweptFlow& flow = GetParam();
  const TerminalRun clean = RunOnce(flow, {});
  ASSERT_TRUE(clean.launched);
  ASSERT_TRUE(clean.status.finished) << "without a fault: " << clean.Last();
  ASSERT_TRUE(clean.counted) << "the driver wrote no counts";
  EXPECT_TRUE(clean.Showed(flow.clean_screen)) << clean.Last();
  for (const char* failure : kFailureWords)
    EXPECT_FALSE(clean.Showed(failure)) << "without a fault: " << clean.Last();
  EXPECT_EQ(clean.status.code, 0);
  EXPECT_EQ(clean.tty_after, clean.tty_before);
  EXPECT_EQ(clean.modes_after, clean.modes_before);
  // Nothing of the program is left: the terminal's own screen comes back
  // (it was blank), or without an alternate screen the cleared one, the
  // cursor home.
  EXPECT_EQ(AfterExit(clean), std::string(24, '\n') + "\ncursor at 0,0 visible");

  int tried[4] = {};
  fault_sweep::ForEachPoint(clean.counts, [&](const fault_sweep::Point& point) {
    ++tried[static_cast<int>(point.source)];
    const std::string label = std::string(flow.flow) + ", " + fault_sweep::Label(point);
    const TerminalRun run = RunOnce(flow, point);
    if (!run.launched) return;
    // It ends by itself, not by a signal, and never stops unexplained.
    EXPECT_TRUE(run.status.finished) << label << ": the run does not end: " << run.Last();
    EXPECT_FALSE(run.status.signalled)
        << label << ": ended by signal " << run.status.code << ": " << run.Last();
    EXPECT_TRUE(run.counted && fault_sweep::Reached(run.counts, point) >= point.nth)
        << label << ": the run did not come to the failing point";
    const bool first_screen = run.Showed(flow.first_screen);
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
      "fault sweep of %s on a terminal: %d failure points tried (%d heap allocations, "
      "%d DOS calls, %d shell requests)\n",
      flow.flow, heap + dos + shell, heap, dos, shell);
  RecordProperty(std::string("failure_points_") + flow.flow + "_on_a_terminal", heap + dos + shell);
  EXPECT_GT(heap + dos + shell, 10);
}

INSTANTIATE_TEST_SUITE_P(Each, FaultSweepOnATerminal, testing::ValuesIn(kFlows),
                         [](const testing::TestParamInfo<SweptFlow>& param) {
                           return std::string(param.param.flow);
                         });

#endif

}  // namespace
}  // namespace e2e
