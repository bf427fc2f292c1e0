// The BIOS time of day (INT 1Ah) and the DOS date (INT 21h 2Ah). Ticks count
// from local midnight at the BIOS rate, 1800B0h a day.
#pragma once
#include <cstdint>

namespace platform {

constexpr uint32_t kTicksPerDay = 0x1800B0;

struct TickReading {  // function 00h: CX:DX and AL
  uint32_t ticks;
  bool midnight;  // midnight passed since the last read; the BIOS clears its flag
};

struct DosDate {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t weekday;
};

TickReading ClockReadTicks();
// Sleeps until the tick count has moved on (the screen is brought up to date
// first and keys typed meanwhile go to the BIOS buffer). Never spins.
void ClockWaitForTick();
// INT 21h 2Ah. When the BIOS data area's midnight flag is set, DOS clears it
// and advances its date.
DosDate DosGetDate();

}  // namespace platform
