// The video adapter and its BIOS services. The adapter is a VGA (colour
// settings: both text memories, every mode) or a monochrome adapter (only
// B000h memory and mode 7). The BIOS keeps mode, columns, cursor and page in
// the BIOS data area, as a real one does; the cell memory is the truth that
// the backends draw.
#include "platform/pc/video.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/backend.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine_parts.h"

namespace platform {
namespace {

// Room for eight 80-column pages of 1000h bytes each. The 25 rows of such a page use 4000 of its
// 4096 bytes.
constexpr uint32_t kColourMemoryBytes = 0x8000;  // B800:0000-7FFF
constexpr uint32_t kMonoMemoryBytes = 0x1000;    // B000:0000-0FFF

uint8_t colour_memory[kColourMemoryBytes];
uint8_t mono_memory[kMonoMemoryBytes];
// Set by VideoReset and read wherever the two adapters differ: which modes are accepted, whether
// B800h memory exists, and whether pages other than 0 can be addressed.
bool mono_adapter = false;
uint8_t border_colour = 0;

// The static functionality table of a VGA BIOS: modes 00h-07h, 0Dh-0Fh and
// 10h-13h.
const uint8_t kVgaStaticTable[16] = {0xFF, 0xE0, 0x0F, 0, 0, 0, 0, 0x07};

bool IsTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

uint8_t CurrentMode() { return BiosDataReadByte(kBdaVideoMode); }

// A column count of 0 or above 80 in the BIOS data area counts as 80, so the cell arithmetic below
// does not work with a width of zero or one wider than the screen.
uint8_t CurrentColumns() {
  uint16_t columns = BiosDataReadWord(kBdaVideoColumns);
  return static_cast<uint8_t>(columns == 0 || columns > 80 ? 80 : columns);
}

// The one place that decides which memory exists. B000h answers on both adapters, B800h only on
// the colour one. For any other segment the result is null with *size 0, and the byte accessors
// turn that into FFh on a read and nothing on a write.
uint8_t* SegmentMemory(uint16_t segment, uint32_t* size) {
  if (segment == kMonoSegment) {
    *size = kMonoMemoryBytes;
    return mono_memory;
  }
  if (segment == kColourSegment && !mono_adapter) {
    *size = kColourMemoryBytes;
    return colour_memory;
  }
  *size = 0;
  return nullptr;
}

// Follows the mode in the BIOS data area and not mono_adapter, because a colour adapter set to
// mode 7 also displays from B000h.
uint16_t DisplaySegment() { return CurrentMode() == 7 ? kMonoSegment : kColourSegment; }

uint32_t PageBytes() { return CurrentColumns() == 40 ? 0x0800 : 0x1000; }

// Offset of a cell of a page in the displayed memory.
uint32_t CellOffset(uint8_t page, int row, int column) {
  // A cell takes two bytes, character then attribute. In 80 columns, page 1, row 2, column 3 is
  // 1000h + (2 * 80 + 3) * 2 = 1000h + 146h = 1146h.
  return page * PageBytes() + static_cast<uint32_t>((row * CurrentColumns() + column) * 2);
}

uint16_t ReadCell(uint8_t page, int row, int column) {
  return VideoMemoryReadWord(DisplaySegment(),
                             static_cast<uint16_t>(CellOffset(page, row, column)));
}

void WriteCell(uint8_t page, int row, int column, uint16_t word) {
  VideoMemoryWriteWord(DisplaySegment(), static_cast<uint16_t>(CellOffset(page, row, column)),
                       word);
}

// Monochrome memory holds a single page, so every page number becomes 0 there. Elsewhere the low
// three bits count, and page 9 is taken as page 1. This keeps the index into the eight cursor
// words in range.
uint8_t ClampPage(uint8_t page) {
  if (mono_adapter || CurrentMode() == 7) return 0;
  return static_cast<uint8_t>(page & 7);
}

// Each page has its own cursor word, row in the high byte and column in the low one: row 5, column
// 10 is stored as 050Ah.
void SetCursorWord(uint8_t page, uint8_t row, uint8_t column) {
  BiosDataWriteWord(static_cast<uint16_t>(kBdaCursorPositions + 2 * ClampPage(page)),
                    static_cast<uint16_t>(row << 8 | column));
}

// One line of the screen scrolled by the BIOS: rows top..bottom, columns
// left..right of the active page, clamped to the screen.
void Scroll(bool up, uint8_t lines, uint8_t fill_attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
  const int columns = CurrentColumns();
  const int last_row = kScreenRows - 1;
  // Corners beyond the screen are pulled in, so a bottom of 255 means row 24. A window whose
  // corners are the wrong way round after that is left as it is.
  int t = std::min<int>(top, last_row), b = std::min<int>(bottom, last_row);
  int l = std::min<int>(left, columns - 1), r = std::min<int>(right, columns - 1);
  if (t > b || l > r) return;
  const uint8_t page = BiosDataReadByte(kBdaActivePage);
  const int height = b - t + 1;
  // Zero lines, or at least the window's height, makes count equal to the height. No row then has
  // a source inside the window, and the whole of it is blanked.
  const int count = (lines == 0 || lines >= height) ? height : lines;
  const uint16_t blank = static_cast<uint16_t>(fill_attr << 8 | 0x20);
  if (up) {
    // Going up, rows are filled from the top, so each source row is read before it is overwritten.
    // With rows 5 to 10 and count 2, row 5 takes row 7, row 8 takes row 10, and rows 9 and 10
    // become blank.
    for (int row = t; row <= b; ++row)
      for (int col = l; col <= r; ++col)
        WriteCell(page, row, col, row + count <= b ? ReadCell(page, row + count, col) : blank);
  } else {
    // Going down, the order is reversed for the same reason: from the top, the first row copied
    // would be repeated down the window.
    for (int row = b; row >= t; --row)
      for (int col = l; col <= r; ++col)
        WriteCell(page, row, col, row - count >= t ? ReadCell(page, row - count, col) : blank);
  }
}

}  // namespace

void VideoReset(bool mono, uint8_t start_attr) {
  // Must come before VideoSetMode, which accepts or refuses the mode by the adapter. Mode 7 passes
  // on both, mode 3 only on the colour one.
  mono_adapter = mono;
  // Both memories start as FFh, the value absent memory reads as. The mode set below then clears
  // the displayed one, so the other still reads FFh until something writes to it.
  std::memset(colour_memory, 0xFF, sizeof colour_memory);
  std::memset(mono_memory, 0xFF, sizeof mono_memory);
  border_colour = 0;
  VideoSetMode(mono ? 7 : 3);
  // Whatever the screen held before the program: blanks in the start colour.
  const uint16_t blank = static_cast<uint16_t>(start_attr << 8 | 0x20);
  for (int row = 0; row < kScreenRows; ++row)
    for (int col = 0; col < kScreenColumns; ++col) WriteCell(0, row, col, blank);
}

VideoModeInfo VideoGetMode() {
  return {CurrentMode(), CurrentColumns(), BiosDataReadByte(kBdaActivePage)};
}

void VideoSetMode(uint8_t requested) {
  // Bit 7 of the requested mode asks for the memory to be kept: 83h sets mode 3 and leaves the
  // cells alone. A refused mode returns before anything is changed.
  const bool keep_memory = (requested & 0x80) != 0;
  const uint8_t mode = static_cast<uint8_t>(requested & 0x7F);
  if (mono_adapter && mode != 7) return;  // a monochrome adapter shows mode 7 only
  if (!mono_adapter && mode > 0x13) return;
  if (!mono_adapter && mode >= 8 && mode <= 0x0C) return;
  // Stored before the memory is cleared, because DisplaySegment reads it back to find which memory
  // the new mode shows.
  BiosDataWriteByte(kBdaVideoMode, mode);
  const bool narrow =
      mode == 0 || mode == 1 || mode == 4 || mode == 5 || mode == 0x0D || mode == 0x13;
  BiosDataWriteWord(kBdaVideoColumns, narrow ? 40 : 80);
  BiosDataWriteByte(kBdaActivePage, 0);
  // All eight cursor words go to row 0, column 0, including those of pages that the new mode may
  // not use.
  for (int page = 0; page < 8; ++page)
    BiosDataWriteWord(static_cast<uint16_t>(kBdaCursorPositions + 2 * page), 0);
  if (mode == 7)
    BiosDataWriteWord(kBdaCursorShape, 0x0B0C);
  else
    BiosDataWriteWord(kBdaCursorShape, 0x0607);
  if (!keep_memory) {
    uint32_t size = 0;
    // The whole displayed memory is cleared, not just page 0. Text modes get blanks with attribute
    // 07h, graphics modes get zeros.
    uint8_t* memory = SegmentMemory(DisplaySegment(), &size);
    if (memory != nullptr) {
      const uint8_t fill_char = IsTextMode(mode) ? 0x20 : 0x00;
      const uint8_t fill_attr = IsTextMode(mode) ? 0x07 : 0x00;
      for (uint32_t i = 0; i + 1 < size; i += 2) {
        memory[i] = fill_char;
        memory[i + 1] = fill_attr;
      }
    }
  }
}

void VideoSetCursorShape(uint8_t start_line, uint8_t end_line) {
  BiosDataWriteWord(kBdaCursorShape, static_cast<uint16_t>(start_line << 8 | end_line));
}

void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  SetCursorWord(page, row, column);
}

