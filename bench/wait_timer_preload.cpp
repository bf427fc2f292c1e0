// A small library that a benchmark loads with LD_PRELOAD into a program it
// runs on the terminal; it is built for the benchmarks only and linked into
// no program. It times every poll() that may block and writes, to the file
// that BENCH_WAIT_TIMES names, one line of totals:
//
//   <seconds in polls with a timeout> <their count> <seconds in polls without one> <their count>
//
// The terminal backend's polls with a timeout are its waits for the next
// tick of the clock (the platform's Delay sleeps that way, one tick at a
// time); those without one wait for a key. A poll with a zero timeout (a
// look at the keyboard) waits for nothing and is passed on untimed.
//
// The line is rewritten as a poll without a timeout begins, so that while
// the program waits for a key the file holds every wait before, and once
// more as the program exits. Not after each tick: the writes would add to
// the program's own time. The figures only grow and the fields have a
// fixed width, so the line never leaves the tail of an older one.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using PollFunction = int (*)(pollfd*, nfds_t, int);

constexpr int kNotOpened = -2;

PollFunction real_poll = nullptr;
int out_fd = kNotOpened;  // -1: no file named, or it cannot be written
double timed_seconds = 0;
unsigned long timed_calls = 0;
double untimed_seconds = 0;
unsigned long untimed_calls = 0;

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void WriteTotals() {
  if (out_fd == kNotOpened) {
    const char* path = std::getenv("BENCH_WAIT_TIMES");
    out_fd = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  }
  if (out_fd < 0) return;
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%20.9f %12lu %20.9f %12lu\n", timed_seconds,
                                   timed_calls, untimed_seconds, untimed_calls);
  if (length > 0 && length < static_cast<int>(sizeof line))
    (void)!pwrite(out_fd, line, static_cast<size_t>(length), 0);
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  if (real_poll == nullptr) {
    real_poll = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "poll"));
    if (real_poll == nullptr) {
      errno = ENOSYS;
      return -1;
    }
  }
  if (timeout_ms == 0) return real_poll(fds, count, 0);
  if (timeout_ms < 0) WriteTotals();
  const double start = MonotonicSeconds();
  const int ready = real_poll(fds, count, timeout_ms);
  const int saved_errno = errno;
  const double spent = MonotonicSeconds() - start;
  if (timeout_ms > 0) {
    timed_seconds += spent;
    ++timed_calls;
  } else {
    untimed_seconds += spent;
    ++untimed_calls;
  }
  errno = saved_errno;
  return ready;
}

__attribute__((destructor)) static void WriteTotalsAtExit() { WriteTotals(); }
