// The entry field on the headless machine: the editing keys, the window
// over a longer text and its markers, the cursor shapes, moves between
// fields, exit keys and help.
#include "toolkit/input_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios_keys.h"
#include "drive_c_settings.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"
#include "toolkit/cursor_output.h"
#include "toolkit/text_panel.h"
#include "toolkit/toolkit_reset.h"

namespace {

using namespace bios_keys;

// Handed to the editor as the text to show when a field's help file is not found; the help tests
// look for its first words on the screen.
constexpr const char* kMissingHelp = "Unable to locate help file. No help available.";
// Letters, digits and path punctuation; no blank.
constexpr const char* kValid =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-\\:";

// Screen positions count from 1, as the cursor does; CharAt and AttrAt take off 1 for
// HeadlessCell. Column 11 is the first text cell, so the left bracket or marker is in column 10.
constexpr int kRow = 10;
constexpr int kColumn = 11;

// The high byte is the same scan code for every character, and the low byte is the character
// itself. The cast to uint8_t matters for '\xFF': where char is signed it would extend to FFFFh
// and wipe out the scan code.
uint16_t Char(char c) { return static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)); }

std::vector<uint16_t> Typed(const std::string& text) {
  std::vector<uint16_t> keys;
  for (char c : text) keys.push_back(Char(c));
  return keys;
}

std::vector<uint16_t> Repeat(uint16_t key, int times) {
  return std::vector<uint16_t>(static_cast<size_t>(times), key);
}

// Puts single keys, typed text and repeated keys into one list, so that a case can state its whole
// key sequence in order.
std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Counts only the tones with the editor's beep pitch and length, so another sound would not be
// taken for a beep.
int Beeps() {
  int n = 0;
  for (const auto& tone : platform::HeadlessTones()) {
    if (tone.frequency_hz == 300 && tone.duration_ticks == 4) ++n;
  }
  return n;
}

uint8_t CharAt(int row, int column) {
  return static_cast<uint8_t>(platform::HeadlessCell(row - 1, column - 1) & 0xFF);
}
uint8_t AttrAt(int row, int column) {
  return static_cast<uint8_t>(platform::HeadlessCell(row - 1, column - 1) >> 8);
}

// Owns both the text buffer and the record that points into it. A copy's record would still point
// at the first object's buffer, and linked records refer to each other by address, so fields are
// passed by reference and must outlive the edit. The text may be at most maximum long: the buffer
// has one byte more, for the terminator.
struct Field {
  std::vector<char> buffer;
  InputField record;
  Field(const std::string& text, int width, int maximum, const char* valid = kValid,
        int row = kRow) {
    buffer.assign(static_cast<size_t>(maximum) + 1, 'Z');  // stale bytes beyond the text
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = '\0';
    record.row = static_cast<int16_t>(row);
    record.column = kColumn;
    record.width = static_cast<int16_t>(width);
    record.maximum = static_cast<int16_t>(maximum);
    record.buffer = buffer.data();
    record.valid_characters = valid;
    record.help_file = "NOHELP.HLP";
  }
  std::string Text() const { return std::string(buffer.data()); }
};

// Enter and Esc end the edit by their character, and F10 by its scan code: "D" is 44h, and F10
// comes back as 4400h. The editor gets the address of the local first, so a change of the first
// field does not reach the caller; a test that needs it calls EditFields directly.
KeyCode Edit(InputField* first, int16_t* number, uint8_t* work_area = nullptr) {
  return EditFields(&first, number, "\r\x1b", "D", '[', ']', '\x11', '\x10', '\2', kMissingHelp,
                    work_area);
}

// What the screen and the buffer showed while the editor was still waiting. It has to be taken
// then, because leaving the field redraws it from its start.
struct Seen {
  std::string text;
  int cursor_column = 0;
  int window_start = 0;
  uint8_t left_marker = 0;
  uint8_t right_marker = 0;
  std::string window;
  int beeps = 0;
};

