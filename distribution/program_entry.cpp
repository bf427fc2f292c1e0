#include "distribution/program_entry.h"

#include "distribution/class_data.h"
#include "distribution/main_menu.h"
#include "toolkit/break_control.h"
#include "toolkit/cursor_output.h"
#include "toolkit/shell_wait_notice.h"

int HandoutMain(int argc, char** argv) {
  // Ctrl-Break is only recorded while the program runs, and forgotten at
  // the end.
  MaskBreak();
  // Drive S: changes can wait for another program's hold on the shell state.
  const ShellWaitNoticeInstalled wait_notice;
  HideCursor();
  SetColor(7, 1);
  ClearScreen();
  bool panel_open = false;
  static ClassData data;  // lives for the whole run, like the Roster it holds
  if (LoadClassData(argc, argv, data, panel_open)) {
    MainMenu(data.class_dir, data.start_dir, data.roster, data.class_description, panel_open,
             data.panel_buffer);
  }
  UnmaskBreak();
  ShowCursor();
  return 0;
}
