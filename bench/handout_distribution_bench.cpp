// handout's whole distribution run on a real terminal (a pseudo-terminal of
// 25 x 80, xterm-256color, through the end-to-end tests' harness) against
// `cp --preserve=timestamps` making the same copies. handout starts on a
// class of 24 students (2 with --small) whose teacher's folder holds one
// file of 100 MB (1 MB with --small); the benchmark chooses option 1,
// marks the file, marks every student (F7), starts the run (F10), waits
// until every student is served and the list is back, and leaves with Esc
// three times. The reference is one `cp --preserve=timestamps` process per
// student, the source in the page cache for both.
//
// The program keeps each notice on the screen at least about two seconds
// (Delay(36) ticks from the Delay(0) when the notice is shown): the
// "Please Wait ..." after the menu, and each student's copying notice and
// success notice, some 100 s for 24 students. That is waiting, not work.
// The program runs with wait_timer_preload (built for the benchmarks only,
// loaded with LD_PRELOAD), which times its polls that block: those with a
// timeout are the terminal backend's waits for the next clock tick, the
// way Delay sleeps; those without wait for the benchmark's next key. Two
// rows:
//   - the whole run, from the launch to the exit, less the time in both
//     kinds of poll, against cp (goal: 1.3 or less);
//   - the time in the tick waits up to the end of the run, in seconds,
//     against the least the notices require: their number (counted on the
//     screen as they come) times 36 ticks. The ratio shows how far the
//     waits overshoot; the copy of a student's file overlaps the first of
//     that student's notices, so it can be a little below 1.
//
// One round of the full size takes about 100 s, so this benchmark runs 3
// rounds unless --rounds (or the runner's BENCH_ROUNDS) asks for more.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_classroom.h"
#include "bench/bench_report.h"
#include "bench/terminal_measure.h"
#include "platform/pc/clock.h"
#include "tests/e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::Key;

constexpr int kDefaultRounds = 3;
constexpr int kNoticeTicks = 36;
constexpr double kTicksPerSecond = platform::kTicksPerDay / 86400.0;
constexpr const char* kFileName = "BIG.DAT";

// The class's students: "Pupil, Number 01" with the user ID PUPIL01 (7
// characters: the home directory PUPIL01_.__), and on.
bench::BenchStudent Pupil(int student) {
  char name[32];
  std::snprintf(name, sizeof name, "Pupil, Number %02d", student);
  char id[16];
  std::snprintf(id, sizeof id, "PUPIL%02d", student);
  return {name, id};
}

// A workstation with the teacher's folder (drive C:, the file alone in it)
// and a class CLASS1 of `students` on volume SYS.
struct Classroom {
  e2e::TempDir dir;
  int students = 0;
  std::vector<std::string> homes;  // their host folders
  std::string source;              // the host path of the file to hand out
  bool written = false;            // the file is there whole

  Classroom(int student_count, long megabytes) : students(student_count) {
    std::vector<bench::BenchStudent> roster;
    for (int s = 1; s <= students; ++s) roster.push_back(Pupil(s));
    homes = bench::WriteClassroom(dir.Path(), "CLASS1", roster, "[dos]\nheap_kb = 400\n");
    source = dir.Path() + "/teacher/" + kFileName;
    written = bench::WriteVaryingFile(source, megabytes);
  }
  std::string Copy(int student) const { return homes[student - 1] + "/" + kFileName; }
  void Clear() const {
    for (int s = 1; s <= students; ++s) fs::remove(Copy(s));
  }
  // Every student has a whole copy (a run that failed measured nothing).
  bool AllCopied() const {
    std::error_code error;
    const auto size = fs::file_size(source, error);
    for (int s = 1; s <= students; ++s) {
      std::error_code copy_error;
      if (error || fs::file_size(Copy(s), copy_error) != size || copy_error) return false;
    }
    return true;
  }
};

// The wait timer's figures: seconds in polls with a timeout and without.
struct Waits {
  double timed_s = 0;
  double untimed_s = 0;
};

Waits ReadWaits(const std::string& path) {
  Waits waits;
  unsigned long timed_calls = 0;
  unsigned long untimed_calls = 0;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr || std::fscanf(f, "%lf %lu %lf %lu", &waits.timed_s, &timed_calls,
                                  &waits.untimed_s, &untimed_calls) != 4) {
    std::fprintf(stderr, "the wait timer wrote nothing to %s (is LD_PRELOAD honoured?)\n",
                 path.c_str());
    std::exit(1);
  }
  std::fclose(f);
  return waits;
}

bool Shows(const e2e::Snapshot& screen, const char* text) {
  return e2e::Words(screen).find(text) != std::string::npos;
}

void WaitOrEnd(bool reached, e2e::Session& session, const char* what) {
  if (reached) return;
  std::fprintf(stderr, "%s did not come:\n%s", what, session.Screenshot().c_str());
  std::exit(1);
}

// Counts the notices as they come up; one that stays for two seconds is
// on many of the screens the harness reads. A panel wraps its text, and
// the list goes on beside it: the text looked for is that of one row.
struct NoticeCounter {
  const char* text;
  bool shown = false;
  int count = 0;
  void See(const e2e::Snapshot& screen) {
    const bool now = Shows(screen, text);
    if (now && !shown) ++count;
    shown = now;
  }
};

