// Each program in one short round under every terminal type a teacher may
// have: start, a list, a panel, F1 help, a field edit (handout) and exit.
// The screen must read right (the frame's glyphs; colours where the
// terminal has them), the keys the terminal sends (as its terminfo entry
// says) must decode, and at the end the terminal must be as it was: the
// same tty settings, the same modes, and where there is no alternate
// screen, a cleared screen with the cursor home.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/terminfo_keys.h"

namespace e2e {
namespace {

enum class Colours { kNone, kEight, kSixteen };

struct TerminalType {
  const char* term;
  Colours colours;        // 16: bright foregrounds as colours 8-15; 8: as bold
  bool alternate_screen;  // smcup/rmcup
  // The key that chooses (F10); null: Enter, since vt100's terminfo gives
  // F10 the bytes of keypad 8 (it has PF1-PF4 only).
  const char* choose_key;
};

// The first is the reference: the others must show the same screens, in the
// colours they have.
constexpr TerminalType kTerminalTypes[] = {
    {"xterm-256color", Colours::kSixteen, true, "kf10"},
    {"xterm", Colours::kEight, true, "kf10"},
    {"screen-256color", Colours::kSixteen, true, "kf10"},
    {"tmux-256color", Colours::kSixteen, true, "kf10"},
    {"linux", Colours::kEight, false, "kf10"},
    {"vt100", Colours::kNone, false, nullptr},
};

// How a cell of the reference terminal shows on one of the given colours:
// bright foregrounds become bold on 8 colours. Without colour the colour
// adapter is drawn with the monochrome adapter's means: the programs' blue
// screen plain (bright as bold), the bar (grey or bright on black)
// reversed, a mark's colour on black (a marked item under the bar) bold
// and blinking, any other background (marks, panels) bold; red as the
// second mark's colour is also underlined.
Cell AsShownOn(Cell cell, Colours colours) {
  if (colours == Colours::kSixteen) return cell;
  const bool bright = cell.foreground >= 8;
  if (bright) {
    cell.foreground -= 8;
    cell.bold = true;
  }
  if (colours == Colours::kNone) {
    constexpr int kBlack = 0, kRed = 1, kGrey = 7, kBlue = 4;  // ANSI order
    // An erased cell has the terminal's own colours: grey on black.
    const int foreground = cell.foreground == kDefaultColour ? kGrey : cell.foreground;
    const int background = cell.background == kDefaultColour ? kBlack : cell.background;
    cell.bold = false;
    cell.reverse = false;
    if (background == kBlue) {
      cell.bold = bright;
    } else if (background == kBlack && (foreground == kGrey || bright)) {
      cell.reverse = true;
    } else if (background == kBlack) {
      cell.bold = cell.blink = true;
      cell.underline = foreground == kRed;
    } else {
      cell.bold = true;
      cell.underline = background == kRed && foreground == kBlack;
    }
    cell.foreground = kDefaultColour;
    cell.background = kDefaultColour;
  }
  return cell;
}

// Where a screen differs from the reference screen shown on these colours:
// empty if nowhere, else the first few cells.
std::string Differences(const Snapshot& reference, const Snapshot& screen, Colours colours) {
  std::string text;
  int count = 0;
  for (int row = 0; row < reference.rows; ++row) {
    for (int column = 0; column < reference.columns; ++column) {
      const Cell want = AsShownOn(reference.At(row, column), colours);
      const Cell& got = screen.At(row, column);
      if (want.glyph == got.glyph && want.foreground == got.foreground &&
          want.background == got.background && want.bold == got.bold &&
          want.reverse == got.reverse && want.blink == got.blink &&
          want.underline == got.underline) {
        continue;
      }
      if (++count <= 5) {
        text += "row " + std::to_string(row) + " column " + std::to_string(column) + ": want U+" +
                Hex4(want.glyph) + " " + std::to_string(want.foreground) + "/" +
                std::to_string(want.background) + (want.bold ? " bold" : "") +
                (want.reverse ? " reverse" : "") + ", got U+" + Hex4(got.glyph) + " " +
                std::to_string(got.foreground) + "/" + std::to_string(got.background) +
                (got.bold ? " bold" : "") + (got.reverse ? " reverse" : "") + "\n";
      }
    }
  }
  if (count > 5) text += std::to_string(count - 5) + " more\n";
  return text;
}

// A key by its terminfo name, as the terminal under test sends it.
void Press(Session& session, const TerminalType& type, const char* capability) {
  const std::string bytes = TerminfoString(type.term, capability);
  ASSERT_FALSE(bytes.empty()) << type.term << " has no " << capability;
  session.SendBytes(bytes);
}

// The program's first complete screen, once ready_words stand on it.
Snapshot FirstScreen(Session& session, const char* ready_words, std::vector<Snapshot>* screens) {
  EXPECT_TRUE(WaitForWords(session, ready_words)) << session.Screenshot();
  EXPECT_TRUE(session.WaitQuiet());
  screens->push_back(session.Screen());
  return screens->back();
}

// F1: the help panel, whose text holds words, until Esc takes it away.
void HelpRound(Session& session, const TerminalType& type, const char* words, const char* gone,
               std::vector<Snapshot>* screens) {
  Press(session, type, "kf1");
  ASSERT_TRUE(WaitForWords(session, words)) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());  // the help throws away keys typed while it comes up
  screens->push_back(session.Screen());
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(session, gone, false)) << session.Screenshot();
}

