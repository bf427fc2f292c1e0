// Fault sweeps over prnsel's whole flows (tests/fault_sweep.h): start-up,
// and each printer switch from the program entry: starting the capture,
// ending it (the local printer), moving it to a file-server printer and to
// a print-station printer. Every heap allocation, DOS call and shell
// request of a run fails once, in a run of its own; each run must end, with
// the program's message for what went wrong and never a switch shown that
// was not made, the cursor given back as it was, and the files and the
// shell's state file whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "distribution/classroom.h"
#include "fault_sweep.h"
#include "platform/pc/video.h"
#include "platform/terminal/headless.h"
#include "printer/print_requests.h"
#include "printer/printer_selection.h"

namespace {

using namespace bios_keys;

using fault_sweep::Source;

constexpr uint32_t kLaserQueue = 0x01020304;
constexpr const char* kNetworkScreen = "Using the Network Printer";
constexpr const char* kLocalScreen = "Using the Local Printer";
// prnsel's messages for a failure. Without its panel work area it writes
// the memory text to standard output (the screen) instead of a panel.
constexpr const char* kNoMemory = "Not enough memory to run program.";
constexpr const char* kSwitchErrors[] = {"Error using Network Printer", "Error using Local Printer",
                                         "Error changing to Printstation Printer"};

// The whole list, as it shows when every printer and the queue were found.
constexpr const char* kFullList =
    "Library Laser Network Printer #0 Network Printer #2 Use the Local Printer";

// Where the capture prints after a run, and its whole flags block.
struct Capture {
  bool on = false;
  uint8_t server_printer = 0;
  bool queue = false;
  uint32_t queue_id = 0;
  std::vector<uint8_t> flags;
};

std::vector<uint8_t> FlagsNow() {
  std::vector<uint8_t> block(63, 0);
  platform::ShellRegisters regs;
  regs.ax = 0xB800;
  regs.cx = 63;
  platform::ShellInterrupt(regs, nullptr, block.data());
  return block;
}

// The flags no switch changes: all but the server printer (3), the queue
// flag (55) and the queue ID (57-60).
bool SameUntouchedFlags(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (i != 3 && i != 55 && (i < 57 || i > 60) && a[i] != b[i]) return false;
  return true;
}

class PrnselFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& present : ws.settings.server.printers) present = false;
    ws.settings.server.printers[0] = true;
    ws.settings.server.printers[2] = true;
    ws.settings.server.queues = {{kLaserQueue, 0x0003, "LIBRARY_LASER"}};
    ws.WriteFile("sys/PUBLIC/STATIONS.TXT", "Stations\r\nLPT1=Library Laser,16909060\r\n");
  }

  // One whole run of the program, the capture first on server printer 0 or
  // off, the sweep's fault armed at the program entry.
  void RunProgram(fault_sweep::Sweep& sweep, bool captured, std::vector<fault_sweep::Rule> rules) {
    ws.Start();
    SetCapturePrinter(0);
    EXPECT_EQ(captured ? StartCapture() : EndCapture(), true);
    rules.insert(rules.begin(), {"[Any key]=Continue", {kEsc}});
    script_.Answer(std::move(rules));
    cursor_before_ = platform::VideoGetCursor(0).start_line;
    flags_before_ = FlagsNow();
    char program[] = "PRNSEL";
    char path[] = "H:\\PUBLIC\\STATIONS.TXT";
    char* argv[] = {program, path, nullptr};
    sweep.Begin();
    exit_status_ = PrnselMain(2, argv);
    sweep.End();
    last_screen_ = classroom::ScreenWords();
    capture_ = Capture{GetCaptureStatus(), GetCaptureServerPrinter(), GetCaptureQueueFlag() != 0,
                       GetCaptureQueueId(), FlagsNow()};
    sweep.Exit(static_cast<uint8_t>(exit_status_));
  }

  // What every run must give: an end, the cursor as it was, and a message
  // (or a list) whatever failed at the start.
  void ExpectEnded(const std::string& label) const {
    EXPECT_FALSE(run_.hung) << label << ": the run does not end; screen: " << run_.Last();
    EXPECT_EQ(platform::VideoGetCursor(0).start_line, cursor_before_) << label;
    EXPECT_TRUE(SameUntouchedFlags(capture_.flags, flags_before_))
        << label << ": capture flags no switch changes were written over";
    const bool listed = run_.Showed(kNetworkScreen) || run_.Showed(kLocalScreen);
    EXPECT_TRUE(listed || Told()) << label << ": no screen and no message";
    EXPECT_EQ(exit_status_, listed || !Told() ? 0 : 1) << label;
  }
  // The run shows no message but its own for the failure met: the memory
  // text for the heap, and for a refused shell request the errors of the
  // switch asked for (switch_errors; none while only looking); a DOS call
  // failing shortens the list without a message. True when such a message
  // was shown.
  bool ExpectOwnMessage(const std::string& label, const fault_sweep::Point& point,
                        const std::vector<std::string>& switch_errors) const {
    const bool memory = run_.Showed(kNoMemory) || last_screen_.find(kNoMemory) != std::string::npos;
    EXPECT_TRUE(!memory || point.source == Source::kHeap)
        << label << ": the memory message for another failure: " << run_.Last();
    bool own = memory;
    for (const char* error : kSwitchErrors) {
      if (!run_.Showed(error)) continue;
      const bool expected =
          point.source == Source::kShell &&
          std::find(switch_errors.begin(), switch_errors.end(), error) != switch_errors.end();
      EXPECT_TRUE(expected) << label << ": \"" << error << "\" is not the message for this failure";
      own = own || expected;
    }
    return own;
  }
  bool Told() const {
    return run_.Showed("[Any key]=Continue") || last_screen_.find(kNoMemory) != std::string::npos;
  }
  // Whether a screen showing `after` came after one showing `before`: the
  // screen state the key on `before` led to.
  bool Followed(const char* before, const char* after) const {
    bool seen_before = false;
    for (const std::string& screen : run_.screens) {
      if (seen_before && screen.find(after) != std::string::npos) return true;
      if (screen.find(before) != std::string::npos) seen_before = true;
    }
    return false;
  }
  // The sweep's judgement of a switch: shown only when made, and a switch
  // asked for but not made is explained by its own message. It is asked for only when the
  // screen it starts from came up as it should: a failed capture status
  // shows the other screen, and a printer or the server's version not
  // found shortens the list, both without a message, as documented.
  void ExpectSwitch(const std::string& label, const fault_sweep::Point& point, bool made,
                    bool shown, bool asked, const std::vector<std::string>& switch_errors) const {
    ExpectEnded(label);
    const bool own = ExpectOwnMessage(label, point, switch_errors);
    if (point.source == Source::kNone) {
      EXPECT_TRUE(made && shown && asked) << run_.Last();
    }
    EXPECT_FALSE(shown && !made) << label << ": the switch shows, the capture was not moved";
    EXPECT_TRUE(made || own || !asked)
        << label << ": the switch was not made and nothing said so: " << run_.Last();
  }

  fault_sweep::Sweep NewSweep() { return fault_sweep::Sweep(ws.Host(""), "state.toml"); }

  classroom::Workstation ws;
  fault_sweep::ScreenScript script_;
  const fault_sweep::Seen& run_ = script_.seen;
  int exit_status_ = -1;
  uint8_t cursor_before_ = 0;
  std::vector<uint8_t> flags_before_;
  std::string last_screen_;
  Capture capture_;
};

