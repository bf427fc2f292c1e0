// The code page 437 line characters the toolkit's frames are made of, and
// the box drawn with them on the edges of the Viewport: the double frame of
// the pick list and of the text panels, and the single-line pane boxes.
#pragma once
#include <cstdint>

struct BoxLines {
  uint8_t top_left;
  uint8_t top_right;
  uint8_t bottom_left;
  uint8_t bottom_right;
  uint8_t horizontal;
  uint8_t vertical;
};

inline constexpr BoxLines kDoubleLines = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
inline constexpr BoxLines kSingleLines = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};

// Draws the border of a width x height box from the Viewport's top left
// cell in TextAttr, through the direct path; the cells inside are left as
// they are. The bottom right corner is stored without moving the write
// position, which stays on that corner, inside the box.
void DrawBox(const BoxLines& lines, int width, int height);
