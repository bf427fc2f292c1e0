// Drawing of the pick list: frame, pane boxes, rows, highlight and hints.
// Everything goes through the direct output path, so nothing here moves the
// hardware cursor.
#include "toolkit/list_frame.h"

#include <cstring>

#include "toolkit/box_drawing.h"
#include "toolkit/cursor_output.h"
#include "toolkit/direct_output.h"
#include "toolkit/keys.h"
#include "toolkit/program_start.h"
#include "toolkit/screen_state.h"
#include "toolkit/timing.h"

// Frames a list, divides its inside into panes and keeps the border hints in step with the cursor.
// DrawFrame comes first: it picks the colours and returns the interior that LayoutPane places a
// pane in, pane 1 before pane 2, since the second starts from the first one's right edge. To move
// the bar, DrawCurrentNormal repaints the row under it before the current index changes, and
// DrawCurrentHighlighted paints the new one. ListState carries colours, geometry and a record of
// the hints on the border between these calls, so an unchanged hint is not written again.
ListDrawState ListState;

namespace {

// In a status text this byte is replaced by the current item's number.
constexpr uint8_t kStatusNumberMark = 0xFF;

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

int Length(const char* text) { return text != nullptr ? static_cast<int>(std::strlen(text)) : 0; }

// Writes at most limit characters of text.
void PutLimited(const char* text, int limit) {
  // The limit is tested first, so a zero or negative limit writes nothing. The text itself must
  // not be null.
  for (int i = 0; i < limit && text[i] != '\0'; ++i) PutChar(static_cast<uint8_t>(text[i]));
}

// top_gap is the least distance from top to bottom: 2 makes a frame keep a row inside its borders,
// 0 lets a pane have a single item row.
bool CornersValid(const ListRect& r, int max_left, int max_right, int min_edge, int max_top,
                  int max_bottom, int top_gap) {
  return r.left >= min_edge && r.left <= max_left && r.right >= min_edge && r.right <= max_right &&
         r.top >= min_edge && r.top <= max_top && r.bottom >= min_edge && r.bottom <= max_bottom &&
         r.left <= r.right && r.top <= r.bottom - top_gap;
}

// Marks run parallel to the items, and index is not checked here, so it must be a valid item
// index. Values other than 1 and 2 count as unmarked.
uint8_t MarkColour(const ListPane& pane, int index) {
  if (pane.marks == nullptr) return ListState.colors.item;
  switch (pane.marks[index]) {
    case 1:
      return ListState.colors.mark1;
    case 2:
      return ListState.colors.mark2;
    default:
      return ListState.colors.item;
  }
}

// The box lies one cell outside the item area on each side. With this viewport, row 1 is the top
// border and column 1 the left one, which is how the hint positions are counted.
void SetViewportToBox(const ListPane& pane) {
  const ListRect& a = GeometryOf(pane).area;
  SetViewport(a.left - 1, a.top - 1, a.right + 1, a.bottom + 1);
}

// Item columns plus the two borders: an area from 3 to 39 gives 39 - 3 + 3 = 39.
int BoxWidth(const ListPane& pane) {
  const ListRect& a = GeometryOf(pane).area;
  return a.right - a.left + 3;
}

int BoxHeight(const ListPane& pane) {
  const ListRect& a = GeometryOf(pane).area;
  return a.bottom - a.top + 3;
}

// Column where a hint pair's first text starts: it ends one line character
// before the second text, which ends next to the corner.
int FirstHintColumn(int right_border, const char* first, const char* second) {
  if (second == nullptr) return right_border - Length(first);
  return right_border - Length(first) - Length(second) - 1;
}

void PutAt(int row, int column, const char* text) {
  SetWritePos(row, column);
  PutString(text);
}

void LineAt(int row, int column, int count) {
  SetWritePos(row, column);
  PutRun(kSingleLines.horizontal, count);
}

// The row painters count rows from the first item row, so each hint update must hand back the item
// viewport.
void LeaveAtItems(const ListPane& pane) {
  SetViewportToItems(pane);
  SetWritePos(1, 1);
  TextAttr = ListState.colors.item;
}

}  // namespace

const PaneGeometry& GeometryOf(const ListPane& pane) {
  return ListState.geometry[pane.number == 2 ? 1 : 0];
}

void SetViewportToItems(const ListPane& pane) {
  const ListRect& a = GeometryOf(pane).area;
  SetViewport(a.left, a.top, a.right, a.bottom);
}

