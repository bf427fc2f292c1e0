// Fault sweeps over whole flows of the programs: one run without a fault
// counts the heap allocations, the uses of each DOS call and the shell
// requests the flow makes; then the flow runs once more for each of them
// with that one failing. After every run the caller judges what the user saw;
// the sweep itself checks the host files: each one as before or as the
// run without a fault left it (a whole new copy), nothing else left behind
// (no temporary file), and the shell's state file whole.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "distribution/classroom.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/shell/network_shell.h"
#include "platform/shell/shell_state.h"
#include "platform/terminal/headless.h"

namespace fault_sweep {

// The DOS calls a sweep fails. Each fails with access denied, but a write
// with a full disk (no byte stored and no error), as DOS reports one.
inline constexpr uint8_t kDosFunctions[] = {0x3D, 0x3C, 0x3E, 0x3F, 0x40, 0x42,
                                            0x57, 0x4E, 0x4F, 0x41, 0x56, 0x39};
inline constexpr int kDosFunctionCount = sizeof kDosFunctions;

inline uint16_t DosErrorFor(uint8_t function) { return function == 0x40 ? 0 : 5; }

enum class Source { kNone, kHeap, kDos, kShell };

struct Point {
  Source source = Source::kNone;
  uint8_t function = 0;  // the DOS function, for kDos
  uint32_t nth = 0;      // 1 = the flow's first of its kind
};

inline std::string Label(const Point& point) {
  char text[64];
  switch (point.source) {
    case Source::kNone:
      return "no fault";
    case Source::kHeap:
      std::snprintf(text, sizeof text, "heap allocation %u", point.nth);
      break;
    case Source::kDos:
      std::snprintf(text, sizeof text, "DOS call %02Xh number %u", point.function, point.nth);
      break;
    case Source::kShell:
      std::snprintf(text, sizeof text, "shell request %u", point.nth);
      break;
  }
  return text;
}

struct Counts {
  uint32_t heap = 0;
  uint32_t dos[kDosFunctionCount] = {};
  uint32_t shell = 0;
};

inline Counts CountsNow() {
  Counts counts;
  counts.heap = platform::HeapAllocationCount();
  for (int i = 0; i < kDosFunctionCount; ++i)
    counts.dos[i] = platform::DosCallCount(kDosFunctions[i]);
  counts.shell = platform::ShellRequestCount();
  return counts;
}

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
      uint16_t key = 0x011B;  // Esc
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
    begin_ = CountsNow();
    const uint32_t nth = point_.nth;
    switch (point_.source) {
      case Source::kNone:
        break;
      case Source::kHeap:
        platform::HeapFailAllocation(nth);
        break;
      case Source::kDos:
        platform::DosFailCall(point_.function, nth, DosErrorFor(point_.function));
        break;
      case Source::kShell:
        platform::ShellFailRequest(nth);
        break;
    }
    began_ = true;
  }
  void End() {
    end_ = CountsNow();
    platform::HeapFailAllocation(0);
    platform::DosClearFaults();
    platform::ShellClearFaults();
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
    judge(Label(point_), point_);
    int heap = 0, dos = 0, shell = 0;
    for (uint32_t n = 1; n <= counts.heap; ++n, ++heap)
      Try({Source::kHeap, 0, n}, run, judge, clean);
    for (int i = 0; i < kDosFunctionCount; ++i) {
      for (uint32_t n = 1; n <= counts.dos[i]; ++n, ++dos)
        Try({Source::kDos, kDosFunctions[i], n}, run, judge, clean);
    }
    for (uint32_t n = 1; n <= counts.shell; ++n, ++shell)
      Try({Source::kShell, 0, n}, run, judge, clean);
    RestoreFiles(root_, start_);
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
    run();
    EXPECT_TRUE(began_) << Label(point_) << ": the run never reached the flow";
    Counts counts;
    counts.heap = end_.heap - begin_.heap;
    for (int i = 0; i < kDosFunctionCount; ++i) counts.dos[i] = end_.dos[i] - begin_.dos[i];
    counts.shell = end_.shell - begin_.shell;
    return counts;
  }

  void Try(const Point& point, const std::function<void()>& run,
           const std::function<void(const std::string&, const Point&)>& judge, const Files& clean) {
    point_ = point;
    const Counts counts = RunOnce(run);
    const std::string label = Label(point);
    uint32_t reached = counts.shell;
    if (point.source == Source::kHeap) reached = counts.heap;
    for (int i = 0; i < kDosFunctionCount; ++i)
      if (point.source == Source::kDos && kDosFunctions[i] == point.function)
        reached = counts.dos[i];
    EXPECT_GE(reached, point.nth) << label << ": the run did not come to the failing point";
    judge(label, point);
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
};

}  // namespace fault_sweep
