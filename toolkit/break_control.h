// Ctrl-Break: the interrupt only records it; PollBreak acts on it later, in
// ordinary program flow, unless break checking is masked.
#pragma once

extern volatile bool BreakPending;
extern bool BreakMasked;

void PollBreak();
// What PollBreak does with a break it delivers. The start-up's handlers
// (InstallBreakHandlers) set the fatal exit, "Break in" the program; the
// exit path lives above this file, which so needs none of it.
using BreakAction = void (*)();
void SetBreakAction(BreakAction action);
void MaskBreak();
void UnmaskBreak();
