// netshell's whole-class copies against the host's own tools making the
// same copies, the sources in the page cache:
// - one file of 100 MB handed out to 24 students (`netshell class handout
//   --existing overwrite`) against `cp --preserve=timestamps` once per
//   student (goal: 1.1 or less);
// - one file of 1 MB handed out to 642 students, the most a student file
//   holds, against a shell loop of `cp --preserve=timestamps` over the
//   home directories (goal: below 1);
// - one file of 1 MB handed out to 24 students whose homes hold 10,000
//   long names each (what a school's homes hold after some years), and to
//   one student whose home holds 100,000, against a shell loop of `cp
//   --preserve=timestamps` over the homes: the time (goal: 1.5 or less)
//   and the peak memory (goal: 2 or less; the loop's is its largest cp),
//   with netshell's own start (--version) weighed against the same loop;
// - 200 files collected from each of 24 students (`netshell class
//   collect`) into a folder per student, against one `cp
//   --preserve=timestamps` per student of the same files.
// - class status of 642 students x 5 files handed out (the record read,
//   each copy hashed) against one sha256sum of the same 3,210 files
//   (goal: within 2).
// Each run of ours is the netshell program as a teacher starts it (its
// start-up, the class read, every home looked at), with --quiet.
// With --small: 1 MB to 3 students, 1 MB to 20, 1 MB to 3 homes of 200
// long names and to 1 of 2,000, 10 files from each of 3.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_classroom.h"
#include "bench/bench_report.h"

namespace {

namespace fs = std::filesystem;

std::string UserId(int student) {
  char id[16];
  std::snprintf(id, sizeof id, "S%04d", student);
  return id;
}

// A workstation with a class of the given students, each with a home.
struct Classroom {
  std::string base;
  std::string teacher;
  std::string class_dir;  // host folder of the students' homes
  std::vector<std::string> homes;

