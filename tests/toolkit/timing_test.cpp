// Ticks, delays across midnight, and the speaker.
#include "toolkit/timing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/clock.h"
#include "platform/pc/ports.h"
#include "platform/terminal/headless.h"
#include "toolkit/toolkit_reset.h"

namespace {

// Runs the delay, tick and speaker routines against the headless terminal's simulated clock, so a
// test can step over midnight at will. Each test restarts that terminal at a chosen time of day,
// then reads the outcome from the shared TimeBase, the DOS date, the recorded tones or port 0x61.
constexpr uint32_t kMsPerDay = 86400000;

void FreshAt(uint32_t ms_since_midnight) {
  platform::HeadlessOptions options;
  options.start_ms = ms_since_midnight;
  platform::HeadlessStart(options);
  ToolkitReset();
}

uint32_t TicksNow() { return platform::ClockReadTicks().ticks; }

}  // namespace

TEST(Delay, MeasuresFromTheBaseAndMovesIt) {
  FreshAt(8u * 3600u * 1000u);
  MarkTime();
  const uint32_t start = TimeBase;
  EXPECT_EQ(Delay(0), 0);
  EXPECT_EQ(TimeBase, start) << "Delay(0) right after MarkTime returns at once";
  EXPECT_EQ(Delay(36), 0);
  EXPECT_EQ(TimeBase, start + 36);
  platform::HeadlessAdvanceMs(5000);  // about 91 ticks of work
  Delay(36);
  // The target, start + 72, went by during the 91 ticks of work, so the base jumps to the present
  // instead of moving on by 36.
  EXPECT_EQ(TimeBase, TicksNow()) << "a base already 36 ticks old returns at once";
  EXPECT_GE(TimeBase, start + 36 + 90);
  const uint32_t before = TimeBase;
  Delay(-5);
  EXPECT_EQ(TimeBase, before);
}

TEST(Delay, AcrossMidnightWaitsOnlyTheRemainingTicks) {
  FreshAt(kMsPerDay - 1000);  // about 18 ticks before midnight
  MarkTime();
  const uint32_t base = TimeBase;
  // 1500 ms is about 27 ticks, so some 9 of the 36 are still to wait.
  platform::HeadlessAdvanceMs(1500);  // now a few ticks after midnight
  const uint32_t after_midnight = TicksNow();
  ASSERT_LT(after_midnight, 20u);
  // The tick count starts again from 0 at midnight, so a day is added before the base is
  // subtracted.
  const uint32_t elapsed = after_midnight + platform::kTicksPerDay - base;
  Delay(36);
  EXPECT_EQ(TimeBase, (base + 36) % platform::kTicksPerDay)
      << "waited " << 36 - elapsed << " more ticks, not a day";
}

TEST(ReadTicks, MidnightReportReachesDos) {
  FreshAt(kMsPerDay - 500);
  const platform::DosDate before = platform::DosGetDate();
  // This reading falls before midnight, so the change of day lies between the two reads.
  ReadTicks();
  platform::HeadlessAdvanceMs(1000);
  ReadTicks();  // sees the midnight and must hand it on to DOS
  const platform::DosDate after = platform::DosGetDate();
  // Asks only for a different day, as the number drops back to 1 at a month's end.
  EXPECT_NE(after.day, before.day);
  EXPECT_EQ(after.weekday, (before.weekday + 1) % 7);
}

TEST(Sound, FrequencyLimitsAndTheTone) {
  struct Case {
    unsigned frequency_hz;
    int result;
  };
  const Case cases[] = {{36, 1}, {37, 0}, {300, 0}, {32767, 0}, {32768, 1}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Sound(" + std::to_string(c.frequency_hz) + ", 4)");
    FreshAt(8u * 3600u * 1000u);
    MarkTime();
    EXPECT_EQ(Sound(c.frequency_hz, 4), c.result);
    const auto tones = platform::HeadlessTones();
    if (c.result != 0) {
      EXPECT_TRUE(tones.empty());
      continue;
    }
    ASSERT_EQ(tones.size(), 1u);
    // The divisor is a whole number, so the pitch is rounded: 32767 gives divisor 36, and so 33143
    // Hz.
    EXPECT_EQ(tones[0].frequency_hz, 1193180u / (1193180u / c.frequency_hz));
    EXPECT_EQ(tones[0].duration_ticks, 4u);
    EXPECT_EQ(platform::PortIn(0x61) & 0x03, 0x01) << "speaker off, gate still on";
  }
}

TEST(Sound, SpeakerOffEndsATone) {
  FreshAt(8u * 3600u * 1000u);
  platform::PortOut(0x61, 0x03);
  SpeakerOff();
  EXPECT_EQ(platform::PortIn(0x61), 0x01);
  // The port write alone began this tone, without Sound, and it still counts as one.
  EXPECT_EQ(platform::HeadlessTones().size(), 1u);
}
