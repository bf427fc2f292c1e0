// Bringing the stand-in PC up and down. A program's start-up sequence calls
// MachineStartTerminal first; tests call HeadlessStart (headless.h) instead.
#pragma once

namespace platform {

// Reads the workstation settings (named by DOS_WORKSTATION), checks that
// standard input and output are a terminal that can be used, and takes the
// terminal. On failure a clear message naming the program has been written to
// standard error and false is returned: the caller exits non-zero.
bool MachineStartTerminal(const char* program_name);

// Brings the screen up to date (the program is about to wait or end).
void MachinePresent();

// Gives the terminal back. Safe to call more than once and from any exit path.
void MachineShutdown();

// Text written to standard error once the terminal is released (the fatal
// messages stay in the user's scroll-back).
void MachineQueueHostMessage(const char* text);

}  // namespace platform
