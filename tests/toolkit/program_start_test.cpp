// The start-up and exit sequence: fatal messages on the restored screen,
// the exit-message queue, the null-pointer check, exit codes.
#include "toolkit/program_start.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/pc/interrupts.h"
#include "platform/terminal/headless.h"
#include "toolkit/break_control.h"
#include "toolkit/cursor_output.h"
#include "toolkit/keys.h"
#include "toolkit/screen_state.h"
#include "toolkit/toolkit_reset.h"

using ::testing::ExitedWithCode;

namespace {

// The statement inside EXPECT_EXIT runs in a child process, so whatever these two calls and the
// run after them change never reaches the next test.
void Fresh(const platform::HeadlessOptions& options = {}) {
  platform::HeadlessStart(options);
  ToolkitReset();
}

// Blank padding goes, so the patterns can put the closing bar straight after the text; a wholly
// blank row becomes the empty string.
std::string Trimmed(int row) {
  std::string text = platform::HeadlessRowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// At the "Press any key" wait: the screen goes to standard error, one
// "|row|" line per screen line, and a key answers.
void AnswerWithScreenDump() {
  platform::HeadlessSetKeyWaitHook([] {
    for (int row = 0; row < 8; ++row) std::fprintf(stderr, "|%s|\n", Trimmed(row).c_str());
    // A cell holds its attribute in the high byte: 0x0741 prints attr=07. Row 1 is where the first
    // message line is expected.
    std::fprintf(stderr, "attr=%02X\n", platform::HeadlessCell(1, 0) >> 8);
    platform::HeadlessPushKey(0x1C0D);
  });
}

// A program that paints its screen in its own colour and then fails.
int PaintAndFail(int, char**) {
  MaskBreak();
  SetColor(7, 1);
  ClearScreen();
  PutStringTty("the program's screen");
  FatalError("Stack overflow in\n");
}

}  // namespace

// The pattern fixes an order too: the message on the screen from row 1 on, then the attribute,
// then the same message as plain text. That last copy follows the dump, so it is written once the
// key has been answered.
TEST(FatalErrorDeathTest, MessageOnTheRestoredScreenWithPressAnyKeyAndCode3) {
  EXPECT_EXIT(
      {
        Fresh();
        AnswerWithScreenDump();
        ProgramRun(0, nullptr, PaintAndFail);
      },
      ExitedWithCode(3),
      "\\|\\|\n\\|Stack overflow in\\|\n\\|This Program\\|\n\\|Press any key\\|\n\\|\\|\n"
      "(.|\n)*attr=07\n"
      "(.|\n)*Stack overflow in\nThis Program\n");
}

// The words "Press any key" reach standard error only through the hook's dump. Were a waiting key
// taken as the answer, the hook would not run and the pattern would find nothing.
TEST(FatalErrorDeathTest, KeysTypedBeforeTheMessageDoNotAnswerIt) {
  EXPECT_EXIT(
      {
        Fresh();
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              platform::HeadlessPushKey(0x011B);
              platform::HeadlessPushKey(0x1E61);
              FatalError("Stack overflow in\n");
            });
      },
      ExitedWithCode(3), "\\|Press any key\\|");
}

TEST(FatalErrorDeathTest, NullCheckAfterAnotherFatalErrorLosesTheProgramName) {
  EXPECT_EXIT(
      {
        Fresh();
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              // The changed guard byte adds a second message on the way out. Rows 1 and 2 carry
              // the first message and the name, row 3 the second message, and row 4, where its
              // name would follow, stays empty.
              NullGuardArea[0] = 0x41;
              FatalError("Stack overflow in\n");
            });
      },
      ExitedWithCode(3),
      "\\|\\|\n\\|Stack overflow in\\|\n\\|This Program\\|\n"
      "\\|Null pointer assignment in\\|\n\\|\\|\n\\|Press any key\\|\n");
}

// The null pointer is queued first: had it taken a slot, "1" would stand in slot 1 and not in slot
// 0.
TEST(ExitMessages, FiveSlotsThenDropped) {
  Fresh();
  const char* texts[] = {"1", "2", "3", "4", "5", "6"};
  QueueExitMessage(nullptr);
  for (const char* text : texts) QueueExitMessage(text);
  // texts needs at least kExitMessageSlots entries, or this loop reads beyond it.
  for (int i = 0; i < kExitMessageSlots; ++i) EXPECT_EQ(ExitMessages[i], texts[i]) << "slot " << i;
}

TEST(ProgramExitDeathTest, NullPointerAssignmentFoundAtANormalEnd) {
  EXPECT_EXIT(
      {
        Fresh();
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              // The last byte is the edge of the guarded area; the program's own return value of 0
              // gives way to code 3.
              NullGuardArea[kNullGuardBytes - 1] = 0xFF;
              return 0;
            });
      },
      ExitedWithCode(3),
      "\\|Null pointer assignment in\\|\n\\|This Program\\|\n\\|Press any key\\|");
}

// With no key wait hook a wait for a key would abort the test.
TEST(ProgramExitDeathTest, NormalEndShowsNothingAndDoesNotWait) {
  EXPECT_EXIT(
      {
        Fresh();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              SetColor(7, 1);
              ClearScreen();
              return 1;
            });
      },
      ExitedWithCode(1), "^$");
  EXPECT_EXIT(
      {
        Fresh();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int { return 0; });
      },
      ExitedWithCode(0), "^$");
}

