// Video modes, the equipment byte, and the screen captured and given back.
#include "toolkit/video_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/bios_data.h"
#include "platform/pc/video.h"
#include "platform/terminal/headless.h"
#include "toolkit/cursor_output.h"
#include "toolkit/screen_state.h"
#include "toolkit/toolkit_reset.h"

namespace {
// Drives mode setting and screen capture on a headless colour or monochrome adapter, started
// afresh for each case so that no mode, attribute or cursor position carries over. Results are
// read back from the BIOS data area, the screen cells, the border colour and the toolkit's own
// globals, which ScreenInit fills and ScreenRestore relies on.
void Fresh(bool mono, uint8_t start_attr = 0x07) {
  platform::HeadlessOptions options;
  options.mono = mono;
  options.start_attr = start_attr;
  platform::HeadlessStart(options);
  ToolkitReset();
}
}  // namespace

TEST(VideoModeSupported, VgaTableAndMonochromeAdapter) {
  struct Case {
    bool mono;
    int mode;
    int supported;
  };
  // The colour adapter takes mode 7 as well, while the monochrome one refuses every listed mode
  // but 7. Modes -1, 0x14 and 0x40 probe outside the accepted numbers.
  const Case cases[] = {
      {false, 3, 1},    {false, 7, 1},    {false, 0x13, 1}, {false, 0x0D, 1}, {false, 8, 0},
      {false, 0x14, 0}, {false, 0x40, 0}, {false, -1, 0},   {true, 7, 1},     {true, 3, 0},
      {true, 0x0D, 0},  {true, 9, 0},     {true, 0x11, 0},
  };
  for (const Case& c : cases) {
    Fresh(c.mono);
    SCOPED_TRACE(std::string(c.mono ? "mono" : "colour") + " adapter, mode " +
                 std::to_string(c.mode));
    EXPECT_EQ(VideoModeSupported(c.mode), c.supported);
  }
}

TEST(SetVideoMode, KeepsTheEquipmentByteInStep) {
  Fresh(false);
  const uint8_t colour = platform::BiosDataReadByte(platform::kBdaEquipment);
  ASSERT_EQ(SetVideoMode(7), 1);
  // Mode 7 sets both bits 4 and 5. Going back to mode 3 clears 0x20 from 0x30, which leaves 0x10.
  EXPECT_EQ(platform::BiosDataReadByte(platform::kBdaEquipment) & 0x30, 0x30);
  EXPECT_EQ(GetVideoMode(), 7);
  ASSERT_EQ(SetVideoMode(3), 1);
  EXPECT_EQ(platform::BiosDataReadByte(platform::kBdaEquipment) & 0x30, 0x10)
      << "leaving mode 7 clears bit 5 only";
  EXPECT_EQ((platform::BiosDataReadByte(platform::kBdaEquipment) & ~0x30), (colour & ~0x30));

  Fresh(true);
  const uint8_t mono = platform::BiosDataReadByte(platform::kBdaEquipment);
  // A refused mode returns 0 and must leave both the current mode and the equipment byte alone.
  EXPECT_EQ(SetVideoMode(3), 0);
  EXPECT_EQ(GetVideoMode(), 7);
  EXPECT_EQ(platform::BiosDataReadByte(platform::kBdaEquipment), mono) << "nothing changed";
}

TEST(ScreenInitAndRestore, StartAttributeComesBackOnAClearedScreen) {
  struct Case {
    bool mono;
    uint8_t start_attr;
  };
  // 0x1E differs from the usual 0x07, so a restore that assumed the default would fail here.
  const Case cases[] = {{false, 0x1E}, {true, 0x07}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mono ? "mono" : "colour") + ", start attribute " +
                 std::to_string(c.start_attr));
    Fresh(c.mono, c.start_attr);
    ScreenInit();
    EXPECT_EQ(StartMode, c.mono ? 7 : 3);
    EXPECT_EQ(StartAttr, c.start_attr);
    EXPECT_EQ(TextAttr, c.start_attr);
    // Colour, cells and cursor are all changed, so the checks after ScreenRestore cannot pass by
    // chance.
    SetColor(7, 1);
    ClearScreen();
    SetCursor(10, 10);
    PutStringTty("x");
    ScreenRestore();
    EXPECT_EQ(TextAttr, c.start_attr);
    // Cells count from 0 and the cursor from 1, so this is where the x was written. A cell holds
    // the attribute above the character: 0x1E gives 0x1E20, a space.
    EXPECT_EQ(platform::HeadlessCell(9, 9), c.start_attr << 8 | 0x20);
    EXPECT_EQ(platform::HeadlessCell(24, 79), c.start_attr << 8 | 0x20);
    EXPECT_EQ(GetCursor(), 0x0101);
    // The border takes the background half of the attribute: 0x1E gives 1.
    EXPECT_EQ(platform::VideoBorderColour(), c.start_attr >> 4);
  }
}
