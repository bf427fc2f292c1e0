// handout's two long lists on a real terminal against dialog --menu over the
// same items on the same terminal (a pseudo-terminal of 25 x 80,
// xterm-256color): the file list of a teacher's folder of 500 names
// (option 1, 50 with --small) and the class list of the demo's 24 students
// (option 3). For each: the bytes of the first screen (from the menu's Enter
// to the complete list, the "Please Wait ..." between them included), of
// one Down inside the page (also against the bytes of the cells it
// changes) and of one PgDn, and the time from a Down to the last byte of its
// answer (the median of 100, 10 with --small), from the first item. And the
// file list of a folder of 20,000 long names (2,000 with --small), each
// shown under its alias: the time from the menu's Enter to the complete
// list (its first 500 names, under the message that the folder holds more)
// against `ls -l` of the same folder, handout's "Please Wait ..." of the
// menu left out (timed by wait_timer_preload.cpp, loaded with LD_PRELOAD). handout
// runs on a copy of the demo classroom.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/terminal_measure.h"
#include "tests/e2e/demo_classroom.h"

namespace {

using e2e::Key;

struct Figures {
  double first_screen_bytes = bench::kNoFigure;
  double down_bytes = bench::kNoFigure;
  double down_changed_bytes = bench::kNoFigure;
  double page_down_bytes = bench::kNoFigure;
  double key_ms = bench::kNoFigure;  // median
};

// The keys on a list whose first screen is complete.
void MeasureKeys(e2e::Session& session, int presses, Figures& figures) {
  const bench::Answer down = bench::AnswerTo(session, Key::kDown);
  figures.down_bytes = down.bytes;
  figures.down_changed_bytes = down.changed_cell_bytes;
  bench::AnswerTo(session, Key::kUp);
  figures.page_down_bytes = bench::AnswerTo(session, Key::kPageDown).bytes;
  bench::AnswerTo(session, Key::kPageUp);  // back to the first item
  figures.key_ms = bench::MedianDownMs(session, presses);
}

// handout from its menu into the list of option `downs` + 1.
Figures RunHandoutList(const e2e::LaunchOptions& handout, int downs, const char* ready_text,
                       int presses) {
  Figures figures;
  auto session = bench::Launch(handout);
  bench::WaitForFirstScreen(*session, "Press [F10] to choose an option.");
  for (int i = 0; i < downs; ++i) bench::AnswerTo(*session, Key::kDown);
  session->MarkBytes();
  session->SendKey(Key::kEnter);
  bench::WaitForFirstScreen(*session, ready_text);
  figures.first_screen_bytes = static_cast<double>(session->BytesSinceMark());
  MeasureKeys(*session, presses, figures);
  return figures;
}

// The seconds handout has spent in its waits for the next tick (Delay),
// as the wait timer (wait_timer_preload.cpp) last wrote them.
double TickWaitSeconds(const std::string& wait_file) {
  double timed = 0;
  double untimed = 0;
  unsigned long timed_calls = 0;
  unsigned long untimed_calls = 0;
  FILE* f = std::fopen(wait_file.c_str(), "r");
  if (f == nullptr ||
      std::fscanf(f, "%lf %lu %lf %lu", &timed, &timed_calls, &untimed, &untimed_calls) != 4) {
    std::fprintf(stderr, "the wait timer wrote nothing to %s (is LD_PRELOAD honoured?)\n",
                 wait_file.c_str());
    std::exit(1);
  }
  std::fclose(f);
  return timed;
}

// The milliseconds from the menu's Enter to the complete file list of a
// folder of more than 500 names (its first 500, under the message that
// says so), less the "Please Wait ..." that the menu shows for
// 36 ticks before every option (timed by the wait timer): the list's own
// cost.
double HandoutListMs(e2e::LaunchOptions handout, const std::string& wait_file) {
  handout.environment.push_back(std::string("LD_PRELOAD=") + WAIT_TIMER_PRELOAD);
  handout.environment.push_back("BENCH_WAIT_TIMES=" + wait_file);
  std::filesystem::remove(wait_file);
  auto session = bench::Launch(handout);
  bench::WaitForFirstScreen(*session, "Press [F10] to choose an option.");
  const double waited_before = TickWaitSeconds(wait_file);  // written as it waits for the key
  const auto start = std::chrono::steady_clock::now();
  session->SendKey(Key::kEnter);
  bench::WaitForFirstScreen(*session, "Unable to load all");
  const double ms = bench::MsToLastByte(*session, start);
  return ms - (TickWaitSeconds(wait_file) - waited_before) * 1000.0;
}

Figures RunDialog(const e2e::LaunchOptions& dialog, const char* ready_text, int presses) {
  Figures figures;
  auto session = bench::Launch(dialog);
  bench::WaitForFirstScreen(*session, ready_text);
  figures.first_screen_bytes = static_cast<double>(session->BytesWritten());
  MeasureKeys(*session, presses, figures);
  return figures;
}

struct ListMeasures {
  ListMeasures(const std::string& list, const std::string& reference, int presses)
      : first_screen(list + ": bytes of the first screen", "bytes", reference),
        down(list + ": bytes of one Down in the page", "bytes", reference),
        down_cells(list + ": bytes of one Down in the page", "bytes",
                   "the changed cells' own bytes"),
        page_down(list + ": bytes of one PgDn", "bytes", reference),
        key(list + ": Down to last byte, median of " + std::to_string(presses), "ms", reference) {}
  void Add(const Figures& ours, const Figures& theirs) {
    first_screen.Add(ours.first_screen_bytes, theirs.first_screen_bytes);
    down.Add(ours.down_bytes, theirs.down_bytes);
    down_cells.Add(ours.down_bytes, ours.down_changed_bytes);
    page_down.Add(ours.page_down_bytes, theirs.page_down_bytes);
    key.Add(ours.key_ms, theirs.key_ms);
  }
  void Report() const {
    for (const bench::Measure* m : {&first_screen, &down, &down_cells, &page_down, &key})
      m->Report();
  }
  bench::Measure first_screen, down, down_cells, page_down, key;
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int file_count = options.small ? 50 : 500;
  const int presses = options.small ? 10 : 100;
  e2e::TempDir dir;
  e2e::CopyDemoClassroom(dir, PROJECT_SOURCE);
  // The teacher's folder of many files: handout starts in it.
  const std::string folder = dir.Path() + "/teacher/MANY";
  std::filesystem::create_directories(folder);
  std::vector<std::string> names;
  for (int n = 0; n < file_count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "WORK%04d.TXT", n);
    names.emplace_back(name);
    std::ofstream(folder + "/" + name) << "work " << n << "\r\n";
  }
  e2e::LaunchOptions handout =
      e2e::ProgramOnWorkstation(dir, HANDOUT_PROGRAM, e2e::kDemoHandoutArguments);
  const e2e::LaunchOptions handout_in_class = handout;
  handout.working_directory = folder;

