// netshell's subcommands. Each takes the words after its name and whether
// JSON was asked for, prints its result on standard output (or a message on
// standard error) and returns the exit status (output.h).
#pragma once
#include <string>
#include <vector>

#include "distribution/class_data.h"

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

// "handout", "collect", "status" and "return" of a class (words[0]): the
// whole class at once, at copy speed (class_copy_commands.cpp and the
// files beside it).
bool IsClassCopyCommand(const std::string& subcommand);
int ClassCopyCommand(const Words& words, bool json);

// A class as the class commands read it: the options --class-dir and
// --student-file, the class directory (given or found from drive T:) and
// the roster, read as handout reads it. words: the subcommand, then the
// class name and the other words. The status of a failure has been reported.
struct ClassSetup {
  std::string name;
  std::vector<std::string> arguments;  // the words after the class name
  std::string class_dir;               // ClassDir: "H:" + the class directory
  Roster roster;
  ClassSetup() = default;
  ClassSetup(const ClassSetup&) = delete;
  ClassSetup& operator=(const ClassSetup&) = delete;
  ~ClassSetup() { FreeRoster(roster); }
};
int SetUpClass(const Words& words, ClassSetup* setup);
// A DOS error code as netshell's messages say it ("file not found").
std::string DosErrorMessage(uint16_t code);
// A field of a StudentEntry without its trailing blanks, in code page 437.
std::string EntryFieldCodePage437(const char* entry, int column, int count);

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