// Items may be filled on demand: a null entry makes the loader fetch from index to the last
// visible row, so one call can serve the rest of the page. The entry is read again afterwards, so
// the loader has to store into the same array.
const char* ItemText(const ListPane& pane, int index, int last_index) {
  if (pane.items == nullptr || index < 0 || index >= pane.count) return "";
  if (pane.items[index] == nullptr && ListState.loader != nullptr) {
    // The range never reaches past the last item, even when the page has
    // blank rows below it, so a loader never fills beyond the array.
    if (last_index >= pane.count) last_index = pane.count - 1;
    // Keeps the range at one item or more when the caller's last row lies before index.
    if (last_index < index) last_index = index;
    ListState.loader(static_cast<int16_t>(index), static_cast<int16_t>(last_index));
  }
  // A loader that left the entry empty shows a blank row rather than
  // following a null pointer.
  return TextOrEmpty(pane.items[index]);
}

void DrawItemRow(const ListPane& pane, int index) {
  const uint8_t saved = TextAttr;
  const int last = pane.top + GeometryOf(pane).rows - 1;
  TextAttr = MarkColour(pane, index);
  PutField(ItemText(pane, index, last), index - pane.top + 1, 1, ListState.pane_width);
  TextAttr = saved;
}

// left and right only give the width; the column counts from the viewport's left edge. For 1 to 80
// and 10 characters, inside is 78 and the column 1 + 70 / 2 = 36, leaving 34 cells on both sides.
// An odd spare cell falls on the right, and longer text is cut to stay between the borders.
void PutCentered(const char* text, int left, int right, int row) {
  const int inside = right - left - 1;
  int length = Length(text);
  if (length > inside) length = inside;
  if (length < 0) length = 0;
  SetWritePos(row, 1 + (inside - length + 2) / 2);
  PutLimited(TextOrEmpty(text), length);
}

ListRect DrawFrame(const ListFrame& frame) {
  // Mode 7 is the monochrome text mode, where the caller's colours are replaced by a fixed set.
  ListState.colors = GetVideoMode() == 7 ? kMonochromeListColors : frame.colors;
  ListState.hint_owner = nullptr;
  TextAttr = ListState.colors.frame;
  const ListRect r{frame.left, frame.top, frame.right, frame.bottom};
  if (!CornersValid(r, 78, 80, 1, 23, 25, 2)) FatalError(kInvalidCornersMessage);
  ListState.frame = r;
  const int width = r.right - r.left + 1;
  const int height = r.bottom - r.top + 1;
  const char* title1 = TextOrEmpty(frame.title1);
  const char* title2 = TextOrEmpty(frame.title2);
  const char* bottom_line = TextOrEmpty(frame.bottom_line);

  SetViewport(r.left, r.top, r.right, r.bottom);
  ClearViewport();

  // A second title counts only when there is a first one.
  int title_lines = 0;
  if (title1[0] != '\0') {
    title_lines = title2[0] != '\0' ? 2 : 1;
  }
  const char* titles[2] = {title1, title2};
  for (int i = 0; i < title_lines && 2 + i <= height - 1; ++i) {
    TextAttr = ListState.colors.item;
    PutCentered(titles[i], r.left, r.right, 2 + i);
    TextAttr = ListState.colors.frame;
  }
  if (bottom_line[0] != '\0') {
    TextAttr = ListState.colors.item;
    PutCentered(bottom_line, r.left, r.right, height - 1);
    TextAttr = ListState.colors.frame;
  }
  DrawBox(kDoubleLines, width, height);

  ListState.interior.left = r.left + 1;
  ListState.interior.right = r.right - 1;
  ListState.interior.top = r.top + 1 + title_lines;
  ListState.interior.bottom = bottom_line[0] != '\0' ? r.bottom - 2 : r.bottom - 1;
  return ListState.interior;
}

