// Collecting files from a student: 200 files taken from a student's
// directory that holds 5,000 (20 of 1,000 with --small), as option 2 does
// it without its screens: the directory listed through ListDirectory and
// the DOS directory search (its first 500 names, the list's limit; the 200
// are every other one of them), each chosen file looked for at the
// destination (the conflict test) and copied by CopyFile with its date and
// time; against
// `cp --preserve=timestamps` of the same 200 files in one command, in the
// same rounds. The goal: 1.3 or less. A second row shows the copying part
// alone (from the first conflict test to the last copy, the listing left
// out) against the same reference. The run's two-second notices are the
// program's behaviour and are not part of the measure.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_classroom.h"
#include "bench/bench_report.h"
#include "distribution/copy_file.h"
#include "distribution/dos_path_text.h"
#include "distribution/file_selection.h"
#include "toolkit/directory_search.h"

namespace {

namespace fs = std::filesystem;

std::string FileName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "W%05d.TXT", n);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int held = options.small ? 1000 : 5000;
  const int taken = options.small ? 20 : 200;
  std::string base = (fs::temp_directory_path() / "collectbenchXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  const std::string home = base + "/class/ADAMSG__.__";
  const std::string inbox = base + "/teacher/INBOX";
  fs::create_directories(home);
  fs::create_directories(inbox);
  const std::string text(4000, 'w');  // a page of a student's work
  for (int n = 0; n < held; ++n)
    std::ofstream(home + "/" + FileName(n), std::ios::binary) << text << n;

  bench::StartHeadlessClassroom(base);

  // The files the teacher marks: every other one the list shows.
  std::vector<std::string> chosen;
  {
    char student_dir[platform::kDosPathBytes] = "H:\\ADAMSG__.__";
    char** names = nullptr;
    int16_t count = 0;
    int error = 0;
    if (!ListDirectory(student_dir, &names, &count, &error)) return 1;
    for (int16_t i = 0; i < count && static_cast<int>(chosen.size()) < taken; i += 2)
      chosen.emplace_back(names[i]);
    FreeFileList(names, count);
  }

  auto clear = [&] {
    for (const std::string& name : chosen) fs::remove(inbox + "/" + name);
  };
  double copying_ms = 0;  // the copying part of the last run of ours
  auto ours = [&] {
    char student_dir[platform::kDosPathBytes] = "H:\\ADAMSG__.__";
    char** names = nullptr;
    int16_t count = 0;
    int error = 0;
    if (!ListDirectory(student_dir, &names, &count, &error)) return false;
    // The marks: every other name, as chosen above.
    std::vector<uint8_t> marks(static_cast<size_t>(count), 0);
    for (int16_t i = 0, marked = 0; i < count && marked < taken; i += 2, ++marked)
      marks[static_cast<size_t>(i)] = 1;
    bool ok = true;
    const auto copying_start = std::chrono::steady_clock::now();
    for (int16_t i = 0; i < count && ok; ++i) {
      if (marks[static_cast<size_t>(i)] != 1) continue;
      char source[platform::kDosPathBytes];
      char destination[platform::kDosPathBytes];
      ok =
          JoinPath(student_dir, names[i], source) && JoinPath("C:\\INBOX\\", names[i], destination);
      // The conflict test: is a file of that name there already?
      ok = ok && FindFirst(destination, 0) == nullptr;
      ok = ok && CopyFile(source, destination, 'C') == 0;
    }
    copying_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copying_start)
            .count();
    FreeFileList(names, count);
    return ok && static_cast<size_t>(count) >= chosen.size();
  };
  std::vector<std::string> cp = {"cp", "--preserve=timestamps"};
  for (const std::string& name : chosen) cp.push_back(home + "/" + name);
  cp.push_back(inbox + "/");
  auto reference = [&] { return bench::RunCommand(cp); };

  bench::Measure measure(
      "collect " + std::to_string(taken) + " of " + std::to_string(held) + " files from a student",
      "ms", "cp --preserve=timestamps of the same files");
  bench::Measure copying("collect " + std::to_string(taken) + " of " + std::to_string(held) +
                             " files: the copies alone, without the listing",
                         "ms", "cp --preserve=timestamps of the same files");
  bench::MsOf(reference);  // the files into the page cache
  for (int round = 0; round < options.rounds; ++round) {
    const bench::RoundMs ms = bench::TimeRound(round, clear, ours, reference);
    measure.Add(ms.ours, ms.reference);
    copying.Add(copying_ms, ms.reference);
  }
  measure.Report();
  copying.Report();
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
