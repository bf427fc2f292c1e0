// The progress line of netshell's bulk copies: one line on standard error,
// "12 of 24 students, 1.2 GB of 2.4 GB, 850 MB/s, 2 s left", redrawn in
// place a few times a second and cleared at the end. It shows only where a
// person watches (standard error is a terminal) and not with --quiet, so a
// script's output and logs never hold it.
#pragma once
#include <cstdint>
#include <string>

namespace netshell {

class ProgressLine {
 public:
  // wanted: false with --quiet. students and bytes: the whole run's work.
  ProgressLine(bool wanted, int students, uint64_t bytes);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The work done so far; the line is redrawn when enough time has passed
  // since the last drawing (the first one at once).
  void Update(int students_done, uint64_t bytes_done);
  // Clears the line, leaving the cursor where the line began.
  void Finish();

  // The line's text for the work done after elapsed_ms (pure, for tests).
  static std::string Text(int students_done, int students, uint64_t bytes_done, uint64_t bytes,
                          uint64_t elapsed_ms);

 private:
  int columns_ = 0;  // 0: not shown
  int students_ = 0;
  uint64_t bytes_ = 0;
  uint64_t started_ms_ = 0;
  uint64_t drawn_ms_ = 0;
  bool drawn_ = false;
};

// A byte count as people read it: "512 bytes", "1.2 MB", "340 kB".
std::string ByteCount(uint64_t bytes);

}  // namespace netshell