CursorInfo VideoGetCursor(uint8_t page) {
  // The position belongs to the page asked for, but the shape is a single word shared by all
  // pages.
  const uint16_t position =
      BiosDataReadWord(static_cast<uint16_t>(kBdaCursorPositions + 2 * ClampPage(page)));
  const uint16_t shape = BiosDataReadWord(kBdaCursorShape);
  return {static_cast<uint8_t>(position >> 8), static_cast<uint8_t>(position & 0xFF),
          static_cast<uint8_t>(shape >> 8), static_cast<uint8_t>(shape & 0xFF)};
}

void VideoSelectPage(uint8_t page) { BiosDataWriteByte(kBdaActivePage, ClampPage(page)); }

void VideoScrollUp(uint8_t lines, uint8_t fill_attr, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right) {
  Scroll(true, lines, fill_attr, top, left, bottom, right);
}

void VideoScrollDown(uint8_t lines, uint8_t fill_attr, uint8_t top, uint8_t left, uint8_t bottom,
                     uint8_t right) {
  Scroll(false, lines, fill_attr, top, left, bottom, right);
}

uint16_t VideoReadCharAttr(uint8_t page) {
  const CursorInfo cursor = VideoGetCursor(page);
  return ReadCell(ClampPage(page), cursor.row, cursor.column);
}

