// The direct path: write-position wrap and scroll rule, fields, numbers.
#include "toolkit/direct_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/headless.h"
#include "toolkit/screen_state.h"
#include "toolkit/toolkit_reset.h"

namespace {

void Fresh() {
  platform::HeadlessStart();
  ToolkitReset();
  TextAttr = 0x1E;
}

// Row and column count from 0 here, while SetWritePos and SetViewport count from 1: screen row 3,
// column 11 is read as Cells(2, 10, ...).
std::string Cells(int row, int first_column, int count) {
  return platform::HeadlessRowText(row).substr(static_cast<size_t>(first_column),
                                               static_cast<size_t>(count));
}

// write_position packs the absolute row into the high byte and the column into the low one, both
// counted from 1.
int PosRow() { return Viewport.write_position >> 8; }
int PosColumn() { return Viewport.write_position & 0xFF; }

}  // namespace

TEST(WritePosition, WrapAndScrollRule) {
  struct Case {
    int row, column;            // relative to the 5-column Viewport at columns 11-15, rows 3-6
    int want_row, want_column;  // absolute, 1-based
    bool scrolled;
  };
  // For {4, 6}, relative row 4 is screen row 6 and column 6 would be screen column 16, past the
  // edge at 15. The position wraps to column 11 of row 7, which is below the bottom, so the window
  // scrolls and the row goes back to 6.
  const Case cases[] = {
      {1, 1, 3, 11, false},  // top-left corner
      {4, 5, 6, 15, false},  // bottom-right corner
      {2, 6, 5, 11, false},  // one past the right edge: first column of the next row
      {4, 6, 6, 11, true},   // past the right edge of the bottom row: scrolls
      {5, 3, 6, 13, true},   // below the bottom edge: bottom row, scrolls
  };
  for (const Case& c : cases) {
    Fresh();
    SetViewport(11, 3, 15, 6);
    SetWritePos(1, 1);
    PutString("ABCDE");  // marks the top row, which a scroll moves away
    SetWritePos(c.row, c.column);
    SCOPED_TRACE("SetWritePos(" + std::to_string(c.row) + ", " + std::to_string(c.column) + ")");
    EXPECT_EQ(PosRow(), c.want_row);
    EXPECT_EQ(PosColumn(), c.want_column);
    // The offset must agree with the position: row 3, column 11 gives (2 * 80 + 10) * 2 = 340,
    // whatever the window's own corner is.
    EXPECT_EQ(Viewport.write_offset, ((c.want_row - 1) * 80 + c.want_column - 1) * 2);
    EXPECT_EQ(Cells(2, 10, 5) == "ABCDE", !c.scrolled);
  }
}

TEST(WritePosition, FillingTheBottomRowDoesNotScrollOneMoreCharacterDoes) {
  Fresh();
  SetViewport(11, 3, 15, 6);
  SetWritePos(3, 1);
  PutString("above");
  SetWritePos(4, 1);
  PutString("12345");
  EXPECT_EQ(Cells(5, 10, 5), "12345");
  EXPECT_EQ(Cells(4, 10, 5), "above");
  // Column 16 is a pending state: the wrap and the scroll wait for the next character, so a text
  // that exactly fills the bottom row does not push the top row out.
  EXPECT_EQ(PosColumn(), 16) << "stands just past the right edge";
  EXPECT_EQ(platform::HeadlessCell(5, 15) & 0xFF, ' ') << "nothing past the edge";

  PutChar('6');
  EXPECT_EQ(Cells(4, 10, 5), "12345") << "scrolled up one line";
  EXPECT_EQ(Cells(5, 10, 5), "6    ");
  EXPECT_EQ(platform::HeadlessCell(5, 10), 0x1E00 | '6');
  EXPECT_EQ(platform::HeadlessCell(5, 14), 0x1E20) << "the new bottom line is blank in TextAttr";
  EXPECT_EQ(Cells(3, 10, 5), "above");
}

