// Bringing the stand-in PC up and down. A program's start-up sequence calls
// MachineStartTerminal first; tests call HeadlessStart (headless.h) instead.
#pragma once

namespace platform {

// Reads the workstation settings (named by DOS_WORKSTATION), checks that
// standard input and output are a terminal that can be used, and takes the
// terminal. On failure a clear message naming the program has been written to
// standard error and false is returned: the caller exits non-zero.
bool MachineStartTerminal(const char* program_name);

// Brings the PC up for a command-line tool: the settings (named by
// DOS_WORKSTATION), the DOS drives and the network shell as a program finds
// them, but no screen, no keyboard and no host signal handlers, so the tool
// prints on its own standard output and an interrupt simply ends it. On
// failure a clear message naming the tool has been written to standard error
// and false is returned.
bool MachineStartCommandLine(const char* program_name);

// Brings the screen up to date (the program is about to wait or end).
void MachinePresent();

// Gives the terminal back. Safe to call more than once and from any exit path.
void MachineShutdown();

// Text written to standard error once the terminal is released (the fatal
// messages stay in the user's scroll-back).
void MachineQueueHostMessage(const char* text);

}  // namespace platform
