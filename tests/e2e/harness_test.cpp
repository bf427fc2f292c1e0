// The harness itself, against a program whose bytes we know.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

namespace e2e {
namespace {

// Starts raw_probe, a program whose output and exit codes are known, and checks that the harness
// reports exactly what it did. Most tests launch it through StartRaw, which records a failure and
// may still hand back null, so callers check the pointer before using it. Where keys or signals
// are sent, the test first waits for READY, then waits for the reply text and reads the screen,
// the modes or the exit status. Each test makes its own session or run, so nothing carries over
// between tests.
std::unique_ptr<Session> StartRaw(const char* mode) {
  std::string error;
  auto session = Session::Launch(Program(RAW_PROBE, {mode}), &error);
  // A fatal gtest assertion returns no value and so does not compile in a function that returns a
  // pointer; the fatal check is left to the caller.
  EXPECT_NE(session, nullptr) << error;
  return session;
}

TEST(Harness, ReadsGlyphsColoursCursorAndModes) {
  auto session = StartRaw("draw");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
  Snapshot s = session->Screen();
  EXPECT_TRUE(s.alternate_screen);
  EXPECT_EQ(s.rows, 25);
  EXPECT_EQ(s.columns, 80);
  // The screen is 80 columns wide, yet the row equals three glyphs: Row leaves out the trailing
  // blanks.
  EXPECT_EQ(s.Row(0), "╔═╗");
  EXPECT_EQ(s.Row(1), "HOT ►");
  int row = -1;
  int column = -1;
  ASSERT_TRUE(s.Find("►", &row, &column));
  // Rows and columns count from 0: H, O, T and the blank take columns 0 to 3, so the arrow stands
  // at 4.
  EXPECT_EQ(std::make_pair(row, column), std::make_pair(1, 4));
  EXPECT_FALSE(s.Find("HOTTER", &row, &column));
  EXPECT_EQ(s.At(0, 0).glyph, U'╔');
  EXPECT_EQ(s.At(0, 0).foreground, 7);
  EXPECT_EQ(s.At(0, 0).background, 4);
  EXPECT_FALSE(s.At(0, 0).blink);
  EXPECT_EQ(s.At(1, 0).foreground, 15);
  EXPECT_EQ(s.At(1, 0).background, 1);
  EXPECT_TRUE(s.At(1, 0).blink);
  // Column 3 is the blank after HOT; its default colours show that the pen was reset there and did
  // not run on along the row.
  EXPECT_EQ(s.At(1, 3).foreground, kDefaultColour);
  EXPECT_EQ(s.At(1, 3).background, kDefaultColour);
  EXPECT_EQ(s.cursor.row, 5);
  EXPECT_EQ(s.cursor.column, 15);
  EXPECT_TRUE(s.cursor.visible);
  EXPECT_EQ(s.cursor.shape, CursorShape::kUnderline);
}

// The bytes a named key sends follow the modes the program set (here
// application cursor keys and keypad).
TEST(Harness, NamedKeysSendTheTerminalsBytes) {
  struct Case {
    const char* name;
    std::function<void(Session&)> send;
    const char* bytes;
  };
  // Each byte string starts with a blank because it is joined straight to "KEYS:". In application
  // mode Up is ESC O A (1B 4F 41) instead of ESC [ A, while Ctrl-Home takes the modified form ESC
  // [ 1 ; 5 H, where 5 is 1 plus 4 for Ctrl.
  const Case cases[] = {
      {"Enter", [](Session& s) { s.SendKey(Key::kEnter); }, " 0D"},
      {"Esc", [](Session& s) { s.SendKey(Key::kEscape); }, " 1B"},
      {"Up", [](Session& s) { s.SendKey(Key::kUp); }, " 1B 4F 41"},
      {"F1", [](Session& s) { s.SendKey(Key::kF1); }, " 1B 4F 50"},
      {"F10", [](Session& s) { s.SendKey(Key::kF10); }, " 1B 5B 32 31 7E"},
      {"Shift-Tab", [](Session& s) { s.SendKey(Key::kTab, kShift); }, " 1B 5B 5A"},
      {"Ctrl-Home", [](Session& s) { s.SendKey(Key::kHome, kCtrl); }, " 1B 5B 31 3B 35 48"},
      {"keypad 8", [](Session& s) { s.SendKey(Key::kKeypad8); }, " 1B 4F 78"},
      {"Ctrl-C", [](Session& s) { s.SendChar(U'c', kCtrl); }, " 03"},
      {"Alt-x", [](Session& s) { s.SendChar(U'x', kAlt); }, " 1B 78"},
      {"raw", [](Session& s) { s.SendBytes("\x1b[1~"); }, " 1B 5B 31 7E"},
  };
  for (const Case& c : cases) {
    // A new probe for each key, so that what follows "KEYS:" can come from this key alone.
    auto session = StartRaw("draw");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
    c.send(*session);
    std::string expected = std::string("KEYS:") + c.bytes;
    EXPECT_TRUE(session->WaitForText(expected)) << c.name << "\n" << session->Screenshot();
  }
}

TEST(Harness, KeepsTheAlternateScreenAndWhatFollowsIt) {
  auto session = StartRaw("draw");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
  // The mark goes after the first drawing, so the bytes counted from it must be more than none but
  // fewer than the session's total.
  session->MarkBytes();
  session->SendChar(U'a');
  ASSERT_TRUE(session->WaitForText("KEYS: 61")) << session->Screenshot();
  EXPECT_GT(session->BytesSinceMark(), 0u);
  EXPECT_LT(session->BytesSinceMark(), session->BytesWritten());
  session->SendChar(U'q');
  ExitStatus status = session->WaitExit();
  ASSERT_TRUE(status.finished);
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 7);
  // The probe has left the alternate screen by now, so this must come from a copy the session
  // kept; the live screen below no longer holds READY.
  EXPECT_TRUE(session->LastAlternateScreen().Contains("READY"));
  EXPECT_TRUE(session->LastAlternateScreen().alternate_screen);
  Snapshot after = session->Screen();
  EXPECT_FALSE(after.alternate_screen);
  EXPECT_FALSE(after.Contains("READY")) << session->Screenshot();
  EXPECT_TRUE(after.Contains("after")) << session->Screenshot();
  EXPECT_EQ(session->TranscriptAfterAlternateScreen(), "after\r\n");
}

// raw_probe draw puts the tty in raw mode and sets the cursor-key and
// keypad modes and the underline cursor; at "q" it gives back the tty
// settings and the primary screen but leaves the key modes set (the
// emulator takes the cursor shape back with the primary screen).
TEST(Harness, ReportsTheTtySettingsAndModesAProgramLeaves) {
  auto session = StartRaw("draw");
  ASSERT_NE(session, nullptr);
  const TerminalModes start = session->ModesAtStart();
  EXPECT_FALSE(start.alternate_screen);
  EXPECT_FALSE(start.application_cursor_keys);
  EXPECT_FALSE(start.application_keypad);
  EXPECT_TRUE(start.plain_pen);
  ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
  // Checked only after READY, when the probe has put the tty in raw mode; earlier the settings
  // could still equal those at the start.
  EXPECT_NE(session->TtyModes(), session->TtyModesAtStart());
  const TerminalModes running = session->Modes();
  EXPECT_TRUE(running.alternate_screen);
  EXPECT_TRUE(running.application_cursor_keys);
  EXPECT_TRUE(running.application_keypad);
  EXPECT_EQ(running.cursor_shape, CursorShape::kUnderline);
  // Reading the modes sends the program nothing.
  session->SendChar(U'a');
  ASSERT_TRUE(session->WaitForText("KEYS: 61")) << session->Screenshot();
  EXPECT_FALSE(session->Screen().Contains("KEYS: 61 ")) << session->Screenshot();

  session->SendChar(U'q');
  ASSERT_TRUE(session->WaitExit().finished);
  EXPECT_EQ(session->TtyModes(), session->TtyModesAtStart());
  // Copying the starting modes and changing just two makes the comparison cover the other modes
  // too: a cursor shape or pen left changed would fail it.
  TerminalModes expected = start;
  expected.application_cursor_keys = true;
  expected.application_keypad = true;
  EXPECT_EQ(session->Modes(), expected) << session->Modes().Describe();
}

TEST(Harness, ReportsASignalDeath) {
  auto session = StartRaw("draw");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("READY"));
  session->Signal(SIGTERM);
  ExitStatus status = session->WaitExit();
  ASSERT_TRUE(status.finished);
  EXPECT_TRUE(status.signalled);
  // When signalled is set, code holds the signal number; after a normal exit it holds the exit
  // status, such as the 7 above.
  EXPECT_EQ(status.code, SIGTERM);
}

