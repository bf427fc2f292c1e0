// netshell's subcommands. Each takes the words after its name and whether
// JSON was asked for, prints its result on standard output (or a message on
// standard error) and returns the exit status (output.h).
#pragma once
#include <string>
#include <vector>

namespace netshell {

using Words = std::vector<std::string>;

// The drives and where each leads; with words: map a letter, or "del" one.
int MapCommand(const Words& words, bool json);
// The capture state; with words: start a capture, or end it.
int CaptureCommand(const Words& words, bool json);
// Every printer and queue of the settings with its CUPS destination and
// that destination's state.
int PrintersCommand(const Words& words, bool json);
// The settings' folders, the state folder, the CUPS destinations and, with
// --stations FILE, a print-station file line by line; exit 1 on a problem.
int CheckCommand(const Words& words, bool json);
// Both reports together: what netshell shows without a subcommand.
int StatusCommand(bool json);
// "import", "homes" and "check" of a class. program_path (netshell's
// argv[0]) leads to the handout beside it, for the command line it prints.
int ClassCommand(const Words& words, bool json, const std::string& program_path);

// The pieces StatusCommand joins: the report as text and as a JSON value.
struct Report {
  std::string text;
  std::string json;
};
int DrivesReport(Report* report);
int CaptureReport(Report* report);

// A drive letter written "S" or "S:" (either case); false otherwise.
bool ParseDriveLetter(const std::string& word, char* letter);

}  // namespace netshell
