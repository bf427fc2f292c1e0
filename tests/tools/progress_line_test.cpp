// The progress line's text: the work done, the rate once it means
// something, and the time left at that rate.
#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProgressLine, SaysTheWorkDoneTheRateAndTheTimeLeft) {
  constexpr uint64_t kMB = 1000 * 1000;
  struct Case {
    int done, students;
    uint64_t bytes_done, bytes, elapsed_ms;
    const char* text;
  } cases[] = {
      {0, 24, 0, 2400 * kMB, 0, "0 of 24 students, 0 bytes of 2.4 GB"},
      {0, 1, 1, 999, 5000, "0 of 1 student, 1 byte of 999 bytes, 0 bytes/s"},
      // Too early for a rate that holds still.
      {1, 24, 100 * kMB, 2400 * kMB, 200, "1 of 24 students, 100 MB of 2.4 GB"},
      {12, 24, 1200 * kMB, 2400 * kMB, 2000,
       "12 of 24 students, 1.2 GB of 2.4 GB, 600 MB/s, 2 s left"},
      // The time left is rounded up: never "0 s" while work remains.
      {1, 2, 1000, 1001, 1000, "1 of 2 students, 1.0 kB of 1.0 kB, 1.0 kB/s, 1 s left"},
      {1, 642, kMB, 642 * kMB, 1000,
       "1 of 642 students, 1.0 MB of 642 MB, 1.0 MB/s, 10 min 41 s left"},
      {1, 2, kMB, 7300 * kMB, 1000, "1 of 2 students, 1.0 MB of 7.3 GB, 1.0 MB/s, 2 h 01 min left"},
      {24, 24, 2400 * kMB, 2400 * kMB, 4000, "24 of 24 students, 2.4 GB of 2.4 GB, 600 MB/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(netshell::ProgressLine::Text(c.done, c.students, c.bytes_done, c.bytes, c.elapsed_ms),
              c.text);
  }
}

}  // namespace
