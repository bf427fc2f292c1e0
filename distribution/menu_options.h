// What each main-menu option runs. The one place where the program's
// functions (distribute, collect, set and remove the utility drive) are
// called from the menu.
#pragma once
#include <cstdint>

#include "distribution/class_data.h"

enum MenuOption : int {
  kOptionDistribute = 1,
  kOptionCollect = 2,
  kOptionSetUtilityDrive = 3,
  kOptionRemoveUtilityDrive = 4,
};

// What the menu hands to its functions, and the menu state that lives from
// one pass of the menu to the next.
struct MenuContext {
  const char* class_dir = nullptr;
  const char* start_dir = nullptr;
  const Roster* roster = nullptr;
  const char* class_description = nullptr;
  bool* panel_open = nullptr;
  uint8_t* panel_buffer = nullptr;
  int16_t mapped_student = -1;  // Roster index of the student on drive S:, or -1
  uint8_t drive_s_handle = 0;   // the network shell's directory handle of S:, 0 if none
};

// Runs the function of one option to its end.
void RunMenuOption(int option, MenuContext& context);
