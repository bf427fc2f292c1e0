// The direct path: character/attribute words stored into text video memory
// at the Viewport's write offset, without moving the cursor. Rows and
// columns kept in the Viewport are 0-based for the corners and 1-based for
// the write position, as the BIOS scroll registers and the callers use them.
#include "toolkit/direct_output.h"

#include "platform/pc/interrupts.h"
#include "platform/pc/ports.h"
#include "platform/pc/video.h"
#include "toolkit/screen_state.h"

namespace {

// A status port that never toggles (no colour adapter behind it) must not
// hang the output: after this many reads the store goes ahead anyway.
constexpr int kRetraceReadLimit = 1000;

int LeftColumn() { return Viewport.origin & 0xFF; }           // 0-based
int TopRow() { return Viewport.origin >> 8; }                 // 0-based
int RightColumn() { return Viewport.far_corner & 0xFF; }      // 0-based
int BottomRow() { return Viewport.far_corner >> 8; }          // 0-based
int WriteColumn() { return Viewport.write_position & 0xFF; }  // 1-based
int WriteRow() { return Viewport.write_position >> 8; }       // 1-based

uint8_t Low8(int value) { return static_cast<uint8_t>(value & 0xFF); }

// The wrap rule on absolute 1-based coordinates: past the right edge goes
// to the first column of the next row; below the bottom edge stays on the
// bottom row and scrolls the Viewport up one line.
void MoveTo(int row, int column) {
  if (column > RightColumn() + 1) {
    column = LeftColumn() + 1;
    ++row;
  }
  if (row > BottomRow() + 1) {
    row = BottomRow() + 1;
    ScrollViewportUp();
  }
  Viewport.write_position = static_cast<uint16_t>(Low8(row) << 8 | Low8(column));
  Viewport.write_offset = static_cast<uint16_t>(((row - 1) * Viewport.columns + (column - 1)) * 2);
}

bool InsideViewport() {
  const int column = WriteColumn() - 1;
  const int row = WriteRow() - 1;
  return column >= LeftColumn() && column <= RightColumn() && row >= TopRow() && row <= BottomRow();
}

// On a colour adapter a store outside the horizontal retrace shows as snow:
// wait for a retrace in progress to end, then store at the start of the next.
void StoreCell(uint16_t word) { WriteCellSynced(Viewport.write_offset, word); }

void Scroll(bool up, uint8_t lines) {
  const uint8_t top = Low8(TopRow()), left = Low8(LeftColumn());
  const uint8_t bottom = Low8(BottomRow()), right = Low8(RightColumn());
  if (up)
    platform::VideoScrollUp(lines, TextAttr, top, left, bottom, right);
  else
    platform::VideoScrollDown(lines, TextAttr, top, left, bottom, right);
}

}  // namespace

namespace {
// The retrace rule for one cell at a byte offset of the Viewport's video
// segment: with a retrace port, wait while a retrace is in progress, then,
// with interrupts off, for the next one to begin, and move the cell then.
// Mode 7 (port 0) moves at once.
template <typename Move>
void MoveCellSynced(Move move) {
  const uint16_t port = Viewport.retrace_port;
  if (port == 0) {
    move();
    return;
  }
  for (int reads = 0; reads < kRetraceReadLimit && (platform::PortIn(port) & 1) != 0; ++reads) {
  }
  platform::DisableInterrupts();
  for (int reads = 0; reads < kRetraceReadLimit && (platform::PortIn(port) & 1) == 0; ++reads) {
  }
  move();
  platform::EnableInterrupts();
}
}  // namespace

uint16_t ReadCellSynced(uint16_t offset) {
  uint16_t word = 0;
  MoveCellSynced([&] { word = platform::VideoMemoryReadWord(Viewport.video_segment, offset); });
  return word;
}

void WriteCellSynced(uint16_t offset, uint16_t word) {
  MoveCellSynced([&] { platform::VideoMemoryWriteWord(Viewport.video_segment, offset, word); });
}

void SetViewport(int left, int top, int right, int bottom) {
  Viewport.origin = static_cast<uint16_t>(Low8(top - 1) << 8 | Low8(left - 1));
  Viewport.far_corner = static_cast<uint16_t>(Low8(bottom - 1) << 8 | Low8(right - 1));
  const platform::VideoModeInfo info = platform::VideoGetMode();
  Viewport.columns = info.columns;
  if (info.mode == 7) {
    Viewport.video_segment = platform::kMonoSegment;
    Viewport.retrace_port = 0;
  } else {
    Viewport.video_segment = platform::kColourSegment;
    Viewport.retrace_port = platform::kColourStatusPort;
  }
}

void SetWritePos(int row, int column) { MoveTo(TopRow() + row, LeftColumn() + column); }

void PutCell(uint8_t character) {
  // A position past the right edge (after a write in the last column) or
  // set below or left of the Viewport is not a cell of the Viewport.
  if (!InsideViewport()) return;
  StoreCell(static_cast<uint16_t>(TextAttr << 8 | character));
}

void PutChar(uint8_t character) {
  if (WriteColumn() > RightColumn() + 1) MoveTo(WriteRow(), WriteColumn());
  PutCell(character);
  if (WriteColumn() <= RightColumn() + 1) {
    Viewport.write_position = static_cast<uint16_t>(Viewport.write_position + 1);
    Viewport.write_offset = static_cast<uint16_t>(Viewport.write_offset + 2);
  }
}

void PutRun(uint8_t character, int count) {
  for (int i = 0; i < count; ++i) PutChar(character);
}

int PutString(const char* text) {
  if (text == nullptr) return 0;
  int length = 0;
  for (; text[length] != '\0'; ++length) PutChar(static_cast<uint8_t>(text[length]));
  return length;
}

void PutNumber(uint16_t value) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  while (count > 0) PutChar(static_cast<uint8_t>(digits[--count]));
}

void PutField(const char* text, int row, int column, int width) {
  SetWritePos(row, column);
  // The field's cell count is an 8-bit quantity; a width below 2 has no
  // cells at all.
  int cells = width - 2;
  if (cells < 0) cells = 0;
  if (cells > 255) cells = 255;
  int written = 0;
  if (text != nullptr)
    for (; written < cells && text[written] != '\0'; ++written)
      PutChar(static_cast<uint8_t>(text[written]));
  for (; written < cells; ++written) PutChar(' ');
}

void ScrollViewportUp() { Scroll(true, 1); }
void ScrollViewportDown() { Scroll(false, 1); }
void ClearViewport() { Scroll(true, 0); }