// Runs the keys in one field and records what the editor shows once they
// are used up, before Esc ends it.
Seen EditAndLook(Field& field, const std::vector<uint16_t>& keys) {
  Seen seen;
  for (uint16_t k : keys) platform::HeadlessPushKey(k);
  // The hook runs when the editor wants a key and the queue is empty, which is just after the last
  // test key took effect. It refers to this function's locals, so it must not be called once the
  // function has returned.
  platform::HeadlessSetKeyWaitHook([&] {
    seen.text = field.Text();
    seen.cursor_column = GetCursor() & 0xFF;
    seen.window_start = CurrentFieldEdit().window_start;
    seen.left_marker = CharAt(kRow, kColumn - 1);
    seen.right_marker = CharAt(kRow, kColumn + field.record.width);
    for (int i = 0; i < field.record.width; ++i)
      seen.window += static_cast<char>(CharAt(kRow, kColumn + i));
    seen.beeps = Beeps();
    platform::HeadlessPushKey(kEsc);
  });
  int16_t number = 1;
  // An Esc result also shows that none of the keys under test ended the edit with a code of its
  // own.
  EXPECT_EQ(Edit(&field.record, &number), 0x001B);
  return seen;
}

// window_start is the position in the text, from 1, of the first character shown. The cursor
// stands at position window_start + cursor_column - kColumn.
struct EditCase {
  const char* name;
  std::string text;
  int width, maximum;
  std::vector<uint16_t> keys;
  std::string text_after;
  int cursor_column;  // on the screen
  int window_start;
  uint8_t left_marker, right_marker;
  std::string window;
  int beeps;
};

// 40 characters: longer than the window of 25 and shorter than the maximum of 63, so there is
// something to scroll and still room to type.
const std::string kForty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";

