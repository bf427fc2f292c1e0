#include "distribution/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/headless.h"
#include "toolkit/keys.h"
#include "toolkit/text_panel.h"
#include "toolkit/toolkit_reset.h"

namespace {

using Cells = std::vector<uint16_t>;

Cells Screen() {
  Cells cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column)
      cells.push_back(platform::HeadlessCell(row, column));
  }
  return cells;
}

// Each row ends in a newline, so a search finds a phrase only if it stands on a single row.
std::string Words() {
  std::string text;
  for (int row = 0; row < 25; ++row) text += platform::HeadlessRowText(row) + "\n";
  return text;
}

// Expected and actual screens both start from here; without the same starting state the cells
// around the panel could differ and fail the comparison.
void Fresh() {
  platform::HeadlessStart();
  ToolkitReset();
  DetectEnhancedKeyboard();
}

// The screen a text panel of this kind draws over a fresh screen.
Cells PanelScreen(const std::string& text, char kind) {
  Fresh();
  static uint8_t work_area[kPanelBufferBytes];
  // The length is passed as 16 bits, so the text must stay below 65536 bytes. The '\x02' is the
  // same byte that the expected texts write as \2 before a B.
  ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), '\x02', kind, work_area);
  return Screen();
}

// Runs a message operation on a fresh screen, answering its key waits with
// the keys given; returns the screen at the first wait.
struct Captured {
  // Stays empty when the operation never waits for a key.
  Cells first_wait;
  int waits = 0;
};
Captured RunWithKeys(const std::vector<uint16_t>& keys, void (*operation)()) {
  Fresh();
  // Static because the hook captures nothing; the same holds for pending. Both are refilled below,
  // since they keep the values of the previous run.
  static Captured captured;
  static std::vector<uint16_t> pending;
  captured = Captured{};
  pending = keys;
  platform::HeadlessSetKeyWaitHook([] {
    // The old count is tested, so only the first wait stores a screen while later ones are just
    // counted.
    if (captured.waits++ == 0) captured.first_wait = Screen();
    // Running out of keys fails the test but still supplies an Esc, so an operation that ends on
    // Esc returns instead of waiting on.
    if (pending.empty()) {
      ADD_FAILURE() << "the operation waited for more keys";
      platform::HeadlessPushKey(0x011B);
      return;
    }
    platform::HeadlessPushKey(pending.front());
    pending.erase(pending.begin());
  });
  operation();
  return captured;
}

int g_code = 0;
bool g_open = false;
uint8_t g_buffer[kPanelBufferBytes];

