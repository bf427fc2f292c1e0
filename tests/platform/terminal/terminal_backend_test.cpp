// The terminal backend on a pseudo-terminal: what it refuses, what it
// sends for the cell memory and what it makes of the key bytes it reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/pc/backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine_parts.h"
#include "platform/pc/video.h"
#include "platform/terminal/headless.h"

using namespace platform;

namespace {

struct ChildRun {
  std::string report;    // what the child wrote to its report pipe
  std::string terminal;  // what it sent to the terminal
  int status = -1;
};

// Runs `body` in a child process whose standard input and output are the
// slave side of a 25x80 pseudo-terminal (or /dev/null when use_pty is
// false). `converse` runs in the parent with the master side and the
// output gathered so far; it returns true when done.
ChildRun RunInChild(bool use_pty, const char* term, const std::function<std::string()>& body,
                    const std::function<bool(int master, const std::string& seen)>& converse,
                    int rows = 25, int columns = 80) {
  ChildRun run;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (use_pty && openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  int report[2];
  if (pipe(report) != 0) return run;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    if (use_pty) {
      // The pty becomes the controlling terminal, so a resize sends SIGWINCH.
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
    }
    const int input = use_pty ? slave : open("/dev/null", O_RDWR);
    dup2(input, STDIN_FILENO);
    dup2(input, STDOUT_FILENO);
    if (master >= 0) close(master);
    setenv("TERM", term, 1);
    const std::string text = body();
    ssize_t ignored = write(report[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  if (slave >= 0) close(slave);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool done = master < 0;
  bool report_open = true;
  while (report_open && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{report[0], POLLIN, 0}, {master, POLLIN, 0}};
    poll(fds, 2, 50);
    char buffer[4096];
    if (master >= 0 && (fds[1].revents & POLLIN) != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.terminal.append(buffer, static_cast<size_t>(n));
    }
    if (!done) done = converse(master, run.terminal);
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = read(report[0], buffer, sizeof buffer);
      if (n > 0)
        run.report.append(buffer, static_cast<size_t>(n));
      else
        report_open = false;
    }
  }
  if (report_open) kill(pid, SIGKILL);
  waitpid(pid, &run.status, 0);
  close(report[0]);
  if (master >= 0) close(master);
  return run;
}

std::string OpenAndReport() {
  std::string error;
  Backend* backend = CreateTerminalBackend(&error);
  if (backend != nullptr) {
    backend->Close();
    return "opened";
  }
  return error;
}

bool NothingToSay(int, const std::string&) { return true; }

}  // namespace

TEST(TerminalBackend, RefusesWhatIsNotAUsableTerminal) {
  HeadlessStart();
  struct Case {
    bool use_pty;
    const char* term;
    const char* error_part;
  };
  const Case cases[] = {
      {false, "xterm-256color", "must be a terminal"},
      {true, "", "TERM is not set"},
      {true, "no-such-terminal-type", "\"no-such-terminal-type\" is not known to terminfo"},
      {true, "dumb", "\"dumb\" cannot address the cursor"},
  };
  for (const Case& c : cases) {
    const ChildRun run = RunInChild(c.use_pty, c.term, OpenAndReport, NothingToSay);
    EXPECT_NE(run.report.find(c.error_part), std::string::npos)
        << "pty " << c.use_pty << ", TERM \"" << c.term << "\": " << run.report;
    EXPECT_EQ(run.terminal.find("\x1b[?1049h"), std::string::npos)
        << "the screen was taken for TERM \"" << c.term << "\"";
  }
}

// A fatal signal in the middle of a run gives the terminal's modes back
// (line editing and echo, as the shell had them) before the process ends
// with the signal. The program runs in a grandchild so that the child,
// still holding the terminal, can look at its modes afterwards.
TEST(TerminalBackend, AFatalSignalGivesTheModesBack) {
  HeadlessStart();
  for (int signal_number : {SIGABRT, SIGQUIT, SIGUSR1, SIGSEGV}) {
    const auto body = [signal_number]() -> std::string {
      termios before{};
      tcgetattr(STDIN_FILENO, &before);
      const pid_t program = fork();
      if (program == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        HeadlessStart();  // installs the signal handlers
        std::string error;
        Backend* backend = CreateTerminalBackend(&error);
        if (backend == nullptr) _exit(10);
        SetBackend(backend);
        backend->Present();
        raise(signal_number);
        _exit(11);
      }
      int status = 0;
      waitpid(program, &status, 0);
      termios after{};
      tcgetattr(STDIN_FILENO, &after);
      const tcflag_t modes = ICANON | ECHO | ISIG;
      std::string report = WIFSIGNALED(status) && WTERMSIG(status) == signal_number
                               ? "ended by it"
                               : "not ended by it";
      report +=
          (after.c_lflag & modes) == (before.c_lflag & modes) ? ", modes back" : ", modes left raw";
      return report;
    };
    const ChildRun run = RunInChild(true, "xterm-256color", body, NothingToSay);
    EXPECT_EQ(run.report, "ended by it, modes back") << strsignal(signal_number);
    const size_t entered = run.terminal.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos) << strsignal(signal_number);
    EXPECT_NE(run.terminal.find("\x1b[?1049l", entered), std::string::npos)
        << strsignal(signal_number);
  }
}

