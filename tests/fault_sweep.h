// Fault sweeps over whole flows of the programs: one run without a fault
// counts the heap allocations, the uses of each DOS call and the shell
// requests the flow makes; then the flow runs once more for each of them
// with that one failing (fault_points.h). After every run the caller judges
// what the user saw; the sweep itself runs the program's exit and compares
// the whole screen it leaves (every cell, the cursor, the video mode) with
// the one a run without a fault leaves, and checks the host files: each one
// as before or as the run without a fault left it (a whole new copy),
// nothing else left behind (no temporary file), and the shell's state file
// whole.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "distribution/classroom.h"
#include "fault_points.h"
#include "platform/pc/video.h"
#include "platform/shell/shell_state.h"
#include "platform/terminal/headless.h"
#include "toolkit/program_start.h"
#include "toolkit/video_mode.h"

namespace fault_sweep {

// The regular files under a folder, by path relative to it, with their bytes.
using Files = std::map<std::string, std::string>;

inline Files ReadFiles(const std::string& root) {
  Files files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(it->path(), root).string()] = bytes.str();
  }
  return files;
}

// Puts the folder back as it was: files that were not there removed, the
// others rewritten when they changed. Folders are left as they are.
inline void RestoreFiles(const std::string& root, const Files& files) {
  for (const auto& [path, bytes] : ReadFiles(root)) {
    if (files.count(path) == 0) std::filesystem::remove(root + "/" + path);
  }
  const Files now = ReadFiles(root);
  for (const auto& [path, bytes] : files) {
    const auto it = now.find(path);
    if (it != now.end() && it->second == bytes) continue;
    std::ofstream(root + "/" + path, std::ios::binary | std::ios::trunc) << bytes;
  }
}

// Keys for the screens of one run: the nth time a screen showing `words`
// waits for a key (the first rule that matches counts), keys[n] is pressed,
// the last one again after the list ends. A screen no rule knows gets Esc,
// which leaves every screen and message of both programs.
struct Rule {
  std::string words;
  std::vector<uint16_t> keys;
};

// What one run showed.
struct Seen {
  std::vector<std::string> screens;  // the words of every key wait
  std::vector<std::string> sleeps;   // the words while the program sleeps, when they change
  bool hung = false;                 // more key waits than any run of the flows needs

  bool Showed(const std::string& words) const {
    for (const auto* list : {&screens, &sleeps})
      for (const std::string& screen : *list)
        if (screen.find(words) != std::string::npos) return true;
    return false;
  }
  // An error or ask panel of handout's messages.
  bool ShowedMessage() const {
    return Showed("Press [Esc] to continue.") || Showed("[Esc]=Continue");
  }
  std::string Last() const { return screens.empty() ? "(no key wait)" : screens.back(); }
};

// Answers the headless machine's key waits by rules, and keeps what each
// wait and each sleep showed (the notices that stay for a delay).
class ScreenScript {
 public:
  static constexpr size_t kWaitLimit = 300;

  void Answer(std::vector<Rule> rules) {
    rules_ = std::move(rules);
    used_.assign(rules_.size(), 0);
    seen = Seen{};
    platform::HeadlessSetKeyWaitHook([this] {
      seen.screens.push_back(classroom::ScreenWords());
      const std::string& words = seen.screens.back();
      if (seen.screens.size() > kWaitLimit) seen.hung = true;
      uint16_t key = bios_keys::kEsc;
      for (size_t i = 0; i < rules_.size() && !seen.hung; ++i) {
        if (words.find(rules_[i].words) == std::string::npos) continue;
        const std::vector<uint16_t>& keys = rules_[i].keys;
        key = keys[std::min(used_[i]++, keys.size() - 1)];
        break;
      }
      platform::HeadlessPushKey(key);
    });
    platform::HeadlessSetSleepHook([this] {
      std::string words = classroom::ScreenWords();
      if (seen.sleeps.empty() || seen.sleeps.back() != words)
        seen.sleeps.push_back(std::move(words));
    });
  }

  Seen seen;

 private:
  std::vector<Rule> rules_;
  std::vector<size_t> used_;
};

// The screen a program leaves once it has exited: every cell of page 0
// (character and attribute), the cursor's place and shape, the video mode,
// and whether a fatal message was queued for the exit to show.
struct FinalScreen {
  uint16_t cells[platform::kScreenRows * platform::kScreenColumns] = {};
  uint8_t mode = 0;
  platform::CursorInfo cursor = {};
  bool exit_messages = false;
  char exit_text[240] = {};  // the start of the queued messages, for failure reports
  bool exited = false;       // the exit sequence ran to the program's end
};

