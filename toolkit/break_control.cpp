// Ctrl-Break polling. The 1Bh handler (program_start.cpp) only sets
// BreakPending; the fatal exit happens here, at a poll point in ordinary
// program flow, never inside the interrupt.
#include "toolkit/break_control.h"

volatile bool BreakPending = false;
bool BreakMasked = false;

namespace {
BreakAction break_action = nullptr;
}  // namespace

void PollBreak() {
  if (BreakPending && !BreakMasked) {
    BreakPending = false;
    if (break_action != nullptr) break_action();
  }
}

void SetBreakAction(BreakAction action) { break_action = action; }

void MaskBreak() { BreakMasked = true; }

// A break pressed while masked is forgotten, not delivered late.
void UnmaskBreak() {
  BreakMasked = false;
  BreakPending = false;
}