// One program's round, with what it draws to look at.
struct ProgramRound {
  const char* name;
  const char* program;      // null: not built in this tree
  const char* ready_words;  // on its first complete screen
  // Plays the round; *screens gets the complete screens it stopped at (the
  // same ones under every terminal type).
  void (*play)(Session& session, const TerminalType& type, std::vector<Snapshot>* screens);
  LaunchOptions (*launch)(const TempDir& dir, const char* program);
};

#ifdef HANDOUT_PROGRAM

constexpr const char* kHandoutReady = "Press [F10] to choose an option.";

// Is main menu item 1-4 drawn as the highlighted one (bright white on
// black), as this terminal can show it (without colour: reversed, as on
// the monochrome adapter)?
bool Highlighted(const Snapshot& s, int item, const TerminalType& type) {
  const Cell& cell = s.At(9 + 2 * (item - 1), 24);
  switch (type.colours) {
    case Colours::kSixteen:
      return cell.background == 0 && cell.foreground == 15 && !cell.bold;
    case Colours::kEight:
      return cell.background == 0 && cell.foreground == 7 && cell.bold;
    case Colours::kNone:
      return cell.foreground == kDefaultColour && cell.background == kDefaultColour && !cell.bold &&
             cell.reverse;
  }
  return false;
}

int HighlightedItem(const Snapshot& s, const TerminalType& type) {
  int found = 0;
  for (int item = 1; item <= 4; ++item) {
    if (Highlighted(s, item, type)) found = found == 0 ? item : -1;
  }
  return found;
}

void PlayHandout(Session& session, const TerminalType& type, std::vector<Snapshot>* screens) {
  const Snapshot first = FirstScreen(session, kHandoutReady, screens);
  // The double frame around the whole screen, in its own glyphs.
  EXPECT_EQ(first.At(0, 0).glyph, U'╔') << session.Screenshot();
  EXPECT_EQ(first.At(0, 40).glyph, U'═');
  EXPECT_EQ(first.At(12, 0).glyph, U'║');
  EXPECT_EQ(first.At(24, 79).glyph, U'╝');
  EXPECT_EQ(HighlightedItem(first, type), 1) << session.Screenshot();

  // The list: the cursor keys move the highlight (Left and Up wrap).
  const struct {
    const char* key;
    int item;  // highlighted after it
  } kMoves[] = {{"kcud1", 2}, {"kcuu1", 1}, {"kcub1", 4}, {"kcuf1", 1}};
  for (const auto& move : kMoves) {
    Press(session, type, move.key);
    ASSERT_TRUE(session.WaitForScreen([&](const Snapshot& now) {
      return HighlightedItem(now, type) == move.item;
    })) << move.key
        << " did not move the highlight to item " << move.item << "\n"
        << session.Screenshot();
  }

  // F1: the help of item 1 in a text panel, until Esc.
  HelpRound(session, type, "Distribute Files to Students Copies files", "Copies files", screens);

  // The Please Wait panel, option 1's file screen until Esc, and the menu
  // again.
  if (type.choose_key != nullptr) {
    Press(session, type, type.choose_key);
  } else {
    session.SendKey(Key::kEnter);
  }
  ASSERT_TRUE(WaitForWords(session, "Please Wait ...")) << session.Screenshot();
  ASSERT_TRUE(WaitForWords(session, "Please Wait", false)) << session.Screenshot();
  ASSERT_TRUE(WaitForWords(session, "Distribute Files - Select Files")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  // A field edit: F2's "Change Drive\Path Name" field takes a typed letter
  // (inserted or typed over, the letter stands first); Esc leaves the
  // dialog with nothing changed, and Esc the file screen.
  Press(session, type, "kf2");
  ASSERT_TRUE(WaitForWords(session, "Drive\\Path Name..[C:\\")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendChar(U'q');
  ASSERT_TRUE(WaitForWords(session, "Drive\\Path Name..[q")) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  screens->push_back(session.Screen());
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(session, "Drive\\Path Name", false)) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(session, kHandoutReady)) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kEscape);
}

