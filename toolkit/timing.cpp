// BIOS ticks, delays measured on them, and tones on the speaker through
// timer channel 2.
#include "toolkit/timing.h"

#include "platform/pc/bios_data.h"
#include "platform/pc/clock.h"
#include "platform/pc/ports.h"
#include "toolkit/break_control.h"

uint32_t TimeBase = 0;

namespace {

constexpr unsigned kLowestFrequencyHz = 37;  // lowest whose divisor fits in 15 bits
constexpr unsigned kHighestFrequencyHz = 32767;
constexpr uint32_t kTimerInputHz = 1193180;
constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint16_t kTimerChannel2Port = 0x42;
constexpr uint16_t kSpeakerPort = 0x61;

}  // namespace

uint32_t ReadTicks() {
  PollBreak();
  const platform::TickReading reading = platform::ClockReadTicks();
  if (reading.midnight) {
    // Reading the clock cleared the BIOS's midnight report; put it back and
    // let DOS read it, or DOS would never advance its date.
    platform::BiosDataWriteByte(platform::kBdaMidnightFlag, 1);
    platform::DosGetDate();
  }
  return reading.ticks;
}

void MarkTime() { TimeBase = ReadTicks(); }

int Delay(int16_t ticks) {
  for (;;) {
    const uint32_t now = ReadTicks();
    // Counted modulo one day, so a base from before midnight still works.
    const uint32_t elapsed =
        (now + platform::kTicksPerDay - TimeBase % platform::kTicksPerDay) % platform::kTicksPerDay;
    if (static_cast<int32_t>(elapsed) >= ticks) {
      TimeBase = now;
      return 0;
    }
    platform::ClockWaitForTick();
  }
}

int Sound(unsigned frequency_hz, int16_t duration_ticks) {
  if (frequency_hz < kLowestFrequencyHz || frequency_hz > kHighestFrequencyHz) return 1;
  PollBreak();
  Delay(0);
  const uint32_t divisor = kTimerInputHz / frequency_hz;
  platform::PortOut(kTimerControlPort, 0xB6);  // channel 2, low then high byte, square wave
  platform::PortOut(kTimerChannel2Port, static_cast<uint8_t>(divisor & 0xFF));
  platform::PortOut(kTimerChannel2Port, static_cast<uint8_t>(divisor >> 8));
  platform::PortOut(kSpeakerPort, static_cast<uint8_t>(platform::PortIn(kSpeakerPort) | 0x03));
  Delay(duration_ticks);
  platform::PortOut(kSpeakerPort, static_cast<uint8_t>(platform::PortIn(kSpeakerPort) & 0xFD));
  return 0;
}

void SpeakerOff() {
  platform::PortOut(kSpeakerPort, static_cast<uint8_t>(platform::PortIn(kSpeakerPort) & 0xFD));
}
