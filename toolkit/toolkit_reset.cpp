/*
 * Assigns the shared toolkit globals directly, with ResetProgramState called last to cover the
 * rest.
 */
#include "toolkit/toolkit_reset.h"

#include "toolkit/break_control.h"
#include "toolkit/keys.h"
#include "toolkit/screen_state.h"
#include "toolkit/timing.h"

void ToolkitReset() {
  ResetScreenState();
  EnhancedKeyboard = false;
  TimeBase = 0;
  BreakPending = false;
  BreakMasked = false;
  ResetProgramState();
}
