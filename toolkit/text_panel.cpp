/*
 * Shows a boxed text panel in mid-screen and later puts back the cells it covered. ShowTextPanel
 * runs the text through ParsePanelText twice: the first pass takes counts and widths, from which a
 * wrap width is chosen, and the second flows the words into lines. The panel is then centred, the
 * screen beneath saved to the caller's work area, and the box and lines drawn. Both passes share
 * the static layout, and shown_panel carries what CloseTextPanel needs, so only the last panel
 * shown can be taken away.
 */
#include "toolkit/text_panel.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/video.h"
#include "toolkit/box_drawing.h"
#include "toolkit/direct_output.h"
#include "toolkit/panel_markup.h"
#include "toolkit/panel_real.h"
#include "toolkit/screen_state.h"

namespace {

constexpr uint16_t kLongestFloor = 15;
constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

PanelLayout layout;

// What CloseTextPanel puts back: the rectangle of the last panel shown and
// where its saved cells lie. A second ShowTextPanel replaces both.
struct ShownPanel {
  bool shown = false;
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t* saved_cells = nullptr;
};
ShownPanel shown_panel;

// ---- Measuring pass -------------------------------------------------------

struct Measure {
  uint16_t count = 0;  // N while the pass runs
  uint16_t body_count = 0;
};

// Each word counts with one space after it: words of 6, 4 and 3 characters add 7 + 5 + 4 = 16. The
// title and bottom widths take the last space off again.
void MeasureWord(void* context, const uint8_t*, uint8_t count) {
  auto& measure = *static_cast<Measure*>(context);
  layout.longest = std::max<uint16_t>(layout.longest, count);
  measure.count = static_cast<uint16_t>(measure.count + count + 1);
}
void MeasureTitleClosed(void*) { layout.title_flag = 1; }
void MeasureAfterTitle(void* context) {
  auto& measure = *static_cast<Measure*>(context);
  if (measure.count != 0) {
    layout.title_width = static_cast<uint16_t>(measure.count - 1);
    // Starting again from 0 keeps the title's words out of the body count that decides the wrap
    // width.
    measure.count = 0;
  }
}
void MeasureBreak(void*) { ++layout.breaks; }
void MeasureBodyEnd(void* context) {
  auto& measure = *static_cast<Measure*>(context);
  // The count runs on through the bottom line, so MeasureTextEnd can subtract this value to get
  // the bottom line's share.
  measure.body_count = measure.count;
}
void MeasureBottomOpened(void*) { layout.bottom_flag = 1; }
void MeasureTextEnd(void* context) {
  auto& measure = *static_cast<Measure*>(context);
  const auto bottom_count = static_cast<uint16_t>(measure.count - measure.body_count);
  // Without the test for 0, a text with no bottom line would get a width of 65535.
  layout.bottom_width = bottom_count != 0 ? static_cast<uint16_t>(bottom_count - 1) : 0;
  measure.count = measure.body_count;
}

void MeasureText(const char* text, uint16_t length, char markup_character) {
  layout.breaks = 0;
  layout.title_flag = 0;
  layout.bottom_flag = 0;
  layout.title_width = 0;
  layout.bottom_width = 0;
  layout.longest = kLongestFloor;
  Measure measure;
  PanelPassActions actions;
  actions.context = &measure;
  actions.word = MeasureWord;
  actions.title_closed = MeasureTitleClosed;
  actions.after_title = MeasureAfterTitle;
  actions.line_break = MeasureBreak;
  actions.centre_closed = MeasureBreak;  // a closing C marker breaks the line too
  actions.body_end = MeasureBodyEnd;
  actions.bottom_opened = MeasureBottomOpened;
  actions.text_end = MeasureTextEnd;
  ParsePanelText(text, length, markup_character, actions);
  layout.body_count = measure.count;
}

// ---- Layout pass ----------------------------------------------------------

// Lines past the 23rd are not kept: their words are dropped and the panel
// shows the first 23 lines. Lines are never wider than a PanelLine holds.
struct Flow {
  uint16_t wrap = 0;   // the wrap width, at most 72
  int current = 1;     // 1-based; above 23 the text is clipped
  int lines = 1;       // L, counted as if nothing were clipped
  PanelLine overflow;  // takes the words of clipped lines
};

PanelLine& CurrentLine(Flow& flow) {
  if (flow.current > kPanelMaxLines) {
    // Blanked on each call, so a clipped line has length 0 in EndLine and cannot widen the panel.
    flow.overflow = PanelLine{};
    return flow.overflow;
  }
  return layout.line[flow.current - 1];
}

void NextLine(Flow& flow) {
  ++flow.current;
  ++flow.lines;
}

// Widens the panel to its longest line, not counting a trailing space: a line of length 21 that
// ends in a space gives width 20.
void EndLine(Flow& flow) {
  const PanelLine& line = CurrentLine(flow);
  if (line.length > layout.width) {
    layout.width = line.length;
    if (line.text[line.length - 1] == ' ') --layout.width;
  }
  NextLine(flow);
}

void FlowWord(void* context, const uint8_t* bytes, uint8_t count) {
  auto& flow = *static_cast<Flow*>(context);
  int start = CurrentLine(flow).length;
  // The space after a word need not fit. With wrap 20 and 15 cells used, a word of 5 stays and
  // fills the line with no space added, while a word of 6 starts the next line.
  if (start + count > flow.wrap) {
    EndLine(flow);
    start = 0;
  }
  PanelLine& line = CurrentLine(flow);
  const int kept = std::min<int>(count, kPanelLineBytes - start);
  std::memcpy(line.text + start, bytes, static_cast<size_t>(kept));
  int end = start + kept;
  if (end < flow.wrap && end < kPanelLineBytes) line.text[end++] = ' ';
  line.length = static_cast<uint8_t>(end);
}
void FlowTitleClosed(void* context) {
  auto& flow = *static_cast<Flow*>(context);
  // Column 0 marks the line for CentreLines, which needs the final width. The mark must be set
  // before NextLine moves on.
  CurrentLine(flow).column = 0;
  NextLine(flow);
}
void FlowAfterTitle(void* context) { NextLine(*static_cast<Flow*>(context)); }
void FlowEndLine(void* context) { EndLine(*static_cast<Flow*>(context)); }
void FlowCentreClosed(void* context) {
  auto& flow = *static_cast<Flow*>(context);
  CurrentLine(flow).column = 0;
  EndLine(flow);
}
void FlowBottomOpened(void* context) {
  auto& flow = *static_cast<Flow*>(context);
  NextLine(flow);
  CurrentLine(flow).column = 0;
}

void LayOutText(const char* text, uint16_t length, char markup_character) {
  for (PanelLine& line : layout.line) line = PanelLine{};
  const uint16_t floor = std::max({layout.longest, layout.title_width, layout.bottom_width});
  layout.width = std::min<uint16_t>(floor, kPanelLineBytes);
  Flow flow;
  flow.wrap = std::min<uint16_t>(layout.wrap, kPanelLineBytes);
  PanelPassActions actions;
  actions.context = &flow;
  actions.word = FlowWord;
  actions.title_closed = FlowTitleClosed;
  actions.after_title = FlowAfterTitle;
  actions.line_break = FlowEndLine;
  actions.centre_opened = FlowEndLine;
  actions.centre_closed = FlowCentreClosed;
  actions.body_end = FlowEndLine;
  actions.bottom_opened = FlowBottomOpened;
  ParsePanelText(text, length, markup_character, actions);
  layout.lines = static_cast<uint16_t>(std::min(flow.lines, kPanelMaxLines));
}

void CentreLines() {
  for (int i = 0; i < layout.lines; ++i) {
    PanelLine& line = layout.line[i];
    if (line.column != 0) continue;
    if (line.length < layout.width) {
      if (line.length > 0 && line.text[line.length - 1] == ' ') --line.length;
      // With width 20, a line of length 11 ending in a space has shrunk to 10 and gets column (20
      // - 10) / 2 + 1 = 6. An odd cell left over falls to the right.
      line.column = static_cast<uint8_t>((layout.width - line.length) / 2 + 1);
    } else {
      line.column = 1;
    }
  }
}

// Frame and margins add 8 columns and 2 rows. Width 20 and 5 lines give x = 26 and y = 9, so
// columns 27 to 54 and rows 10 to 16. The largest layout, 72 by 23, gives 0 for both and fills the
// screen.
void PlacePanel() {
  const int x = (kScreenColumns - layout.width - 8) / 2;
  const int y = (kScreenRows - layout.lines - 2) / 2;
  layout.left = static_cast<uint8_t>(x + 1);
  layout.right = static_cast<uint8_t>(x + layout.width + 8);
  layout.top = static_cast<uint8_t>(y + 1);
  layout.bottom = static_cast<uint8_t>(y + layout.lines + 2);
}

uint8_t KindAttribute(char panel_kind, bool monochrome) {
  // Clearing bit 5 lets lower-case letters match too: 'n' (6Eh) becomes 'N' (4Eh).
  switch (panel_kind & 0xDF) {
    case 'H':
      return monochrome ? 0x07 : 0x20;
    case 'N':
      return monochrome ? 0x70 : 0x30;
    case 'W':
      return monochrome ? 0x70 : 0x0E;
    default:
      return monochrome ? 0x0F : 0x4F;
  }
}

// ---- Saved cells ----------------------------------------------------------

enum class CellMove { kSave, kRestore };

// Each cell moves under the direct path's retrace rule.
void MoveCell(CellMove move, uint16_t offset, uint8_t* saved) {
  if (move == CellMove::kSave) {
    const uint16_t cell = ReadCellSynced(offset);
    saved[0] = static_cast<uint8_t>(cell & 0xFF);  // character, then attribute
    saved[1] = static_cast<uint8_t>(cell >> 8);
  } else {
    WriteCellSynced(offset, static_cast<uint16_t>(saved[0] | (saved[1] << 8)));
  }
}

// Row by row from the top, each row from the left; cells that would lie
// beyond the screen's columns or rows are skipped.
void MoveRectangle(CellMove move, const ShownPanel& panel) {
  uint8_t* saved = panel.saved_cells;
  const int columns = Viewport.columns;
  for (int row = panel.top; row <= panel.bottom; ++row) {
    for (int column = panel.left; column <= panel.right; ++column, saved += 2) {
      // The loop still steps saved past a skipped cell, so the cells after it keep their places in
      // the buffer.
      if (row > kScreenRows || column > columns) continue;
      const auto offset = static_cast<uint16_t>(((row - 1) * columns + (column - 1)) * 2);
      MoveCell(move, offset, saved);
    }
  }
}

// ---- Drawing --------------------------------------------------------------

void DrawLines(int width) {
  for (int i = 0; i < layout.lines; ++i) {
    const PanelLine& line = layout.line[i];
    if (line.length == 0) continue;
    // Text column 1 lands on panel column 5. For layout width 20 the panel is 28 wide, so room is
    // 23 and text ends by column 27.
    const int column = line.column + 4;
    // Never into the right frame, whatever the line holds.
    const int room = std::max(0, width - column);
    const int count = std::min<int>(line.length, room);
    if (count == 0) continue;
    char text[kPanelLineBytes + 1] = {};
    std::memcpy(text, line.text, static_cast<size_t>(count));
    PutField(text, i + 2, column, count + 2);
  }
}

}  // namespace

