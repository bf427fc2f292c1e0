// The toolkit's pick list of 500 items on a real terminal (the end-to-end
// tests' tests/e2e/pick_list_demo.cpp, on a pseudo-terminal of 25 x 80,
// xterm-256color): what one Down inside the page costs against a full
// redraw, in bytes and in the program's CPU time (from
// /proc/<pid>/schedstat); and the bytes of the first screen, of one Down
// and of one PgDn against dialog --menu over the same 500 names, and of one
// Down against the bytes of the cells it changes. F10 shows
// the list again in other colours, so every cell changes: the full redraw.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/terminal_measure.h"

namespace {

using e2e::Key;

// The demo's names: twenty for each first letter from A to Y.
std::vector<std::string> DemoNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%03d.DAT", 'A' + i / 20, i);
    names.push_back(name);
  }
  return names;
}

struct Cost {
  double bytes = 0;
  double cpu_ns = 0;
};

// Bytes and CPU per key of `presses` rounds of the keys.
Cost PerKey(e2e::Session& session, const std::vector<Key>& keys, int presses) {
  const uint64_t cpu_before = bench::CpuNs(session.Pid());
  double bytes = 0;
  for (int i = 0; i < presses; ++i)
    for (Key key : keys) bytes += bench::AnswerTo(session, key).bytes;
  const double count = static_cast<double>(presses) * static_cast<double>(keys.size());
  Cost cost;
  cost.bytes = bytes / count;
  cost.cpu_ns = static_cast<double>(bench::CpuNs(session.Pid()) - cpu_before) / count;
  return cost;
}

struct ListFigures {
  double first_screen_bytes = bench::kNoFigure;
  double down_bytes = bench::kNoFigure;
  double down_changed_bytes = bench::kNoFigure;  // the changed cells' own bytes
  double page_down_bytes = bench::kNoFigure;
};

// The first screen, one Down and one PgDn of a list program.
ListFigures RunList(e2e::Session& session) {
  ListFigures figures;
  bench::WaitForFirstScreen(session, "A000.DAT");
  figures.first_screen_bytes = static_cast<double>(session.BytesWritten());
  const bench::Answer down = bench::AnswerTo(session, Key::kDown);
  figures.down_bytes = down.bytes;
  figures.down_changed_bytes = down.changed_cell_bytes;
  bench::AnswerTo(session, Key::kUp);
  figures.page_down_bytes = bench::AnswerTo(session, Key::kPageDown).bytes;
  bench::AnswerTo(session, Key::kPageUp);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int presses = options.small ? 2 : 10;
  const std::string dialog = bench::FindProgram("dialog");
  if (dialog.empty()) std::fprintf(stderr, "dialog is not installed: no reference figures\n");
  std::vector<std::string> menu = {"--no-items", "--menu", "Pick List", "0", "0", "0"};
  for (const std::string& name : DemoNames()) menu.push_back(name);
  e2e::LaunchOptions dialog_menu = e2e::Program(dialog, menu);
  dialog_menu.environment = {bench::kDialogDefaults};

  const std::string full = "a full redraw (F10)";
  const std::string reference = "dialog --menu, same names";
  bench::Measure down_bytes("pick list, 500 items: bytes of one Down in the page", "bytes", full);
  bench::Measure down_cpu("pick list, 500 items: CPU of one Down in the page", "ns", full);
  bench::Measure first_screen("pick list, 500 items: bytes of the first screen", "bytes",
                              reference);
  bench::Measure down("pick list, 500 items: bytes of one Down", "bytes", reference);
  bench::Measure down_cells("pick list, 500 items: bytes of one Down", "bytes",
                            "the changed cells' own bytes");
  bench::Measure page_down("pick list, 500 items: bytes of one PgDn", "bytes", reference);
  for (int round = 0; round < options.rounds; ++round) {
    ListFigures theirs;
    if (!bench::OursFirst(round) && !dialog.empty()) theirs = RunList(*bench::Launch(dialog_menu));
    auto session = bench::Launch(e2e::Program(PICK_LIST_DEMO));
    const ListFigures ours = RunList(*session);
    // Inside the page, Down then Up; the redraw alternates its colours.
    const Cost in_page = PerKey(*session, {Key::kDown, Key::kUp}, presses);
    const Cost redraw = PerKey(*session, {Key::kF10}, presses);
    session.reset();
    if (bench::OursFirst(round) && !dialog.empty()) theirs = RunList(*bench::Launch(dialog_menu));
    down_bytes.Add(in_page.bytes, redraw.bytes);
    down_cpu.Add(in_page.cpu_ns, redraw.cpu_ns);
    first_screen.Add(ours.first_screen_bytes, theirs.first_screen_bytes);
    down.Add(ours.down_bytes, theirs.down_bytes);
    down_cells.Add(ours.down_bytes, ours.down_changed_bytes);
    page_down.Add(ours.page_down_bytes, theirs.page_down_bytes);
  }
  for (const bench::Measure* m :
       {&down_bytes, &down_cpu, &first_screen, &down, &down_cells, &page_down})
    m->Report();
  return 0;
}
