// A 500-item pick list on the toolkit, for the end-to-end tests and the
// pick list benchmark. The names
// are sorted, twenty for each first letter from A to Y ("A000.DAT" ...
// "Y499.DAT"). F10 shows the list again in other colours, so that every
// cell of the screen changes (a full redraw); Esc ends with 0.
#include <cstdio>

#include "toolkit/break_control.h"
#include "toolkit/cursor_output.h"
#include "toolkit/pick_list.h"
#include "toolkit/program_start.h"

namespace {

constexpr int kItems = 500;
char names[kItems][16];
const char* items[kItems];

int DemoMain(int, char**) {
  MaskBreak();
  HideCursor();
  for (int i = 0; i < kItems; ++i) {
    std::snprintf(names[i], sizeof names[i], "%c%03d.DAT", 'A' + i / 20, i);
    items[i] = names[i];
  }
  int16_t current = 0;
  int16_t top = 0;
  bool swapped = false;
  for (;;) {
    const uint8_t colour = swapped ? 0x1E : 0x17;
    PickListFrame.colors.frame = colour;
    PickListFrame.colors.empty = colour;
    PickListFrame.colors.item = colour;
    PickListFrame.colors.highlight = swapped ? 0x70 : 0x07;
    const KeyCode key = PickList(
        items, kItems, nullptr, &current, &top, "\x1b", "D", nullptr, nullptr, "DEMO CLASS",
        "Pick List", " Files ", "F10=Redraw  Esc=Exit", 0, "NOHELP.HLP", 0x20, 0x40, '\2', nullptr);
    if (key != kKeyF10) return 0;
    swapped = !swapped;
  }
}

}  // namespace

int main(int argc, char** argv) { ProgramStart(argc, argv, DemoMain); }