  // The class list's items as the list shows them: the student file's lines.
  std::vector<std::string> students;
  {
    std::ifstream in(dir.Path() + "/server/sys/CLASSES/CLASS1.STU", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 5) students.push_back(line.substr(5));
    }
  }

  // A folder of long names as a teacher's holds them after some years.
  const int long_count = options.small ? 2000 : 20000;
  const std::string long_folder = dir.Path() + "/teacher/LONG";
  std::filesystem::create_directories(long_folder);
  for (int n = 0; n < long_count; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "/Lesson plan %05d - photosynthesis.docx", n);
    std::ofstream(long_folder + name) << "plan " << n << "\r\n";
  }
  e2e::LaunchOptions handout_long = handout;
  handout_long.working_directory = long_folder;

  const std::string dialog = bench::FindProgram("dialog");
  if (dialog.empty()) std::fprintf(stderr, "dialog is not installed: no reference figures\n");
  auto dialog_menu = [&](const char* title, const std::vector<std::string>& items) {
    std::vector<std::string> arguments = {"--no-items", "--menu", title, "0", "0", "0"};
    arguments.insert(arguments.end(), items.begin(), items.end());
    e2e::LaunchOptions launch = e2e::Program(dialog, arguments);
    launch.environment = {bench::kDialogDefaults};
    return launch;
  };
  const e2e::LaunchOptions dialog_files = dialog_menu("Distribute Files - Select Files", names);
  const e2e::LaunchOptions dialog_students =
      dialog_menu("Set Utility Drive Letter - Select Student", students);

  const std::string reference = "dialog --menu, same items";
  ListMeasures file_list("handout file list, " + std::to_string(file_count) + " names", reference,
                         presses);
  ListMeasures class_list("handout class list, " + std::to_string(students.size()) + " students",
                          reference, presses);
  for (int round = 0; round < options.rounds; ++round) {
    Figures ours_files, ours_class, their_files, their_class;
    if (bench::OursFirst(round)) {
      ours_files = RunHandoutList(handout, 0, "Highlighted Item 1 of", presses);
      ours_class = RunHandoutList(handout_in_class, 2, "Highlighted Item 1 of", presses);
    }
    if (!dialog.empty()) {
      their_files = RunDialog(dialog_files, "Cancel", presses);
      their_class = RunDialog(dialog_students, "Cancel", presses);
    }
    if (!bench::OursFirst(round)) {
      ours_files = RunHandoutList(handout, 0, "Highlighted Item 1 of", presses);
      ours_class = RunHandoutList(handout_in_class, 2, "Highlighted Item 1 of", presses);
    }
    file_list.Add(ours_files, their_files);
    class_list.Add(ours_class, their_class);
  }
  file_list.Report();
  class_list.Report();

  bench::Measure long_list("handout file list, " + std::to_string(long_count) +
                               " long names: Enter to the complete list",
                           "ms", "ls -l of the folder");
  auto ls = [&] { return bench::RunCommand({"ls", "-l", long_folder}, true); };
  const std::string wait_file = dir.Path() + "/wait-times";
  bench::MsOf(ls);  // the folder into the caches
  for (int round = 0; round < options.rounds; ++round) {
    double ours = 0;
    if (bench::OursFirst(round)) ours = HandoutListMs(handout_long, wait_file);
    const double theirs = bench::MsOf(ls);
    if (!bench::OursFirst(round)) ours = HandoutListMs(handout_long, wait_file);
    long_list.Add(ours, theirs);
  }
  long_list.Report();
  return 0;
}
