// What the DOS layer costs against plain host calls on the same folder, in
// the same run: one DosOpen (and DosClose) against one open (and close) of
// the host file, in folders of 1,000 and 20,000 files, with host names in
// DOS's upper case and in lower case (found without its exact spelling);
// and a whole directory search (FindFirst, FindNext to the end, from a
// fresh start so the folder is read and its aliases given) of long names
// against readdir with an fstatat of each entry. Each is also given as the
// ratio of the large folder to the small one, which stays near 1 when the
// cost does not grow with the folder. The opens are timed in their steady
// state: after a first round of them (which has the folder read into a
// view where the names are not spelled as DOS spells them). With --small the folders are small,
// for the test command; it reports the same rows and asserts nothing about
// time.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_report.h"
#include "platform/dos/dos.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "tests/drive_c_settings.h"
#include "toolkit/directory_search.h"

namespace {

using Clock = std::chrono::steady_clock;

int repeats = 2000;

enum class Names { kUpper, kLower, kLong };

std::string HostName(Names names, int i) {
  char name[48];
  if (names == Names::kUpper)
    std::snprintf(name, sizeof name, "F%07d.TXT", i);
  else if (names == Names::kLower)
    std::snprintf(name, sizeof name, "f%07d.txt", i);
  else
    std::snprintf(name, sizeof name, "Long file name %07d.text", i);
  return name;
}

std::string MakeFolder(const std::string& base, Names names, int files) {
  const std::string folder =
      base + "/d" + std::to_string(static_cast<int>(names)) + "_" + std::to_string(files);
  std::filesystem::create_directories(folder);
  for (int i = 0; i < files; ++i) std::ofstream(folder + "/" + HostName(names, i)) << "x";
  return folder;
}

void StartOn(const std::string& folder) { platform::HeadlessStart({}, DriveCSettings(folder)); }

template <typename Body>
double Nanoseconds(int count, Body body) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) body(i);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "%s: %s\n", what, name.c_str());
  std::exit(1);
}

// What one operation costs through DOS and through the host, in nanoseconds.
struct Costs {
  double dos;
  double host;
};

// DosOpen and plain open, both on files spread over the folder; in a round
// where ours goes first the DOS side is measured first.
Costs OpenCosts(const std::string& folder, Names names, int files, bool ours_first) {
  StartOn(folder);
  const int step = std::max(1, files / repeats);
  const auto host_open = [&] {
    return Nanoseconds(repeats, [&](int i) {
      const std::string path = folder + "/" + HostName(names, (i * step) % files);
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) Fail("open", path);
      close(fd);
    });
  };
  const auto dos_open = [&](int i) {
    char path[32];
    std::snprintf(path, sizeof path, "C:\\F%07d.TXT", (i * step) % files);
    uint16_t handle = 0;
    if (platform::DosOpen(path, platform::kOpenRead, &handle) != platform::kDosOk)
      Fail("DosOpen", path);
    if (platform::DosClose(handle) != platform::kDosOk) Fail("DosClose", path);
  };
  // The steady state: lookups that need more than their exact spelling try
  // spellings (or read the folder plainly) until that has cost about one
  // reading, and the folder is then read into a view, once per state of
  // the folder, not once per open. One round of the opens gets there.
  for (int i = 0; i < repeats; ++i) dos_open(i);
  const double first_host = ours_first ? 0 : host_open();
  const double dos = Nanoseconds(repeats, dos_open);
  return {dos, ours_first ? host_open() : first_host};
}

// A whole search and readdir + fstatat, each per file.
Costs SearchCosts(const std::string& folder, int files) {
  const double host = Nanoseconds(1, [&](int) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) Fail("opendir", folder);
    int found = 0;
    struct stat info {};
    while (dirent* item = readdir(dir))
      if (item->d_name[0] != '.' &&
          fstatat(dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        ++found;
    closedir(dir);
    if (found != files) Fail("readdir", folder);
  });
  const double dos = Nanoseconds(1, [&](int) {
    StartOn(folder);  // nothing kept: the folder is read and its aliases given
    int found = 0;
    for (const char* name = FindFirst("C:\\*.*", 0); name != nullptr; name = FindNext()) ++found;
    if (found != files) Fail("search", folder);
  });
  return {dos / files, host / files};
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const int small = options.small ? 50 : 1000;
  const int large = options.small ? 200 : 20000;
  const int middle = options.small ? 100 : 4000;
  if (options.small) repeats = 20;
  std::string base = (std::filesystem::temp_directory_path() / "doslookupXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  const std::string upper_small = MakeFolder(base, Names::kUpper, small);
  const std::string upper_large = MakeFolder(base, Names::kUpper, large);
  const std::string lower_small = MakeFolder(base, Names::kLower, small);
  const std::string lower_large = MakeFolder(base, Names::kLower, large);
  const std::string long_small = MakeFolder(base, Names::kLong, small);
  const std::string long_middle = MakeFolder(base, Names::kLong, middle);
  const std::string long_large = MakeFolder(base, Names::kLong, large);
  // A folder just changed is read again at each use until it is older than
  // the file system clock's tick; measure the steady state.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const std::string at_small = std::to_string(small) + " files";
  const std::string at_large = std::to_string(large) + " files";
  bench::Measure upper1("DosOpen, upper-case host names, " + at_small, "ns", "open");
  bench::Measure upper2("DosOpen, upper-case host names, " + at_large, "ns", "open");
  bench::Measure lower1("DosOpen, lower-case host names, " + at_small, "ns", "open");
  bench::Measure lower2("DosOpen, lower-case host names, " + at_large, "ns", "open");
  bench::Measure upper_growth("DosOpen at " + at_large + ", upper-case", "ns",
                              "the same at " + at_small);
  bench::Measure lower_growth("DosOpen at " + at_large + ", lower-case", "ns",
                              "the same at " + at_small);
  bench::Measure search("whole search, " + std::to_string(middle) + " long names", "ns/file",
                        "readdir + fstatat");
  bench::Measure search_growth("whole search at " + at_large + ", long names", "ns/file",
                               "the same at " + at_small);
  for (int round = 0; round < options.rounds; ++round) {
    const bool ours_first = bench::OursFirst(round);
    const Costs u1 = OpenCosts(upper_small, Names::kUpper, small, ours_first);
    const Costs u2 = OpenCosts(upper_large, Names::kUpper, large, ours_first);
    const Costs l1 = OpenCosts(lower_small, Names::kLower, small, ours_first);
    const Costs l2 = OpenCosts(lower_large, Names::kLower, large, ours_first);
    const Costs s1 = SearchCosts(long_small, small);
    const Costs s2 = SearchCosts(long_middle, middle);
    const Costs s3 = SearchCosts(long_large, large);
    upper1.Add(u1.dos, u1.host);
    upper2.Add(u2.dos, u2.host);
    lower1.Add(l1.dos, l1.host);
    lower2.Add(l2.dos, l2.host);
    upper_growth.Add(u2.dos, u1.dos);
    lower_growth.Add(l2.dos, l1.dos);
    search.Add(s2.dos, s2.host);
    search_growth.Add(s3.dos, s1.dos);
  }
  std::filesystem::remove_all(base);
  for (const bench::Measure* measure :
       {&upper1, &upper2, &lower1, &lower2, &upper_growth, &lower_growth, &search, &search_growth})
    measure->Report();
  return 0;
}
