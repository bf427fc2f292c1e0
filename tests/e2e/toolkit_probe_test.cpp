// The toolkit on a real terminal: what the user sees, the keys as the
// program reads them, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

std::unique_ptr<Session> StartProbe(const char* mode, std::vector<std::string> environment = {}) {
  LaunchOptions options = Program(TOOLKIT_PROBE, {mode});
  options.environment = std::move(environment);
  std::string error;
  auto session = Session::Launch(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

// Colours as seen: a reverse-video cell shows its colours swapped.
std::pair<int, int> Seen(const Cell& cell) {
  if (cell.reverse) return {cell.background, cell.foreground};
  return {cell.foreground, cell.background};
}

void ExpectTerminalGivenBack(Session& session) {
  Snapshot after = session.Screen();
  EXPECT_FALSE(after.alternate_screen) << session.Screenshot();
  EXPECT_TRUE(after.cursor.visible) << session.Screenshot();
}

TEST(ToolkitScreen, ShowsCodePage437GlyphsInCgaColours) {
  auto session = StartProbe("draw");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  Snapshot s = session->Screen();
  EXPECT_TRUE(s.alternate_screen);
  EXPECT_EQ(s.Row(0), "╔══╗┌─┐") << session->Screenshot();
  // 1Bh is a glyph here: had it reached the terminal raw it would have
  // started an escape sequence and eaten the cells after it.
  EXPECT_EQ(s.Row(1).substr(0, 15), "►◄← ↑") << session->Screenshot();

  struct Case {
    int row, column;
    const char* attribute;
    int foreground, background;
    bool blink;
  };
  // CGA order (1 blue, 4 red, 6 brown) comes out in the terminal's order
  // (1 red, 4 blue, 3 yellow); the intensity bit gives colours 8-15.
  const Case cases[] = {
      {0, 0, "17h grey on blue", 7, 4, false},
      {1, 0, "4Fh bright white on red", 15, 1, false},
      {1, 3, "4Fh on the FFh blank", 15, 1, false},
      {2, 0, "9Eh blinking yellow on blue", 11, 4, true},
      {3, 0, "70h black on grey", 0, 7, false},
      {4, 0, "0Ah bright green on black", 10, 0, false},
      {24, 79, "cleared in 17h", 7, 4, false},
  };
  for (const Case& c : cases) {
    const Cell& cell = s.At(c.row, c.column);
    EXPECT_EQ(Seen(cell), std::make_pair(c.foreground, c.background)) << c.attribute;
    EXPECT_EQ(cell.blink, c.blink) << c.attribute;
  }
  EXPECT_EQ(s.cursor.row, 5);
  EXPECT_EQ(s.cursor.column, 10);
  EXPECT_TRUE(s.cursor.visible);

  // A normal end: nothing shown, no key wait, exit code 0.
  session->SendKey(Key::kEscape);
  ExitStatus status = session->WaitExit();
  ASSERT_TRUE(status.finished) << session->Screenshot();
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 0);
  ExpectTerminalGivenBack(*session);
  EXPECT_EQ(session->TranscriptAfterAlternateScreen().find("Press any key"), std::string::npos);
}

// The hardware cursor follows the BIOS: its place, its shape (a tall one is
// the insert block, a low one the overwrite underline) and bit 5 of the
// start line hiding it.
TEST(ToolkitScreen, CursorFollowsTheBiosShape) {
  auto session = StartProbe("cursor");
  ASSERT_NE(session, nullptr);
  struct Case {
    const char* label;
    bool visible;
    CursorShape shape;
  };
  const Case cases[] = {
      {"STEP 1", true, CursorShape::kUnderline},
      {"STEP 2", true, CursorShape::kBlock},
      {"STEP 3", false, CursorShape::kBlock},
      {"STEP 4", true, CursorShape::kBlock},
  };
  for (const Case& c : cases) {
    if (c.label != cases[0].label) session->SendChar(U' ');
    bool shown = session->WaitForScreen([&c](const Snapshot& s) {
      return s.Row(0) == c.label && s.cursor.visible == c.visible &&
             (!c.visible || s.cursor.shape == c.shape);
    });
    EXPECT_TRUE(shown) << c.label << "\n" << session->Screenshot();
    if (c.visible) {
      Snapshot s = session->Screen();
      EXPECT_EQ(std::make_pair(s.cursor.row, s.cursor.column), std::make_pair(2, 4)) << c.label;
    }
  }
}

TEST(ToolkitScreen, ATooSmallTerminalWaitsUntilItIsLargeEnough) {
  LaunchOptions options = Program(TOOLKIT_PROBE, {"draw"});
  options.rows = 24;
  std::string error;
  auto session = Session::Launch(options, &error);
  ASSERT_NE(session, nullptr) << error;
  ASSERT_TRUE(session->WaitForText("at least 80 columns and 25 lines")) << session->Screenshot();
  EXPECT_FALSE(session->Screen().Contains("READY"));
  session->Resize(25, 80);
  ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  Snapshot s = session->Screen();
  EXPECT_EQ(s.Row(0), "╔══╗┌─┐") << session->Screenshot();
  EXPECT_FALSE(s.Contains("at least 80 columns")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  EXPECT_EQ(session->WaitExit().code, 0);
}

// Each tone that starts rings the terminal's bell once.
TEST(ToolkitScreen, EachToneRingsTheBellOnce) {
  auto session = StartProbe("beep");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("BEEPS 0")) << session->Screenshot();
  for (int beeps = 1; beeps <= 2; ++beeps) {
    session->SendChar(U' ');
    ASSERT_TRUE(session->WaitForText("BEEPS " + std::to_string(beeps))) << session->Screenshot();
    EXPECT_EQ(session->Bells(), beeps);
  }
}

struct KeyCase {
  const char* name;
  std::function<void(Session&)> press;
  const char* code;
};

// Waits until the probe shows exactly one key, this one, in its "LAST" line
// and its history; anything stray before or after it fails.
::testing::AssertionResult ShowsOnlyKey(Session& session, const std::string& code) {
  auto shown = [&code](const Snapshot& s) {
    return s.Row(1) == "LAST " + code && s.Row(3) == " " + code;
  };
  if (session.WaitForScreen(shown, 5000) && session.WaitQuiet(50) && shown(session.Screen())) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected only " << code << "\n" << session.Screenshot();
}

void CheckKeys(const char* mode, const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    auto session = StartProbe(mode);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForText("KEYS")) << session->Screenshot();
    c.press(*session);
    EXPECT_TRUE(ShowsOnlyKey(*session, c.code)) << mode << ": " << c.name;
  }
}

