// Ctrl-Break polling. The 1Bh handler (program_start.cpp) only sets
// BreakPending; the fatal exit happens here, at a poll point in ordinary
// program flow, never inside the interrupt.
#include "toolkit/break_control.h"

#include "toolkit/program_start.h"

volatile bool BreakPending = false;
bool BreakMasked = false;

void PollBreak() {
  if (BreakPending && !BreakMasked) {
    BreakPending = false;
    FatalError("Break in ");
  }
}

void MaskBreak() { BreakMasked = true; }

// A break pressed while masked is forgotten, not delivered late.
void UnmaskBreak() {
  BreakMasked = false;
  BreakPending = false;
}
