// The direct path: character/attribute words stored straight into text video
// memory inside the Viewport, with its own write position, wrapping and
// one-line scrolling. Nothing is ever written outside the Viewport.
#pragma once
#include <cstdint>

void SetViewport(int left, int top, int right, int bottom);
void SetWritePos(int row, int column);  // relative to the Viewport, 1-based
void PutCell(uint8_t character);
void PutChar(uint8_t character);
void PutRun(uint8_t character, int count);  // count PutChar calls; none below 1
int PutString(const char* text);
void PutNumber(uint16_t value);
void PutField(const char* text, int row, int column, int width);
void ScrollViewportUp();
void ScrollViewportDown();
void ClearViewport();

// One cell moved between video memory (a byte offset in the Viewport's video
// segment) and the caller under the same retrace rule as the stores above;
// the text panels save and restore the screen with these.
uint16_t ReadCellSynced(uint16_t offset);
void WriteCellSynced(uint16_t offset, uint16_t word);