TEST(TerminalBackend, DrawsCellsAsGlyphsAndDecodesKeys) {
  HeadlessStart();
  const auto body = []() -> std::string {
    HeadlessStart();  // a fresh machine in the child
    std::string error;
    Backend* backend = CreateTerminalBackend(&error);
    if (backend == nullptr) return error;
    SetBackend(backend);
    // A name holding ESC [ 2 J must show as glyphs, never clear the screen.
    const char* text = "\xC9\xCD\xBB\x1b[2J\x10\x11";
    for (uint16_t i = 0; text[i] != '\0'; ++i)
      VideoMemoryWriteWord(kColourSegment, static_cast<uint16_t>(i * 2),
                           static_cast<uint16_t>(0x1F00 | static_cast<uint8_t>(text[i])));
    backend->Present();
    std::string keys;
    for (int i = 0; i < 3; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X ", KeyboardReadEnhanced());
      keys += hex;
    }
    backend->Close();
    return keys;
  };
  bool sent = false;
  const auto converse = [&sent](int master, const std::string& seen) {
    if (!sent && seen.find("\xe2\x86\x90[2J") != std::string::npos) {
      // Up, then a lone Esc (the decoder waits out its quiet time), then F10.
      ssize_t ignored = write(master, "\x1b[A\x1b", 4);
      usleep(100 * 1000);
      ignored = write(master, "\x1b[21~", 5);
      (void)ignored;
      sent = true;
    }
    return sent;
  };
  const ChildRun run = RunInChild(true, "xterm-256color", body, converse);
  EXPECT_EQ(run.report, "48E0 011B 4400 ");
  EXPECT_NE(run.terminal.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"), std::string::npos)
      << "box characters of C9h CDh BBh";
  EXPECT_NE(run.terminal.find("\xe2\x96\xba\xe2\x97\x84"), std::string::npos) << "10h 11h";
  EXPECT_NE(run.terminal.find("\x1b[?1h\x1b="), std::string::npos) << "keypad application mode";
  EXPECT_NE(run.terminal.find("\x1b[?1049l"), std::string::npos) << "the screen given back";
}

TEST(TerminalBackend, TooSmallTerminalShowsAMessageUntilResized) {
  HeadlessStart();
  const auto body = []() -> std::string {
    HeadlessStart();
    std::string error;
    Backend* backend = CreateTerminalBackend(&error);
    if (backend == nullptr) return error;
    SetBackend(backend);
    VideoMemoryWriteWord(kColourSegment, 0, 0x1E00 | '@');
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", KeyboardReadEnhanced());
    backend->Close();
    return hex;
  };
  int step = 0;
  size_t message_at = 0;
  const auto converse = [&](int master, const std::string& seen) {
    if (step == 0 &&
        (message_at = seen.find("at least 80 columns and 25 lines")) != std::string::npos) {
      winsize size{};
      size.ws_row = 25;
      size.ws_col = 80;
      ioctl(master, TIOCSWINSZ, &size);
      step = 1;
    }
    if (step == 1 && seen.find('@', message_at) != std::string::npos) {
      ssize_t ignored = write(master, "b", 1);
      (void)ignored;
      step = 2;
    }
    return step == 2;
  };
  const ChildRun run = RunInChild(true, "xterm-256color", body, converse, 20, 70);
  EXPECT_EQ(step, 2) << "message, then the cells after the resize";
  EXPECT_EQ(run.report, "3062");
}