TEST(WritePosition, ScrollsAndClearStayInsideAndKeepThePosition) {
  Fresh();
  for (int row = 0; row < 25; ++row) {
    SetWritePos(row + 1, 1);
    // Each string is exactly 80 characters, so even the one on row 25 fills its row without
    // scrolling the screen.
    PutString("################################################################################");
  }
  // The arguments are left, top, right, bottom: columns 3 to 6 and rows 2 to 4, which are indexes
  // 2 to 5 and 1 to 3 for Cells. The rows and columns around them must keep their "#".
  SetViewport(3, 2, 6, 4);
  SetWritePos(2, 2);
  const uint16_t position = Viewport.write_position;
  ScrollViewportDown();
  // Scrolling down opens a blank line at the top of the window. This is checked before
  // ClearViewport, which would blank that line anyway.
  EXPECT_EQ(Cells(1, 2, 4), "    ");
  ClearViewport();
  EXPECT_EQ(Viewport.write_position, position);
  EXPECT_EQ(Cells(2, 1, 6), "#    #");
  EXPECT_EQ(Cells(0, 1, 6), "######");
  EXPECT_EQ(Cells(4, 1, 6), "######");
}

TEST(PutField, WritesWidthLessTwoCellsAndGoesOnAfterTheField) {
  struct Case {
    const char* text;
    int width;
    const char* shown;  // the 8 cells from the field's column
  };
  // A width of 6 gives four cells: longer text is cut to them and shorter text is padded with
  // blanks. A width of 2 leaves no cell at all, so the dots stay untouched.
  const Case cases[] = {
      {"NAME", 6, "NAME...."}, {"LONGER TEXT", 6, "LONG...."}, {"", 6, "    ...."},
      {"AB", 6, "AB  ...."},   {"XY", 2, "........"},
  };
  for (const Case& c : cases) {
    Fresh();
    SetWritePos(2, 5);
    PutString("........");
    PutField(c.text, 2, 5, c.width);
    SCOPED_TRACE(std::string("PutField(\"") + c.text + "\", width " + std::to_string(c.width) +
                 ")");
    EXPECT_EQ(Cells(1, 4, 8), c.shown);
    // With width 6 at column 5 the next column is 5 + 6 - 2 = 9, even when the text is shorter
    // than the field.
    EXPECT_EQ(PosColumn(), 5 + c.width - 2) << "the next write goes just after the field";
  }
}

TEST(DirectOutput, CellsNumbersAndTheMonochromeSegment) {
  Fresh();
  PutString("AB");
  EXPECT_EQ(Cells(0, 0, 2), "AB") << "before any SetWritePos the writes start at offset 0";
  EXPECT_EQ(Viewport.write_offset, 4);
  SetWritePos(1, 1);
  PutNumber(0);
  PutChar(',');
  PutNumber(65535);
  EXPECT_EQ(Cells(0, 0, 7), "0,65535");
  SetWritePos(1, 1);
  PutCell('Z');
  PutCell('Y');
  // Both PutCell calls hit column 1, so "Y" replaces "Z", which had replaced the "0" of the
  // number; the comma in column 2 is left alone.
  EXPECT_EQ(Cells(0, 0, 2), "Y,") << "PutCell does not move the write position";

  platform::HeadlessOptions mono;
  mono.mono = true;
  // The machine is started again as a monochrome one, and the toolkit is reset after it so that
  // nothing of the colour run remains before the window is set.
  platform::HeadlessStart(mono);
  ToolkitReset();
  TextAttr = 0x70;
  SetViewport(1, 1, 80, 25);
  EXPECT_EQ(Viewport.video_segment, 0xB000);
  EXPECT_EQ(Viewport.retrace_port, 0);
  SetWritePos(25, 80);
  PutChar('M');
  // Writing the very last cell of the screen must not scroll, or the "M" would be found one row
  // higher.
  EXPECT_EQ(platform::HeadlessCell(24, 79), 0x7000 | 'M');
}
