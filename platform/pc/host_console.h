// What a command-line tool asks of the host about its own console: whether
// standard error is a terminal (and how wide), for a progress line that
// only a person watching sees, and a steady clock in milliseconds to pace
// it and work out a rate. The programs' own time is the BIOS clock
// (clock.h); this is for tools that have no screen.
#pragma once
#include <cstdint>

namespace platform {

// The width in columns of the terminal standard error is on; 0 when it is
// not a terminal (a pipe, a file). A terminal that gives no width counts
// as 80 columns.
int StandardErrorTerminalColumns();

// Milliseconds of a clock that never goes back (not the time of day).
uint64_t SteadyMilliseconds();

}  // namespace platform