struct RunFigures {
  double work_ms = 0;  // the whole run less its waits
  double waits_s = 0;  // in the tick waits, up to the end of the run
  int notices = 0;
};

RunFigures RunHandout(const Classroom& room, const std::string& wait_file) {
  e2e::LaunchOptions options =
      e2e::Program(HANDOUT_PROGRAM, {"A", "B", "CLASS1", "\\CLASSES\\CLASS1", "T:CLASS1.STU"});
  options.environment = {"DOS_WORKSTATION=" + room.dir.Path() + "/workstation.toml",
                         std::string("LD_PRELOAD=") + WAIT_TIMER_PRELOAD,
                         "BENCH_WAIT_TIMES=" + wait_file};
  options.working_directory = room.dir.Path() + "/teacher";
  fs::remove(wait_file);
  RunFigures figures;
  const auto start = Clock::now();
  auto session = bench::Launch(options);
  bench::WaitForFirstScreen(*session, "Press [F10] to choose an option.");
  session->SendKey(Key::kF10);  // option 1, highlighted at the start
  WaitOrEnd(e2e::WaitForWords(*session, "Please Wait ..."), *session, "Please Wait");
  ++figures.notices;
  bench::WaitForFirstScreen(*session, "Highlighted Item 1 of 1");
  bench::AnswerTo(*session, Key::kInsert);
  session->SendKey(Key::kF10);
  bench::WaitForFirstScreen(*session, "Distribute Files - Select Students");
  bench::AnswerTo(*session, Key::kF7);
  session->SendKey(Key::kF10);
  NoticeCounter copying{"Copying files to"};
  NoticeCounter copied{"File(s) copied"};
  const int deadline_ms = 30000 + room.students * 10000;
  if (!session->WaitForScreen(
          [&](const e2e::Snapshot& screen) {
            copying.See(screen);
            copied.See(screen);
            return copied.count == room.students && !copied.shown;
          },
          deadline_ms)) {
    std::fprintf(stderr,
                 "the end of the run did not come (%d copying notices and %d success notices "
                 "seen):\n%s",
                 copying.count, copied.count, session->Screenshot().c_str());
    std::exit(1);
  }
  WaitOrEnd(session->WaitQuiet(200), *session, "a quiet list");
  figures.waits_s = ReadWaits(wait_file).timed_s;
  figures.notices += copying.count + copied.count;
  if (!room.AllCopied()) {
    std::fprintf(stderr, "the run did not copy the file to every student:\n%s",
                 session->Screenshot().c_str());
    std::exit(1);
  }
  session->SendKey(Key::kEscape);
  bench::WaitForFirstScreen(*session, "Distribute Files - Select Files");
  session->SendKey(Key::kEscape);
  bench::WaitForFirstScreen(*session, "Press [F10] to choose an option.");
  session->SendKey(Key::kEscape);
  const e2e::ExitStatus status = session->WaitExit();
  const double whole_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!status.finished || status.signalled || status.code != 0) {
    std::fprintf(stderr, "handout did not end well (code %d)\n", status.code);
    std::exit(1);
  }
  const Waits waits = ReadWaits(wait_file);
  figures.work_ms = whole_ms - (waits.timed_s + waits.untimed_s) * 1000.0;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv, kDefaultRounds);
  const long megabytes = options.small ? 1 : 100;
  const int students = options.small ? 2 : 24;
  const Classroom room(students, megabytes);
  if (!room.written) {
    std::fprintf(stderr, "the file to hand out cannot be written: %s\n", room.source.c_str());
    return 1;
  }
  const std::string wait_file = room.dir.Path() + "/waits.txt";

  auto cp_copies = [&] {
    for (int s = 1; s <= students; ++s) {
      if (!bench::RunCommand({"cp", "--preserve=timestamps", room.source, room.Copy(s)}))
        return false;
    }
    return true;
  };
  bench::MsOf(cp_copies);  // the source into the page cache
  room.Clear();

  std::vector<RunFigures> ours;
  std::vector<double> cp_ms;
  for (int round = 0; round < options.rounds; ++round) {
    if (bench::OursFirst(round)) {
      ours.push_back(RunHandout(room, wait_file));
      room.Clear();
    }
    cp_ms.push_back(bench::MsOf(cp_copies));
    room.Clear();
    if (!bench::OursFirst(round)) {
      ours.push_back(RunHandout(room, wait_file));
      room.Clear();
    }
  }

  const std::string what = "handout on the terminal, " + std::to_string(megabytes) + " MB to " +
                           std::to_string(students) + " students";
  const int notices = ours.front().notices;
  bench::Measure work(what + ": whole run less its waits", "ms",
                      "cp --preserve=timestamps, " + std::to_string(students) + " copies");
  bench::Measure waits(what + ": time waiting in its notices", "s",
                       std::to_string(notices) + " notices x 36 ticks");
  for (size_t round = 0; round < ours.size(); ++round) {
    if (ours[round].notices != notices)
      std::fprintf(stderr, "round %zu showed %d notices, the first %d\n", round + 1,
                   ours[round].notices, notices);
    work.Add(ours[round].work_ms, cp_ms[round]);
    waits.Add(ours[round].waits_s, ours[round].notices * kNoticeTicks / kTicksPerSecond);
  }
  work.Report();
  waits.Report();
  return 0;
}