TEST(InputField, EditingKeysTextCursorWindowAndMarkers) {
  // In "25 of 63 End" the cursor goes to position 41, just after the text. The window of 25 then
  // starts at 17, which puts the cursor in its last column, 11 + 41 - 17 = 35, over a blank. From
  // there 24 Lefts reach column 11, and the 25th moves the window to 16. The left marker appears
  // once the window starts after 1; the right one gives way to the bracket when the window reaches
  // the maximum, as with start 6, width 5 and maximum 10. In a full field the cursor stands on the
  // bracket: column 11 + 12 = 23.
  const EditCase cases[] = {
      {"25 of 63 opened", kForty, 25, 63, {}, kForty, 11, 1, '[', 0x10, kForty.substr(0, 25), 0},
      {"25 of 63 End",
       kForty,
       25,
       63,
       {kEnd},
       kForty,
       35,
       17,
       0x11,
       0x10,
       kForty.substr(16) + " ",
       0},
      {"25 of 63 End then Home",
       kForty,
       25,
       63,
       {kEnd, kHome},
       kForty,
       11,
       1,
       '[',
       0x10,
       kForty.substr(0, 25),
       0},
      {"Left from the first column scrolls back", kForty, 25, 63, Join({{kEnd}, Repeat(kLeft, 25)}),
       kForty, 11, 16, 0x11, 0x10, kForty.substr(15, 25), 0},
      {"full 12 of 12", "ABCDEFGHIJK", 12, 12, Join({{kEnd}, Typed("L")}), "ABCDEFGHIJKL", 23, 1,
       '[', ']', "ABCDEFGHIJKL", 0},
      {"typing past M is ignored", "ABCDEFGHIJK", 12, 12, Join({{kEnd}, Typed("LM")}),
       "ABCDEFGHIJKL", 23, 1, '[', ']', "ABCDEFGHIJKL", 0},
      {"Backspace from the bracket column", "ABCDEFGHIJK", 12, 12,
       Join({{kEnd}, Typed("LM"), {kBackspace}}), "ABCDEFGHIJK", 22, 1, '[', ']', "ABCDEFGHIJK ",
       0},
      {"insert into a full field drops the last", "ABCDEFGHIJKL", 12, 12,
       Join({{kIns}, Repeat(kRight, 3), Typed("X")}), "ABCXDEFGHIJK", 15, 1, '[', ']',
       "ABCXDEFGHIJK", 0},
      {"insert in the middle", "ABC", 12, 12, Join({{kIns, kRight}, Typed("X")}), "AXBC", 13, 1,
       '[', ']', "AXBC        ", 0},
      {"Right after the text beeps without a valid blank",
       "ABC",
       12,
       12,
       {kEnd, kRight},
       "ABC",
       14,
       1,
       '[',
       ']',
       "ABC         ",
       1},
      {"a typed blank beeps", "ABC", 12, 12, Join({{kEnd}, Typed(" ")}), "ABC", 14, 1, '[', ']',
       "ABC         ", 1},
      {"ABC Right Right X End D", "ABC", 12, 12,
       Join({{kRight, kRight}, Typed("X"), {kEnd}, Typed("D")}), "ABXD", 15, 1, '[', ']',
       "ABXD        ", 0},
      {"Del after the text does nothing",
       "ABC",
       12,
       12,
       {kEnd, kDel},
       "ABC",
       14,
       1,
       '[',
       ']',
       "ABC         ",
       0},
      {"Del in the middle",
       "ABCD",
       12,
       12,
       {kRight, kDel},
       "ACD",
       12,
       1,
       '[',
       ']',
       "ACD         ",
       0},
      {"Backspace at position 1 beeps",
       "ABC",
       12,
       12,
       {kBackspace},
       "ABC",
       11,
       1,
       '[',
       ']',
       "ABC         ",
       1},
      {"F2 and PgDn beep", "ABC", 12, 12, {kF2, kPgDn}, "ABC", 11, 1, '[', ']', "ABC         ", 2},
      {"typing in the last column scrolls", "", 5, 10, Typed("ABCDEF"), "ABCDEF", 15, 3, 0x11, 0x10,
       "CDEF ", 0},
      {"Backspace in the first column keeps the screen", "ABCDEFGH", 5, 10,
       Join({{kEnd}, Repeat(kLeft, 4), {kBackspace}}), "ABCEFGH", 11, 4, 0x11, 0x10, "EFGH ", 0},
      {"window reaches M", "ABCDEFGHIJ", 5, 10, {kEnd}, "ABCDEFGHIJ", 16, 6, 0x11, ']', "FGHIJ", 0},
  };
  for (const EditCase& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    Field field(c.text, c.width, c.maximum);
    const Seen seen = EditAndLook(field, c.keys);
    EXPECT_EQ(seen.text, c.text_after) << c.name;
    EXPECT_EQ(seen.cursor_column, c.cursor_column) << c.name;
    EXPECT_EQ(seen.window_start, c.window_start) << c.name;
    EXPECT_EQ(seen.left_marker, c.left_marker) << c.name;
    EXPECT_EQ(seen.right_marker, c.right_marker) << c.name;
    EXPECT_EQ(seen.window, c.window) << c.name;
    EXPECT_EQ(seen.beeps, c.beeps) << c.name;
  }
}

TEST(InputField, BlockedCharactersNeverEndTheField) {
  platform::HeadlessStart();
  ToolkitReset();
  // Tab and FFh are listed as valid on purpose: the editor must refuse them all the same, with one
  // beep for each. The string is a named variable because the record keeps only a pointer to its
  // characters.
  const std::string valid = std::string("ABC") + '\xFF' + "\t";
  Field field("AB", 12, 12, valid.c_str());
  const Seen seen = EditAndLook(field, {kTab, Char('\xFF')});
  EXPECT_EQ(seen.text, "AB");
  EXPECT_EQ(seen.beeps, 2);
  EXPECT_EQ(seen.cursor_column, 11);
}