inline FinalScreen ScreenNow() {
  FinalScreen screen;
  for (int row = 0; row < platform::kScreenRows; ++row)
    for (int column = 0; column < platform::kScreenColumns; ++column)
      screen.cells[row * platform::kScreenColumns + column] = platform::HeadlessCell(row, column);
  screen.mode = platform::VideoGetMode().mode;
  screen.cursor = platform::VideoGetCursor(0);
  return screen;
}

// Where two final screens differ, the first few cells and the rest by name;
// empty when they are the same.
inline std::string Differences(const FinalScreen& want, const FinalScreen& got) {
  std::string text;
  char line[96];
  if (!got.exited) return "the exit sequence did not run to its end\n";
  if (got.exit_messages)
    text += "a fatal message was shown at exit: " + std::string(got.exit_text) + "\n";
  if (want.mode != got.mode) {
    std::snprintf(line, sizeof line, "video mode %02Xh, not %02Xh\n", got.mode, want.mode);
    text += line;
  }
  if (want.cursor.row != got.cursor.row || want.cursor.column != got.cursor.column) {
    std::snprintf(line, sizeof line, "cursor at row %d column %d, not %d %d\n", got.cursor.row,
                  got.cursor.column, want.cursor.row, want.cursor.column);
    text += line;
  }
  if (want.cursor.start_line != got.cursor.start_line ||
      want.cursor.end_line != got.cursor.end_line) {
    std::snprintf(line, sizeof line, "cursor shape %02X-%02X, not %02X-%02X\n",
                  got.cursor.start_line, got.cursor.end_line, want.cursor.start_line,
                  want.cursor.end_line);
    text += line;
  }
  int count = 0;
  for (int i = 0; i < platform::kScreenRows * platform::kScreenColumns; ++i) {
    if (want.cells[i] == got.cells[i]) continue;
    if (++count <= 5) {
      std::snprintf(line, sizeof line, "row %d column %d: %04X, not %04X\n",
                    i / platform::kScreenColumns, i % platform::kScreenColumns, got.cells[i],
                    want.cells[i]);
      text += line;
    }
  }
  if (count > 5) text += std::to_string(count - 5) + " more cells differ\n";
  return text;
}