// Functions 09h and 0Ah write count cells from the cursor on, running on
// into the next lines and stopping at the end of the page.
static void WriteRun(uint8_t character, uint8_t page, uint16_t count, const uint8_t* attr) {
  // Clamped once here so that the cursor and the cells below belong to the same page.
  page = ClampPage(page);
  const CursorInfo cursor = VideoGetCursor(page);
  int row = cursor.row, col = cursor.column;
  // The cursor word is read but not written back. From row 0, column 78 in 80 columns, a count of
  // 5 fills columns 78 and 79 and then columns 0 to 2 of row 1. A count of 0 writes nothing.
  for (uint16_t i = 0; i < count && row < kScreenRows; ++i) {
    const uint16_t old = ReadCell(page, row, col);
    // A null attr is how function 0Ah asks to keep the attribute already in each cell, so it is
    // read cell by cell.
    const uint8_t a = attr != nullptr ? *attr : static_cast<uint8_t>(old >> 8);
    WriteCell(page, row, col, static_cast<uint16_t>(a << 8 | character));
    if (++col >= CurrentColumns()) {
      col = 0;
      ++row;
    }
  }
}

void VideoWriteCharAttr(uint8_t character, uint8_t page, uint8_t attr, uint16_t count) {
  WriteRun(character, page, count, &attr);
}