// Picks a width from the panel's proportions. With n the body count, g kRealGolden and b = g * (8
// + 2 * title_and_bottom + 1.5 * breaks) - 8, h is the positive root of 2 * g * h * h + b * h - n
// = 0 and the width is n / h before rounding. A title, a bottom line or a break raises b, which
// lowers h and makes the panel wider.
uint16_t PanelWrapWidth(uint16_t body_count, uint16_t title_and_bottom, uint16_t breaks) {
  const PanelReal n = RealFromInteger(body_count);
  const PanelReal a = RealFromInteger(title_and_bottom);
  const PanelReal b_count = RealFromInteger(breaks);
  const PanelReal twice_a = RealMultiply(kRealTwo, a);
  const PanelReal breaks_part = RealMultiply(kRealOneAndHalf, b_count);
  const PanelReal sum = RealAdd(twice_a, breaks_part);
  const PanelReal rows = RealAdd(kRealEight, sum);
  const PanelReal golden_rows = RealMultiply(kRealGolden, rows);
  const PanelReal b = RealSubtract(golden_rows, kRealEight);
  const PanelReal golden_eight = RealMultiply(kRealGolden, kRealEight);
  const PanelReal n_part = RealMultiply(n, golden_eight);
  const PanelReal b_squared = RealMultiply(b, b);
  const PanelReal discriminant = RealAdd(b_squared, n_part);
  const PanelReal root = RealSquareRoot(discriminant);
  const PanelReal numerator = RealSubtract(root, b);
  const PanelReal golden_four = RealMultiply(kRealGolden, kRealFour);
  const PanelReal h = RealDivide(numerator, golden_four);
  const PanelReal width = RealDivide(n, h);
  const PanelReal rounded = RealAdd(kRealRoundingAddend, width);
  return static_cast<uint16_t>(RealToInteger(rounded) & 0xFFFF);
}