void LayoutPane(ListPane& pane, int pane_count, const ListRect& interior) {
  if (pane_count < 1) pane_count = 1;
  const int interior_width = interior.right - interior.left + 1;
  PaneGeometry& g = ListState.geometry[pane.number == 2 ? 1 : 0];
  // Only the first pane computes the shared width and gap. An interior from 2 to 79 split in two
  // gives width 39: pane 1 has items in 3-39 and its box in 2-40, pane 2 items in 42-78 and its
  // box in 41-79.
  if (pane.number != 2) {
    ListState.pane_width = interior_width / pane_count;
    const int remainder = interior_width % pane_count;
    ListState.wide_gap = (pane_count - remainder) < remainder;
    g.area.left = interior.left + 1;
  } else {
    g.area.left = ListState.geometry[0].area.right + (ListState.wide_gap ? 4 : 3);
  }
  g.area.top = interior.top + 1;
  g.area.right = g.area.left + ListState.pane_width - 3;
  g.area.bottom = interior.bottom - 1;
  // The limits are one cell tighter than the frame's, because the box around the area must still
  // fit on an 80 by 25 screen.
  if (!CornersValid(g.area, 77, 79, 2, 22, 24, 0)) FatalError(kInvalidCornersMessage);
  g.rows = g.area.bottom - g.area.top + 1;

  if (pane.count < 0) pane.count = 0;
  // An empty list ends with current at -1, which means no highlighted item; top is then brought
  // back to 0 below.
  if (pane.current >= pane.count) pane.current = static_cast<int16_t>(pane.count - 1);
  if (pane.top > pane.current) pane.top = pane.current;
  if (pane.top < 0) pane.top = 0;
  // Scrolls just far enough to show the current item on the last row: with 10 rows, top 3 and
  // current 25, top becomes 16.
  if (pane.top <= pane.current - g.rows) pane.top = static_cast<int16_t>(pane.current - g.rows + 1);

  // The box goes first because it leaves the viewport on the items, where PaintRows needs it.
  DrawPaneBox(pane);
  PaintRows(pane);
}

void DrawPaneBox(const ListPane& pane) {
  const int width = BoxWidth(pane);
  const int height = BoxHeight(pane);
  TextAttr = ListState.colors.frame;
  SetViewportToBox(pane);
  DrawBox(kSingleLines, width, height);
  if (pane.header != nullptr) {
    // Sets the intensity bit, so the header is the bright form of the frame colour.
    TextAttr = static_cast<uint8_t>(ListState.colors.frame | 0x08);
    SetWritePos(1, 2);
    PutLimited(pane.header, width - 2);
    TextAttr = ListState.colors.frame;
  }
  // The fresh border has wiped any hints, so the record must be cleared too; otherwise they would
  // be taken as shown and not written. The one set of flags describes this pane's box from here
  // on.
  ListState.hint_flags = 0;
  ListState.hint_owner = &pane;
  if (pane.current >= 0) {
    UpdateItemHints(pane);
  } else {
    UpdateViewHints(pane);
  }
}

namespace {

// Shows or removes one hint so that the border matches its condition;
// writes nothing when it already does.
void SyncHint(uint8_t bit, bool wanted, const char* text, int row, int column, int erase_cells) {
  if (text == nullptr) return;
  const bool shown = (ListState.hint_flags & bit) != 0;
  if (wanted && !shown) {
    PutAt(row, column, text);
    ListState.hint_flags = static_cast<uint8_t>(ListState.hint_flags | bit);
  } else if (!wanted && shown) {
    LineAt(row, column, erase_cells);
    ListState.hint_flags = static_cast<uint8_t>(ListState.hint_flags & ~bit);
  }
}

void PutStatusLine(const ListPane& pane, int bottom_row) {
  const char* status = pane.status;
  SetWritePos(bottom_row, 2);
  const char* mark = std::strchr(status, static_cast<char>(kStatusNumberMark));
  // current counts from 0 and the display from 1. With current 4 and count 20, a text of "Item ",
  // the mark and " of " reads "Item 5 of 20"; without a mark the number comes first and the text
  // follows it.
  const auto number = static_cast<uint16_t>(pane.current + 1);
  if (mark != nullptr) {
    for (const char* p = status; p < mark; ++p) PutChar(static_cast<uint8_t>(*p));
    PutNumber(number);
    PutString(mark + 1);
  } else {
    PutNumber(number);
    PutString(status);
  }
  PutNumber(static_cast<uint16_t>(pane.count));
  // Covers the digits a longer number left behind.
  PutRun(kSingleLines.horizontal, 4);
}

}  // namespace

void UpdateItemHints(const ListPane& pane) {
  const int right_border = BoxWidth(pane);
  const int bottom_row = BoxHeight(pane);
  const int rows = GeometryOf(pane).rows;
  TextAttr = ListState.colors.frame;
  SetViewportToBox(pane);
  if (pane.status != nullptr) PutStatusLine(pane, bottom_row);

  // Home depends on the cursor but PgUp on scrolling, so on the first page Home can stand alone,
  // still in its column left of the space for PgUp.
  const int home_column = FirstHintColumn(right_border, pane.hint_home, pane.hint_pgup);
  SyncHint(kHintHome, pane.current > 0, pane.hint_home, 1, home_column, Length(pane.hint_home) + 1);
  SyncHint(kHintPgUp, pane.top > 0, pane.hint_pgup, 1, right_border - Length(pane.hint_pgup),
           Length(pane.hint_pgup));
  const int end_column = FirstHintColumn(right_border, pane.hint_end, pane.hint_pgdn);
  SyncHint(kHintEnd, pane.current < pane.count - 1, pane.hint_end, bottom_row, end_column,
           Length(pane.hint_end));
  // With 30 items and 18 rows, PgDn goes at top 12, since 12 + 18 reaches the count, while End
  // stays until the cursor is on the last item.
  SyncHint(kHintPgDn, pane.top + rows < pane.count, pane.hint_pgdn, bottom_row,
           right_border - Length(pane.hint_pgdn), Length(pane.hint_pgdn));
  LeaveAtItems(pane);
}

