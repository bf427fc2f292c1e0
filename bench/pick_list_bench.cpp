// What one Down key inside the page of a 500-item pick list costs on the
// terminal backend, as ratios to a full-screen redraw measured in the same
// run: the bytes sent to the terminal, and the CPU time of the program.
//
// The list is the program the end-to-end tests drive
// (tests/e2e/pick_list_demo.cpp), run in a child process on a
// pseudo-terminal of 25 x 80. The parent sends keys one at a time, waits
// until the child's output has been quiet for a moment, and counts the
// bytes; the child's CPU time is read from /proc/<pid>/schedstat
// (nanoseconds on the CPU) around each run.
// F10 shows the list again in other colours, so every cell of the screen
// changes: that is the full redraw.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kRounds = 40;

uint64_t CpuNs(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  unsigned long long ns = 0;
  if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
  std::fclose(f);
  return ns;
}

// Reads what the child writes until it has been quiet for quiet_ms (after
// at least one byte, or at the deadline); returns the byte count.
size_t Drain(int fd, int quiet_ms, int deadline_ms) {
  size_t total = 0;
  int waited_ms = 0;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int timeout = total > 0 ? quiet_ms : 50;
    const int r = poll(&p, 1, timeout);
    if (r > 0) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return total;
      total += static_cast<size_t>(n);
      continue;
    }
    if (total > 0) return total;
    waited_ms += timeout;
    if (waited_ms >= deadline_ms) return total;
  }
}

void Send(int fd, const char* bytes) {
  const size_t n = std::strlen(bytes);
  if (write(fd, bytes, n) != static_cast<ssize_t>(n)) std::perror("write");
}

struct Cost {
  double bytes = 0;
  double cpu_ns = 0;
};

Cost Measure(int fd, pid_t pid, const std::vector<const char*>& keys) {
  Cost cost;
  const uint64_t cpu_before = CpuNs(pid);
  size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const char* key : keys) {
      Send(fd, key);
      bytes += Drain(fd, 40, 5000);
    }
  }
  const double presses = static_cast<double>(kRounds * keys.size());
  cost.bytes = static_cast<double>(bytes) / presses;
  cost.cpu_ns = static_cast<double>(CpuNs(pid) - cpu_before) / presses;
  return cost;
}

}  // namespace

int main() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(PICK_LIST_DEMO, PICK_LIST_DEMO, static_cast<char*>(nullptr));
    std::perror("execl");
    _exit(127);
  }
  const size_t first_frame = Drain(fd, 300, 10000);
  if (first_frame == 0) {
    std::fprintf(stderr, "the list did not come up\n");
    kill(pid, SIGTERM);
    return 1;
  }
  // In the application cursor mode the program sets: ESC O B is Down.
  const Cost full = Measure(fd, pid, {"\x1b[21~"});          // F10
  const Cost down = Measure(fd, pid, {"\x1bOB", "\x1bOA"});  // Down, Up: inside the page
  Send(fd, "\x1b");
  Drain(fd, 200, 3000);
  int status = 0;
  waitpid(pid, &status, 0);

  std::printf("pick list, 500 items, terminal backend, %d rounds\n", kRounds);
  std::printf("full redraw: %.0f bytes (reference)\n", full.bytes);
  std::printf("one Down in the page: bytes ratio %.4f\n", down.bytes / full.bytes);
  if (full.cpu_ns > 0) {
    std::printf("one Down in the page: CPU ratio %.4f\n", down.cpu_ns / full.cpu_ns);
  } else {
    std::printf("one Down in the page: CPU ratio unavailable (no schedstat)\n");
  }
  return 0;
}
