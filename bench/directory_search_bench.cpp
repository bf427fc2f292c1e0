// Cost per file of a whole directory search (FindFirst, then FindNext to the
// end) over 1,000 and over 10,000 host files. A search that rescanned the
// directory at each FindNext would cost ten times more per file at 10,000;
// the report is that ratio, measured in this run, not an absolute time.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/terminal/headless.h"
#include "platform/settings.h"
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

// Best of a few runs, in nanoseconds per file found.
double CostPerFile(const std::string& folder, int files) {
  platform::WorkstationSettings settings;
  platform::DriveSetting c;
  c.letter = 'C';
  c.host_path = folder;
  settings.drives.push_back(c);
  platform::HeadlessStart({}, settings);
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    int found = 0;
    for (const char* name = FindFirst("C:\\*.*", 0); name != nullptr; name = FindNext()) ++found;
    const auto stop = std::chrono::steady_clock::now();
    if (found != files) {
      std::fprintf(stderr, "found %d of %d files\n", found, files);
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / files);
  }
  return best;
}

}  // namespace

int main() {
  std::string base = (std::filesystem::temp_directory_path() / "dossearchXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  const double small = CostPerFile(MakeFolder(base, 1000), 1000);
  const double large = CostPerFile(MakeFolder(base, 10000), 10000);
  std::filesystem::remove_all(base);
  std::printf("directory search: cost per file at 10,000 files / at 1,000 files = %.2f\n", large / small);
  std::printf("(about 1 when a search costs time in proportion to the files; 10 with a rescan per find-next)\n");
  return 0;
}
