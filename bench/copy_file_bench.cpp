// The distribution's copy against the host's own tools: one file of 100 MB
// (1 MB with --small) copied into 24 student directories (3) through
// CopyFile and the DOS layer, and in the same rounds by
// `cp --preserve=timestamps`, by `rsync -t` (which also writes a new file
// and renames it into place) and by a `dd bs=65534` loop making the same
// copies, the source in the page cache. Like CopyFile, the two tools give
// each copy the source's modification time. The goals: at most 1.25 times
// `cp`, below `rsync`. The copy run's two-second notices are the program's
// behaviour and are not part of the measure.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_classroom.h"
#include "bench/bench_report.h"
#include "bench/terminal_measure.h"
#include "distribution/copy_file.h"

namespace {

namespace fs = std::filesystem;

std::string StudentName(int student) {
  char name[16];
  std::snprintf(name, sizeof name, "S%02d", student);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  const long megabytes = options.small ? 1 : 100;
  const int students = options.small ? 3 : 24;
  std::string base = (fs::temp_directory_path() / "copybenchXXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  const std::string source = base + "/teacher/BIG.DAT";
  fs::create_directories(base + "/teacher");
  if (!bench::WriteVaryingFile(source, megabytes)) return 1;
  for (int s = 1; s <= students; ++s) fs::create_directories(base + "/class/" + StudentName(s));

  bench::StartHeadlessClassroom(base);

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
  // A tool's command for one copy; SRC and DST stand for the two paths.
  auto with_tool = [&](std::vector<std::string> tool) {
    return std::function<bool()>([&, tool] {
      for (int s = 1; s <= students; ++s) {
        const std::string destination = base + "/class/" + StudentName(s) + "/BIG.DAT";
        std::vector<std::string> arguments;
        for (std::string argument : tool) {
          const size_t src = argument.find("SRC");
          if (src != std::string::npos) argument.replace(src, 3, source);
          const size_t dst = argument.find("DST");
          if (dst != std::string::npos) argument.replace(dst, 3, destination);
          arguments.push_back(argument);
        }
        if (!bench::RunCommand(arguments)) return false;
      }
      return true;
    });
  };
  struct Reference {
    bench::Measure measure;
    std::function<bool()> copies;
    bool installed;
  };
  const std::string what = "copy of " + std::to_string(megabytes) + " MB to " +
                           std::to_string(students) + " student directories";
  Reference references[] = {
      {bench::Measure(what, "ms", "cp --preserve=timestamps"),
       with_tool({"cp", "--preserve=timestamps", "SRC", "DST"}), true},
      {bench::Measure(what, "ms", "rsync -t"), with_tool({"rsync", "-t", "SRC", "DST"}),
       !bench::FindProgram("rsync").empty()},
      {bench::Measure(what, "ms", "dd bs=65534"),
       with_tool({"dd", "if=SRC", "of=DST", "bs=65534", "status=none"}), true},
  };
  bench::MsOf(references[0].copies);  // the source into the page cache
  for (int round = 0; round < options.rounds; ++round) {
    for (Reference& reference : references) {
      const bench::RoundMs ms = bench::TimeRound(
          round, clear, ours, reference.installed ? reference.copies : std::function<bool()>());
      reference.measure.Add(ms.ours, ms.reference);
    }
  }
  for (const Reference& reference : references) reference.measure.Report();
  std::error_code ignored;
  fs::remove_all(base, ignored);
  return 0;
}
