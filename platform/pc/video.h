// The video adapter: text-mode cell memory and the BIOS video services
// (INT 10h) that the toolkit uses. Rows and columns here are 0-based, as the
// BIOS registers carry them. Only display page 0 is shown.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr uint16_t kColourSegment = 0xB800;  // colour text memory
constexpr uint16_t kMonoSegment = 0xB000;    // monochrome text memory
constexpr uint16_t kColourStatusPort = 0x03DA;

struct VideoModeInfo {  // function 0Fh: AL, AH, BH
  uint8_t mode;
  uint8_t columns;
  uint8_t page;
};

struct CursorInfo {  // function 03h: DH, DL, CH, CL
  uint8_t row;
  uint8_t column;
  uint8_t start_line;
  uint8_t end_line;
};

// Function 1Bh. al is 1Bh on a VGA BIOS; static_table then points at the
// static functionality table, whose first three bytes are the mode bitmap
// (bit m mod 8 of byte m div 8 set when mode m is supported).
struct VideoFunctionality {
  uint8_t al;
  uint8_t state[64];
  const uint8_t* static_table;
};

VideoModeInfo VideoGetMode();                                            // 0Fh
void VideoSetMode(uint8_t mode);                                         // 00h
void VideoSetCursorShape(uint8_t start_line, uint8_t end_line);          // 01h
void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column);  // 02h
CursorInfo VideoGetCursor(uint8_t page);                                 // 03h
void VideoSelectPage(uint8_t page);                                      // 05h
// 06h and 07h: scroll the window (inclusive corners) by lines; 0 lines, or
// more than the window holds, blanks it. New lines take fill_attr.
void VideoScrollUp(uint8_t lines, uint8_t fill_attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right);
void VideoScrollDown(uint8_t lines, uint8_t fill_attr, uint8_t top, uint8_t left, uint8_t bottom,
                     uint8_t right);
uint16_t VideoReadCharAttr(uint8_t page);  // 08h: attribute << 8 | character
void VideoWriteCharAttr(uint8_t character, uint8_t page, uint8_t attr,
                        uint16_t count);  // 09h, the cursor does not move
void VideoWriteChar(uint8_t character, uint8_t page, uint16_t count);  // 0Ah
void VideoSetBorder(uint8_t colour);                                   // 0Bh, BH = 0
void VideoTeletype(uint8_t character, uint8_t page, uint8_t colour);   // 0Eh
uint8_t VideoEgaInfo(uint8_t bl);            // 12h with BL = 10h: BL back (unchanged: no EGA)
VideoFunctionality VideoGetFunctionality();  // 1Bh, BX = 0
uint8_t VideoBorderColour();                 // last colour set by 0Bh (for tests)

// Text video memory, byte and word access at segment:offset. Memory that
// the adapter does not have reads as FFh and ignores writes.
uint8_t VideoMemoryReadByte(uint16_t segment, uint16_t offset);
void VideoMemoryWriteByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t VideoMemoryReadWord(uint16_t segment, uint16_t offset);
void VideoMemoryWriteWord(uint16_t segment, uint16_t offset, uint16_t value);

}  // namespace platform
