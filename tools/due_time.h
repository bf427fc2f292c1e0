// Dates and times as the class commands write and read them: a DOS date
// and time (local, to two seconds, as the DOS layer gives a file's) as
// text, a due time given on the command line, and how late a file is.
// Pure: the arithmetic of the civil calendar, no clock and no time zone
// (DOS times are local wall-clock times, and so is a due time).
#pragma once
#include <cstdint>
#include <string>

namespace netshell {

// A DOS date and time as "1995-03-02 14:10:08".
std::string DateText(uint16_t date, uint16_t time);

// A local date and time in seconds from 1980-01-01 00:00 (no time zone).
struct WallTime {
  int64_t seconds = 0;
};
WallTime WallTimeOfDos(uint16_t date, uint16_t time);
// A due time as the command line gives it: "2024-03-15 14:00",
// "2024-03-15T14:00:30", or a day alone, "2024-03-15", which means its end
// (23:59:59). False for anything else, a day that does not exist
// included.
bool ParseDueTime(const std::string& text, WallTime* due);
// How late a file is, as people read it: "2 s", "1 min", "3 h 5 min",
// "2 days 4 h".
std::string LateText(int64_t seconds);

}  // namespace netshell
