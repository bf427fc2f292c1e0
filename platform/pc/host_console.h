// What a command-line tool asks of the host about its own console: whether
// standard error is a terminal (and how wide), for a progress line that
// only a person watching sees, and a steady clock in milliseconds to pace
// it and work out a rate. The programs' own time is the BIOS clock
// (clock.h); this is for tools that have no screen.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The width in columns of the terminal standard error is on; 0 when it is
// not a terminal (a pipe, a file). A terminal that gives no width counts
// as 80 columns.
int StandardErrorTerminalColumns();

// Milliseconds of a clock that never goes back (not the time of day).
uint64_t SteadyMilliseconds();

// The local time of day now, "2024-03-15 14:00:06", for a record a tool
// keeps of what it did.
std::string LocalTimeNowText();

// A host path made absolute against the working directory, for a command
// line printed to be run elsewhere (links are not resolved); as it is when
// it is absolute already or the working directory cannot be read.
std::string HostAbsolutePath(const std::string& path);

// The folder the running program's executable lies in, without the final
// "/"; empty when the host cannot say.
std::string RunningProgramFolder();

}  // namespace platform
