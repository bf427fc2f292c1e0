/*
 * Builds a small classroom network out of host folders, feeds scripted keys to the headless
 * machine and records the screens the program shows. A test fills in settings and files, calls
 * Start, installs a key script and then runs the code under test, which calls the hooks back from
 * inside that run. Each script lives in a function's static object, so installing it again
 * overwrites what an earlier pointer shows.
 */
#include "classroom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit_reset.h"

namespace classroom {

Workstation::Workstation() {
  MakeFolder("teacher");
  MakeFolder("sys/CLASSES/CLASS1");
  settings.drives.push_back({'C', false, Host("teacher"), "", ""});
  settings.drives.push_back({'H', true, "", "SYS", ""});
  settings.drives.push_back({'T', true, "", "SYS", "CLASSES"});
  settings.current_drive = 'C';
  settings.current_directory = "\\";
  settings.server.volumes.push_back({"SYS", Host("sys")});
  settings.server.state_path = Host("state.toml");
}

// Missing parent folders are created and an existing file is replaced. A failed open ends only
// this function, and the test goes on.
void Workstation::WriteFile(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path path = Host(relative);
  std::filesystem::create_directories(path.parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::vector<std::string> Workstation::Files(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Host(relative)))
    names.push_back(entry.path().filename().string());
  // The directory iterator promises no order; sorting by byte value lets tests compare whole
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

void Workstation::MakeFolder(const std::string& relative) const { tree_.Dir(relative); }

void Workstation::Start() {
  platform::HeadlessStart({}, settings);
  ToolkitReset();
  DetectEnhancedKeyboard();  // as start-up does: F11 and F12 reach the program
}

namespace {

std::string FoldBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The unsigned byte matters: as a signed char, 80h to AFh would be negative and fold to blanks
    // too.
    const bool blank = byte <= 0x20 || byte >= 0xB0;  // blanks, markers, box characters
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string ScreenWords() {
  std::string text;
  // The added blank keeps a word ending in the last column apart from the next row's first word.
  for (int row = 0; row < 25; ++row) text += platform::HeadlessRowText(row) + " ";
  return FoldBlanks(text);
}

std::string MarkupWords(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    // The byte after a 02h marker may be printable, so it is blanked here; FoldBlanks drops the
    // marker itself. 02h, "A", "Hi" gives "Hi".
    if (out[i] == '\x02') out[i + 1] = ' ';
  }
  return FoldBlanks(out);
}

KeyWaits* AnswerWaitsWithF11ThenEsc() {
  static KeyWaits waits;
  waits.screens.clear();
  platform::HeadlessSetKeyWaitHook([] {
    waits.screens.push_back(ScreenWords());
    // The screen is already recorded, so a size of 1 means the first wait.
    platform::HeadlessPushKey(waits.screens.size() == 1 ? 0x8500 : 0x011B);
  });
  return &waits;
}

bool KeyScript::Showed(const std::string& words) const {
  for (const auto* list : {&waits, &sleeps})
    for (const std::string& screen : *list)
      if (screen.find(words) != std::string::npos) return true;
  return false;
}

KeyScript* AnswerWith(std::vector<Step> steps) {
  static KeyScript script;
  // This clears on_sleep as well, so a test sets it after AnswerWith returns.
  script = KeyScript{};
  script.steps = std::move(steps);
  platform::HeadlessSetKeyWaitHook([] {
    script.waits.push_back(ScreenWords());
    // The Esc lets the program back out instead of waiting for a key that never comes.
    if (script.next >= script.steps.size()) {
      ADD_FAILURE() << "more key waits than keys; the screen: " << script.waits.back();
      platform::HeadlessPushKey(0x011B);
      return;
    }
    // The step is a reference into the script, so its action must not call AnswerWith. The action
    // runs after the screen is recorded and before the key arrives.
    const Step& step = script.steps[script.next++];
    if (step.before) step.before();
    platform::HeadlessPushKey(step.key);
    if (step.then != 0) platform::HeadlessPushKey(step.then);
  });
  platform::HeadlessSetSleepHook([] {
    std::string words = ScreenWords();
    // Only the last record is compared: screens A, A, B, A are kept as A, B, A.
    if (script.sleeps.empty() || script.sleeps.back() != words)
      script.sleeps.push_back(std::move(words));
    if (script.on_sleep) script.on_sleep();
  });
  return &script;
}

std::vector<void*> TakeWholeHeap() {
  std::vector<void*> taken;
  // Each size is taken until it fails, from 4 MB halving down to single bytes.
  for (size_t size = size_t{1} << 22; size > 0; size /= 2)
    while (void* block = platform::HeapAlloc(size)) taken.push_back(block);
  return taken;
}

std::vector<Step> JoinSteps(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

uint16_t Typed(char character) {
  // Without the unsigned cast a character above 7Fh could sign-extend over the high byte. 'D'
  // (44h) gives 0244h.
  return static_cast<uint16_t>(0x0200 | static_cast<unsigned char>(character));
}

std::vector<Step> TypedText(const std::string& text) {
  std::vector<Step> steps;
  for (char c : text) steps.push_back(Typed(c));
  return steps;
}

std::vector<Step> RetypeField(int erase, const std::string& text, uint16_t end_key) {
  // Every Del answers its own key wait: 40 erases, "a:" and the end key use 43 waits.
  std::vector<Step> steps(static_cast<size_t>(erase), Step(0x5300));
  for (const Step& step : TypedText(text)) steps.push_back(step);
  steps.push_back(end_key);
  return steps;
}

TestRoster::TestRoster(const std::vector<std::pair<std::string, std::string>>& students) {
  std::string data;
  for (const auto& [name, user_id] : students) {
    std::string line = StudentLine(name, user_id);
    data += line.substr(0, 49) + "\n";  // as text mode reads it: CR LF is LF
  }
  // A constructor cannot use the ASSERT macros, so a failed build is reported and the test
  // continues.
  EXPECT_EQ(BuildRoster(data.data(), static_cast<long>(data.size()), false, roster), 0);
}

TestRoster::~TestRoster() { FreeRoster(roster); }

}  // namespace classroom