// Codes without a text of their own, such as 12 or -7, fall back to the I/O message with the code
// in decimal. The lowest int is included to check the sign and all ten digits; it is written as a
// subtraction because 2147483648 does not fit an int.
TEST(ShowErrorCode, EachCodeShowsItsTextInItsPanelKind) {
  const std::string kEsc = "\2BPress [Esc] to continue.\2B";
  const std::string kNoFiles =
      "The current directory does not contain any files.\2B[Esc]=Continue\2B";
  struct Case {
    int code;
    char kind;
    std::string text;
  } cases[] = {
      {2, 'W', kNoFiles},
      {3, 'E', "The drive\\path entered does not exist." + kEsc},
      {5, 'E',
       "Destination file is read only, or the destination directory is full. Unable to "
       "continue." +
           kEsc},
      {4, 'E', "There are too many files open on your computer. Unable to continue." + kEsc},
      {6, 'E', "An error occurred while trying to read a file. Unable to continue." + kEsc},
      {7, 'E', "An error occurred while trying to open a file. Unable to continue." + kEsc},
      {8, 'E', "An error occurred while trying to close a file." + kEsc},
      {9, 'E', "Unable to obtain the current directory." + kEsc},
      {10, 'E', "This class does not contain any students." + kEsc},
      {11, 'E', "Unable to obtain the length of the student file. Unable to continue." + kEsc},
      {13, 'E',
       "You are trying to copy to a write protected diskette. Remove the write protection to "
       "continue." +
           kEsc},
      {15, 'E', "The drive letter specified does not exist." + kEsc},
      {18, 'W', kNoFiles},
      {19, 'E',
       "You are trying to copy to a write protected diskette. Remove the write protection to "
       "continue." +
           kEsc},
      {21, 'E', "The drive specified is not ready." + kEsc},
      {28, 'E', "The destination disk is full. Unable to copy files." + kEsc},
      {31, 'E', "This diskette is not formatted." + kEsc},
      {102, 'E', "Not enough memory to continue." + kEsc},
      {103, 'W', "Unable to load all of the files in this directory. \2B[Esc]=Continue\2B"},
      {104, 'E', "Not enough parameters for program. Cannot run program." + kEsc},
      {118, 'E', "Unable to find class description." + kEsc},
      {105, 'E', "The selected user's directory does not contain any files." + kEsc},
      {117, 'E', "The filename specified already exists." + kEsc},
      {119, 'W', "The specified directory does not contain any files.\2B[Esc]=Continue\2B"},
      {12, 'E', "An I/O error has occurred. Code: 12" + kEsc},
      {0, 'E', "An I/O error has occurred. Code: 0" + kEsc},
      {1, 'E', "An I/O error has occurred. Code: 1" + kEsc},
      {-7, 'E', "An I/O error has occurred. Code: -7" + kEsc},
      {255, 'E', "An I/O error has occurred. Code: 255" + kEsc},
      {-2147483647 - 1, 'E', "An I/O error has occurred. Code: -2147483648" + kEsc},
  };
  for (const Case& c : cases) {
    // Must come before RunWithKeys, which restarts the screen that this panel is drawn on.
    const Cells expected = PanelScreen(c.text, c.kind);
    g_code = c.code;
    const Captured got = RunWithKeys({0x011B}, [] {
      g_open = false;
      EXPECT_EQ(ShowErrorCode(g_code, g_open, g_buffer), 0);
      EXPECT_FALSE(g_open);
    });
    EXPECT_EQ(got.waits, 1) << "code " << c.code;
    EXPECT_TRUE(got.first_wait == expected) << "code " << c.code << " shows\n" << Words();
  }
}

// Each operation's panel kind and text: errors "E" with the closing line,
// AskKey "W", AskKeyCode and the untracked notices "N", all as given.
TEST(Messages, EachOperationShowsItsTextInItsPanelKind) {
  struct Case {
    const char* label;
    void (*operation)();
    bool waits;
    char kind;
    std::string text;
  } cases[] = {
      {"ShowError", [] { ShowError("Disk full.", g_open, g_buffer); }, true, 'E',
       "Disk full.\2BPress [Esc] to continue.\2B"},
      {"AskKey", [] { AskKey("Overwrite?", kEscSet, g_open, g_buffer); }, true, 'W', "Overwrite?"},
      {"AskKeyCode", [] { AskKeyCode("Overwrite?", kEscSet, g_open, g_buffer); }, true, 'N',
       "Overwrite?"},
      {"ShowNotice", [] { ShowNotice("Copying files.", g_buffer); }, false, 'N', "Copying files."},
      {"ShowPleaseWait", [] { ShowPleaseWait(g_buffer); }, false, 'N', "Please Wait ..."},
  };
  for (const Case& c : cases) {
    const Cells expected = PanelScreen(c.text, c.kind);
    g_open = false;
    const std::vector<uint16_t> keys =
        c.waits ? std::vector<uint16_t>{0x011B} : std::vector<uint16_t>{};
    const Captured got = RunWithKeys(keys, c.operation);
    EXPECT_EQ(got.waits, c.waits ? 1 : 0) << c.label;
    EXPECT_TRUE((c.waits ? got.first_wait : Screen()) == expected) << c.label << " shows\n"
                                                                   << Words();
    EXPECT_FALSE(g_open) << c.label;
  }
}

TEST(Messages, KeysOutsideTheSetBeepAndLeaveThePanel) {
  // F11 and a typed "x" are no Esc: each beeps 300 Hz for 9 ticks.
  const Captured got = RunWithKeys({0x8500, 0x2D78, 0x011B}, [] {
    g_open = false;
    ShowError("Careful.", g_open, g_buffer);
  });
  // Two refused keys and the accepted Esc make three waits.
  EXPECT_EQ(got.waits, 3);
  const auto tones = platform::HeadlessTones();
  ASSERT_EQ(tones.size(), 2u);
  for (const auto& tone : tones) {
    EXPECT_EQ(tone.frequency_hz, 300u);
    EXPECT_EQ(tone.duration_ticks, 9u);
  }
  // Esc closed the panel: the screen beneath is back.
  const Cells after = Screen();
  // The screen was copied into after first, because this call replaces it with the blank one it is
  // compared to.
  Fresh();
  EXPECT_TRUE(after == Screen());
}

