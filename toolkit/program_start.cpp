// The start-up and exit sequence around each program's main routine: the
// DOS version and stack checks, the handlers for divide error, Ctrl-Break,
// Ctrl-C and critical errors, the fatal-error path, and the messages held
// until the screen has been given back.
#include "toolkit/program_start.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "classroom_version.h"
#include "platform/dos/dos.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/video.h"
#include "toolkit/break_control.h"
#include "toolkit/keys.h"
#include "toolkit/screen_state.h"
#include "toolkit/timing.h"
#include "toolkit/toolkit_reset.h"
#include "toolkit/video_mode.h"

const char* ProgramName = "This Program";
const char* ExitMessages[kExitMessageSlots] = {};

namespace {

constexpr const char* kDefaultProgramName = "This Program";
constexpr const char* kLineStart = "\r\n";
constexpr const char* kDosVersionText = "DOS Version 2.00 or higher is required for\n";
constexpr const char* kStackOverflowText = "Stack overflow in\n";
constexpr const char* kDivideText = "Integer divide by 0 in\n";
constexpr const char* kNullPointerText = "Null pointer assignment in\n";
constexpr const char* kPressAnyKey = "\nPress any key\n";
constexpr uint8_t kGraphicsTextColour = 3;

// What the guard area holds from the start: 8 zero bytes and the notice.
constexpr char kGuardImage[kNullGuardBytes] =
    "\0\0\0\0\0\0\0\0Null pointer guard area: nothing may write here; a write is reported at "
    "exit.";

uint8_t ChecksumOf(const uint8_t* bytes) {
  uint8_t sum = 0;
  for (int i = 0; i < kNullGuardBytes; ++i) sum = static_cast<uint8_t>(sum ^ bytes[i]);
  return sum;
}

uint8_t null_checksum = 0;
bool null_checksum_taken = false;

platform::InterruptVector saved_divide_vector;
bool divide_vector_saved = false;
platform::InterruptVector saved_break_vectors[3];
bool break_vectors_saved = false;
constexpr uint8_t kBreakVectorNumbers[3] = {platform::kVectorCtrlBreak, platform::kVectorCtrlC,
                                            platform::kVectorCriticalError};

// Set when the host asked the program to end (SIGTERM, SIGHUP): nobody may
// be at the keyboard to answer "Press any key".
bool ending_without_wait = false;
bool messages_handed_to_host = false;

uint8_t GuardChecksum() { return ChecksumOf(NullGuardArea); }

void OnCtrlBreak() { BreakPending = true; }
// A break delivered at a poll point (break_control.cpp).
void OnBreakDelivered() { FatalError("Break in "); }
void OnCtrlC() {}
// DOS fails the call that met the error (AX = 19 + the number) instead of
// asking the user to abort, retry or ignore.
platform::CriticalAction OnCriticalError(uint8_t) { return platform::CriticalAction::kFail; }
void OnDivideError() { FatalError(kDivideText); }
void OnStackOverflow() { FatalError(kStackOverflowText); }
void OnTerminate() {
  ending_without_wait = true;
  ProgramExit(3);
}

bool AnyExitMessage() {
  for (const char* text : ExitMessages)
    if (text != nullptr) return true;
  return false;
}

// BIOS teletype on page 0; each line feed goes out as CR LF.
void TeletypeText(const char* text) {
  for (; *text != '\0'; ++text) {
    const auto byte = static_cast<uint8_t>(*text);
    if (byte == '\n') platform::VideoTeletype('\r', 0, kGraphicsTextColour);
    platform::VideoTeletype(byte, 0, kGraphicsTextColour);
  }
}

void ShowExitMessages() {
  if (!AnyExitMessage() || ending_without_wait) return;
  for (const char* text : ExitMessages)
    if (text != nullptr) TeletypeText(text);
  TeletypeText(kPressAnyKey);
  // Keys typed before the message was shown do not answer it.
  uint16_t key = 0;
  while (platform::KeyboardStatus(&key)) platform::KeyboardRead();
  platform::KeyboardRead();
}

// The messages also go to standard error once the terminal is released, so
// they stay in the user's scroll-back.
void HandExitMessagesToHost() {
  if (messages_handed_to_host) return;
  messages_handed_to_host = true;
  for (const char* text : ExitMessages)
    if (text != nullptr) platform::MachineQueueHostMessage(text);
}

// The fatal texts of start-up: shown at once, before any handler exists.
void QueueFatalText(const char* text) {
  QueueExitMessage(kLineStart);
  QueueExitMessage(text);
  QueueExitMessage(ProgramName);
}

}  // namespace

uint8_t NullGuardArea[kNullGuardBytes] =
    "\0\0\0\0\0\0\0\0Null pointer guard area: nothing may write here; a write is reported at "
    "exit.";