TEST_F(PrnselFaultSweep, StartUp) {
  fault_sweep::Sweep sweep = NewSweep();
  const int points = sweep.Run(
      "prnsel start-up", [&] { RunProgram(sweep, true, {}); },
      [&](const std::string& label, const fault_sweep::Point& point) {
        ExpectEnded(label);
        ExpectOwnMessage(label, point, {});
        if (point.source == Source::kNone) {
          EXPECT_TRUE(run_.Showed(kFullList)) << run_.Last();
        }
        EXPECT_TRUE(capture_.on && capture_.server_printer == 0 && !capture_.queue)
            << label << ": looking changed the capture";
      });
  EXPECT_GT(points, 10);
}

// Each switch: where the capture starts, the keys on the two screens, what
// counts as made, and what shows it made (the screen the switch leads to, or
// its confirmation).
TEST_F(PrnselFaultSweep, EachPrinterSwitch) {
  const struct Case {
    const char* flow;
    bool captured;
    std::vector<fault_sweep::Rule> rules;
    const char* asked_on;             // the screen the switch is asked for on
    std::vector<std::string> errors;  // its messages when the shell refuses a step
    std::function<bool(const Capture&)> made;
    std::function<bool()> shown;
  } cases[] = {
      {"prnsel start capture",
       false,
       {{kLocalScreen, {kF10, kEsc}}, {kNetworkScreen, {kEsc}}},
       kLocalScreen,
       {"Error using Network Printer"},
       [](const Capture& c) { return c.on; },
       [this] { return Followed(kLocalScreen, kNetworkScreen); }},
      {"prnsel local printer",
       true,
       {{kNetworkScreen, {kEnd, kF10, kEsc}}, {kLocalScreen, {kEsc}}},
       kNetworkScreen,
       {"Error using Local Printer"},
       [](const Capture& c) { return !c.on; },
       [this] { return Followed(kNetworkScreen, kLocalScreen); }},
      {"prnsel server printer",
       true,
       {{kNetworkScreen, {kDown, kDown, kF10, kEsc}}},
       kFullList,
       {"Error using Network Printer"},
       [](const Capture& c) { return c.on && c.server_printer == 2 && !c.queue; },
       [this] { return run_.Showed("Now printing to Network Printer #2."); }},
      // The queue's name may be missing from the confirmation (its request
      // failed); the printer's never is.
      {"prnsel print-station printer",
       true,
       {{kNetworkScreen, {kF10, kEsc}}},
       kFullList,
       // (the queue refused, or the capture not started on it)
       {"Error changing to Printstation Printer", "Error using Network Printer"},
       [](const Capture& c) { return c.on && c.queue && c.queue_id == kLaserQueue; },
       [this] { return run_.Showed("Now printing to Library Laser"); }},
  };
  for (const Case& c : cases) {
    fault_sweep::Sweep sweep = NewSweep();
    const int points = sweep.Run(
        c.flow, [&] { RunProgram(sweep, c.captured, c.rules); },
        [&](const std::string& label, const fault_sweep::Point& point) {
          ExpectSwitch(c.flow + (": " + label), point, c.made(capture_), c.shown(),
                       run_.Showed(c.asked_on), c.errors);
        });
    EXPECT_GT(points, 10) << c.flow;
  }
}

}  // namespace
