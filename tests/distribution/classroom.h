// A classroom workstation made in a temporary folder for one test: drive C:
// (the teacher), H: (the root of volume SYS:) and T: (SYS:CLASSES), on the
// headless machine. Also: what a message panel shows, read off the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"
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
  std::string Read(const std::string& relative) const { return tree_.Read(relative); }
  void MakeFolder(const std::string& relative) const;
  // Starts a fresh headless machine on the settings (and resets the toolkit).
  void Start();

  platform::WorkstationSettings settings;

 private:
  TempTree tree_;
};

// One 51-byte student line: name at 5, user ID at 38, CR LF.
std::string StudentLine(const std::string& name, const std::string& user_id);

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

}  // namespace classroom