TEST(InputField, ExitKeysAndTheFieldShownFromItsStartAfterwards) {
  // Character keys come back without their scan code, as 000Dh and 001Bh; F10 has no character, so
  // its scan code stays in the high byte.
  const std::pair<uint16_t, KeyCode> cases[] = {{kEnter, 0x000D}, {kEsc, 0x001B}, {kF10, 0x4400}};
  for (const auto& [key, code] : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    Field field(kForty, 25, 63);
    platform::HeadlessPushKey(kEnd);
    platform::HeadlessPushKey(key);
    int16_t number = 1;
    EXPECT_EQ(Edit(&field.record, &number), code) << "key " << key;
    // End had moved the window to position 17, which put "Q" in this column. Finding "A" shows
    // that the window was set back to the start on the way out.
    EXPECT_EQ(CharAt(kRow, kColumn), 'A') << "key " << key;
    EXPECT_EQ(CharAt(kRow, kColumn - 1), '[') << "key " << key;
    EXPECT_EQ(AttrAt(kRow, kColumn), 0x07) << "normal colour again after key " << key;
    EXPECT_EQ(number, 1);
  }
}

TEST(InputField, ColoursAndCursorShapesByMode) {
  struct Case {
    bool mono;
    bool insert;
    uint8_t edit_attr;
    int shape;
  };
  const Case cases[] = {{false, false, 0x0F, 0x0607},
                        {false, true, 0x0F, 0x0407},
                        {true, false, 0x70, 0x0B0C},
                        {true, true, 0x70, 0x060C}};
  for (const Case& c : cases) {
    platform::HeadlessOptions options;
    options.mono = c.mono;
    platform::HeadlessStart(options);
    ToolkitReset();
    Field field("ABC", 12, 12);
    if (c.insert) platform::HeadlessPushKey(kIns);
    const std::string where =
        std::string(c.mono ? "mono" : "colour") + (c.insert ? " insert" : " overwrite");
    // The checks run inside the wait because the colours and the cursor shape of editing are there
    // only while the field is active.
    platform::HeadlessSetKeyWaitHook([&] {
      EXPECT_EQ(GetCursorShape(), c.shape) << where;
      EXPECT_EQ(AttrAt(kRow, kColumn), c.edit_attr) << where;
      EXPECT_EQ(CurrentFieldEdit().insert_mode, c.insert) << where;
      platform::HeadlessPushKey(kEsc);
    });
    int16_t number = 1;
    Edit(&field.record, &number);
  }
}

TEST(InputField, TabAndShiftTabMoveBetweenFields) {
  platform::HeadlessStart();
  ToolkitReset();
  Field first("ONE", 12, 12, kValid, kRow);
  Field second("TWO", 12, 12, kValid, kRow + 2);
  // Only the inner links are set. Tab from the last field and Shift-Tab from the first must
  // therefore find the other end of the chain by themselves.
  first.record.next_field = &second.record;
  second.record.previous_field = &first.record;
  std::vector<int> rows;
  int calls = 0;
  platform::HeadlessSetKeyWaitHook([&] {
    rows.push_back(GetCursor() >> 8);
    // One key is used per wait, so the array must have as many keys as there are waits, with Esc
    // last; a further wait would read past its end. The rows go 10, 12, round to 10 by Tab, and
    // round to 12 by Shift-Tab.
    const uint16_t next[] = {kTab, kTab, kShiftTab, kEsc};
    platform::HeadlessPushKey(next[calls++]);
  });
  int16_t number = 1;
  EXPECT_EQ(Edit(&first.record, &number), 0x001B);
  EXPECT_EQ(rows, (std::vector<int>{kRow, kRow + 2, kRow, kRow + 2}));
  // The number is also a result: it names the field that was active when Esc was pressed.
  EXPECT_EQ(number, 2);
}