TEST(ToolkitKeys, WaitKeyGivesTheBiosKeyCodes) {
  CheckKeys(
      "keys",
      {
          {"Enter", [](Session& s) { s.SendKey(Key::kEnter); }, "000D"},
          {"a lone Esc, after the delay", [](Session& s) { s.SendKey(Key::kEscape); }, "001B"},
          {"F1", [](Session& s) { s.SendKey(Key::kF1); }, "3B00"},
          {"F10", [](Session& s) { s.SendKey(Key::kF10); }, "4400"},
          {"Shift-Tab", [](Session& s) { s.SendKey(Key::kTab, kShift); }, "0F00"},
          {"Ctrl-Home", [](Session& s) { s.SendKey(Key::kHome, kCtrl); }, "7700"},
          {"Ctrl-End", [](Session& s) { s.SendKey(Key::kEnd, kCtrl); }, "7500"},
          {"Up, cursor block", [](Session& s) { s.SendKey(Key::kUp); }, "4800"},
          {"Home, Linux console form", [](Session& s) { s.SendBytes("\x1b[1~"); }, "4700"},
          {"Ctrl-C, an ordinary key", [](Session& s) { s.SendChar(U'c', kCtrl); }, "0003"},
          {"a", [](Session& s) { s.SendChar(U'a'); }, "0061"},
          {"Alt-x", [](Session& s) { s.SendChar(U'x', kAlt); }, "2D00"},
          {"keypad 8 types its digit", [](Session& s) { s.SendKey(Key::kKeypad8); }, "0038"},
          {"an unknown sequence, dropped whole", [](Session& s) { s.SendBytes("\x1b[99~b"); },
           "0062"},
      });
}

TEST(ToolkitKeys, WaitNavKeyTurnsTheKeypadIntoNavigation) {
  CheckKeys("navkeys", {
                           {"keypad 8", [](Session& s) { s.SendKey(Key::kKeypad8); }, "4800"},
                           {"keypad 3", [](Session& s) { s.SendKey(Key::kKeypad3); }, "5100"},
                           {"keypad minus keeps its character",
                            [](Session& s) { s.SendKey(Key::kKeypadMinus); }, "002D"},
                           {"top-row 8", [](Session& s) { s.SendChar(U'8'); }, "0038"},
                           {"Up", [](Session& s) { s.SendKey(Key::kUp); }, "4800"},
                       });
}

// SIGINT stands in for Ctrl-Break: with break checking masked it is only
// recorded, and the empty key it leaves is thrown away.
TEST(ToolkitKeys, CtrlBreakNeitherEndsTheProgramNorLeavesAKey) {
  auto session = StartProbe("keys");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("KEYS")) << session->Screenshot();
  session->Signal(SIGINT);
  session->SendChar(U'a');
  EXPECT_TRUE(ShowsOnlyKey(*session, "0061"));
  EXPECT_FALSE(session->WaitExit(200).finished);
}

