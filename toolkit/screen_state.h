// The toolkit's screen state: the current attribute, the direct path's
// Viewport and what start-up found. There is exactly one screen.
#pragma once
#include <cstdint>

// Current attribute: background in bits 4-6 (bit 7 blink), foreground in
// bits 0-3 (bit 3 intensity). Used by every write of both output paths.
extern uint8_t TextAttr;
extern uint8_t StartMode;  // video mode found at start-up
extern uint8_t StartAttr;  // attribute of the bottom-left cell at start-up

// The direct path's rectangle and write position. Origin and far corner keep
// the BIOS scroll registers' order: column in the low byte, row in the high
// byte, both 0-based. A caller drawing over someone else's drawing may save
// the whole record and put it back.
struct ViewportState {
  uint16_t origin = 0x0000;
  uint16_t far_corner = 0x184F;  // column 79, row 24
  uint8_t columns = 80;
  uint16_t video_segment = 0xB800;
  uint16_t retrace_port = 0x03DA;
  uint16_t write_offset = 0;  // (row * columns + column) * 2, 0-based
  // Column (1-based) low byte, row (1-based) high byte; starts on the cell
  // of write offset 0, the top-left corner.
  uint16_t write_position = 0x0101;
};
extern ViewportState Viewport;

// Puts every item above back to its state before start-up (tests).
void ResetScreenState();