void VideoWriteChar(uint8_t character, uint8_t page, uint16_t count) {
  WriteRun(character, page, count, nullptr);
}

void VideoSetBorder(uint8_t colour) { border_colour = colour; }
uint8_t VideoBorderColour() { return border_colour; }

void VideoTeletype(uint8_t character, uint8_t page, uint8_t colour) {
  (void)colour;  // the foreground colour of graphics modes; text modes keep the attribute
  page = ClampPage(page);
  const CursorInfo cursor = VideoGetCursor(page);
  int row = cursor.row, col = cursor.column;
  const int columns = CurrentColumns();
  bool line_feed = false;
  switch (character) {
    case 0x07:
      // The bell leaves both the cells and the cursor alone, hence the return instead of a break.
      CurrentBackend().Bell();
      return;
    case 0x08:
      // Backspace stops at column 0 and erases nothing; it does not go back to the line above.
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      // A line feed keeps the column. Carriage return is the code that goes to column 0.
      line_feed = true;
      break;
    default: {
      const uint16_t old = ReadCell(page, row, col);
      WriteCell(page, row, col, static_cast<uint16_t>((old & 0xFF00) | character));
      // A character in the last column wraps at once: the cursor goes to column 0 and the line
      // feed below moves it down or scrolls.
      if (++col >= columns) {
        col = 0;
        line_feed = true;
      }
    }
  }
  if (line_feed) {
    if (row < kScreenRows - 1) {
      ++row;
    } else {
      // The new line takes the attribute of the cell at the cursor.
      const uint8_t fill = static_cast<uint8_t>(ReadCell(page, row, col) >> 8);
      Scroll(true, 1, fill, 0, 0, kScreenRows - 1, static_cast<uint8_t>(columns - 1));
    }
  }
  // Written last, after any scroll, with the row still at 24 if the screen scrolled. Reading the
  // fill attribute above relies on the local row and column, not on this word.
  SetCursorWord(page, static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

uint8_t VideoEgaInfo(uint8_t bl) {
  if (mono_adapter) return bl;  // no EGA BIOS: BL comes back unchanged
  return 0x00;                  // colour, 64 KiB
}

VideoFunctionality VideoGetFunctionality() {
  VideoFunctionality info{};
  if (mono_adapter) {
    info.al = 0;  // no VGA BIOS
    info.static_table = nullptr;
    return info;
  }
  info.al = 0x1B;
  info.static_table = kVgaStaticTable;
  // The rest of the 64 state bytes stay zero from the initialisation of info.
  info.state[4] = CurrentMode();
  info.state[5] = CurrentColumns();
  return info;
}

uint8_t VideoMemoryReadByte(uint16_t segment, uint16_t offset) {
  uint32_t size = 0;
  const uint8_t* memory = SegmentMemory(segment, &size);
  // The offset is checked against the segment's size, so B000:1000 reads FFh although the segment
  // itself exists.
  return memory != nullptr && offset < size ? memory[offset] : 0xFF;
}

void VideoMemoryWriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t size = 0;
  uint8_t* memory = SegmentMemory(segment, &size);
  if (memory != nullptr && offset < size) memory[offset] = value;
}

uint16_t VideoMemoryReadWord(uint16_t segment, uint16_t offset) {
  // The low byte comes first, so a cell's character is the low half and its attribute the high
  // half. The second offset wraps within 16 bits, from FFFFh to 0000h.
  return static_cast<uint16_t>(VideoMemoryReadByte(segment, offset) |
                               VideoMemoryReadByte(segment, static_cast<uint16_t>(offset + 1))
                                   << 8);
}

void VideoMemoryWriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  VideoMemoryWriteByte(segment, offset, static_cast<uint8_t>(value & 0xFF));
  VideoMemoryWriteByte(segment, static_cast<uint16_t>(offset + 1),
                       static_cast<uint8_t>(value >> 8));
}

}  // namespace platform
