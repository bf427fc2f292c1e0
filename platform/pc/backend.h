// What the PC stand-in needs from the host it runs on: a terminal backend
// (ncursesw on a real tty) or the headless backend for tests. Internal to
// platform/: the toolkit never sees it.
#pragma once
#include <cstdint>

namespace platform {

struct LocalTime {
  uint32_t day;  // days since 1970-01-01 in local time
  uint32_t ms_since_midnight;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Draws the cell memory, the cursor and its shape where they changed.
  virtual void Present() = 0;
  // Waits at most timeout_ms (negative: until input) for host input and
  // stores every decoded key word with KeyboardFeedHost. Returns early when
  // input arrived or a signal needs handling.
  virtual void WaitInput(int timeout_ms) = 0;
  virtual LocalTime Now() = 0;
  virtual void Bell() = 0;  // a tone started
  virtual void ToneRecorded(uint32_t frequency_hz, uint32_t start_tick, uint32_t duration_ticks) {
    (void)frequency_hz;
    (void)start_tick;
    (void)duration_ticks;
  }
  virtual void Close() = 0;  // give the terminal back
};

Backend& CurrentBackend();
void SetBackend(Backend* backend);

// Keys from the host (typed on the terminal, handed over by a test, stored
// by the machine) go into the BIOS buffer; when it is full they wait in a
// host-side queue and move in as room appears. None is dropped.
void KeyboardFeedHost(uint16_t key);
// Whether the BIOS buffer has room and no key waits for it: only then does
// the terminal backend read more of the terminal's input, so that what the
// program has not read yet (a paste) waits in the kernel's buffer instead
// of being lost or piling up here.
bool KeyboardTakesTyped();

// The read end of a pipe that the host signal handlers write a byte to, so
// that a backend waiting in poll() wakes up for SIGINT, SIGTERM, SIGHUP and
// SIGWINCH. The backend drains it.
int SignalWakeFd();
// SIGWINCH arrived since the last call (the terminal was resized).
bool TakeResizeSignal();
// SIGCONT arrived since the last call (the program was stopped and goes on:
// the terminal was the shell's meanwhile).
bool TakeResumeSignal();
// What gives the terminal back on a fatal signal (SIGQUIT, SIGABRT, SIGBUS,
// SIGILL, SIGSEGV outside the stack guard, SIGUSR1/2, SIGALRM, ...), before
// the process ends with that signal. It runs inside the signal handler, so
// it may only make async-signal-safe calls. Null: nothing to give back.
void SetFatalSignalRestorer(void (*restorer)());
// Runs what host signals asked for (Ctrl-Break to the 1Bh vector, the
// terminate handler); the keyboard and clock waits call it.
void ServicePendingSignals();

}  // namespace platform
