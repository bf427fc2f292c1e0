// A small program on the toolkit for the end-to-end tests, started through
// the same start-up and exit sequence as the real programs. Its first
// argument chooses what it does:
//
//   draw      box characters, the triangles 10h/11h, a cell holding 1Bh,
//             several attributes; the cursor at row 6, column 11; then
//             waits for Esc and ends with 0
//   keys      shows each KeyCode read with WaitKey as "LAST xxxx" on row 2
//             and appends it to the history below; two Esc in a row end
//   navkeys   the same with WaitNavKey
//   fatal     shows "FATAL ON KEY", and at the first key calls FatalError
//   cursor    the cursor at row 3, column 5 as an underline (6-7); each key
//             steps on: "STEP 2" block (0-7), "STEP 3" hidden, "STEP 4"
//             shown again; Esc ends
//   beep      each key sounds a 300 Hz tone for 4 ticks and shows "BEEPS n";
//             Esc ends
//   wait      waits for keys forever (ended by a signal)
//   one-cell  fills the screen in many colours, then changes one cell per
//             key press; Esc ends
#include <cstring>

#include "toolkit/break_control.h"
#include "toolkit/cursor_output.h"
#include "toolkit/direct_output.h"
#include "toolkit/keys.h"
#include "toolkit/program_start.h"
#include "toolkit/screen_state.h"
#include "toolkit/timing.h"

namespace {

void Text(int row, int column, uint8_t attribute, const char* text) {
  TextAttr = attribute;
  SetWritePos(row, column);
  PutString(text);
}

void Cells(int row, int column, uint8_t attribute, const uint8_t* characters, int count) {
  TextAttr = attribute;
  SetWritePos(row, column);
  for (int i = 0; i < count; ++i) PutChar(characters[i]);
}

void FormatHex(KeyCode key, char* out) {  // out holds 5 bytes
  const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) out[i] = digits[(key >> (12 - 4 * i)) & 0xF];
  out[4] = '\0';
}

void StartScreen() {
  MaskBreak();
  SetColor(7, 1);
  ClearScreen();
}

int Draw() {
  StartScreen();
  const uint8_t frame[] = {0xC9, 0xCD, 0xCD, 0xBB, 0xDA, 0xC4, 0xBF};  // ╔══╗┌─┐
  Cells(1, 1, 0x17, frame, sizeof frame);
  const uint8_t marks[] = {0x10, 0x11, 0x1B, 0xFF, 0x18};  // ► ◄ ← blank ↑
  Cells(2, 1, 0x4F, marks, sizeof marks);
  Text(3, 1, 0x9E, "BLINK");
  Text(4, 1, 0x70, "INVERSE");
  Text(5, 1, 0x0A, "GREEN");
  Text(5, 10, 0x17, "READY");
  SetCursor(6, 11);
  while (WaitKey() != kKeyEsc) {
  }
  return 0;
}

int Keys(bool navigation) {
  StartScreen();
  Text(1, 1, 0x17, navigation ? "NAVKEYS" : "KEYS");
  SetViewport(1, 4, 80, 24);
  SetWritePos(1, 1);
  KeyCode previous = 0;
  for (;;) {
    KeyCode key = navigation ? WaitNavKey() : WaitKey();
    char hex[5];
    FormatHex(key, hex);
    // The history goes on at the direct path's write position.
    ViewportState history = Viewport;
    SetViewport(1, 1, 80, 25);
    char last[16] = "LAST ";
    std::strcat(last, hex);
    PutField(last, 2, 1, 11);
    Viewport = history;
    PutChar(' ');
    PutString(hex);
    if (key == kKeyEsc && previous == kKeyEsc) return 0;
    previous = key;
  }
}

int CursorShapes() {
  StartScreen();
  SetCursor(3, 5);
  SetCursorShape(6, 7);
  Text(1, 1, 0x17, "STEP 1");
  for (int step = 2;; ++step) {
    if (WaitKey() == kKeyEsc) return 0;
    if (step == 2) SetCursorShape(0, 7);
    if (step == 3) HideCursor();
    if (step == 4) ShowCursor();
    const char label[] = {'S', 'T', 'E', 'P', ' ', static_cast<char>('0' + step % 10), '\0'};
    Text(1, 1, 0x17, label);
  }
}

int Beep() {
  StartScreen();
  Text(1, 1, 0x17, "BEEPS 0");
  for (int beeps = 1;; ++beeps) {
    if (WaitKey() == kKeyEsc) return 0;
    Sound(300, 4);
    const char label[] = {'B', 'E', 'E', 'P', 'S', ' ', static_cast<char>('0' + beeps % 10), '\0'};
    Text(1, 1, 0x17, label);
  }
}

int Fatal() {
  StartScreen();
  Text(1, 1, 0x17, "FATAL ON KEY");
  WaitKey();
  FatalError("Probe failed in\n");
}

int WaitForever() {
  StartScreen();
  Text(1, 1, 0x17, "WAITING");
  for (;;) WaitKey();
}

int OneCell() {
  StartScreen();
  // A busy first screen: every cell its own character and colour pair.
  SetWritePos(1, 1);
  for (int i = 0; i < 80 * 25; ++i) {
    TextAttr = static_cast<uint8_t>((i * 7) & 0x7F);
    PutChar(static_cast<uint8_t>('A' + i % 26));
  }
  Text(1, 1, 0x17, "READY");
  uint8_t counter = '0';
  for (;;) {
    KeyCode key = WaitKey();
    if (key == kKeyEsc) return 0;
    counter = counter == '9' ? '0' : static_cast<uint8_t>(counter + 1);
    TextAttr = 0x1E;
    SetWritePos(13, 40);
    PutCell(counter);
  }
}

int ProbeMain(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "draw";
  if (std::strcmp(mode, "draw") == 0) return Draw();
  if (std::strcmp(mode, "keys") == 0) return Keys(false);
  if (std::strcmp(mode, "navkeys") == 0) return Keys(true);
  if (std::strcmp(mode, "cursor") == 0) return CursorShapes();
  if (std::strcmp(mode, "beep") == 0) return Beep();
  if (std::strcmp(mode, "fatal") == 0) return Fatal();
  if (std::strcmp(mode, "wait") == 0) return WaitForever();
  if (std::strcmp(mode, "one-cell") == 0) return OneCell();
  FatalError("Unknown probe mode in\n");
}

}  // namespace

int main(int argc, char** argv) { ProgramStart(argc, argv, ProbeMain); }