// Runs the program's own exit sequence (ProgramExit: the speaker off, the
// screen found at start-up given back, any fatal message shown) with the
// given exit code, in a child process, since it ends the process; the
// child sends the screen it left back as it exits. The test's process
// keeps its state for the judges.
inline FinalScreen ExitAndLook(uint8_t exit_code) {
  FinalScreen screen;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return screen;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    static int result_fd = -1;
    static bool queued = false;
    static char queued_text[sizeof FinalScreen::exit_text] = {};
    result_fd = pipe_fds[1];
    for (const char* text : ExitMessages) {
      if (text == nullptr) continue;
      queued = true;
      const size_t used = std::strlen(queued_text);
      std::snprintf(queued_text + used, sizeof queued_text - used, "%s", text);
    }
    // Runs first among the exit handlers (the last registered); it ends
    // the child there, so nothing of the test's process runs down twice.
    on_exit(
        [](int, void*) {
          FinalScreen left = ScreenNow();
          left.exit_messages = queued;
          std::memcpy(left.exit_text, queued_text, sizeof left.exit_text);
          left.exited = true;
          const char* bytes = reinterpret_cast<const char*>(&left);
          size_t done = 0;
          while (done < sizeof left) {
            const ssize_t n = write(result_fd, bytes + done, sizeof left - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          _exit(0);
        },
        nullptr);
    ProgramExit(exit_code);
  }
  close(pipe_fds[1]);
  if (child < 0) {
    close(pipe_fds[0]);
    return screen;
  }
  char* bytes = reinterpret_cast<char*>(&screen);
  size_t done = 0;
  while (done < sizeof screen) {
    const ssize_t n = read(pipe_fds[0], bytes + done, sizeof screen - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (done != sizeof screen) screen = FinalScreen{};
  return screen;
}

class Sweep {
 public:
  // root: the workstation's host folder as the flow starts (its files are
  // put back before each run); state_file: the shell's state file in it,
  // relative to root.
  Sweep(std::string root, std::string state_file)
      : root_(std::move(root)), state_file_(std::move(state_file)), start_(ReadFiles(root_)) {}

  // The flow calls these around the part that is swept: Begin just before
  // the flow's entry point (it arms this run's fault), End after it.
  void Begin() {
    // The start-up step that records the screen the exit gives back.
    ScreenInit();
    start_screen_ = ScreenNow();
    start_screen_.exited = true;
    begin_ = CountsNow();
    ArmFault(point_);
    began_ = true;
  }
  void End() {
    end_ = CountsNow();
    ClearFaults();
  }
  // After End: the program's exit with its exit code, and the screen it
  // leaves kept for the comparison with the run without a fault.
  void Exit(uint8_t exit_code) {
    final_ = ExitAndLook(exit_code);
    exited_ = true;
  }

  // run() makes one whole run (the machine started afresh, Begin and End
  // called around the flow); judge(label, point) checks what it showed,
  // with label naming the fault for the failure messages. Prints and
  // returns the number of failure points tried.
  int Run(const char* flow, const std::function<void()>& run,
          const std::function<void(const std::string&, const Point&)>& judge) {
    point_ = Point{};
    const Counts counts = RunOnce(run);
    const Files clean = ReadFiles(root_);
    clean_final_ = final_;
    // The exit gives back the screen found at start-up.
    EXPECT_EQ(Differences(start_screen_, final_), "")
        << flow
        << " without a fault: the screen the program leaves at its exit is not the one "
           "it found";
    judge(Label(point_), point_);
    int tried[4] = {};
    ForEachPoint(counts, [&](const Point& point) {
      ++tried[static_cast<int>(point.source)];
      Try(point, run, judge, clean);
    });
    RestoreFiles(root_, start_);
    const int heap = tried[static_cast<int>(Source::kHeap)];
    const int dos = tried[static_cast<int>(Source::kDos)];
    const int shell = tried[static_cast<int>(Source::kShell)];
    const int total = heap + dos + shell;
    std::printf(
        "fault sweep of %s: %d failure points tried (%d heap allocations, %d DOS calls, %d "
        "shell requests)\n",
        flow, total, heap, dos, shell);
    std::string key = std::string("failure_points_") + flow;  // an XML attribute name
    for (char& c : key)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    ::testing::Test::RecordProperty(key, total);
    return total;
  }

 private:
  // The counts of one run between Begin and End.
  Counts RunOnce(const std::function<void()>& run) {
    RestoreFiles(root_, start_);
    began_ = false;
    exited_ = false;
    final_ = FinalScreen{};
    run();
    EXPECT_TRUE(began_) << Label(point_) << ": the run never reached the flow";
    EXPECT_TRUE(exited_) << Label(point_) << ": the run never went through the program's exit";
    return CountsBetween(begin_, end_);
  }

  void Try(const Point& point, const std::function<void()>& run,
           const std::function<void(const std::string&, const Point&)>& judge, const Files& clean) {
    point_ = point;
    const Counts counts = RunOnce(run);
    const std::string label = Label(point);
    EXPECT_GE(Reached(counts, point), point.nth)
        << label << ": the run did not come to the failing point";
    judge(label, point);
    // Whatever failed, the exit gives back the same screen as a run
    // without a fault: the mode, every cell, the cursor.
    EXPECT_EQ(Differences(clean_final_, final_), "")
        << label << ": the screen the program leaves at its exit differs";
    CheckFiles(label, clean);
  }

  void CheckFiles(const std::string& label, const Files& clean) const {
    const Files now = ReadFiles(root_);
    for (const auto& [path, bytes] : now) {
      if (path == state_file_) {
        platform::ShellState state;
        std::string error;
        EXPECT_TRUE(platform::ParseShellState(bytes, &state, &error))
            << label << ": the state file is damaged: " << error;
        continue;
      }
      const auto before = start_.find(path);
      const auto after = clean.find(path);
      const bool as_before = before != start_.end() && before->second == bytes;
      const bool whole_copy = after != clean.end() && after->second == bytes;
      EXPECT_TRUE(as_before || whole_copy)
          << label << ": " << path << " (" << bytes.size() << " bytes) is neither as it was nor "
          << (after == clean.end() ? "a file the flow makes" : "a whole copy");
    }
    for (const auto& [path, bytes] : start_)
      EXPECT_EQ(now.count(path), 1u) << label << ": " << path << " is gone";
  }

  std::string root_;
  std::string state_file_;
  Files start_;
  Point point_;
  Counts begin_, end_;
  bool began_ = false;
  bool exited_ = false;
  FinalScreen start_screen_, final_, clean_final_;
};

}  // namespace fault_sweep