namespace {

// One pair of hints written or removed as a group: "Home" line "PgUp" or
// "End" line "PgDn".
void SyncViewPair(uint8_t test_bit, uint8_t both_bits, bool wanted, const char* first,
                  const char* second, int row, int right_border) {
  if (first == nullptr && second == nullptr) return;
  const int column = right_border - Length(first) - Length(second) - 1;
  // One bit is tested for the pair, but both are set or cleared, so a later UpdateItemHints finds
  // each hint recorded separately.
  const bool shown = (ListState.hint_flags & test_bit) != 0;
  if (wanted && !shown) {
    SetWritePos(row, column);
    PutString(TextOrEmpty(first));
    PutChar(kSingleLines.horizontal);
    PutString(TextOrEmpty(second));
    ListState.hint_flags = static_cast<uint8_t>(ListState.hint_flags | both_bits);
  } else if (!wanted && shown) {
    LineAt(row, column, Length(first) + Length(second) + 1);
    ListState.hint_flags = static_cast<uint8_t>(ListState.hint_flags & ~both_bits);
  }
}

}  // namespace

// Used when no item is current: only scrolling matters, so both hints of a pair share one
// condition.
void UpdateViewHints(const ListPane& pane) {
  const int right_border = BoxWidth(pane);
  const int bottom_row = BoxHeight(pane);
  const int rows = GeometryOf(pane).rows;
  TextAttr = ListState.colors.frame;
  SetViewportToBox(pane);
  SyncViewPair(kHintPgUp, kHintHome | kHintPgUp, pane.top > 0, pane.hint_home, pane.hint_pgup, 1,
               right_border);
  SyncViewPair(kHintPgDn, kHintPgDn | kHintEnd, pane.top + rows < pane.count, pane.hint_end,
               pane.hint_pgdn, bottom_row, right_border);
  LeaveAtItems(pane);
}

void PaintRows(const ListPane& pane) {
  const uint8_t saved = TextAttr;
  const int rows = GeometryOf(pane).rows;
  int i = 0;
  for (; i < rows && pane.top + i < pane.count; ++i) DrawItemRow(pane, pane.top + i);
  // Rows below the last item are overwritten as well, which removes text left from an earlier
  // page.
  TextAttr = ListState.colors.empty;
  for (; i < rows; ++i) PutField("", i + 1, 1, ListState.pane_width);
  TextAttr = saved;
}

void DrawCurrentNormal(const ListPane& pane) {
  // With no current item there is no bar to take off.
  if (pane.current < 0 || pane.current >= pane.count) return;
  DrawItemRow(pane, pane.current);
}

void DrawCurrentHighlighted(const ListPane& pane) {
  if (pane.current < 0 || pane.current >= pane.count) {
    UpdateViewHints(pane);
    return;
  }
  const uint8_t saved = TextAttr;
  const uint8_t highlight = ListState.colors.highlight;
  uint8_t colour = highlight;
  const uint8_t mark = pane.marks != nullptr ? pane.marks[pane.current] : 0;
  if (mark == 1 || mark == 2) {
    if (GetVideoMode() == 7) {
      // Blinking bright text: the only way a marked bar differs on a
      // monochrome screen.
      colour = mark == 1 ? 0x8F : 0x89;
    } else {
      const uint8_t m = mark == 1 ? ListState.colors.mark1 : ListState.colors.mark2;
      // The mark's background becomes the text colour on the bar: highlight 70h with mark 4Fh
      // gives 74h. A mark on background 1 keeps the plain highlight.
      if ((m >> 4) != 1) colour = static_cast<uint8_t>((highlight & 0xF0) | (m >> 4));
    }
  }
  const int last = pane.top + GeometryOf(pane).rows - 1;
  TextAttr = colour;
  PutField(ItemText(pane, pane.current, last), pane.current - pane.top + 1, 1,
           ListState.pane_width);
  TextAttr = saved;
  UpdateItemHints(pane);
}

void ErrorBeep() {
  Sound(300, 4);
  // Drops the keys typed ahead, so those pressed before the beep are not acted on after it.
  // PollKey returns 0 once none waits.
  while (PollKey() != 0) {
  }
}