TEST(ToolkitExit, FatalErrorShowsItsMessageOnTheRestoredScreen) {
  auto session = StartProbe("fatal");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("FATAL ON KEY")) << session->Screenshot();
  // "x" calls FatalError; "y" is typed ahead and must not answer the wait.
  session->SendBytes("xy");
  ASSERT_TRUE(session->WaitForText("Press any key")) << session->Screenshot();
  Snapshot s = session->Screen();
  EXPECT_TRUE(s.alternate_screen);
  EXPECT_EQ(s.Row(0), "");
  EXPECT_EQ(s.Row(1), "Probe failed in");
  EXPECT_EQ(s.Row(2), "This Program");
  EXPECT_EQ(s.Row(3), "Press any key");
  EXPECT_FALSE(s.Contains("FATAL ON KEY"));
  EXPECT_FALSE(session->WaitExit(300).finished) << "a key typed ahead answered the wait";

  session->SendChar(U'z');
  ExitStatus status = session->WaitExit();
  ASSERT_TRUE(status.finished) << session->Screenshot();
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 3);
  ExpectTerminalGivenBack(*session);
  // Also on standard error once the terminal is released, for the
  // scroll-back.
  std::string after = session->TranscriptAfterAlternateScreen();
  EXPECT_NE(after.find("Probe failed in"), std::string::npos) << after;
  EXPECT_NE(after.find("This Program"), std::string::npos) << after;
}

TEST(ToolkitExit, TerminateAndHangUpEndThroughTheExitPath) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    auto session = StartProbe("wait");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitForText("WAITING")) << session->Screenshot();
    session->Signal(signal_number);
    ExitStatus status = session->WaitExit();
    ASSERT_TRUE(status.finished) << "signal " << signal_number << "\n" << session->Screenshot();
    EXPECT_FALSE(status.signalled) << "signal " << signal_number;
    EXPECT_EQ(status.code, 3) << "signal " << signal_number;
    ExpectTerminalGivenBack(*session);
  }
}

TEST(ToolkitExit, BadSurroundingsAreRefusedBeforeTheScreenIsTaken) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Session>(const TempDir&)> start;  // null: no terminal at all
  };
  const Case cases[] = {
      {"unknown TERM",
       [](const TempDir&) { return StartProbe("draw", {"TERM=no-such-terminal"}); }},
      {"TERM=dumb", [](const TempDir&) { return StartProbe("draw", {"TERM=dumb"}); }},
      {"standard output not a terminal",
       [](const TempDir& dir) {
         // The shell puts the program's standard output into a file; standard
         // error stays on the terminal for the message.
         std::string error;
         return Session::Launch(Program("/bin/sh", {"-c", "exec \"$0\" draw > \"$1\"",
                                                    TOOLKIT_PROBE, dir.Path() + "/out"}),
                                &error);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto session = c.start(dir);
    ASSERT_NE(session, nullptr) << c.name;
    ExitStatus status = session->WaitExit();
    ASSERT_TRUE(status.finished) << c.name;
    EXPECT_FALSE(status.signalled) << c.name;
    EXPECT_NE(status.code, 0) << c.name << "\n" << session->Transcript();
    const std::string& said = session->Transcript();
    EXPECT_EQ(said.find("\x1b[?1049h"), std::string::npos) << c.name << "\n" << said;
    EXPECT_NE(said.find("terminal"), std::string::npos) << c.name << "\n" << said;
    EXPECT_EQ(dir.ReadFile("out"), "") << c.name;
  }
  // The unknown type is named.
  auto session = StartProbe("draw", {"TERM=no-such-terminal"});
  ASSERT_NE(session, nullptr);
  session->WaitExit();
  EXPECT_NE(session->Transcript().find("no-such-terminal"), std::string::npos)
      << session->Transcript();

  PlainRun plain = RunWithoutTerminal(Program(TOOLKIT_PROBE, {"draw"}), "");
  ASSERT_TRUE(plain.status.finished);
  EXPECT_FALSE(plain.status.signalled);
  EXPECT_NE(plain.status.code, 0) << plain.output;
  EXPECT_EQ(plain.output.find('\x1b'), std::string::npos) << plain.output;
  EXPECT_NE(plain.output.find("terminal"), std::string::npos) << plain.output;
}

// The screen is brought up to date by sending what changed, not by
// repainting it.
TEST(ToolkitScreen, OneCellChangeCostsAHandfulOfBytes) {
  auto session = StartProbe("one-cell");
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("READY")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  uint64_t first_screen_bytes = session->BytesWritten();
  for (char32_t key : {U'x', U'y'}) {
    char32_t expected = key == U'x' ? U'1' : U'2';
    session->MarkBytes();
    session->SendChar(key);
    ASSERT_TRUE(session->WaitForScreen([expected](const Snapshot& s) {
      return s.At(12, 39).glyph == expected;
    })) << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    EXPECT_LT(session->BytesSinceMark() * 20, first_screen_bytes)
        << session->BytesSinceMark() << " bytes for one cell, " << first_screen_bytes
        << " for the first screen";
  }
}

}  // namespace
}  // namespace e2e
