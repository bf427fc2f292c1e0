/*
 * Draws and clears a single status line on standard error, and words its byte counts and times.
 * Update decides whether to draw, Text composes the line from plain numbers, and Finish erases it.
 * A column count of zero switches the object off, both when no line is wanted and after Finish.
 */
#include "tools/progress_line.h"

#include <cstdio>
#include <iostream>

#include "platform/pc/host_console.h"

namespace netshell {
namespace {

constexpr uint64_t kRedrawMs = 250;     // a few times a second
constexpr uint64_t kRateAfterMs = 300;  // a rate from less would jump about

// Shows at most two units, dropping the rest: 65 gives "1 min 05 s" and 3725 gives "1 h 02 min".
std::string Duration(uint64_t seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(seconds));
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%llu min %02llu s",
                  static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu h %02llu min",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60));
  }
  return text;
}

}  // namespace

std::string ByteCount(uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  int unit = 0;
  // Units step by 1000, not 1024. The limit keeps the index inside the array, so larger values
  // stay in TB.
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  // One decimal below ten, none above: 1234 bytes give "1.2 kB", 12345 give "12 kB".
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

ProgressLine::ProgressLine(bool wanted, int students, uint64_t bytes)
    : columns_(wanted ? platform::StandardErrorTerminalColumns() : 0),
      students_(students),
      bytes_(bytes),
      started_ms_(platform::SteadyMilliseconds()) {}

std::string ProgressLine::Text(int students_done, int students, uint64_t bytes_done, uint64_t bytes,
                               uint64_t elapsed_ms) {
  std::string text = std::to_string(students_done) + " of " + std::to_string(students) +
                     (students == 1 ? " student, " : " students, ") + ByteCount(bytes_done) +
                     " of " + ByteCount(bytes);
  if (elapsed_ms >= kRateAfterMs && bytes_done > 0) {
    // The average since the start, not the current speed.
    const uint64_t per_second = bytes_done * 1000 / elapsed_ms;
    text += ", " + ByteCount(per_second) + "/s";
    // A rate can round down to 0, as with 1 byte in 2000 ms, and must not divide. The time left is
    // rounded up: 1001 bytes at 1000 per second give 2 s.
    if (per_second > 0 && bytes > bytes_done)
      text += ", " + Duration((bytes - bytes_done + per_second - 1) / per_second) + " left";
  }
  return text;
}

void ProgressLine::Update(int students_done, uint64_t bytes_done) {
  if (columns_ <= 0) return;
  const uint64_t now = platform::SteadyMilliseconds();
  // drawn_ is tested first so that the first call draws without waiting.
  if (drawn_ && now - drawn_ms_ < kRedrawMs) return;
  std::string text =
      "netshell: " + Text(students_done, students_, bytes_done, bytes_, now - started_ms_);
  // One column short of the width: a line that wrapped could not be
  // cleared from its start.
  if (text.size() >= static_cast<size_t>(columns_)) text.resize(static_cast<size_t>(columns_ - 1));
  std::cout.flush();
  // The carriage return goes to the line's start and the escape sequence erases to its end, so a
  // shorter text leaves no remains of a longer one.
  std::cerr << "\r\x1B[K" << text << std::flush;
  drawn_ = true;
  drawn_ms_ = now;
}

// May be called repeatedly, and the destructor calls it too. Call it before printing anything
// else, or that output lands on the progress line.
void ProgressLine::Finish() {
  if (drawn_) std::cerr << "\r\x1B[K" << std::flush;
  drawn_ = false;
  columns_ = 0;
}

}  // namespace netshell
