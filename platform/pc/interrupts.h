// Interrupt vectors (INT 21h 25h and 35h) for the four the toolkit replaces,
// and the processor's interrupt flag. Host signals stand in for the events:
// SIGFPE is the divide error (vector 00h), SIGINT is Ctrl-Break (vector 1Bh).
// The DOS layer calls the critical-error vector (24h) when a drive is not
// ready or write protected.
#pragma once
#include <cstdint>

namespace platform {

constexpr uint8_t kVectorDivideError = 0x00;
constexpr uint8_t kVectorCtrlBreak = 0x1B;
constexpr uint8_t kVectorCtrlC = 0x23;
constexpr uint8_t kVectorCriticalError = 0x24;

enum class CriticalAction : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };

using InterruptHandler = void (*)();
// error_number is the critical-error number (0 write protect, 2 not ready, ...).
using CriticalErrorHandler = CriticalAction (*)(uint8_t error_number);

struct InterruptVector {
  InterruptHandler handler = nullptr;       // vectors 00h, 1Bh, 23h
  CriticalErrorHandler critical = nullptr;  // vector 24h
  bool operator==(const InterruptVector&) const = default;
};

InterruptVector GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptVector vector);

// CLI and STI. While disabled, a Ctrl-Break is held and delivered at enable.
void DisableInterrupts();
void EnableInterrupts();

// The C run-time's stack check: called (on an alternate stack) when the
// program's stack overflows. The handler does not return.
void SetStackOverflowHandler(InterruptHandler handler);
// Whether the host stack has room for what the program needs (start-up check).
bool StackFits();

// SIGTERM and SIGHUP: the handler runs at the next wait or poll of the
// keyboard or clock, in ordinary program flow, and does not return.
void SetTerminateHandler(InterruptHandler handler);

}  // namespace platform