TEST(InputField, FieldNumberZeroWaitsForOneKey) {
  platform::HeadlessStart();
  ToolkitReset();
  Field field("ABC", 12, 12);
  platform::HeadlessPushKey(Char('q'));
  // With number 0 no field is active: the form is drawn and the first key is returned as it is,
  // though "q" is not an exit key and would be typed into an active field.
  int16_t number = 0;
  EXPECT_EQ(Edit(&field.record, &number), 'q');
  EXPECT_EQ(field.Text(), "ABC");
  EXPECT_EQ(CharAt(kRow, kColumn - 1), '[') << "the form is drawn";
}

// Wherever the editor hides the cursor it sets the start line 2Fh and the
// end line 0, and it gives the noted shape back when it returns.
TEST(InputField, HiddenCursorShape) {
  enum class Wait { kFieldNumberZero, kChoiceField, kHelpPanel };
  const std::pair<Wait, const char*> cases[] = {{Wait::kFieldNumberZero, "field number 0"},
                                                {Wait::kChoiceField, "choice field"},
                                                {Wait::kHelpPanel, "help panel"}};
  for (const auto& [wait, where] : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    // A shape unlike the usual 0607h, so that the check after the edit proves that the noted shape
    // came back and not a default.
    SetCursorShape(5, 7);
    Field a("ONE", 8, 8);
    Field b("TWO", 8, 8);
    if (wait == Wait::kChoiceField) {
      // The two alternatives point at each other in both directions, and these links are what
      // makes the field a choice field, where no text cursor is needed.
      a.record.next_alternative = a.record.previous_alternative = &b.record;
      b.record.next_alternative = b.record.previous_alternative = &a.record;
    }
    uint8_t work_area[kPanelBufferBytes];
    if (wait == Wait::kHelpPanel) platform::HeadlessPushKey(kF1);
    int calls = 0;
    platform::HeadlessSetKeyWaitHook([&] {
      // Only the first wait is checked. In the help case F1 is already queued, so that wait is
      // inside the panel; its Esc returns to the field, where the cursor is visible again, and a
      // second Esc ends the edit.
      if (calls++ == 0) {
        EXPECT_EQ(GetCursorShape(), 0x2F00) << where;
      }
      platform::HeadlessPushKey(kEsc);
    });
    int16_t number = wait == Wait::kFieldNumberZero ? 0 : 1;
    Edit(&a.record, &number, work_area);
    EXPECT_EQ(GetCursorShape(), 0x0507) << where;
  }
}

TEST(InputField, ChoiceFieldsCycleThroughTheirAlternatives) {
  platform::HeadlessStart();
  ToolkitReset();
  Field a("COLOUR", 8, 8);
  // "MONO" and its terminator take bytes 0 to 4, and bytes 5 to 12 still hold "Z". The last one
  // can only become zero if the editor pads the alternative up to its own maximum of 12.
  Field b("MONO", 8, 12);  // longer buffer, never padded by the caller
  a.record.next_alternative = &b.record;
  a.record.previous_alternative = &b.record;
  b.record.next_alternative = &a.record;
  b.record.previous_alternative = &a.record;
  InputField* first = &a.record;
  int16_t number = 1;
  std::vector<std::string> shown;
  int calls = 0;
  platform::HeadlessSetKeyWaitHook([&] {
    std::string window;
    for (int i = 0; i < 8; ++i) window += static_cast<char>(CharAt(kRow, kColumn + i));
    shown.push_back(window);
    // Right shows MONO, the "x" changes nothing, Left goes back to COLOUR, Right shows MONO again,
    // and Esc leaves with MONO chosen.
    const uint16_t next[] = {kRight, Char('x'), kLeft, kRight, kEsc};
    platform::HeadlessPushKey(next[calls++]);
  });
  // Called directly, because the editor replaces the first pointer when an alternative takes that
  // field's place, and Edit would keep the change to itself.
  EXPECT_EQ(EditFields(&first, &number, "\r\x1b", "D", '[', ']', '\x11', '\x10', '\2', kMissingHelp,
                       nullptr),
            0x001B);
  EXPECT_EQ(first, &b.record) << "the alternative took the first place";
  EXPECT_EQ(shown,
            (std::vector<std::string>{"COLOUR  ", "MONO    ", "MONO    ", "COLOUR  ", "MONO    "}));
  EXPECT_EQ(Beeps(), 1) << "typing in a choice field beeps";
  EXPECT_EQ(b.buffer[4], '\0');
  EXPECT_EQ(b.buffer[12], '\0') << "the alternative's buffer is padded like the form's fields";
}

