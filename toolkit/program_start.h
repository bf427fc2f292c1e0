// The start-up and exit sequence shared by both programs, the fatal-error
// path and the messages held until the screen has been given back.
#pragma once
#include <cstdint>

// The name every fatal message ends with; the toolkit's default is
// "This Program".
extern const char* ProgramName;

constexpr int kExitMessageSlots = 5;
extern const char* ExitMessages[kExitMessageSlots];

using MainRoutine = int (*)(int argc, char** argv);

// A terminal user's habit before any screen: "--help" or "--version" as the
// only argument prints the usage text or "<program> <version>" on standard
// output and gives the exit status in *exit_code (0, or 1 when the text
// could not be written). False for every other command line, which the
// program takes as its own.
bool AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage,
                         int* exit_code);

// Runs the whole start-up sequence on the terminal, then main_routine, and
// passes its result to ProgramExit. Never returns.
[[noreturn]] void ProgramStart(int argc, char** argv, MainRoutine main_routine);
// The same sequence on a machine that is already up (the headless backend
// in tests): version and stack checks, handlers, the toolkit's start-up
// steps, main_routine, ProgramExit.
[[noreturn]] void ProgramRun(int argc, char** argv, MainRoutine main_routine);

// The guard area at the start of the data: 8 zero bytes and a fixed notice.
// Nothing may write here; its checksum, taken at start-up, is checked at exit.
constexpr int kNullGuardBytes = 107;
extern uint8_t NullGuardArea[kNullGuardBytes];

void QueueExitMessage(const char* text);
[[noreturn]] void FatalError(const char* text);
[[noreturn]] void ProgramExit(uint8_t exit_code);
void InstallBreakHandlers();
void RestoreBreakHandlers();
