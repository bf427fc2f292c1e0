// The BIOS time of day and the DOS date. Ticks are the host's local time
// since midnight at the BIOS rate; the BIOS sets its midnight flag (0040:0070)
// when a read finds that the day has changed, and DOS advances its date when
// it reads the clock and sees the flag.
#include "platform/pc/clock.h"

#include "platform/pc/backend.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine_parts.h"

namespace platform {
namespace {

constexpr uint64_t kMsPerDay = 86400000;

uint32_t last_day = 0;
uint32_t dos_day = 0;

uint32_t TicksOf(uint32_t ms_since_midnight) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ms_since_midnight) * kTicksPerDay / kMsPerDay);
}

// Milliseconds from ms_since_midnight until the tick count next changes.
int MsUntilNextTick(uint32_t ms_since_midnight) {
  const uint64_t next_tick = TicksOf(ms_since_midnight) + 1ull;
  const uint64_t next_ms = (next_tick * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  const uint64_t wait = next_ms > ms_since_midnight ? next_ms - ms_since_midnight : 1;
  return static_cast<int>(wait);
}

// Reads the host clock and sets the midnight flag when the day moved on.
uint32_t SampleTicks() {
  const LocalTime now = CurrentBackend().Now();
  if (now.day != last_day) {
    BiosDataWriteByte(kBdaMidnightFlag, 1);
    last_day = now.day;
  }
  return TicksOf(now.ms_since_midnight);
}

void CivilFromDays(uint32_t days, DosDate* date) {
  // Days since 1970-01-01 to a Gregorian date.
  int64_t z = static_cast<int64_t>(days) + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  date->year = static_cast<uint16_t>(year);
  date->month = static_cast<uint8_t>(month);
  date->day = static_cast<uint8_t>(day);
  date->weekday = static_cast<uint8_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
}

}  // namespace

void ClockReset() {
  last_day = CurrentBackend().Now().day;
  dos_day = last_day;
  BiosDataWriteByte(kBdaMidnightFlag, 0);
}

uint32_t ClockCurrentTicks() { return TicksOf(CurrentBackend().Now().ms_since_midnight); }

TickReading ClockReadTicks() {
  const uint32_t ticks = SampleTicks();
  const bool midnight = BiosDataReadByte(kBdaMidnightFlag) != 0;
  BiosDataWriteByte(kBdaMidnightFlag, 0);
  return {ticks, midnight};
}

void ClockWaitForTick() {
  const uint32_t start = ClockCurrentTicks();
  for (int rounds = 0; rounds < 1000; ++rounds) {
    ServicePendingSignals();
    const LocalTime now = CurrentBackend().Now();
    if (TicksOf(now.ms_since_midnight) != start) return;
    CurrentBackend().Present();
    CurrentBackend().WaitInput(MsUntilNextTick(now.ms_since_midnight));
  }
}

DosDate DosGetDate() {
  if (ClockReadTicks().midnight) ++dos_day;
  DosDate date{};
  CivilFromDays(dos_day, &date);
  return date;
}

}  // namespace platform