TEST(InputField, HelpWithoutAFileShowsTheMissingHelpText) {
  platform::HeadlessStart();
  ToolkitReset();
  Field field("ABC", 12, 12);
  uint8_t work_area[kPanelBufferBytes];
  bool help_seen = false;
  int calls = 0;
  platform::HeadlessPushKey(kF1);
  platform::HeadlessSetKeyWaitHook([&] {
    // F1 is already queued, so the first wait is inside the help panel. There the "a" only beeps
    // and Esc closes the panel; the next wait is back in the field, where another Esc ends the
    // edit.
    if (calls++ == 0) {
      for (int row = 0; row < 25; ++row) {
        if (platform::HeadlessRowText(row).find("Unable to locate") != std::string::npos)
          help_seen = true;
      }
      platform::HeadlessPushKey(Char('a'));
      platform::HeadlessPushKey(kEsc);
    } else {
      platform::HeadlessPushKey(kEsc);
    }
  });
  int16_t number = 1;
  EXPECT_EQ(Edit(&field.record, &number, work_area), 0x001B);
  EXPECT_TRUE(help_seen);
  EXPECT_EQ(Beeps(), 1) << "keys but Esc beep under the help";
  EXPECT_EQ(CharAt(kRow, kColumn), 'A') << "the screen under the panel is back";
}

TEST(InputField, HelpWithoutAWorkAreaOnlyBeeps) {
  platform::HeadlessStart();
  ToolkitReset();
  Field field("ABC", 12, 12);
  // EditAndLook passes no work area, so the editor has nowhere to build the panel: F1 beeps and
  // the field stays active until Esc.
  const Seen seen = EditAndLook(field, {kF1});
  EXPECT_EQ(seen.beeps, 1);
}

}  // namespace

namespace {

TEST(InputField, HelpFileIsShownUntilEsc) {
  TempTree folder;
  // Without this stop an empty root would make the path below "/FIELD.HLP", outside any test
  // folder.
  ASSERT_FALSE(folder.root().empty());
  // The byte 2 before each letter is the markup character that Edit passes to the editor. It is
  // written in octal because "\x02B" would be read as the single character 2Bh.
  folder.File("FIELD.HLP", "\2TField Help\2T\r\nType the new name.\r\n\2B[Esc]=Exit\2B\r\n");
  platform::HeadlessStart({}, DriveCSettings(folder.root()));
  ToolkitReset();
  Field field("ABC", 12, 12);
  // The name differs in case from the file on the host, so the test also needs drive C to find
  // files whatever their case.
  field.record.help_file = "field.hlp";
  uint8_t work_area[kPanelBufferBytes];
  bool help_seen = false;
  bool missing_text_seen = false;
  int calls = 0;
  platform::HeadlessPushKey(kF1);
  platform::HeadlessSetKeyWaitHook([&] {
    // The screen is read only at the first wait, while the panel is up. The same Esc then serves
    // twice: once to close the panel and once to end the edit.
    if (calls++ == 0) {
      for (int row = 0; row < 25; ++row) {
        const std::string text = platform::HeadlessRowText(row);
        help_seen = help_seen || text.find("Field Help") != std::string::npos;
        missing_text_seen = missing_text_seen || text.find("Unable to locate") != std::string::npos;
      }
    }
    platform::HeadlessPushKey(kEsc);
  });
  int16_t number = 1;
  EXPECT_EQ(Edit(&field.record, &number, work_area), 0x001B);
  EXPECT_TRUE(help_seen);
  EXPECT_FALSE(missing_text_seen);
}

}  // namespace
