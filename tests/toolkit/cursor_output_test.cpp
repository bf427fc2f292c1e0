// The cursor path: teletype output, blanking by mode, cursor shape.
#include "toolkit/cursor_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/video.h"
#include "platform/terminal/headless.h"
#include "toolkit/screen_state.h"
#include "toolkit/toolkit_reset.h"

namespace {
// The toolkit keeps its colours, cursor and window in globals, so each case restarts the machine
// and then resets the toolkit; otherwise a case would see what the one before it left.
void Fresh() {
  platform::HeadlessStart();
  ToolkitReset();
}
}  // namespace

TEST(Teletype, LineFeedStartsTheNextLineAndCharactersTakeTextAttr) {
  Fresh();
  TextAttr = 0x1F;
  // SetCursor counts rows and columns from 1 and HeadlessCell from 0, so row 3, column 10 is cell
  // (2, 9).
  SetCursor(3, 10);
  EXPECT_EQ(PutStringTty("ab\ncd"), 5);
  EXPECT_EQ(platform::HeadlessCell(2, 9), 0x1F00 | 'a');
  EXPECT_EQ(platform::HeadlessCell(3, 0), 0x1F00 | 'c');
  // The cursor word holds the row in the high byte and the column in the low one: after "cd" it is
  // row 4, column 3.
  EXPECT_EQ(GetCursor(), 4 << 8 | 3);
  PutCharTty('\r');
  EXPECT_EQ(GetCursor(), 4 << 8 | 1);
  EXPECT_EQ(platform::HeadlessCell(3, 0), 0x1F00 | 'c') << "carriage return writes nothing";
}

TEST(Teletype, KeepAttrWritesWithoutMovingTheCursor) {
  Fresh();
  TextAttr = 0x4E;
  SetCursor(1, 1);
  PutCharTty('x');
  SetCursor(1, 1);
  PutCharKeepAttr('y');
  EXPECT_EQ(platform::HeadlessCell(0, 0), 0x4E00 | 'y');
  EXPECT_EQ(ReadAttrAtCursor(), 0x4E);
  EXPECT_EQ(GetCursor(), 0x0101);
}

TEST(ClearScreen, GraphicsModesFillWithAttributeZero) {
  struct Case {
    uint8_t mode;
    uint8_t want_attr;
  };
  const Case cases[] = {{3, 0x17}, {0, 0x17}, {7, 0x17}, {4, 0x00}, {0x13, 0x00}};
  for (const Case& c : cases) {
    Fresh();
    platform::VideoSetMode(c.mode);
    SetColor(7, 1);
    ClearScreen();
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    const int columns = platform::VideoGetMode().columns;
    const uint16_t segment = c.mode == 7 ? platform::kMonoSegment : platform::kColourSegment;
    // A cell takes two bytes, so the last one is at (24 * 80 + 79) * 2 = 3998 with 80 columns and
    // at 1998 with 40.
    const auto last = static_cast<uint16_t>((24 * columns + columns - 1) * 2);
    EXPECT_EQ(platform::VideoMemoryReadWord(segment, 0), c.want_attr << 8 | 0x20);
    EXPECT_EQ(platform::VideoMemoryReadWord(segment, last), c.want_attr << 8 | 0x20);
  }
}

TEST(ClearRect, BlanksOnlyTheRectangle) {
  Fresh();
  SetColor(7, 1);
  ClearScreen();
  SetColor(0, 7);
  ClearRect(2, 3, 4, 5);
  // The corners are row 2, column 3 and row 4, column 5, both included; the two cells checked
  // after them lie one column right of the rectangle and one row below it.
  EXPECT_EQ(platform::HeadlessCell(1, 2), 0x7020);
  EXPECT_EQ(platform::HeadlessCell(3, 4), 0x7020);
  EXPECT_EQ(platform::HeadlessCell(1, 5), 0x1720);
  EXPECT_EQ(platform::HeadlessCell(4, 2), 0x1720);
}

TEST(CursorShape, HideSetsBitFiveShowClearsTheTopBits) {
  Fresh();
  SetCursorShape(6, 7);
  HideCursor();
  EXPECT_EQ(GetCursorShape(), 0x2607);
  ShowCursor();
  EXPECT_EQ(GetCursorShape(), 0x0607);
}
