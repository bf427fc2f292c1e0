/*
 * Draws the top edge, the sides row by row, then the bottom edge; right-hand cells use PutCell
 * because PutChar would move the write position past them.
 */
#include "toolkit/box_drawing.h"

#include "toolkit/direct_output.h"

void DrawBox(const BoxLines& lines, int width, int height) {
  SetWritePos(1, 1);
  PutChar(lines.top_left);
  PutRun(lines.horizontal, width - 2);
  PutCell(lines.top_right);
  for (int row = 2; row < height; ++row) {
    SetWritePos(row, 1);
    PutCell(lines.vertical);
    SetWritePos(row, width);
    PutCell(lines.vertical);
  }
  SetWritePos(height, 1);
  PutChar(lines.bottom_left);
  PutRun(lines.horizontal, width - 2);
  PutCell(lines.bottom_right);
}