// Both programs would return 7, so the expected codes 0 and 255 show that start-up settled the
// outcome and not the program.
TEST(StartupDeathTest, DosOneAndAStackThatDoesNotFit) {
  platform::HeadlessOptions dos1;
  dos1.dos_major = 0;
  EXPECT_EXIT(
      {
        Fresh(dos1);
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int { return 7; });
      },
      ExitedWithCode(0), "\\|DOS Version 2.00 or higher is required for\\|\n\\|This Program\\|");
  platform::HeadlessOptions small_stack;
  small_stack.stack_fits = false;
  EXPECT_EXIT(
      {
        Fresh(small_stack);
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int { return 7; });
      },
      ExitedWithCode(255), "\\|Stack overflow in\\|\n\\|This Program\\|\n\\|Press any key\\|");
}

TEST(BreakDeathTest, CtrlBreakEndsOnlyWhenUnmasked) {
  EXPECT_EXIT(
      {
        Fresh();
        ProgramName = "Choose a Network Printer";
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              // The program asks for a key after the signal, and that gives a pending break its
              // chance; exit code 0 would mean the break had been missed.
              platform::HeadlessRaiseSignal(SIGINT);
              PollKey();
              return 0;
            });
      },
      ExitedWithCode(3), "\\|Break in Choose a Network Printer\\|\n\\|Press any key\\|");
  EXPECT_EXIT(
      {
        Fresh();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              MaskBreak();
              platform::HeadlessRaiseSignal(SIGINT);
              platform::HeadlessPushKey(0x2E03);  // Ctrl-C is an ordinary key
              const KeyCode key = WaitKey();
              // The findings travel in the exit code, since a failed expectation in the child
              // would not reach the parent. Of key 0x2E03 only the low byte is left, 0x0003; the
              // poll then finds no further key, and the masked break stays pending.
              return key == 0x0003 && PollKey() == 0 && BreakPending ? 0 : 1;
            });
      },
      ExitedWithCode(0), "^$");
}

TEST(FaultDeathTest, DivideErrorAndTerminateSignal) {
  EXPECT_EXIT(
      {
        Fresh();
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              platform::HeadlessRaiseSignal(SIGFPE);
              return 0;
            });
      },
      ExitedWithCode(3), "\\|Integer divide by 0 in\\|\n\\|This Program\\|\n\\|Press any key\\|");
  // SIGTERM: the same way out with code 3, without a message or a key wait.
  EXPECT_EXIT(
      {
        Fresh();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int {
              platform::HeadlessRaiseSignal(SIGTERM);
              // No hook is set here, so a real wait would abort the test; the program has to end
              // before that.
              WaitKey();
              return 0;
            });
      },
      ExitedWithCode(3), "^$");
}

TEST(BreakHandlers, InstalledAndPutBack) {
  Fresh();
  const auto before = platform::GetInterruptVector(platform::kVectorCriticalError);
  InstallBreakHandlers();
  const auto critical = platform::GetInterruptVector(platform::kVectorCriticalError);
  ASSERT_NE(critical.critical, nullptr);
  EXPECT_EQ(critical.critical(2), platform::CriticalAction::kFail);
  ASSERT_NE(platform::GetInterruptVector(platform::kVectorCtrlC).handler, nullptr);
  // Ctrl-C goes first: once the Ctrl-Break handler has run, BreakPending is true and the check
  // below could not hold.
  platform::GetInterruptVector(platform::kVectorCtrlC).handler();
  EXPECT_FALSE(BreakPending) << "Ctrl-C does nothing";
  platform::GetInterruptVector(platform::kVectorCtrlBreak).handler();
  EXPECT_TRUE(BreakPending);
  RestoreBreakHandlers();
  EXPECT_EQ(platform::GetInterruptVector(platform::kVectorCriticalError), before);
}

namespace {
volatile int recursion_limit = 1 << 30;  // never reached: the stack runs out first

// The addition after the call keeps this from being a tail call, and the array costs each level at
// least 1024 bytes. At 1 << 30 levels that would be 1 TiB of stack.
int Recurse(int depth) {
  if (depth > recursion_limit) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}
}  // namespace

TEST(FaultDeathTest, StackOverflowDuringTheRun) {
  EXPECT_EXIT(
      {
        Fresh();
        AnswerWithScreenDump();
        ProgramRun(
            0, nullptr, +[](int, char**) -> int { return Recurse(0); });
      },
      ExitedWithCode(3), "\\|Stack overflow in\\|\n\\|This Program\\|\n\\|Press any key\\|");
}

// A hang-up while "Press any key" waits: nobody can answer, so the program
// ends at once and the message still reaches standard error.
TEST(FaultDeathTest, TerminateDuringThePressAnyKeyWait) {
  // The hook answers with a signal instead of a key. The anchored pattern covers all of standard
  // error: an empty line, the message and the name, with no screen dump.
  EXPECT_EXIT(
      {
        Fresh();
        platform::HeadlessSetKeyWaitHook([] { platform::HeadlessRaiseSignal(SIGHUP); });
        ProgramRun(0, nullptr, PaintAndFail);
      },
      ExitedWithCode(3), "^\nStack overflow in\nThis Program\n$");
}
