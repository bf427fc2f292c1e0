// Text panels: a framed box sized to its text, drawn over the screen and
// taken away again with the screen beneath it restored. One panel at a time.
#pragma once
#include <cstdint>

constexpr int kPanelWorkAreaMinimum = 5702;  // 1702 line bytes + a full screen of cells
constexpr int kPanelBufferBytes = 8192;      // what both programs allocate

constexpr int kPanelMaxLines = 23;   // L: the panel's rows less the frame fill the screen
constexpr int kPanelLineBytes = 72;  // W: the panel's columns less frame and margins
constexpr int kPanelLineRecordBytes = 2 + kPanelLineBytes;
constexpr int kPanelLinesBytes = kPanelMaxLines * kPanelLineRecordBytes;  // 1702

// One laid-out line, as stored at the start of the work area.
struct PanelLine {
  uint8_t column = 1;  // in the text area, 1-based; 0 while still to be centred
  uint8_t length = 0;  // text bytes in use, 0-72
  uint8_t text[kPanelLineBytes] = {};
};
static_assert(sizeof(PanelLine) == kPanelLineRecordBytes);

void ShowTextPanel(const char* text, uint16_t length, char markup_character, char panel_kind,
                   uint8_t* work_area);
void CloseTextPanel();

// The measures of the last ShowTextPanel, for tests and for checking that a
// help text fits. wrap is the computed wrap width; lines are laid out at no
// more than 72 columns, and at most 23 lines are kept.
struct PanelLayout {
  uint16_t body_count = 0;  // N
  uint16_t breaks = 0;
  uint16_t title_flag = 0;
  uint16_t bottom_flag = 0;
  uint16_t title_width = 0;
  uint16_t bottom_width = 0;
  uint16_t longest = 0;
  uint16_t wrap = 0;
  uint16_t width = 0;  // W
  uint16_t lines = 0;  // L
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  PanelLine line[kPanelMaxLines];
};
const PanelLayout& LastPanelLayout();

// The wrap width for a body count N, A = title flag + bottom flag and B
// breaks, before the floors are applied.
uint16_t PanelWrapWidth(uint16_t body_count, uint16_t title_and_bottom, uint16_t breaks);
