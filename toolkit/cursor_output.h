// The cursor path: output at the hardware cursor through the video BIOS,
// cursor position and shape, and blanking. Rows and columns count from 1.
#pragma once
#include <cstdint>

uint8_t GetVideoMode();
int SetCursor(int row, int column);
int GetCursor();  // row << 8 | column
void SetColor(int foreground, int background);
void ClearScreen();
void ClearRect(int top, int left, int bottom, int right);
int PutCharTty(int character);
int PutStringTty(const char* text);
void HideCursor();
void ShowCursor();
int GetCursorShape();  // start << 8 | end
void SetCursorShape(int start_line, int end_line);
uint8_t ReadAttrAtCursor();
int PutCharKeepAttr(int character);
