// The cursor path: everything here goes through the video BIOS on display
// page 0 and moves or reads the hardware cursor.
#include "toolkit/cursor_output.h"

#include "platform/pc/video.h"
#include "toolkit/break_control.h"
#include "toolkit/screen_state.h"

namespace {

constexpr uint8_t kPage = 0;

// Graphics modes (4 and up, other than 7) blank with attribute 0: the BIOS
// would take the fill byte as pixel colours there.
uint8_t FillAttr(uint8_t mode) { return (mode >= 4 && mode != 7) ? 0 : TextAttr; }

uint8_t Low8(int value) { return static_cast<uint8_t>(value & 0xFF); }

void Clear(int top, int left, int bottom, int right) {
  const uint8_t mode = GetVideoMode();
  platform::VideoScrollUp(0, FillAttr(mode), Low8(top - 1), Low8(left - 1), Low8(bottom - 1),
                          Low8(right - 1));
}

}  // namespace

uint8_t GetVideoMode() { return platform::VideoGetMode().mode; }

int SetCursor(int row, int column) {
  platform::VideoSetCursorPosition(kPage, Low8(row - 1), Low8(column - 1));
  return 0;
}

int GetCursor() {
  const platform::CursorInfo cursor = platform::VideoGetCursor(kPage);
  return (cursor.row + 1) << 8 | (cursor.column + 1);
}

void SetColor(int foreground, int background) { TextAttr = Low8(background * 16 + foreground); }

void ClearScreen() {
  const platform::VideoModeInfo info = platform::VideoGetMode();
  Clear(1, 1, platform::kScreenRows, info.columns);
}

void ClearRect(int top, int left, int bottom, int right) { Clear(top, left, bottom, right); }

int PutCharTty(int character) {
  PollBreak();
  const uint8_t byte = Low8(character);
  switch (byte) {
    case 0x0A:
      platform::VideoTeletype(0x0D, kPage, TextAttr);
      platform::VideoTeletype(0x0A, kPage, TextAttr);
      break;
    case 0x07:
    case 0x08:
    case 0x0D:
      platform::VideoTeletype(byte, kPage, TextAttr);
      break;
    default:
      // Teletype output keeps the cell's attribute in text modes, so the
      // character is first written in TextAttr where the cursor stands.
      platform::VideoWriteCharAttr(byte, kPage, TextAttr, 1);
      platform::VideoTeletype(byte, kPage, TextAttr);
      break;
  }
  return character;
}

int PutStringTty(const char* text) {
  if (text == nullptr) return 0;
  int count = 0;
  for (; text[count] != '\0'; ++count) PutCharTty(static_cast<unsigned char>(text[count]));
  return count;
}

void HideCursor() {
  const platform::CursorInfo cursor = platform::VideoGetCursor(kPage);
  platform::VideoSetCursorShape(static_cast<uint8_t>(cursor.start_line | 0x20), cursor.end_line);
}

void ShowCursor() {
  const platform::CursorInfo cursor = platform::VideoGetCursor(kPage);
  platform::VideoSetCursorShape(static_cast<uint8_t>(cursor.start_line & 0x1F),
                                static_cast<uint8_t>(cursor.end_line & 0x1F));
}

int GetCursorShape() {
  const platform::CursorInfo cursor = platform::VideoGetCursor(kPage);
  return cursor.start_line << 8 | cursor.end_line;
}

void SetCursorShape(int start_line, int end_line) {
  platform::VideoSetCursorShape(Low8(start_line), Low8(end_line));
}

uint8_t ReadAttrAtCursor() { return static_cast<uint8_t>(platform::VideoReadCharAttr(kPage) >> 8); }

int PutCharKeepAttr(int character) {
  PollBreak();
  platform::VideoWriteChar(Low8(character), kPage, 1);
  return character;
}