TEST(Messages, AskKeyFoldsAndAskKeyCodeKeepsTheWholeKey) {
  // A word with a zero low byte is identified by its high byte: F10, 4400h, folds to 44h. A typed
  // D, 2044h, folds to 44h too, so only the full code, 4400h against 0044h, tells them apart.
  struct Case {
    uint16_t bios_word;
    uint8_t folded;
    KeyCode full;
  } cases[] = {
      {0x4400, 0x44, 0x4400},  // F10
      {0x2044, 0x44, 0x0044},  // a typed capital D
      {0x3C00, 0x3C, 0x3C00},  // F2
      {0x011B, 0x1B, 0x001B},  // Esc
  };
  // Holds Esc, 3Ch and 44h, so every key in the table is accepted at once. The order matters to
  // the compiler: a D straight after \x1B would be read as another hex digit.
  static const char* kSet = "\x1B<D";
  static KeyCode result;
  for (const Case& c : cases) {
    RunWithKeys({c.bios_word}, [] {
      g_open = false;
      result = AskKeyCode("Overwrite?", kSet, g_open, g_buffer);
    });
    EXPECT_EQ(result, c.full) << std::hex << "key " << c.bios_word;
    RunWithKeys({c.bios_word}, [] {
      g_open = false;
      result = AskKey("Overwrite?", kSet, g_open, g_buffer);
    });
    EXPECT_EQ(result, c.folded) << std::hex << "key " << c.bios_word;
    EXPECT_TRUE(platform::HeadlessTones().empty());
  }
}

// ShowPleaseWait takes no open flag, so g_open stays false and ShowError draws over the notice.
// Closing the error then brings back the notice, not the blank screen.
TEST(Messages, AnUntrackedPanelIsCoveredNotClosed) {
  static Cells with_notice;
  const Captured got = RunWithKeys({0x011B}, [] {
    g_open = false;
    ShowPleaseWait(g_buffer);
    with_notice = Screen();
    ShowError("Disk full.", g_open, g_buffer);
  });
  EXPECT_EQ(got.waits, 1);
  EXPECT_TRUE(Screen() == with_notice) << Words();
  // Equal screens alone would also pass if the notice had never been drawn.
  EXPECT_NE(Words().find("Please Wait ..."), std::string::npos);
}

TEST(Messages, ATrackedPanelIsClosedBeforeTheNextOne) {
  static Cells before;
  RunWithKeys({0x011B}, [] {
    // Taken inside the operation, after RunWithKeys has reset the screen and before the notice
    // covers it.
    before = Screen();
    ShowNotice("Copying files to selected student:", g_buffer);
    g_open = true;  // the caller wants it closed by the next message
    ShowError("Disk full.", g_open, g_buffer);
    EXPECT_FALSE(g_open);
  });
  EXPECT_TRUE(Screen() == before) << Words();
}

TEST(Messages, ShowErrorCutsAnOverLongText) {
  // Numbered words, so that where the text was cut shows on the panel: the
  // 229th byte is the last of word 45, the next words are gone.
  static std::string text;
  text.clear();
  for (int i = 0; i < 60; ++i) text += "W" + std::to_string(100 + i) + " ";
  // Guards the test's own arithmetic: words are 5 bytes, so word 45 starts at 45 * 5 = 225 and its
  // last digit is at index 228, the 229th byte.
  ASSERT_EQ(text.substr(225, 5), "W145 ");
  const Cells expected = PanelScreen(text.substr(0, 229) + "\2BPress [Esc] to continue.\2B", 'E');
  const Captured got = RunWithKeys({0x011B}, [] {
    g_open = false;
    ShowError(text.c_str(), g_open, g_buffer);
  });
  EXPECT_TRUE(got.first_wait == expected);
}

}  // namespace
