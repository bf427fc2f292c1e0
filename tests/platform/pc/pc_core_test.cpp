// The stand-in PC's BIOS-level services on the headless backend.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/pc/backend.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/clock.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/ports.h"
#include "platform/pc/video.h"
#include "platform/terminal/headless.h"

using namespace platform;

TEST(Keyboard, BufferHoldsFifteenKeysAndTheRestWaitInOrder) {
  HeadlessStart();
  for (uint16_t i = 0; i < 20; ++i) HeadlessPushKey(static_cast<uint16_t>(0x1E61 + i));
  EXPECT_FALSE(KeyboardStore(0x3B00)) << "the buffer is full after 15 keys";
  for (uint16_t i = 0; i < 20; ++i) EXPECT_EQ(KeyboardReadEnhanced(), 0x1E61 + i) << i;
  uint16_t key = 0;
  EXPECT_FALSE(KeyboardStatusEnhanced(&key));
}

// Keys beyond the 15 the buffer holds wait in order and none is dropped
// (a paste arrives whole); the terminal is read again only once they have
// all moved in and the buffer has room.
TEST(Keyboard, KeysBeyondAFullBufferWaitAndHoldTheTerminalsInput) {
  HeadlessStart();
  EXPECT_TRUE(KeyboardTakesTyped());
  for (uint16_t i = 0; i < 40; ++i) KeyboardFeedHost(static_cast<uint16_t>(0x1E61 + i));
  for (uint16_t i = 0; i < 40; ++i) {
    EXPECT_EQ(KeyboardTakesTyped(), 40 - i < kKeyBufferCapacity) << i << " keys read";
    EXPECT_EQ(KeyboardReadEnhanced(), 0x1E61 + i) << i;
  }
  EXPECT_TRUE(KeyboardTakesTyped());
}

bool IsEscWord(uint16_t key) { return key == 0x011B; }

// A wait watches for a key typed while it lasts: only keys that entered
// after its mark are looked at (an Esc typed ahead stays for the program),
// the one taken leaves the others in their order, also where the buffer
// wraps, and the read services count what they hand over.
TEST(Keyboard, AKeyTypedDuringAWaitIsTakenAndTheRestKeepTheirOrder) {
  HeadlessStart();
  // Move the buffer's head near its end so that the keys below wrap.
  for (uint16_t i = 0; i < 12; ++i) HeadlessPushKey(0x1E61);
  for (int i = 0; i < 12; ++i) KeyboardReadEnhanced();
  const uint32_t read_before = KeyboardReadCount();
  HeadlessPushKey(0x011B);  // typed ahead of the wait
  HeadlessPushKey(0x1E61);
  const uint32_t mark = KeyboardTypedCount();
  EXPECT_FALSE(KeyboardTakeTypedSince(mark, IsEscWord)) << "nothing typed since the mark";
  for (int key : {0x2D78, 0x011B, 0x1579, 0x011B, 0x2C7A})
    KeyboardFeedHost(static_cast<uint16_t>(key));
  EXPECT_TRUE(KeyboardTakeTypedSince(mark, IsEscWord));
  EXPECT_TRUE(KeyboardTakeTypedSince(mark, IsEscWord));
  EXPECT_FALSE(KeyboardTakeTypedSince(mark, IsEscWord)) << "the Esc typed ahead is not the wait's";
  EXPECT_EQ(KeyboardReadCount(), read_before) << "taking a key is no read";
  for (int want : {0x011B, 0x1E61, 0x2D78, 0x1579, 0x2C7A}) EXPECT_EQ(KeyboardReadEnhanced(), want);
  uint16_t key = 0;
  EXPECT_FALSE(KeyboardStatusEnhanced(&key));
  EXPECT_EQ(KeyboardReadCount(), read_before + 5);

  // Typed ahead beyond a full buffer, an Esc waits outside it; a key read
  // makes room, and the wait that begins then still counts it as typed
  // ahead of it.
  for (uint16_t i = 0; i < 15; ++i) HeadlessPushKey(0x1E61);
  HeadlessPushKey(0x011B);
  KeyboardReadEnhanced();
  const uint32_t later_mark = KeyboardTypedCount();
  EXPECT_FALSE(KeyboardTakeTypedSince(later_mark, IsEscWord));
}

