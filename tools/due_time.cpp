/*
 * Turns DOS timestamps and typed due times into one scale, seconds from the start of 1980, so that
 * they can be compared and subtracted. Both WallTimeOfDos and ParseDueTime end in Wall, which
 * counts days with DaysFromCivil; LateText puts a number of seconds into words. DateText stands
 * apart and formats the packed fields directly.
 */
#include "tools/due_time.h"

#include <cstdio>

namespace netshell {
namespace {

constexpr int64_t kDaySeconds = 86400;

// Days from 1970-01-01 of a Gregorian date (the civil calendar's own
// arithmetic, valid for every year the tools meet).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // The year is taken to begin in March, which puts the leap day at its very end: January and
  // February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // Days since 1 March, counted from 0: 1 March gives 0 and 1 January gives 306.
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 400 Gregorian years have 400 * 365 + 97 = 146097 days. For 1970-01-01 the era is 4 and
  // day_of_era is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

int64_t DaysIn(int64_t year, int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table, so it must already be known to lie in 1 to 12.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

const int64_t kDosEpochDays = DaysFromCivil(1980, 1, 1);

WallTime Wall(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
              int64_t second) {
  return {(DaysFromCivil(year, month, day) - kDosEpochDays) * kDaySeconds + hour * 3600 +
          minute * 60 + second};
}

}  // namespace

std::string DateText(uint16_t date, uint16_t time) {
  char text[24];
  // The date packs 7 bits of years since 1980, 4 of month and 5 of day; the time packs 5 bits of
  // hour, 6 of minute and 5 of half seconds. 0x1E62 and 0x7144 give "1995-03-02 14:10:08".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9),
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return text;
}

// The fields are not range-checked: a date of 0 has month 0 and day 0, which the arithmetic places
// at 1979-11-30, a negative number of seconds.
WallTime WallTimeOfDos(uint16_t date, uint16_t time) {
  return Wall(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F,
              (time & 0x1F) * 2);
}

bool ParseDueTime(const std::string& text, WallTime* due) {
  int year = 0, month = 0, day = 0, hour = 23, minute = 59, second = 59;
  char separator = 0;
  int used = 0;
  // %n stores the characters consumed and doesn't count in the result. Requiring 10 refuses
  // "2024-3-15", which consumes 9.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10)
    return false;
  if (text.size() > 10) {
    second = 0;
    int more = 0;
    // more is set after the minutes and again after the seconds, so it ends at the last complete
    // part: 6 for " 14:00", 9 for "T14:00:30". Comparing it with the length refuses trailing text,
    // a lone ":" included.
    const int got = std::sscanf(text.c_str() + 10, "%c%2d:%2d%n:%2d%n", &separator, &hour, &minute,
                                &more, &second, &more);
    if (got < 3 || (separator != ' ' && separator != 'T') ||
        10 + more != static_cast<int>(text.size()))
      return false;
    // The seconds came with their digits, or not at all.
    if (got == 3) second = 0;
  }
  // The month is tested before DaysIn is called, since || stops at the first true part.
  if (year < 1980 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 ||
      minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0)
    return false;
  *due = Wall(year, month, day, hour, minute, second);
  return true;
}

std::string LateText(int64_t seconds) {
  auto unit = [](int64_t n, const char* one, const char* more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
  };
  if (seconds < 60) return unit(seconds, "s", "s");
  if (seconds < 3600) return unit(seconds / 60, "min", "min");
  if (seconds < kDaySeconds) {
    // Whole minutes beyond the full hours: 11100 s is 185 min, so 5 remain and the text is "3 h 5
    // min". Leftover seconds are dropped.
    const int64_t minutes = seconds / 60 % 60;
    return unit(seconds / 3600, "h", "h") + (minutes ? " " + unit(minutes, "min", "min") : "");
  }
  const int64_t hours = seconds / 3600 % 24;
  return unit(seconds / kDaySeconds, "day", "days") + (hours ? " " + unit(hours, "h", "h") : "");
}

}  // namespace netshell
