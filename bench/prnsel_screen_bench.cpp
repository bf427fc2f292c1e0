// prnsel on a real terminal (a pseudo-terminal of 25 x 80, xterm-256color)
// on the demo classroom, captured to file-server printer 0 so that its first
// screen is the whole printer list: the time from the start to the first
// complete screen against dialog --msgbox, and the peak memory there
// against dialog --menu over the same printers.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/terminal_measure.h"
#include "tests/e2e/demo_classroom.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double start_ms = bench::kNoFigure;
  double peak_kb = bench::kNoFigure;
};

Figures FirstScreen(const e2e::LaunchOptions& options, const char* ready_text) {
  Figures figures;
  const auto start = Clock::now();
  auto session = bench::Launch(options);
  bench::WaitForFirstScreen(*session, ready_text);
  figures.start_ms = bench::MsToLastByte(*session, start);
  figures.peak_kb = bench::PeakRssKb(session->Pid());
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  e2e::TempDir dir;
  e2e::CopyDemoClassroom(dir, PROJECT_SOURCE);
  // Captured to file-server printer 0 (the shell's default flags otherwise).
  std::string flags(126, '0');
  flags.replace(4, 6, "080001");  // tab size 8, printer 0, one copy
  flags.replace(106, 2, "01");    // connection 1
  dir.WriteFile("state/shell.state",
                "shell-state 1\ncaptured yes\ncapture-flags " + flags + "\nend\n");
  const e2e::LaunchOptions prnsel =
      e2e::ProgramOnWorkstation(dir, PRNSEL_PROGRAM, {"H:\\PUBLIC\\STATIONS.TXT"});

  const std::string dialog = bench::FindProgram("dialog");
  if (dialog.empty()) std::fprintf(stderr, "dialog is not installed: no reference figures\n");
  e2e::LaunchOptions message_box =
      e2e::Program(dialog, {"--msgbox", "Choose a Network Printer", "0", "0"});
  message_box.environment = {bench::kDialogDefaults};
  e2e::LaunchOptions menu =
      e2e::Program(dialog, {"--no-items", "--menu", "Choose a Network Printer", "0", "0", "0",
                            "Art Room Colour", "Library Laser", "Network Printer #0",
                            "Network Printer #2", "Use the Local Printer"});
  menu.environment = {bench::kDialogDefaults};

  bench::Measure start("prnsel: start to first complete screen", "ms", "dialog --msgbox");
  bench::Measure memory("prnsel: peak memory (VmHWM) at the first screen", "kB",
                        "dialog --menu, same printers");
  for (int round = 0; round < options.rounds; ++round) {
    Figures ours, box, list;
    if (bench::OursFirst(round)) ours = FirstScreen(prnsel, "Highlighted Item 1 of");
    if (!dialog.empty()) {
      box = FirstScreen(message_box, "OK");
      list = FirstScreen(menu, "Cancel");
    }
    if (!bench::OursFirst(round)) ours = FirstScreen(prnsel, "Highlighted Item 1 of");
    start.Add(ours.start_ms, box.start_ms);
    memory.Add(ours.peak_kb, list.peak_kb);
  }
  start.Report();
  memory.Report();
  return 0;
}
