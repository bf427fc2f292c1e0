#include "bench/bench_report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

extern char** environ;

namespace bench {

Options ParseOptions(int argc, char** argv, int default_rounds) {
  Options options;
  options.rounds = default_rounds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) {
      options.small = true;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc &&
               std::atoi(argv[i + 1]) > 0) {
      // The increment steps over N, so the loop doesn't take it for an option. A missing, zero or
      // non-numeric N falls through to the usage and exit status 2.
      options.rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--small]\n", argv[0]);
      std::exit(2);
    }
  }
  return options;
}

Measure::Measure(std::string name, std::string unit, std::string reference)
    : name_(std::move(name)), unit_(std::move(unit)), reference_name_(std::move(reference)) {}

// Both vectors grow together, so index i is the same round in each; Report pairs them by it.
void Measure::Add(double ours, double reference) {
  ours_.push_back(ours);
  reference_.push_back(reference);
}

bool RunCommand(const std::vector<std::string>& arguments, bool quiet) {
  std::vector<char*> argv;
  // These pointers borrow the strings of arguments, which outlive the spawn.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A child killed by a signal counts as failed too, since WIFEXITED is then false.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunCommandPeak(const std::string& peak_memory_program,
                    const std::vector<std::string>& arguments, bool quiet, double* peak_kb) {
  *peak_kb = kNoFigure;
  char output[] = "/tmp/benchpeakXXXXXX";
  const int fd = mkstemp(output);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> command = {peak_memory_program, output};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const bool ran = RunCommand(command, quiet);
  std::ifstream in(output);
  double kb = 0;
  if (in >> kb) *peak_kb = kb;
  unlink(output);
  return ran;
}

double MsOf(const std::function<bool()>& work) {
  const auto start = std::chrono::steady_clock::now();
  if (!work()) {
    std::fprintf(stderr, "the measured work failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

RoundMs TimeRound(int round, const std::function<void()>& clear, const std::function<bool()>& ours,
                  const std::function<bool()>& reference) {
  RoundMs ms;
  clear();
  if (OursFirst(round)) ms.ours = MsOf(ours);
  clear();
  if (reference) ms.reference = MsOf(reference);
  clear();
  if (!OursFirst(round)) ms.ours = MsOf(ours);
  return ms;
}

// Works on its own copy, as sorting reorders it. An even count averages the middle two: 4, 1, 3, 2
// gives 2.5. NaN must be removed beforehand, because it breaks the ordering std::sort relies on.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {

std::vector<double> Taken(const std::vector<double>& values) {
  std::vector<double> taken;
  for (double value : values)
    if (!std::isnan(value)) taken.push_back(value);
  return taken;
}

std::string Figure(double value) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Nothing to divide by reads as "-" as well.
std::string Ratio(double ours, double reference) {
  if (std::isnan(ours) || std::isnan(reference) || reference <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ours / reference);
  return text;
}

double Minimum(const std::vector<double>& values) {
  return values.empty() ? kNoFigure : *std::min_element(values.begin(), values.end());
}

double MedianOrNone(const std::vector<double>& values) {
  return values.empty() ? kNoFigure : Median(values);
}

}  // namespace

// Ratios are taken within each round before their median: ours 10, 30 against 10, 20 gives 1 and
// 1.5, so 1.250, while the minimums give 1.000.
void Measure::Report() const {
  if (ours_.empty()) return;
  std::vector<double> ratios;
  for (size_t i = 0; i < ours_.size(); ++i)
    if (!std::isnan(ours_[i]) && !std::isnan(reference_[i]) && reference_[i] > 0)
      ratios.push_back(ours_[i] / reference_[i]);
  const std::vector<double> ours = Taken(ours_);
  const std::vector<double> reference = Taken(reference_);
  std::printf("row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", name_.c_str(), unit_.c_str(),
              reference_name_.c_str(), Figure(MedianOrNone(ours)).c_str(),
              Figure(Minimum(ours)).c_str(), Figure(MedianOrNone(reference)).c_str(),
              Figure(Minimum(reference)).c_str(), Ratio(MedianOrNone(ratios), 1).c_str(),
              Ratio(Minimum(ours), Minimum(reference)).c_str());
  std::fflush(stdout);
}

bool WriteVaryingFile(const std::string& path, long megabytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (long m = 0; m < megabytes && out; ++m) {
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<char>((i * 131 + static_cast<size_t>(m)) & 0xFF);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  // Closing flushes what is still buffered, so a late write error shows in fail() only after it.
  out.close();
  return !out.fail();
}

}  // namespace bench
