// The distribution's copy against the host's own tools: one file (100 MB
// unless --megabytes says otherwise) copied into 24 student directories
// (--students) through CopyFile and the DOS layer, and in the same run by
// `cp` and by a `dd bs=65534` loop making the same copies. Reports the
// ratios ours / cp and ours / dd (best of three rounds each, the source in
// the page cache), never an absolute time; the copy run's two-second
// notices are the program's behaviour and are not part of it.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "distribution/copy_file.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string StudentName(int student) {
  char name[16];
  std::snprintf(name, sizeof name, "S%02d", student);
  return name;
}

double SecondsOf(const std::function<bool()>& copies) {
  const auto start = std::chrono::steady_clock::now();
  if (!copies()) {
    std::fprintf(stderr, "a copy failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = 100;
  int students = 24;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::strtol(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--students") == 0) students = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
  }
  if (megabytes < 1 || megabytes > 4000 || students < 1 || students > 99) {
    std::fprintf(stderr, "usage: copy_file_bench [--megabytes 1-4000] [--students 1-99]\n");
    return 2;
  }
  std::string base = (fs::temp_directory_path() / "copybenchXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  const std::string source = base + "/teacher/BIG.DAT";
  fs::create_directories(base + "/teacher");
  {
    std::ofstream out(source, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (long m = 0; m < megabytes; ++m) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + static_cast<size_t>(m)) & 0xFF);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  for (int s = 1; s <= students; ++s) fs::create_directories(base + "/class/" + StudentName(s));

  platform::WorkstationSettings settings;
  settings.drives.push_back({'C', false, base + "/teacher", "", ""});
  settings.drives.push_back({'H', false, base + "/class", "", ""});
  settings.current_drive = 'C';
  settings.heap_kb = 400;
  platform::HeadlessStart({}, settings);

  auto clear = [&] {
    for (int s = 1; s <= students; ++s) fs::remove(base + "/class/" + StudentName(s) + "/BIG.DAT");
  };
  auto ours = [&] {
    for (int s = 1; s <= students; ++s) {
      const std::string destination = "H:\\" + StudentName(s) + "\\BIG.DAT";
      if (CopyFile("C:\\BIG.DAT", destination.c_str(), 'C') != 0) return false;
    }
    return true;
  };
  auto with_tool = [&](const std::vector<std::string>& tool) {
    return [&, tool] {
      for (int s = 1; s <= students; ++s) {
        std::vector<std::string> arguments = tool;
        const std::string destination = base + "/class/" + StudentName(s) + "/BIG.DAT";
        for (std::string& argument : arguments) {
          if (argument == "SRC") argument = source;
          if (argument == "DST") argument = destination;
          if (argument == "of=DST") argument = "of=" + destination;
          if (argument == "if=SRC") argument = "if=" + source;
        }
        if (!Run(arguments)) return false;
      }
      return true;
    };
  };
  const auto cp = with_tool({"cp", "SRC", "DST"});
  const auto dd = with_tool({"dd", "if=SRC", "of=DST", "bs=65534", "status=none"});

  SecondsOf(cp);  // the source into the page cache
  double best_ours = 1e300, best_cp = 1e300, best_dd = 1e300;
  for (int round = 0; round < 3; ++round) {
    clear();
    best_ours = std::min(best_ours, SecondsOf(ours));
    clear();
    best_cp = std::min(best_cp, SecondsOf(cp));
    clear();
    best_dd = std::min(best_dd, SecondsOf(dd));
  }
  std::printf("copy of %ld MB to %d student directories: ours / cp = %.2f (goal 1.25 or less), "
              "ours / dd bs=65534 = %.2f (goal 1.00 or less)\n",
              megabytes, students, best_ours / best_cp, best_ours / best_dd);
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