LaunchOptions LaunchHandout(const TempDir& dir, const char* program) {
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  return ProgramOnWorkstation(dir, program, kDemoHandoutArguments);
}

#define HANDOUT_PATH HANDOUT_PROGRAM
#else
#define HANDOUT_PATH nullptr
constexpr const char* kHandoutReady = "";
void PlayHandout(Session&, const TerminalType&, std::vector<Snapshot>*) {}
LaunchOptions LaunchHandout(const TempDir&, const char* program) { return Program(program); }
#endif

#ifdef PRNSEL_PROGRAM

constexpr const char* kPrnselReady = "Highlighted Item 1 of 5";

// prnsel starts captured, so its round needs no F10 (vt100 has none): the
// whole list, the cursor keys, F1 help and exit.
void PlayPrnsel(Session& session, const TerminalType& type, std::vector<Snapshot>* screens) {
  ASSERT_TRUE(WaitForWords(session,
                           "Current Printer: Network Printer #0 Using the Network "
                           "Printer Art Room Colour Library Laser"))
      << session.Screenshot();
  const Snapshot first = FirstScreen(session, kPrnselReady, screens);
  EXPECT_EQ(first.At(0, 0).glyph, U'╔') << session.Screenshot();
  EXPECT_EQ(first.At(3, 1).glyph, U'┌');
  EXPECT_EQ(first.At(24, 79).glyph, U'╝');
  const struct {
    const char* key;
    const char* words;
  } kMoves[] = {{"kcud1", "Highlighted Item 2 of 5"}, {"kcuu1", "Highlighted Item 1 of 5"}};
  for (const auto& move : kMoves) {
    Press(session, type, move.key);
    ASSERT_TRUE(WaitForWords(session, move.words)) << move.key << "\n" << session.Screenshot();
  }
  HelpRound(session, type, "Chooses where the printer output of this workstation goes.",
            "Chooses where", screens);
  ASSERT_TRUE(session.WaitQuiet());
  session.SendKey(Key::kEscape);
}

LaunchOptions LaunchPrnsel(const TempDir& dir, const char* program) {
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  // Captured to file-server printer 0 (the shell's default flags otherwise).
  std::string flags(126, '0');
  flags.replace(4, 6, "080001");  // tab size 8, printer 0, one copy
  flags.replace(106, 2, "01");    // connection 1
  dir.WriteFile("state/shell.state",
                "shell-state 1\ncaptured yes\ncapture-flags " + flags + "\nend\n");
  return ProgramOnWorkstation(dir, program, {"H:\\PUBLIC\\STATIONS.TXT"});
}

#define PRNSEL_PATH PRNSEL_PROGRAM
#else
#define PRNSEL_PATH nullptr
constexpr const char* kPrnselReady = "";
void PlayPrnsel(Session&, const TerminalType&, std::vector<Snapshot>*) {}
LaunchOptions LaunchPrnsel(const TempDir&, const char* program) { return Program(program); }
#endif

const ProgramRound kPrograms[] = {
    {"handout", HANDOUT_PATH, kHandoutReady, &PlayHandout, &LaunchHandout},
    {"prnsel", PRNSEL_PATH, kPrnselReady, &PlayPrnsel, &LaunchPrnsel},
};

// Failures the current test has had so far.
int FailureCount() {
  const testing::TestResult* result =
      testing::UnitTest::GetInstance()->current_test_info()->result();
  int count = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++count;
  }
  return count;
}

