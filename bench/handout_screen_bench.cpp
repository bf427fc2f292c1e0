// handout's main menu on a real terminal against dialog over the same items
// on the same terminal (a pseudo-terminal of 25 x 80, xterm-256color): the
// bytes of the first screen, of one Down (also against the bytes of the
// cells it changes) and of one PgDn; the time from the
// start to the first complete screen (against dialog --msgbox); the time
// from a Down to the last byte of its answer, the median of 100; and the
// peak memory. handout runs on a copy of the demo classroom.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/terminal_measure.h"
#include "tests/e2e/demo_classroom.h"

namespace {

using e2e::Key;
using Clock = std::chrono::steady_clock;

const char* const kItems[] = {"Distribute Files to Students", "Copy Files from Student Directories",
                              "Set Utility Drive Letter", "Remove Utility Drive Letter"};

struct Figures {
  double first_screen_bytes = bench::kNoFigure;
  double start_ms = bench::kNoFigure;
  double down_bytes = bench::kNoFigure;
  double down_changed_bytes = bench::kNoFigure;  // the changed cells' own bytes
  double page_down_bytes = bench::kNoFigure;
  double key_ms = bench::kNoFigure;  // median
  double peak_kb = bench::kNoFigure;
};

// One run of a menu program: its first screen, then the keys.
Figures RunMenu(const e2e::LaunchOptions& options, const char* last_text, int presses) {
  Figures figures;
  const auto start = Clock::now();
  auto session = bench::Launch(options);
  bench::WaitForFirstScreen(*session, last_text);
  figures.start_ms = bench::MsToLastByte(*session, start);
  figures.first_screen_bytes = static_cast<double>(session->BytesWritten());
  const bench::Answer down = bench::AnswerTo(*session, Key::kDown);
  figures.down_bytes = down.bytes;
  figures.down_changed_bytes = down.changed_cell_bytes;
  bench::AnswerTo(*session, Key::kUp);
  figures.page_down_bytes = bench::AnswerTo(*session, Key::kPageDown).bytes;
  bench::AnswerTo(*session, Key::kPageUp);  // back to the first item
  figures.key_ms = bench::MedianDownMs(*session, presses);
  figures.peak_kb = bench::PeakRssKb(session->Pid());
  return figures;
}

// Start to first complete screen of dialog --msgbox.
double MessageBoxStartMs(const std::string& dialog) {
  e2e::LaunchOptions options =
      e2e::Program(dialog, {"--msgbox", "Distribute Files - Select Function", "0", "0"});
  options.environment = {bench::kDialogDefaults};
  const auto start = Clock::now();
  auto session = bench::Launch(options);
  bench::WaitForFirstScreen(*session, "OK");
  return bench::MsToLastByte(*session, start);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int presses = options.small ? 10 : 100;
  e2e::TempDir dir;
  e2e::CopyDemoClassroom(dir, PROJECT_SOURCE);
  const e2e::LaunchOptions handout =
      e2e::ProgramOnWorkstation(dir, HANDOUT_PROGRAM, e2e::kDemoHandoutArguments);

  const std::string dialog = bench::FindProgram("dialog");
  if (dialog.empty()) std::fprintf(stderr, "dialog is not installed: no reference figures\n");
  std::vector<std::string> menu = {"--menu", "Distribute Files - Select Function", "0", "0", "0"};
  for (int i = 0; i < 4; ++i) {
    menu.push_back(std::to_string(i + 1));
    menu.push_back(kItems[i]);
  }
  e2e::LaunchOptions dialog_menu = e2e::Program(dialog, menu);
  dialog_menu.environment = {bench::kDialogDefaults};

  const std::string reference = "dialog --menu, same items";
  bench::Measure first_screen("handout main menu: bytes of the first screen", "bytes", reference);
  bench::Measure down("handout main menu: bytes of one Down", "bytes", reference);
  bench::Measure down_cells("handout main menu: bytes of one Down", "bytes",
                            "the changed cells' own bytes");
  bench::Measure page_down("handout main menu: bytes of one PgDn", "bytes", reference);
  bench::Measure start("handout: start to first complete screen", "ms", "dialog --msgbox");
  bench::Measure key("handout main menu: Down to last byte, median of " + std::to_string(presses),
                     "ms", reference);
  bench::Measure memory("handout: peak memory (VmHWM) at the main menu", "kB", reference);
  for (int round = 0; round < options.rounds; ++round) {
    Figures ours;
    Figures theirs;
    double message_box_ms = bench::kNoFigure;
    if (bench::OursFirst(round))
      ours = RunMenu(handout, "Press [F10] to choose an option.", presses);
    if (!dialog.empty()) {
      theirs = RunMenu(dialog_menu, kItems[3], presses);
      message_box_ms = MessageBoxStartMs(dialog);
    }
    if (!bench::OursFirst(round))
      ours = RunMenu(handout, "Press [F10] to choose an option.", presses);
    first_screen.Add(ours.first_screen_bytes, theirs.first_screen_bytes);
    down.Add(ours.down_bytes, theirs.down_bytes);
    down_cells.Add(ours.down_bytes, ours.down_changed_bytes);
    page_down.Add(ours.page_down_bytes, theirs.page_down_bytes);
    start.Add(ours.start_ms, message_box_ms);
    key.Add(ours.key_ms, theirs.key_ms);
    memory.Add(ours.peak_kb, theirs.peak_kb);
  }
  for (const bench::Measure* m :
       {&first_screen, &down, &down_cells, &page_down, &start, &key, &memory})
    m->Report();
  return 0;
}
