// A classroom workstation made in a temporary folder for one test: drive C:
// (the teacher), H: (the root of volume SYS:) and T: (SYS:CLASSES), on the
// headless machine, and its student files' lines (student_line.h). Also:
// what a message panel shows, read off the screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "distribution/class_data.h"
#include "platform/settings.h"
#include "student_line.h"
#include "temp_tree.h"

namespace classroom {

class Workstation {
 public:
  Workstation();
  Workstation(const Workstation&) = delete;
  Workstation& operator=(const Workstation&) = delete;

  // Host path of a folder inside the workstation ("teacher", "sys/CLASSES").
  std::string Host(const std::string& relative) const { return tree_.Path(relative); }
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  void MakeFolder(const std::string& relative) const;
  // What a host file inside the workstation holds ("" when it is missing),
  // and the names in a host folder, sorted.
  std::string Read(const std::string& relative) const { return tree_.Read(relative); }
  std::vector<std::string> Files(const std::string& relative) const;
  // Starts a fresh headless machine on the settings (and resets the toolkit).
  void Start();

  platform::WorkstationSettings settings;

 private:
  TempTree tree_;
};

// The screen's text with frame characters and runs of blanks folded to one
// blank, so that a wrapped panel text reads as one line.
std::string ScreenWords();
// A panel text as the screen shows its words: markers become blanks.
std::string MarkupWords(const std::string& text);

// Answers key waits: the first with a key that no message accepts (F11),
// the others with Esc; records the screen's words at each wait.
struct KeyWaits {
  std::vector<std::string> screens;
};
KeyWaits* AnswerWaitsWithF11ThenEsc();

// One answer to a key wait: what to do first (look at the screen, change
// the disk), the key, and optionally a second key typed right after it,
// which waits in the keyboard buffer.
struct Step {
  Step(uint16_t k) : key(k) {}  // NOLINT: a bare key is a step
  Step(uint16_t k, uint16_t typed_after) : key(k), then(typed_after) {}
  Step(std::function<void()> action, uint16_t k) : key(k), before(std::move(action)) {}
  uint16_t key;
  uint16_t then = 0;
  std::function<void()> before;
};
// Answers the key waits with the steps in order (a wait beyond them fails
// the test and gets Esc). Records the screen's words at every wait, and at
// every sleep on the clock the words when they changed (the notices that
// stay for a delay).
struct KeyScript {
  std::vector<Step> steps;
  size_t next = 0;
  std::vector<std::string> waits;
  std::vector<std::string> sleeps;
  std::function<void()> on_sleep;  // also run at every sleep
  // Whether some recorded screen shows the words.
  bool Showed(const std::string& words) const;
};
KeyScript* AnswerWith(std::vector<Step> steps);
// Takes every byte of the DOS heap (big blocks first), for the
// no-memory cases; give them back with platform::HeapFree.
std::vector<void*> TakeWholeHeap();
// The parts one after the other.
std::vector<Step> JoinSteps(std::vector<std::vector<Step>> parts);
// A key word for a typed character, and the steps that type a text.
uint16_t Typed(char character);
std::vector<Step> TypedText(const std::string& text);
// Types over a field's text: the field's editor starts with the cursor on
// the first character, so erase Dels empty it; then the text and end_key.
std::vector<Step> RetypeField(int erase, const std::string& text, uint16_t end_key);

// The roster of (name, user ID) pairs, as the loader builds it.
struct TestRoster {
  explicit TestRoster(const std::vector<std::pair<std::string, std::string>>& students);
  ~TestRoster();
  TestRoster(const TestRoster&) = delete;
  TestRoster& operator=(const TestRoster&) = delete;
  Roster roster;
};

}  // namespace classroom