TEST(Keyboard, OldServicesFoldTheCursorBlockAndSkipEnhancedOnlyKeys) {
  constexpr uint16_t kSkipped = 0x3920;  // Space, pushed behind every word
  struct Case {
    uint16_t word;
    uint16_t old_read;  // what 01h and 00h give, or the Space behind it when skipped
  };
  const Case cases[] = {
      {0x48E0, 0x4800},    // separate Up reads like the keypad
      {0x84E0, 0x8400},    // separate Ctrl-PgUp: the old keyboard had it
      {0x8500, kSkipped},  // F11
      {0x8D00, kSkipped},  // Ctrl-Up on the keypad
      {0x8DE0, kSkipped},  // Ctrl-Up of the separate block
      {0x92E0, kSkipped},  // Ctrl-Ins of the separate block
      {0xE00D, 0x1C0D},    // keypad Enter reads like Enter
      {0xE00A, 0x1C0A},    // Ctrl with keypad Enter
      {0xE02F, 0x352F},    // grey slash reads like the slash key
      {0x00F0, 0x00F0},    // character F0h typed with Alt on the keypad
      {0x00E0, 0x00E0},    // character E0h typed with Alt on the keypad
      {0x1AF0, kSkipped},  // a combination the BIOS marks with F0h
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "BIOS word " << std::hex << c.word);
    HeadlessStart();
    HeadlessPushKey(c.word);
    HeadlessPushKey(kSkipped);
    uint16_t key = 0;
    ASSERT_TRUE(KeyboardStatus(&key));
    EXPECT_EQ(key, c.old_read);
    EXPECT_EQ(KeyboardRead(), c.old_read);
    EXPECT_EQ(KeyboardStatusEnhanced(&key), c.old_read != kSkipped)
        << "only the Space behind a word that was read still waits";
  }
}

TEST(Keyboard, StoreFailsWithoutTheEnhancedBios) {
  HeadlessOptions options;
  options.enhanced_keyboard = false;
  HeadlessStart(options);
  EXPECT_FALSE(KeyboardStore(0xFFFF));
}

TEST(Keyboard, AKeyWaitAsksTheTestHook) {
  HeadlessStart();
  int calls = 0;
  HeadlessSetKeyWaitHook([&] {
    ++calls;
    HeadlessPushKey(0x011B);
  });
  EXPECT_EQ(KeyboardRead(), 0x011B);
  EXPECT_EQ(calls, 1);
}

TEST(Video, TeletypeWrapsAndScrollsWithTheAttributeAtTheCursor) {
  HeadlessStart();
  VideoWriteCharAttr(' ', 0, 0x1E, 80 * 25);
  VideoSetCursorPosition(0, 24, 79);
  VideoTeletype('X', 0, 0);
  EXPECT_EQ(HeadlessCell(23, 79), 0x1E00 | 'X') << "the screen scrolled up one line";
  EXPECT_EQ(HeadlessCell(24, 0), 0x1E20);
  CursorInfo cursor = VideoGetCursor(0);
  EXPECT_EQ(cursor.row, 24);
  EXPECT_EQ(cursor.column, 0);
  VideoTeletype('\r', 0, 0);
  VideoTeletype('\b', 0, 0);
  cursor = VideoGetCursor(0);
  EXPECT_EQ(cursor.column, 0) << "backspace stops at the left edge";
}