std::unique_ptr<Session> Start(const ProgramRound& round, const TerminalType& type,
                               const TempDir& dir) {
  LaunchOptions options = round.launch(dir, round.program);
  options.environment.push_back(std::string("TERM=") + type.term);
  std::string error;
  auto session = Session::Launch(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

// The program has ended: the tty settings and the modes are as before it
// started, and without an alternate screen nothing of its last screen is
// left behind.
void ExpectTerminalGivenBack(Session& session, const TerminalType& type) {
  EXPECT_EQ(session.TtyModes(), session.TtyModesAtStart());
  const TerminalModes modes = session.Modes();
  EXPECT_EQ(modes, session.ModesAtStart())
      << "now:    " << modes.Describe() << "\nbefore: " << session.ModesAtStart().Describe();
  if (!type.alternate_screen) {
    const Snapshot after = session.Screen();
    EXPECT_EQ(after.Text(), std::string(24, '\n')) << session.Screenshot();
    EXPECT_EQ(after.cursor.row, 0);
    EXPECT_EQ(after.cursor.column, 0);
  }
}

// Plays the program's whole round under the terminal type and checks the
// end; *screens gets the screens it stopped at. False if anything failed.
bool PlayWholeRound(const ProgramRound& round, const TerminalType& type,
                    std::vector<Snapshot>* screens) {
  SCOPED_TRACE(std::string(round.name) + " on " + type.term);
  const int failures = FailureCount();
  TempDir dir;
  auto session = Start(round, type, dir);
  if (session == nullptr) return false;
  round.play(*session, type, screens);
  if (FailureCount() > failures) return false;
  const ExitStatus status = session->WaitExit();
  EXPECT_TRUE(status.finished);
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 0);
  ExpectTerminalGivenBack(*session, type);
  return FailureCount() == failures;
}

// One test per terminal type, so each runs in its own process and time.
class TerminalTypes : public testing::TestWithParam<TerminalType> {};

TEST_P(TerminalTypes, EachProgramPlaysARoundAndGivesTheTerminalBack) {
  const TerminalType& type = GetParam();
  const TerminalType& reference_type = kTerminalTypes[0];
  for (const ProgramRound& round : kPrograms) {
    if (round.program == nullptr) continue;
    std::vector<Snapshot> screens;
    if (!PlayWholeRound(round, type, &screens) || type.term == reference_type.term) continue;
    std::vector<Snapshot> reference;
    if (!PlayWholeRound(round, reference_type, &reference)) continue;
    ASSERT_EQ(screens.size(), reference.size());
    for (size_t i = 0; i < screens.size(); ++i) {
      EXPECT_EQ(Differences(reference[i], screens[i], type.colours), "")
          << round.name << ", screen " << i << ", against " << reference_type.term;
    }
  }
}

// SIGTERM (and a hang-up, which takes the same path) ends the program
// through its exit, which gives the terminal back as well.
TEST_P(TerminalTypes, ATerminationSignalGivesTheTerminalBackToo) {
  const TerminalType& type = GetParam();
  for (const ProgramRound& round : kPrograms) {
    if (round.program == nullptr) continue;
    SCOPED_TRACE(round.name);
    TempDir dir;
    auto session = Start(round, type, dir);
    if (session == nullptr) continue;
    if (!WaitForWords(*session, round.ready_words) || !session->WaitQuiet()) {
      ADD_FAILURE() << session->Screenshot();
      continue;
    }
    session->Signal(SIGTERM);
    const ExitStatus status = session->WaitExit();
    EXPECT_TRUE(status.finished);
    EXPECT_FALSE(status.signalled);
    ExpectTerminalGivenBack(*session, type);
  }
}

std::string TypeName(const testing::TestParamInfo<TerminalType>& info) {
  std::string name = info.param.term;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Each, TerminalTypes, testing::ValuesIn(kTerminalTypes), TypeName);

#ifdef HANDOUT_PROGRAM
// Without colours, a marked file, the bar and a marked file under the bar
// each look their own (bold; reversed; bold and blinking), and an unmarked
// file plain, as on the monochrome adapter: Ins changes what is seen.
TEST(TerminalWithoutColours, MarksAndTheBarStayApart) {
  TempDir dir;
  LaunchOptions options = LaunchHandout(dir, HANDOUT_PROGRAM);
  options.environment.push_back("TERM=vt100");
  std::string error;
  auto session = Session::Launch(options, &error);
  ASSERT_NE(session, nullptr) << error;
  ASSERT_TRUE(WaitForWords(*session, kHandoutReady)) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEnter);
  ASSERT_TRUE(WaitForWords(*session, "LAB1.TXT QUIZ1.TXT READING.TXT")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  enum Look { kPlain, kBar, kMarked, kMarkedUnderTheBar };
  const auto look_of = [](const Snapshot& s, const char* name) {
    int row = 0, column = 0;
    if (!s.Find(name, &row, &column)) return -1;
    const Cell& cell = s.At(row, column);
    if (cell.reverse) return cell.bold || cell.blink ? -2 : static_cast<int>(kBar);
    if (cell.bold) return static_cast<int>(cell.blink ? kMarkedUnderTheBar : kMarked);
    return cell.blink ? -3 : static_cast<int>(kPlain);
  };
  const auto shows = [&](int lab1, int quiz1, int reading) {
    return session->WaitForScreen([&](const Snapshot& now) {
      return look_of(now, "LAB1.TXT") == lab1 && look_of(now, "QUIZ1.TXT") == quiz1 &&
             look_of(now, "READING.TXT") == reading;
    });
  };
  ASSERT_TRUE(shows(kBar, kPlain, kPlain)) << session->Screenshot();
  session->SendKey(Key::kInsert);
  ASSERT_TRUE(shows(kMarkedUnderTheBar, kPlain, kPlain)) << session->Screenshot();
  session->SendKey(Key::kDown);
  ASSERT_TRUE(shows(kMarked, kBar, kPlain)) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, kHandoutReady)) << session->Screenshot();
  session->SendKey(Key::kEscape);
  EXPECT_TRUE(session->WaitExit().finished);
}
#endif

}  // namespace
}  // namespace e2e