TEST(Harness, EndingTheSessionKillsAndReapsTheChild) {
  pid_t pid = -1;
  {
    auto session = StartRaw("ignore");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForText("READY"));
    pid = session->Pid();
    session->Signal(SIGTERM);
    // The probe has to outlive SIGTERM here, otherwise the end of the scope would have no running
    // child to kill.
    EXPECT_FALSE(session->WaitExit(200).finished);
  }
  // Reaped: the pid no longer names even a zombie of ours.
  EXPECT_EQ(kill(pid, 0), -1);
  // Signal 0 delivers nothing and only asks whether the pid exists; EPERM would mean that it does,
  // so ESRCH is the one right answer.
  EXPECT_EQ(errno, ESRCH);
}

TEST(Harness, WaitsEndAtTheirDeadline) {
  auto session = StartRaw("draw");
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->WaitForText("never shown", 300));
  EXPECT_TRUE(session->WaitQuiet(50));
}

TEST(Harness, RunsWithoutATerminal) {
  PlainRun run = RunWithoutTerminal(Program(RAW_PROBE, {"tty"}), "");
  ASSERT_TRUE(run.status.finished);
  EXPECT_EQ(run.status.code, 2);
  EXPECT_EQ(run.output, "raw_probe: standard input is not a terminal\n");
}

TEST(Harness, StartsInTheGivenDirectoryAndEnvironment) {
  TempDir directory;
  ASSERT_FALSE(directory.Path().empty());
  ASSERT_TRUE(directory.WriteFile("sub/file.txt", "content"));
  EXPECT_EQ(directory.ReadFile("sub/file.txt"), "content");
  LaunchOptions options = Program(RAW_PROBE, {"where"});
  options.working_directory = directory.Path() + "/sub";
  options.environment = {"E2E_VALUE=given"};
  PlainRun run = RunWithoutTerminal(options, "");
  EXPECT_EQ(run.output, directory.Path() + "/sub given\n");
  // Entries apply in order and a leading "-" removes the variable: the value is set, then taken
  // away, and the probe prints "(unset)".
  options.environment = {"E2E_VALUE=given", "-E2E_VALUE"};
  run = RunWithoutTerminal(options, "");
  EXPECT_EQ(run.output, directory.Path() + "/sub (unset)\n");
}

TEST(Harness, SaysWhyAProgramCannotStart) {
  std::string error;
  auto session = Session::Launch(Program("no-such-program"), &error);
  // Launch succeeds even for a missing program; the failure shows up inside the session, as text
  // on its screen and the exit status 127 that shells use for a command not found.
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->WaitForText("cannot run no-such-program")) << session->Screenshot();
  EXPECT_EQ(session->WaitExit().code, 127);
}

}  // namespace
}  // namespace e2e