TEST(Video, ScrollWindowsMoveOnlyTheirRectangle) {
  HeadlessStart();
  for (uint8_t row = 0; row < 5; ++row) {
    VideoSetCursorPosition(0, row, 0);
    VideoWriteCharAttr(static_cast<uint8_t>('A' + row), 0, 0x07, 3);
  }
  VideoScrollUp(1, 0x17, 1, 1, 3, 1);
  EXPECT_EQ(HeadlessCell(1, 1) & 0xFF, 'C');
  EXPECT_EQ(HeadlessCell(3, 1), 0x1720);
  EXPECT_EQ(HeadlessCell(1, 0) & 0xFF, 'B') << "columns outside the window stay";
  VideoScrollDown(0, 0x70, 0, 0, 4, 2);
  EXPECT_EQ(HeadlessCell(4, 2), 0x7020) << "0 lines blanks the window";
}

TEST(Video, MonochromeAdapterHasOnlyItsOwnMemoryAndMode) {
  HeadlessOptions options;
  options.mono = true;
  HeadlessStart(options);
  EXPECT_EQ(VideoGetMode().mode, 7);
  VideoSetMode(3);
  EXPECT_EQ(VideoGetMode().mode, 7);
  VideoMemoryWriteByte(kColourSegment, 0x1FFE, 0x55);
  EXPECT_EQ(VideoMemoryReadByte(kColourSegment, 0x1FFE), 0xFF);
  EXPECT_NE(VideoGetFunctionality().al, 0x1B);
  EXPECT_EQ(VideoEgaInfo(0x10), 0x10);
}

TEST(Clock, MidnightFlagIsReportedOnceAndDosAdvancesItsDate) {
  HeadlessOptions options;
  options.start_day = 20000;
  options.start_ms = 86400000u - 100;
  HeadlessStart(options);
  EXPECT_EQ(DosGetDate().day, 4);  // 1970 + 20000 days = 2024-10-04
  EXPECT_FALSE(ClockReadTicks().midnight);
  HeadlessAdvanceMs(200);
  TickReading reading = ClockReadTicks();
  EXPECT_TRUE(reading.midnight);
  EXPECT_LT(reading.ticks, 5u);
  EXPECT_FALSE(ClockReadTicks().midnight);
  // The flag written back where the BIOS keeps it is what DOS sees.
  BiosDataWriteByte(kBdaMidnightFlag, 1);
  EXPECT_EQ(DosGetDate().day, 5);
}

TEST(Clock, WaitingForATickSleepsUntilTheCountMoves) {
  HeadlessStart();
  const uint32_t before = ClockReadTicks().ticks;
  ClockWaitForTick();
  EXPECT_EQ(ClockReadTicks().ticks, before + 1);
}

TEST(Speaker, ToneIsRecordedWithFrequencyAndTicks) {
  HeadlessStart();
  PortOut(0x43, 0xB6);
  const uint16_t divisor = static_cast<uint16_t>(1193180 / 300);
  PortOut(0x42, static_cast<uint8_t>(divisor & 0xFF));
  PortOut(0x42, static_cast<uint8_t>(divisor >> 8));
  PortOut(0x61, PortIn(0x61) | 0x03);
  for (int i = 0; i < 4; ++i) ClockWaitForTick();
  PortOut(0x61, PortIn(0x61) & 0xFD);
  ASSERT_EQ(HeadlessTones().size(), 1u);
  EXPECT_EQ(HeadlessTones()[0].frequency_hz, 300u);
  EXPECT_EQ(HeadlessTones()[0].duration_ticks, 4u);
  EXPECT_EQ(HeadlessBellCount(), 1);
}

namespace {
int break_calls = 0;
void CountBreak() { ++break_calls; }
}  // namespace

TEST(Interrupts, CtrlBreakCallsVector1BhAndLeavesAnEmptyKey) {
  HeadlessStart();
  break_calls = 0;
  SetInterruptVector(kVectorCtrlBreak, {CountBreak, nullptr});
  DisableInterrupts();
  HeadlessRaiseSignal(SIGINT);
  EXPECT_EQ(break_calls, 0) << "held while interrupts are disabled";
  EnableInterrupts();
  EXPECT_EQ(break_calls, 1);
  EXPECT_EQ(KeyboardReadEnhanced(), 0x0000);
}
