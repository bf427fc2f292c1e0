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

// Runs the whole start-up sequence on the terminal, then main_routine, and
// passes its result to ProgramExit. Never returns.
[[noreturn]] void ProgramStart(int argc, char** argv, MainRoutine main_routine);

void QueueExitMessage(const char* text);
[[noreturn]] void FatalError(const char* text);
[[noreturn]] void ProgramExit(uint8_t exit_code);
void InstallBreakHandlers();
void RestoreBreakHandlers();
