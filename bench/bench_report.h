// What every benchmark shares: its command line and the rows of its report.
//
// A benchmark measures its own program ("ours") and a reference on the same
// machine in the same run, round after round, the two back to back in each
// round (alternating which goes first), so that the noise of a shared
// machine falls on both. It reports one row per measure; the runner
// (scripts/run-benchmarks.sh) gathers the rows of every benchmark into one
// table. Nothing here judges a figure: a benchmark reports, it never fails
// on a time.
#pragma once
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace bench {

// A figure not taken (a reference program that is not installed): shown as
// "-", and left out of the medians, minimums and ratios.
constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

struct Options {
  int rounds = 5;      // --rounds N
  bool small = false;  // --small: a small input, for the test command
};

// Reads --rounds N and --small; prints the usage and exits on anything else.
// Without --rounds a benchmark runs default_rounds (one whose round takes
// minutes may ask for fewer than the usual five).
Options ParseOptions(int argc, char** argv, int default_rounds = 5);

// Which of the two to measure first in a round: ours in even rounds, the
// reference in odd ones.
inline bool OursFirst(int round) { return round % 2 == 0; }

// One measure: a figure of ours and one of the reference per round.
class Measure {
 public:
  // name says what is measured; unit is "ms", "bytes", "kB", "ns/file"...;
  // reference names what ours is compared with.
  Measure(std::string name, std::string unit, std::string reference);
  void Add(double ours, double reference);
  bool Empty() const { return ours_.empty(); }

  // Prints the row (tab-separated, after the word "row"): name, unit,
  // reference, the median and the minimum of ours and of the reference,
  // the median of the per-round ratios ours / reference and the ratio of
  // the two minimums; "-" for what was not taken. A measure without rounds
  // prints nothing.
  void Report() const;

 private:
  std::string name_;
  std::string unit_;
  std::string reference_name_;
  std::vector<double> ours_;
  std::vector<double> reference_;
};

double Median(std::vector<double> values);

// Writes a file of the given number of megabytes whose bytes vary from one
// megabyte to the next (no block repeats, so nothing along the way can take
// a short cut over them); false when it cannot be written whole.
bool WriteVaryingFile(const std::string& path, long megabytes);

// Runs a host program (found on PATH) with its arguments and waits for it;
// true when it exited with status 0.
// quiet: its standard output thrown away (a report the runner would
// otherwise pass on).
bool RunCommand(const std::vector<std::string>& arguments, bool quiet = false);
// RunCommand that also gives the peak resident memory in kB of the program
// and of every program it waited for (the largest of them: ru_maxrss of
// wait4), so that a shell loop of cp counts its largest cp. It runs through
// the small program peak_memory_program (peak_memory.c), since one started
// from the benchmark itself would count the benchmark's memory.
bool RunCommandPeak(const std::string& peak_memory_program,
                    const std::vector<std::string>& arguments, bool quiet, double* peak_kb);
// The milliseconds work() takes; a work that fails ends the benchmark with
// a message, since its figure would mean nothing.
double MsOf(const std::function<bool()>& work);

// One round of ours against the reference, each timed from the same start:
// clear() before each and after the second; ours first in the rounds that
// OursFirst names. An empty reference (a program that is not installed) is
// not run: its figure is kNoFigure.
struct RoundMs {
  double ours = 0;
  double reference = kNoFigure;
};
RoundMs TimeRound(int round, const std::function<void()>& clear, const std::function<bool()>& ours,
                  const std::function<bool()>& reference);

}  // namespace bench
