// Due times as the command line gives them, the dates the reports write,
// and how late a file is: the calendar's edges (leap years, month ends)
// and every form taken or refused.
#include "tools/due_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using netshell::ParseDueTime;
using netshell::WallTime;

// Only the return value is checked here. A century year is a leap year just when 400 divides it,
// so 2000-02-29 is taken and 2100-02-29 refused; DOS dates start in 1980, hence no 1979. An hour
// needs its minutes, while the seconds may be left out, and a trailing "x" spoils a text that is
// otherwise complete.
TEST(DueTime, FormsAndDaysThatExist) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"2024-03-15 14:00", true},    {"2024-03-15T14:00:30", true},
      {"2024-03-15", true},          {"2024-02-29", true},
      {"2023-02-29", false},         {"2100-02-29", false},
      {"2000-02-29", true},          {"2024-08-31", true},
      {"2024-08-32", false},         {"2024-04-31", false},
      {"2024-12-31 23:59:59", true}, {"2024-13-01", false},
      {"2024-03-15 24:00", false},   {"2024-03-15 14:60", false},
      {"2024-03-15 14", false},      {"2024-03-15x14:00", false},
      {"1979-12-31", false},         {"2024-03-15 14:00:00x", false},
      {"15.03.2024", false},         {"", false},
  };
  for (const auto& c : cases) {
    WallTime due;
    EXPECT_EQ(ParseDueTime(c.text, &due), c.taken) << c.text;
  }
}

// A date without a time stands for 23:59:59 of that day, so the whole due day lies before the
// deadline.
TEST(DueTime, ADayAloneIsItsEndAndLatenessIsToTheSecond) {
  WallTime day;
  WallTime evening;
  ASSERT_TRUE(ParseDueTime("2024-03-15", &day));
  ASSERT_TRUE(ParseDueTime("2024-03-15 23:59:59", &evening));
  EXPECT_EQ(day.seconds, evening.seconds);
  WallTime next;
  ASSERT_TRUE(ParseDueTime("2024-03-16T00:00", &next));
  EXPECT_EQ(next.seconds - evening.seconds, 1);
  // Across a leap day and a year's end.
  WallTime before_leap;
  WallTime after_leap;
  ASSERT_TRUE(ParseDueTime("2024-02-28 12:00", &before_leap));
  ASSERT_TRUE(ParseDueTime("2024-03-01 12:00", &after_leap));
  // 29 February 2024 lies between the two noons; a calendar without it would give 86400.
  EXPECT_EQ(after_leap.seconds - before_leap.seconds, 2 * 86400);
  WallTime year_end;
  WallTime new_year;
  ASSERT_TRUE(ParseDueTime("2023-12-31 12:00", &year_end));
  ASSERT_TRUE(ParseDueTime("2024-01-01 12:00", &new_year));
  EXPECT_EQ(new_year.seconds - year_end.seconds, 86400);
  // A DOS date and time is the same wall time: 2024-03-15 14:01:02.
  const uint16_t date = ((2024 - 1980) << 9) | (3 << 5) | 15;
  // DOS keeps seconds in units of two: the 1 in the low five bits is 2 seconds, which makes the
  // time 62 seconds after 14:00.
  const uint16_t time = (14 << 11) | (1 << 5) | 1;
  WallTime due;
  ASSERT_TRUE(ParseDueTime("2024-03-15 14:00", &due));
  EXPECT_EQ(netshell::WallTimeOfDos(date, time).seconds - due.seconds, 62);
  EXPECT_EQ(netshell::DateText(date, time), "2024-03-15 14:01:02");
}

// A unit that comes to zero is left out, and a remainder is dropped, not rounded: 119 s is "1
// min", and 90000 s is 86400 + 3600, so "1 day 1 h".
TEST(DueTime, HowLateAsPeopleReadIt) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {2, "2 s"},
      {59, "59 s"},
      {60, "1 min"},
      {119, "1 min"},
      {3599, "59 min"},
      {3600, "1 h"},
      {3660, "1 h 1 min"},
      {86399, "23 h 59 min"},
      {86400, "1 day"},
      {90000, "1 day 1 h"},
      {2 * 86400 + 4 * 3600, "2 days 4 h"},
  };
  for (const auto& c : cases) EXPECT_EQ(netshell::LateText(c.seconds), c.text) << c.seconds;
}

}  // namespace
