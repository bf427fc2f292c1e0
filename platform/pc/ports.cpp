// I/O ports: the colour adapter's status port, timer channel 2 and the
// speaker gate. A tone starts when port 61h gets both its timer-gate and
// speaker-data bits; it ends when either goes. Each tone rings the terminal
// bell once and is reported to the backend with its length in ticks.
#include "platform/pc/ports.h"

#include "platform/pc/backend.h"
#include "platform/pc/machine_parts.h"

namespace platform {
namespace {

uint8_t status_port = 0;
uint8_t timer_control = 0;
bool timer_low_next = true;
uint16_t channel2_divisor = 0;
uint8_t speaker_port = 0;
bool tone_on = false;
uint32_t tone_start_tick = 0;
uint32_t tone_frequency_hz = 0;

uint32_t FrequencyOf(uint16_t divisor) { return 1193180u / (divisor == 0 ? 65536u : divisor); }

}  // namespace

void PortsReset() {
  status_port = 0;
  timer_control = 0;
  timer_low_next = true;
  channel2_divisor = 0;
  speaker_port = 0;
  tone_on = false;
}

uint8_t PortIn(uint16_t port) {
  switch (port) {
    case 0x3DA:
      // Bit 0 (display enable / horizontal retrace) and bit 3 (vertical
      // retrace) change on every read, so any retrace wait ends at once.
      status_port ^= 0x09;
      return status_port;
    case 0x61:
      return speaker_port;
    case 0x42:
      return static_cast<uint8_t>(channel2_divisor & 0xFF);
    default:
      return 0xFF;
  }
}

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x43:
      timer_control = value;
      if ((value & 0xC0) == 0x80) timer_low_next = true;  // channel 2 selected
      break;
    case 0x42:
      if ((timer_control & 0x30) == 0x30) {  // low byte, then high byte
        if (timer_low_next)
          channel2_divisor = static_cast<uint16_t>((channel2_divisor & 0xFF00) | value);
        else
          channel2_divisor = static_cast<uint16_t>((channel2_divisor & 0x00FF) | value << 8);
        timer_low_next = !timer_low_next;
      } else if ((timer_control & 0x30) == 0x10) {
        channel2_divisor = value;
      } else if ((timer_control & 0x30) == 0x20) {
        channel2_divisor = static_cast<uint16_t>(value << 8);
      }
      break;
    case 0x61: {
      speaker_port = value;
      const bool sounding = (value & 0x03) == 0x03;
      if (sounding && !tone_on) {
        tone_on = true;
        tone_start_tick = ClockCurrentTicks();
        tone_frequency_hz = FrequencyOf(channel2_divisor);
        CurrentBackend().Bell();
      } else if (!sounding && tone_on) {
        tone_on = false;
        const uint32_t now = ClockCurrentTicks();
        const uint32_t duration =
            now >= tone_start_tick ? now - tone_start_tick : now + 0x1800B0 - tone_start_tick;
        CurrentBackend().ToneRecorded(tone_frequency_hz, tone_start_tick, duration);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace platform
