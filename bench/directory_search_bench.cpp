// Cost per file of a whole directory search (FindFirst, then FindNext to the
// end) over a large folder, against the same search over a folder a tenth of
// its size (10,000 and 1,000 host files; 1,000 and 100 with --small). A
// search that rescanned the directory at each FindNext would cost ten times
// more per file in the large folder; one that costs in proportion to the
// files gives a ratio of about 1.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_report.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "toolkit/directory_search.h"

namespace {

std::string MakeFolder(const std::string& base, int files) {
  const std::string folder = base + "/d" + std::to_string(files);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.TXT", i);
    std::ofstream(folder + "/" + name) << "x";
  }
  return folder;
}

platform::DriveSetting Drive(char letter, const std::string& folder) {
  platform::DriveSetting drive;
  drive.letter = letter;
  drive.host_path = folder;
  return drive;
}

// Nanoseconds per file of `repeats` whole searches of a folder of `files`.
double CostPerFile(const char* pattern, int files, int repeats) {
  const auto start = std::chrono::steady_clock::now();
  for (int repeat = 0; repeat < repeats; ++repeat) {
    int found = 0;
    for (const char* name = FindFirst(pattern, 0); name != nullptr; name = FindNext()) ++found;
    if (found != files) {
      std::fprintf(stderr, "%s: found %d of %d files\n", pattern, found, files);
      std::exit(1);
    }
  }
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count() / (files * repeats);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int large = options.small ? 1000 : 10000;
  const int small = large / 10;
  std::string base = (std::filesystem::temp_directory_path() / "dossearchXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  platform::WorkstationSettings settings;
  settings.drives.push_back(Drive('C', MakeFolder(base, small)));
  settings.drives.push_back(Drive('D', MakeFolder(base, large)));
  platform::HeadlessStart({}, settings);

  // The small folder is searched ten times, so both samples cover as many
  // files.
  bench::Measure measure("directory search, cost per file at " + std::to_string(large) + " files",
                         "ns/file", "the same at " + std::to_string(small));
  for (int round = 0; round < options.rounds; ++round) {
    double ours = 0;
    double reference = 0;
    if (bench::OursFirst(round)) ours = CostPerFile("D:\\*.*", large, 1);
    reference = CostPerFile("C:\\*.*", small, 10);
    if (!bench::OursFirst(round)) ours = CostPerFile("D:\\*.*", large, 1);
    measure.Add(ours, reference);
  }
  std::filesystem::remove_all(base);
  measure.Report();
  return 0;
}
