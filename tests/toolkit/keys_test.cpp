// Key translation and enhanced keyboard detection.
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "platform/pc/keyboard.h"
#include "platform/terminal/headless.h"
#include "toolkit/break_control.h"
#include "toolkit/program_start.h"
#include "toolkit/toolkit_reset.h"

namespace {
void Fresh(bool enhanced = true) {
  platform::HeadlessOptions options;
  options.enhanced_keyboard = enhanced;
  platform::HeadlessStart(options);
  ToolkitReset();
  DetectEnhancedKeyboard();
}

std::string Hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value);
  return text;
}
}  // namespace

TEST(KeyTranslation, TableForAllThreeReads) {
  struct Case {
    uint16_t bios_word;
    KeyCode poll_and_wait;  // PollKey and WaitKey
    KeyCode nav;            // WaitNavKey
  };
  const Case cases[] = {
      {0x1C0D, 0x000D, 0x000D},  // Enter
      {0x011B, 0x001B, 0x001B},  // Esc
      {0x3B00, 0x3B00, 0x3B00},  // F1: extended keys stay
      {0x0082, 0x0082, 0x0082},  // Alt+130 on the keypad: no scan code, stays
      {0x00E0, 0x00E0, 0x00E0},  // Alt+224: no scan code, stays
      {0x48E0, 0x4800, 0x4800},  // separate Up of the enhanced keyboard
      {0x53E0, 0x5300, 0x5300},  // separate Del
      {0x4838, 0x0038, 0x4800},  // keypad 8 under NumLock
      {0x4737, 0x0037, 0x4700},  // keypad 7: Home
      {0x532E, 0x002E, 0x5300},  // keypad point: Del
      {0x4C35, 0x0035, 0x4C00},  // keypad 5: centre
      {0x4A2D, 0x002D, 0x002D},  // grey minus stays a character
      {0x4E2B, 0x002B, 0x002B},  // grey plus stays a character
      {0x0938, 0x0038, 0x0038},  // top-row 8
      {0x5400, 0x5400, 0x5400},  // Shift-F1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("BIOS word " + Hex(c.bios_word));
    Fresh();
    platform::HeadlessPushKey(c.bios_word);
    EXPECT_EQ(Hex(PollKey()), Hex(c.poll_and_wait));
    platform::HeadlessPushKey(c.bios_word);
    EXPECT_EQ(Hex(WaitKey()), Hex(c.poll_and_wait));
    platform::HeadlessPushKey(c.bios_word);
    EXPECT_EQ(Hex(WaitNavKey()), Hex(c.nav));
  }
}

TEST(KeyTranslation, CtrlBreaksEmptyCodeIsThrownAway) {
  Fresh();
  InstallBreakHandlers();
  MaskBreak();
  EXPECT_EQ(PollKey(), 0);
  platform::HeadlessPushKey(0x0000);
  EXPECT_EQ(PollKey(), 0) << "only the empty code waits";
  platform::HeadlessPushKey(0x0000);
  platform::HeadlessPushKey(0x1E61);
  EXPECT_EQ(PollKey(), 'a');
  platform::HeadlessRaiseSignal(SIGINT);  // Ctrl-Break: records it, leaves 0000h
  platform::HeadlessPushKey(0x1F73);
  EXPECT_EQ(WaitKey(), 's');
  EXPECT_TRUE(BreakPending) << "masked: recorded, not acted on";
  EXPECT_EQ(PollKey(), 0) << "the empty code behind it is dropped";
  uint16_t key = 0;
  EXPECT_FALSE(platform::KeyboardStatusEnhanced(&key));
}

TEST(EnhancedKeyboard, DetectionKeepsTypedAheadKeysInOrder) {
  platform::HeadlessStart();
  ToolkitReset();
  const uint16_t typed[] = {0x1E61, 0x48E0, 0x3B00, 0x1C0D};
  for (uint16_t key : typed) platform::HeadlessPushKey(key);
  DetectEnhancedKeyboard();
  EXPECT_TRUE(EnhancedKeyboard);
  EXPECT_EQ(WaitKey(), 'a');
  EXPECT_EQ(WaitKey(), kKeyUp);
  EXPECT_EQ(WaitKey(), kKeyF1);
  EXPECT_EQ(WaitKey(), kKeyEnter);
  EXPECT_EQ(PollKey(), 0) << "the marker does not remain";
}

TEST(EnhancedKeyboard, AnOldBiosIsDetectedAndItsKeysStay) {
  platform::HeadlessOptions options;
  options.enhanced_keyboard = false;
  platform::HeadlessStart(options);
  ToolkitReset();
  platform::HeadlessPushKey(0x1E61);
  platform::HeadlessPushKey(0x8500);  // F11: the old read skips it
  platform::HeadlessPushKey(0x48E0);
  DetectEnhancedKeyboard();
  EXPECT_FALSE(EnhancedKeyboard);
  EXPECT_EQ(WaitKey(), 'a');
  EXPECT_EQ(WaitKey(), kKeyUp);
}