void QueueExitMessage(const char* text) {
  if (text == nullptr) return;
  for (const char*& slot : ExitMessages) {
    if (slot == nullptr) {
      slot = text;
      return;
    }
  }
}

void FatalError(const char* text) {
  QueueFatalText(text);
  ProgramExit(3);
}

void InstallBreakHandlers() {
  for (int i = 0; i < 3; ++i)
    saved_break_vectors[i] = platform::GetInterruptVector(kBreakVectorNumbers[i]);
  break_vectors_saved = true;
  SetBreakAction(OnBreakDelivered);
  platform::SetInterruptVector(platform::kVectorCtrlBreak, {OnCtrlBreak, nullptr});
  platform::SetInterruptVector(platform::kVectorCtrlC, {OnCtrlC, nullptr});
  platform::SetInterruptVector(platform::kVectorCriticalError, {nullptr, OnCriticalError});
  platform::DosInputStatus();
}

void RestoreBreakHandlers() {
  if (!break_vectors_saved) return;
  for (int i = 0; i < 3; ++i)
    platform::SetInterruptVector(kBreakVectorNumbers[i], saved_break_vectors[i]);
}

void ProgramExit(uint8_t exit_code) {
  std::fflush(nullptr);
  SpeakerOff();
  RestoreBreakHandlers();
  SpeakerOff();
  ScreenRestore();
  RestoreBreakHandlers();
  const uint8_t checksum = GuardChecksum();
  if (null_checksum_taken && checksum != null_checksum) {
    null_checksum = checksum;  // the next pass of the exit sequence finds it consistent
    FatalError(kNullPointerText);
  }
  // Most of them are not open (6): at the exit nothing is left to tell.
  for (uint16_t handle = platform::kDosFirstFileHandle; handle < platform::kDosMaxHandles; ++handle)
    (void)platform::DosClose(handle);
  if (divide_vector_saved)
    platform::SetInterruptVector(platform::kVectorDivideError, saved_divide_vector);
  ShowExitMessages();
  HandExitMessagesToHost();
  platform::DosTerminate(exit_code);
}

void ProgramRun(int argc, char** argv, MainRoutine main_routine) {
  if (platform::DosGetVersion().major == 0) {
    QueueFatalText(kDosVersionText);
    ShowExitMessages();
    HandExitMessagesToHost();
    platform::DosTerminateOld();
  }
  if (!platform::StackFits()) {
    QueueFatalText(kStackOverflowText);
    ShowExitMessages();
    HandExitMessagesToHost();
    platform::DosTerminate(255);
  }
  null_checksum = GuardChecksum();
  null_checksum_taken = true;
  saved_divide_vector = platform::GetInterruptVector(platform::kVectorDivideError);
  divide_vector_saved = true;
  platform::SetInterruptVector(platform::kVectorDivideError, {OnDivideError, nullptr});
  platform::SetStackOverflowHandler(OnStackOverflow);
  platform::SetTerminateHandler(OnTerminate);

  MarkTime();
  DetectEnhancedKeyboard();
  InstallBreakHandlers();
  ScreenInit();

  const int result = main_routine(argc, argv);
  ProgramExit(static_cast<uint8_t>(result));
}

bool AnswerHelpOrVersion(int argc, char** argv, const char* program, const char* usage,
                         int* exit_code) {
  if (argc != 2 || argv[1] == nullptr) return false;
  const bool help = std::strcmp(argv[1], "--help") == 0;
  if (!help && std::strcmp(argv[1], "--version") != 0) return false;
  const std::string text =
      help ? std::string(usage) : std::string(program) + " " + CLASSROOM_VERSION + "\n";
  // A text that did not reach standard output (a closed pipe, a full disk)
  // is no success.
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(errno));
  *exit_code = written ? 0 : 1;
  return true;
}

void ProgramStart(int argc, char** argv, MainRoutine main_routine) {
  // Messages before the screen is taken name the program as it was started
  // ("handout: ..."); ProgramName is the title its fatal messages use.
  std::string host_name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  host_name = host_name.substr(host_name.rfind('/') + 1);
  if (host_name.empty()) host_name = ProgramName;
  if (!platform::MachineStartTerminal(host_name.c_str())) platform::DosTerminate(2);
  ProgramRun(argc, argv, main_routine);
}

void ResetProgramState() {
  ProgramName = kDefaultProgramName;
  for (const char*& slot : ExitMessages) slot = nullptr;
  for (int i = 0; i < kNullGuardBytes; ++i) NullGuardArea[i] = static_cast<uint8_t>(kGuardImage[i]);
  null_checksum = 0;
  null_checksum_taken = false;
  divide_vector_saved = false;
  break_vectors_saved = false;
  ending_without_wait = false;
  messages_handed_to_host = false;
}
