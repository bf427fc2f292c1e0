// Ctrl-Break: the interrupt only records it; PollBreak acts on it later, in
// ordinary program flow, unless break checking is masked.
#pragma once

extern volatile bool BreakPending;
extern bool BreakMasked;

void PollBreak();
void MaskBreak();
void UnmaskBreak();
