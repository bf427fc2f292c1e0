// What the terminal benchmarks share: a program on a pseudo-terminal of
// 25 x 80 (xterm-256color, through the end-to-end tests' harness), and what
// one key, the first screen and the whole process cost there.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/e2e/harness.h"

namespace bench {

// Starts the program; ends the benchmark with a message if it cannot.
std::unique_ptr<e2e::Session> Launch(const e2e::LaunchOptions& options);

// Waits until the screen shows text and the program has then been quiet for
// a moment: its first screen is complete. Ends the benchmark at the deadline.
void WaitForFirstScreen(e2e::Session& session, std::string_view text);

// The program's answer to one key: the bytes it wrote, the time from the
// key to the last of them (the answer ends with 40 ms of quiet), and the
// bytes of the cells it changed themselves (the UTF-8 of their glyphs):
// the least any program could send for that change.
struct Answer {
  double bytes = 0;
  double ms = 0;
  double changed_cell_bytes = 0;
};
Answer AnswerTo(e2e::Session& session, e2e::Key key);

// The median time from a Down to the last byte of its answer over `presses`
// Downs, each followed by an Up (not timed) that puts the bar back: for a
// menu or list whose bar stands on an item with another below it.
double MedianDownMs(e2e::Session& session, int presses);

// Milliseconds from `start` to the last byte the program wrote.
double MsToLastByte(const e2e::Session& session, std::chrono::steady_clock::time_point start);

// Nanoseconds the process has run on a CPU (0 if the kernel does not say).
uint64_t CpuNs(pid_t pid);
// The process's peak resident memory in kB (VmHWM), 0 if unknown.
double PeakRssKb(pid_t pid);

// The path of an installed program found on PATH, or empty: a reference
// that is not installed (scripts/ensure-deps.sh bench) is left out.
std::string FindProgram(const char* name);

// The environment for dialog: its defaults, whatever the user's .dialogrc.
constexpr const char* kDialogDefaults = "DIALOGRC=/dev/null";

}  // namespace bench
