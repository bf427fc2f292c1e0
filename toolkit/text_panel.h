// Text panels: a framed box sized to its text, drawn over the screen and
// taken away again with the screen beneath it restored. One panel at a time.
#pragma once
#include <cstdint>

constexpr int kPanelWorkAreaMinimum = 5702;  // 1702 line bytes + a full screen of cells
constexpr int kPanelBufferBytes = 8192;      // what both programs allocate

void ShowTextPanel(const char* text, uint16_t length, char markup_character,
                   char panel_kind, uint8_t* work_area);
void CloseTextPanel();