  Classroom(const std::string& parent, const std::string& name, int students) {
    base = parent + "/" + name;
    teacher = base + "/teacher";
    class_dir = base + "/sys/CLASSES/" + name;
    std::vector<bench::BenchStudent> roster;
    for (int s = 1; s <= students; ++s)
      roster.push_back({"Student " + std::to_string(s), UserId(s)});
    homes = bench::WriteClassroom(base, name, roster);
  }
  bool Netshell(std::vector<std::string> arguments) const {
    setenv("DOS_WORKSTATION", (base + "/workstation.toml").c_str(), 1);
    arguments.insert(arguments.begin(), NETSHELL_PROGRAM);
    return bench::RunCommand(arguments, true);
  }
  void Clear(const std::string& file) const {
    for (const std::string& home : homes) fs::remove(home + "/" + file);
  }
};

// Ours and the reference, round after round, each from the same start.
void Compare(bench::Measure& measure, int rounds, const std::function<void()>& clear,
             const std::function<bool()>& ours, const std::function<bool()>& reference) {
  clear();
  bench::MsOf(reference);  // the sources into the page cache
  for (int round = 0; round < rounds; ++round) {
    const bench::RoundMs ms = bench::TimeRound(round, clear, ours, reference);
    measure.Add(ms.ours, ms.reference);
  }
  measure.Report();
}

void HandOut(const std::string& parent, const bench::Options& options, const std::string& name,
             long megabytes, int students, bool shell_loop) {
  const Classroom room(parent, name, students);
  const std::string source = room.teacher + "/BIG.DAT";
  if (!bench::WriteVaryingFile(source, megabytes)) std::exit(1);
  bench::Measure measure(
      "class handout of " + std::to_string(megabytes) + " MB to " + std::to_string(students) +
          " students",
      "ms", shell_loop ? "sh loop of cp --preserve=timestamps" : "cp --preserve=timestamps");
  auto ours = [&] {
    return room.Netshell({"class", "handout", name, source, "--existing", "overwrite", "--quiet"});
  };
  auto reference = [&] {
    if (shell_loop)
      return bench::RunCommand({"sh", "-c",
                                "for home in \"$2\"/*/; do cp --preserve=timestamps \"$1\" "
                                "\"$home\" || exit 1; done",
                                "sh", source, room.class_dir});
    for (const std::string& home : room.homes)
      if (!bench::RunCommand({"cp", "--preserve=timestamps", source, home + "/BIG.DAT"}))
        return false;
    return true;
  };
  Compare(
      measure, options.rounds, [&] { room.Clear("BIG.DAT"); }, ours, reference);
}

// Long names as a school's homes hold them, many alike: each needs an
// alias, and the names of one home differ only in a number.
void FillWithLongNames(const std::string& home, int names) {
  for (int n = 0; n < names; ++n) {
    char file[64];
    std::snprintf(file, sizeof file, "/Worksheet %05d - photosynthesis.docx", n);
    std::ofstream(home + file, std::ios::binary);
  }
}

// One new file of 1 MB into homes full of long names: the time and the
// peak memory of ours and of a shell loop of cp, in the same rounds.
void HandOutToFullHomes(const std::string& parent, const bench::Options& options,
                        const std::string& name, int students, int names_per_home, bool over,
                        bool floor_row = false) {
  const Classroom room(parent, name, students);
  for (const std::string& home : room.homes) FillWithLongNames(home, names_per_home);
  const std::string source = room.teacher + "/ONE.DAT";
  if (!bench::WriteVaryingFile(source, 1)) std::exit(1);
  const std::string what = "class handout of 1 MB to " + std::to_string(students) +
                           (students == 1 ? " home" : " homes") + " of " +
                           std::to_string(names_per_home) + " long names" +
                           (over ? ", over the file there" : "");
  const std::string reference_name = "sh loop of cp --preserve=timestamps";
  bench::Measure time(what, "ms", reference_name);
  bench::Measure memory(what + ": peak memory (ru_maxrss)", "kB", reference_name);
  const std::vector<std::string> ours_command = {
      NETSHELL_PROGRAM, "class", "handout", name, source, "--existing", "overwrite", "--quiet"};
  const std::vector<std::string> reference_command = {
      "sh",
      "-c",
      "for home in \"$2\"/*/; do cp --preserve=timestamps \"$1\" \"$home\" || exit 1; done",
      "sh",
      source,
      room.class_dir};
  setenv("DOS_WORKSTATION", (room.base + "/workstation.toml").c_str(), 1);
  // A new file each time, or (over) the file there already, written over.
  auto clear = [&] {
    if (!over) room.Clear("ONE.DAT");
  };
  auto ours = [&] { return bench::RunCommand(ours_command, true); };
  auto reference = [&] { return bench::RunCommand(reference_command); };
  clear();
  bench::MsOf(reference);  // the sources and the folders into the page cache
  for (int round = 0; round < options.rounds; ++round) {
    const bench::RoundMs ms = bench::TimeRound(round, clear, ours, reference);
    time.Add(ms.ours, ms.reference);
    // The memory in runs of their own, through the small program that
    // weighs it (its start is no part of the times above).
    double ours_kb = 0;
    double reference_kb = 0;
    clear();
    if (!bench::RunCommandPeak(PEAK_MEMORY_PROGRAM, ours_command, true, &ours_kb)) std::exit(1);
    clear();
    if (!bench::RunCommandPeak(PEAK_MEMORY_PROGRAM, reference_command, false, &reference_kb))
      std::exit(1);
    memory.Add(ours_kb, reference_kb);
  }
  time.Report();
  memory.Report();
  if (floor_row) {
    // What netshell weighs before it does anything: the floor of the rows
    // above.
    bench::Measure start("netshell --version: peak memory (ru_maxrss)", "kB", reference_name);
    for (int round = 0; round < options.rounds; ++round) {
      double ours_kb = 0;
      double reference_kb = 0;
      clear();
      if (!bench::RunCommandPeak(PEAK_MEMORY_PROGRAM, {NETSHELL_PROGRAM, "--version"}, true,
                                 &ours_kb) ||
          !bench::RunCommandPeak(PEAK_MEMORY_PROGRAM, reference_command, false, &reference_kb))
        std::exit(1);
      start.Add(ours_kb, reference_kb);
    }
    start.Report();
  }
  std::error_code ignored;
  fs::remove_all(room.base, ignored);
}

void CollectAll(const std::string& parent, const bench::Options& options, int files, int students) {
  const std::string name = "COLLECT";
  const Classroom room(parent, name, students);
  const std::string text(4000, 'w');  // a page of a student's work
  for (const std::string& home : room.homes)
    for (int n = 0; n < files; ++n) {
      char file[16];
      std::snprintf(file, sizeof file, "W%05d.TXT", n);
      std::ofstream(home + "/" + file, std::ios::binary) << text << n;
    }
  const std::string into = room.teacher + "/INBOX";
  bench::Measure measure("class collect of " + std::to_string(files) + " files from each of " +
                             std::to_string(students) + " students",
                         "ms", "cp --preserve=timestamps");
  auto ours = [&] {
    return room.Netshell({"class", "collect", name, "*.TXT", "--into", into, "--quiet"});
  };
  auto reference = [&] {
    fs::create_directories(into);
    for (int s = 1; s <= students; ++s) {
      const std::string folder = into + "/" + UserId(s);
      fs::create_directories(folder);
      std::vector<std::string> command = {"cp", "--preserve=timestamps"};
      for (const auto& entry : fs::directory_iterator(room.homes[s - 1]))
        command.push_back(entry.path().string());
      command.push_back(folder);
      if (!bench::RunCommand(command)) return false;
    }
    return true;
  };
  Compare(
      measure, options.rounds, [&] { fs::remove_all(into); }, ours, reference);
}

// class status of every student's copies of five files handed out (the
// record read, every copy looked up and hashed), against one sha256sum of
// the same files.
void StatusAll(const std::string& parent, const bench::Options& options, int students,
               int files_per_student, size_t bytes_per_file) {
  const std::string name = "STATUS";
  const Classroom room(parent, name, students);
  std::vector<std::string> handed;
  for (int f = 1; f <= files_per_student; ++f) {
    const std::string file = room.teacher + "/Worksheet " + std::to_string(f) + ".docx";
    std::string bytes(bytes_per_file, 'w');
    for (size_t i = 0; i < bytes.size(); i += 97)
      bytes[i] = static_cast<char>('a' + (i / 97 + f) % 26);
    std::ofstream(file, std::ios::binary) << bytes;
    handed.push_back(file);
  }
  std::vector<std::string> handout = {"class", "handout", name};
  handout.insert(handout.end(), handed.begin(), handed.end());
  handout.push_back("--quiet");
  if (!room.Netshell(handout)) std::exit(1);
  std::vector<std::string> status = {"class", "status", name};
  status.insert(status.end(), handed.begin(), handed.end());
  std::vector<std::string> sums = {"sha256sum"};
  for (const std::string& home : room.homes)
    for (const std::string& file : handed)
      sums.push_back(home + "/" + fs::path(file).filename().string());
  bench::Measure measure("class status of " + std::to_string(students) + " students x " +
                             std::to_string(files_per_student) + " files of " +
                             std::to_string(bytes_per_file / 1024) + " kB, with their hashes",
                         "ms", "sha256sum of the same files");
  Compare(
      measure, options.rounds, [] {}, [&] { return room.Netshell(status); },
      [&] { return bench::RunCommand(sums, true); });
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  std::string base = (fs::temp_directory_path() / "classbenchXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  HandOut(base, options, "BIG", options.small ? 1 : 100, options.small ? 3 : 24, false);
  HandOut(base, options, "WHOLE", 1, options.small ? 20 : 642, true);
  HandOutToFullHomes(base, options, "FULL", options.small ? 3 : 24, options.small ? 200 : 10000,
                     false, true);
  HandOutToFullHomes(base, options, "OVER", options.small ? 3 : 24, options.small ? 200 : 10000,
                     true);
  HandOutToFullHomes(base, options, "HUGE", 1, options.small ? 2000 : 100000, false);
  CollectAll(base, options, options.small ? 10 : 200, options.small ? 3 : 24);
  StatusAll(base, options, options.small ? 20 : 642, 5, options.small ? 4096 : 65536);
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
