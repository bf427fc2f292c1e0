/*
 * Runs a program in a terminal session and measures it from outside: time to its last output byte,
 * bytes sent per key, and CPU time and peak memory as the kernel reports them under /proc. A
 * session comes from Launch, should reach its first complete screen, and is then sent keys one at
 * a time. Start and wait failures end the process with status 1, so callers get no error to check,
 * while an unreadable /proc figure comes back as 0.
 */
#include "bench/terminal_measure.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_report.h"

namespace bench {

std::unique_ptr<e2e::Session> Launch(const e2e::LaunchOptions& options) {
  std::string error;
  auto session = e2e::Session::Launch(options, &error);
  if (session == nullptr) {
    std::fprintf(stderr, "cannot start %s: %s\n", options.program.c_str(), error.c_str());
    std::exit(1);
  }
  return session;
}

void WaitForFirstScreen(e2e::Session& session, std::string_view text) {
  // The text may appear while the rest is still being drawn, so 200 ms of silence must follow it.
  if (!session.WaitForText(text) || !session.WaitQuiet(200)) {
    std::fprintf(stderr, "the screen did not come up:\n%s", session.Screenshot().c_str());
    std::exit(1);
  }
}

// Uses the time of the last output, so the quiet period waited out beforehand adds nothing to the
// figure.
double MsToLastByte(const e2e::Session& session, std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(session.LastOutputAt() - start).count();
}

namespace {

bool SameLook(const e2e::Cell& a, const e2e::Cell& b) {
  return a.glyph == b.glyph && a.foreground == b.foreground && a.background == b.background &&
         a.bold == b.bold && a.reverse == b.reverse && a.blink == b.blink &&
         a.underline == b.underline;
}

int Utf8Length(char32_t glyph) {
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

// A cell whose colour or attribute alone changed still counts its whole glyph; U+2500, for
// example, adds 3 bytes.
double ChangedCellBytes(const e2e::Snapshot& before, const e2e::Snapshot& after) {
  double bytes = 0;
  for (int row = 0; row < after.rows; ++row) {
    for (int column = 0; column < after.columns; ++column) {
      const e2e::Cell& cell = after.At(row, column);
      if (!SameLook(before.At(row, column), cell)) bytes += Utf8Length(cell.glyph);
    }
  }
  return bytes;
}

}  // namespace

Answer AnswerTo(e2e::Session& session, e2e::Key key) {
  const e2e::Snapshot before = session.Screen();
  // The snapshot and the mark must precede the key, or part of the answer could be missed.
  session.MarkBytes();
  const auto sent = std::chrono::steady_clock::now();
  session.SendKey(key);
  // Tests bytes rather than the picture, so an answer that alters no cell still counts.
  if (!session.WaitForScreen([&](const e2e::Snapshot&) { return session.BytesSinceMark() > 0; }) ||
      !session.WaitQuiet(40)) {
    std::fprintf(stderr, "no answer to a key:\n%s", session.Screenshot().c_str());
    std::exit(1);
  }
  Answer answer;
  answer.bytes = static_cast<double>(session.BytesSinceMark());
  answer.ms = MsToLastByte(session, sent);
  answer.changed_cell_bytes = ChangedCellBytes(before, session.Screen());
  return answer;
}

double MedianDownMs(e2e::Session& session, int presses) {
  std::vector<double> ms;
  for (int i = 0; i < presses; ++i) {
    ms.push_back(AnswerTo(session, e2e::Key::kDown).ms);
    // Waiting for this answer too keeps its output out of the next Down's figures.
    AnswerTo(session, e2e::Key::kUp);
  }
  return Median(ms);
}

namespace {

// /proc/<pid>/<name>, open for reading, or null.
FILE* OpenProcFile(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  return std::fopen(path, "r");
}

}  // namespace

uint64_t CpuNs(pid_t pid) {
  FILE* f = OpenProcFile(pid, "schedstat");
  if (f == nullptr) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return ns;
}

double PeakRssKb(pid_t pid) {
  FILE* f = OpenProcFile(pid, "status");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // atof skips the blanks after the colon and stops at the unit: "VmHWM:   5120 kB" gives 5120.
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  }
  std::fclose(f);
  return kb;
}

std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // With "/usr/bin:/bin", start goes 0, 9, 14 and passes the size of 13, ending the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    // Empty PATH entries are skipped, not taken as the current directory.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace bench