const PanelLayout& LastPanelLayout() { return layout; }

void ShowTextPanel(const char* text, uint16_t length, char markup_character, char panel_kind,
                   uint8_t* work_area) {
  const uint8_t caller_attr = TextAttr;
  const ViewportState caller_viewport = Viewport;

  MeasureText(text, length, markup_character);
  const auto title_and_bottom = static_cast<uint16_t>(layout.title_flag + layout.bottom_flag);
  // Taking the largest keeps the title, the bottom line and the longest word unbroken, up to the
  // kPanelLineBytes limit that LayOutText applies.
  layout.wrap = std::max({PanelWrapWidth(layout.body_count, title_and_bottom, layout.breaks),
                          layout.title_width, layout.bottom_width, layout.longest});
  LayOutText(text, length, markup_character);
  CentreLines();
  PlacePanel();
  // The layout is complete by now, so LastPanelLayout can still report it although nothing is
  // drawn.
  if (work_area == nullptr) return;  // nowhere to keep the screen beneath

  SetViewport(layout.left, layout.top, layout.right, layout.bottom);
  TextAttr = KindAttribute(panel_kind, Viewport.video_segment == platform::kMonoSegment);

  std::memcpy(work_area, layout.line, sizeof(layout.line));
  // The record points into the caller's work area, which must stay in place and unchanged until
  // CloseTextPanel has read it.
  shown_panel = ShownPanel{true,         layout.left,   layout.top,
                           layout.right, layout.bottom, work_area + kPanelLinesBytes};
  // Must come before ClearViewport, or the panel's own blanks would be saved.
  MoveRectangle(CellMove::kSave, shown_panel);

  const int width = layout.width + 8;
  ClearViewport();
  DrawBox(kDoubleLines, width, layout.lines + 2);
  DrawLines(width);

  Viewport.origin = caller_viewport.origin;
  Viewport.far_corner = caller_viewport.far_corner;
  Viewport.write_offset = caller_viewport.write_offset;
  Viewport.write_position = caller_viewport.write_position;
  TextAttr = caller_attr;
}

void CloseTextPanel() {
  if (!shown_panel.shown) return;
  MoveRectangle(CellMove::kRestore, shown_panel);
  // Clearing the record makes a second close do nothing instead of painting old cells over newer
  // output.
  shown_panel = ShownPanel{};
}
