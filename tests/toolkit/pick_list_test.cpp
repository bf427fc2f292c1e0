// The pick list on the headless machine: movement and paging with the
// hints on the pane border, type-ahead, marking, help, exit keys, the empty
// list and draw-only painting.
#include "toolkit/pick_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bios_keys.h"
#include "drive_c_settings.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"
#include "toolkit/cursor_output.h"
#include "toolkit/list_frame.h"
#include "toolkit/screen_state.h"
#include "toolkit/text_panel.h"
#include "toolkit/toolkit_reset.h"

namespace {

using namespace bios_keys;

// A typed character; any scan code outside the keypad reads as the
// character itself.
uint16_t Char(char c) { return static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(c)); }

// Owns the strings and the pointer array the list reads. The pointers lead into texts, so texts
// must not change after construction, and an Items must not be copied: the copy's pointers would
// still lead to the strings of the first object.
struct Items {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  explicit Items(std::vector<std::string> t) : texts(std::move(t)) {
    for (const auto& s : texts) pointers.push_back(s.c_str());
  }
  // The number in each text is the item's index, so the text on a row tells which item is drawn
  // there.
  static Items Numbered(int count) {
    std::vector<std::string> t;
    for (int i = 0; i < count; ++i) t.push_back("ITEM" + std::to_string(i));
    return Items(std::move(t));
  }
  int16_t Count() const { return static_cast<int16_t>(pointers.size()); }
};

// Counts the tones of 300 Hz and 4 ticks, which is the list's beep. The count is a running total,
// so tests that look at it between keys expect it to grow, not to restart.
int Beeps() {
  int n = 0;
  for (const auto& tone : platform::HeadlessTones()) {
    if (tone.frequency_hz == 300 && tone.duration_ticks == 4) ++n;
  }
  return n;
}

// Takes the 1-based screen row used in this file's comments. HeadlessCell is called with 0-based
// row and column instead: the first item cell, row 3 and column 3, is HeadlessCell(2, 2), and its
// high byte is the colour.
std::string ScreenText(int row) { return platform::HeadlessRowText(row - 1); }

// The hints shown on a pane's box, each checked at its own place: the top
// border ends with Home, a line, PgUp and the corner, the bottom border
// likewise with End and PgDn.
std::string HintsOnBorder(int box_top_row, int box_bottom_row, int box_right_column) {
  const std::string top = ScreenText(box_top_row);
  const std::string bottom = ScreenText(box_bottom_row);
  // right_column is the 1-based column just behind the text. For "PgUp" with the corner in column
  // 79 the substring starts at index 79 - 4 - 1 = 74 and covers columns 75-78; "Home" ends 5
  // columns further left, with one line character between the two.
  auto at = [](const std::string& row, int right_column, int length) {
    return row.substr(static_cast<size_t>(right_column - length - 1), static_cast<size_t>(length));
  };
  std::string shown;
  if (at(top, box_right_column - 5, 4) == "Home") shown += "Home ";
  if (at(top, box_right_column, 4) == "PgUp") shown += "PgUp ";
  if (at(bottom, box_right_column - 5, 3) == "End") shown += "End ";
  if (at(bottom, box_right_column, 4) == "PgDn") shown += "PgDn ";
  // Each hint adds a trailing blank, and the last one is removed here. The check is needed because
  // pop_back on an empty string is undefined.
  if (!shown.empty()) shown.pop_back();
  return shown;
}

// A one-pane list on rows 1-19 of the screen without titles or bottom
// line: 15 visible rows on screen rows 3-17, the box on rows 2-18,
// columns 2-79.
struct TestList {
  // The frame points at help and pane inside the same object, so a TestList must stay where it was
  // built and not be copied. The Items passed in must outlive it too, since the pane uses their
  // pointer array directly.
  ListHelp help;
  ListPane pane;
  ListFrame frame;
  TestList(const Items& items, int16_t current, int16_t top, uint8_t* marks = nullptr) {
    help.file = "NOHELP.HLP";
    pane.items = const_cast<const char**>(items.pointers.data());
    pane.count = items.Count();
    pane.marks = marks;
    pane.current = current;
    pane.top = top;
    pane.hint_home = "Home";
    pane.hint_pgup = "PgUp";
    pane.hint_end = "End";
    pane.hint_pgdn = "PgDn";
    // The byte FFh marks the place of the current item's number, and the item count follows the
    // text: "Highlighted Item 9 of 12".
    pane.status = "Highlighted Item \xFF of ";
    // Plain exit keys are listed by character, extended ones by the high byte of their key code:
    // "D" is 44h for F10 (4400h) and "A" is 41h for F7 (4100h).
    pane.exit_ordinary = "\x1b";
    pane.exit_extended = "DA";
    frame.bottom = 19;
    frame.help = &help;
    frame.first_pane = &pane;
  }
  KeyCode Run() { return RunPickList(frame, nullptr); }
  // These box coordinates follow from frame.bottom = 19 and the absence of titles; a change to the
  // frame has to be matched here.
  std::string Hints() const { return HintsOnBorder(2, 18, 79); }
};

// The list throws away keys typed before it starts and after every beep,
// so the keys are handed over one at a time, each when the list waits.
void Push(const std::vector<uint16_t>& keys) {
  // The hook runs long after Push has returned, so the queue is held by a shared pointer that the
  // lambda keeps alive.
  auto queue = std::make_shared<std::deque<uint16_t>>(keys.begin(), keys.end());
  platform::HeadlessSetKeyWaitHook([queue] {
    if (queue->empty()) return;  // the headless machine reports the extra wait
    platform::HeadlessPushKey(queue->front());
    queue->pop_front();
  });
}

// One key press: the pane's state before it, then the state, the visible hints and the number of
// beeps expected after it.
struct MoveCase {
  int count;
  int16_t current, top;
  uint16_t key;
  int16_t current_after, top_after;
  const char* hints;
  int beeps;
};

// The hints follow from the state with 15 visible rows: Home needs current above 0, PgUp needs top
// above 0, End needs current before the last item, and PgDn needs top + 15 below the count. With
// 40 items, current 30 and top 25, PgDn is missing because 25 + 15 = 40. A pane with current -1
// judges both hints of a pair by top alone.
TEST(PickList, MovesAndPagesKeepCurrentTopAndHints) {
  // End fills the last page: top becomes 40 - 15 = 25. PgDn moves top by a whole page even if that
  // leaves rows empty: with 20 items it goes from 0 to 15, and current 10 + 15 is held at 19. When
  // the last item is already visible, PgDn changes nothing and beeps. PgUp takes 15 from both
  // values and stops at 0.
  const MoveCase cases[] = {
      {40, 5, 0, kPgDn, 20, 15, "Home PgUp End PgDn", 0},
      {40, 5, 0, kEnd, 39, 25, "Home PgUp", 0},
      {40, 5, 0, kHome, 0, 0, "End PgDn", 0},
      {40, 5, 0, kCtrlEnd, 39, 25, "Home PgUp", 0},
      {40, 5, 3, kCtrlHome, 0, 0, "End PgDn", 0},
      {20, 10, 0, kPgDn, 19, 15, "Home PgUp", 0},
      {40, 12, 5, kPgUp, 0, 0, "End PgDn", 0},
      {40, 20, 10, kPgUp, 5, 0, "Home End PgDn", 0},
      {40, 30, 20, kPgUp, 15, 5, "Home PgUp End PgDn", 0},
      {40, 3, 0, kDown, 4, 0, "Home End PgDn", 0},
      {40, 14, 0, kDown, 15, 1, "Home PgUp End PgDn", 0},
      {40, 5, 5, kUp, 4, 4, "Home PgUp End PgDn", 0},
      {40, 1, 0, kUp, 0, 0, "End PgDn", 0},
      {40, 0, 0, kUp, 0, 0, "End PgDn", 1},
      {40, 0, 0, kHome, 0, 0, "End PgDn", 1},
      {40, 39, 25, kDown, 39, 25, "Home PgUp", 1},
      {40, 39, 25, kEnd, 39, 25, "Home PgUp", 1},
      {40, 30, 25, kPgDn, 30, 25, "Home PgUp End", 1},
      {10, 2, 0, kEnd, 9, 0, "Home", 0},
      {10, 2, 0, kPgDn, 2, 0, "Home End", 1},
      {20, 15, 0, kEsc, 15, 1, "Home PgUp End PgDn", 0},  // brought into view on entry
      {0, 0, 0, kDown, -1, 0, "", 1},
      {0, 0, 0, kEnd, -1, 0, "", 1},
      // A view-only pane scrolls and shows its hints in pairs.
      {40, -1, 0, kDown, -1, 1, "Home PgUp End PgDn", 0},
      {40, -1, 0, kPgDn, -1, 15, "Home PgUp End PgDn", 0},
      {40, -1, 0, kEnd, -1, 25, "Home PgUp", 0},
      {40, -1, 0, kUp, -1, 0, "End PgDn", 1},
  };
  for (const MoveCase& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    Items items = Items::Numbered(c.count);
    TestList list(items, c.current, c.top);
    // Esc ends the run after the key under test. In the case whose key is Esc itself the first one
    // ends it, and the second stays in the queue.
    Push({c.key, kEsc});
    const KeyCode result = list.Run();
    const std::string where = "count " + std::to_string(c.count) + " current " +
                              std::to_string(c.current) + " top " + std::to_string(c.top) +
                              " key " + std::to_string(c.key);
    EXPECT_EQ(result, 0x001B) << where;
    EXPECT_EQ(list.pane.current, c.current_after) << where;
    EXPECT_EQ(list.pane.top, c.top_after) << where;
    EXPECT_EQ(list.Hints(), c.hints) << where;
    EXPECT_EQ(Beeps(), c.beeps) << where;
    // The rows show the items from top on.
    const int shown_top = list.pane.top;
    // An empty list has no item row to compare.
    if (c.count > 0) {
      // The blanks take part in the comparison: "ITEM2" is padded to eight characters, so "ITEM25"
      // on the row does not pass for it.
      EXPECT_EQ(ScreenText(3).substr(2, 8),
                ("ITEM" + std::to_string(shown_top) + "    ").substr(0, 8))
          << where;
    }
  }
}

TEST(PickList, ScrollingOneLineKeepsTheOtherRows) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items = Items::Numbered(40);
  TestList list(items, 14, 0);
  // From current 14 in the last row, the first Down scrolls to top 1 and the second to top 2 with
  // current 16. Up then only moves the bar to 15, leaving items 2 to 16 on the 15 rows.
  Push({kDown, kDown, kUp, kEsc});
  list.Run();
  EXPECT_EQ(list.pane.current, 15);
  EXPECT_EQ(list.pane.top, 2);
  for (int row = 0; row < 15; ++row) {
    const std::string expected = "ITEM" + std::to_string(row + 2);
    EXPECT_EQ(ScreenText(3 + row).substr(2, expected.size()), expected) << "row " << row;
  }
  // Only the current row differs from the item colour, and after the exit
  // not even that one.
  for (int row = 0; row < 15; ++row) {
    EXPECT_EQ(platform::HeadlessCell(2 + row, 2) >> 8, 0x17) << "row " << row;
  }
}

// A view-only pane scrolls its rows in the item colour: the row that comes
// into view is not drawn in its mark colour.
TEST(PickList, ViewOnlyScrollWritesTheNewRowInTheItemColour) {
  struct Case {
    std::vector<uint16_t> keys;
    int marked;      // item that comes into view last
    int screen_row;  // 1-based row where it lands
  };
  // Down brings item 15 in at the bottom, row 3 + 14 = 17; Down and Up bring item 0 back at the
  // top, row 3.
  const Case cases[] = {{{kDown}, 15, 17}, {{kDown, kUp}, 0, 3}};
  for (const Case& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    Items items = Items::Numbered(40);
    uint8_t marks[40] = {};
    marks[c.marked] = 1;
    // A current of -1 makes the pane view-only, so no bar is involved in the colours checked
    // below.
    TestList list(items, -1, 0, marks);
    std::vector<uint16_t> keys = c.keys;
    keys.push_back(kEsc);
    Push(keys);
    list.Run();
    const std::string where =
        std::to_string(c.keys.size()) + " keys, item " + std::to_string(c.marked) + " marked";
    const std::string name = "ITEM" + std::to_string(c.marked);
    EXPECT_EQ(ScreenText(c.screen_row).substr(2, name.size()), name) << where;
    EXPECT_EQ(platform::HeadlessCell(c.screen_row - 1, 2) >> 8, 0x17) << where;
  }
}

// Moving up from item 10 to item 9 shortens the status text from 25 characters to 24, so the
// border line has to be redrawn over the last digit.
TEST(PickList, StatusLineLeavesNoStrayDigit) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items = Items::Numbered(12);
  TestList list(items, 9, 0);
  Push({kUp, kEsc});
  list.Run();
  const std::string bottom = ScreenText(18);
  // The 26 characters are the 24 of the new text and two line characters; the first of those
  // stands where the old text ended.
  EXPECT_EQ(bottom.substr(2, 26), "Highlighted Item 9 of 12\xC4\xC4");
}

TEST(PickList, FrameTitlesAndBottomLineAreCentredAndTheKeyHintsGoAtTheEnd) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items = Items::Numbered(3);
  int16_t current = 0, top = 0;
  Push({kEsc});
  PickList(items.pointers.data(), items.Count(), nullptr, &current, &top, "\x1b", "D", nullptr,
           nullptr, "CLASS 7B", "Select Files", " Files ", "F1=Help", 0, "NOHELP.HLP", 0x20, 0x40,
           '\2', nullptr);
  EXPECT_EQ(ScreenText(1).substr(0, 3), "\xC9\xCD\xCD");
  // Centring in 80 columns gives index (80 - 8) / 2 = 36 for this title and (80 - 12) / 2 = 34 for
  // the next.
  EXPECT_EQ(ScreenText(2).find("CLASS 7B"), 36u);
  EXPECT_EQ(ScreenText(3).find("Select Files"), 34u);
  // The two titles take rows 2 and 3, which puts the pane's border on row 4 and its first item on
  // row 5.
  EXPECT_EQ(ScreenText(4).substr(1, 8), "\xDA Files ");
  EXPECT_EQ(ScreenText(5).substr(2, 5), "ITEM0");
  EXPECT_EQ(ScreenText(23).substr(1, 1), "\xC0");
  EXPECT_EQ(ScreenText(24).find("F1=Help"), std::string::npos) << "bottom line blanked at exit";
  EXPECT_EQ(ScreenText(24).substr(0, 1), "\xBA");
  EXPECT_EQ(ScreenText(25).substr(78, 2), "\xCD\xBC");
}

TEST(PickList, TypeAheadOnASortedList) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items(
      {"ALPHA.TXT", "BETA.TXT", "SALT.DOC", "SEED.TXT", "STAR.TXT", "STONE.DOC", "TEA.TXT"});
  struct Step {
    char typed;
    int16_t current;
    const char* search;
    int beeps;
  };
  // A character is kept only if some item starts with the longer text. "S" finds SALT.DOC and "ST"
  // finds STAR.TXT; "STX" finds nothing, so the list beeps and keeps both "ST" and the current
  // item. The next "o" therefore searches for "STO" and finds STONE.DOC. Lower-case input is
  // matched as upper case.
  const Step steps[] = {
      {'s', 2, "S", 0},   {'t', 4, "ST", 0},  {'x', 4, "ST", 1},
      {'o', 5, "STO", 1}, {'b', 5, "STO", 2},
  };
  TestList list(items, 0, 0);
  size_t step = 0;
  // A wait means that the previous key has been fully handled, so each call first checks the
  // result of step - 1 and then sends the next character. The first call has nothing to check.
  platform::HeadlessSetKeyWaitHook([&] {
    if (step > 0) {
      const Step& s = steps[step - 1];
      EXPECT_EQ(list.pane.current, s.current) << "after " << s.typed;
      EXPECT_STREQ(SearchText, s.search) << "after " << s.typed;
      EXPECT_EQ(Beeps(), s.beeps) << "after " << s.typed;
      // The cursor stands after the typed characters on the current row.
      EXPECT_EQ(GetCursor(), ((3 + s.current) << 8) | (3 + static_cast<int>(std::strlen(s.search))))
          << "after " << s.typed;
    }
    if (step < std::size(steps)) {
      platform::HeadlessPushKey(Char(steps[step++].typed));
    } else {
      // Two keys can be pushed together here because Down from item 5 to 6 does not beep, and so
      // does not throw the waiting Esc away.
      platform::HeadlessPushKey(kDown);
      platform::HeadlessPushKey(kEsc);
    }
  });
  list.Run();
  EXPECT_EQ(list.pane.current, 6);
  EXPECT_STREQ(SearchText, "") << "Down empties the search text";
}

TEST(PickList, TypeAheadOffThePageMakesTheFoundItemTheFirstRow) {
  platform::HeadlessStart();
  ToolkitReset();
  // Each letter starts two names, A0, A1, B2, B3 and so on, so "m" must find M24, the first of its
  // pair. It becomes the top row although only six items remain to fill the 15 rows; the page is
  // not pulled back as it is for End.
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i)
    names.push_back(std::string(1, static_cast<char>('A' + i / 2)) + std::to_string(i));
  Items items(names);
  TestList list(items, 0, 0);
  Push({Char('m'), kEsc});
  list.Run();
  EXPECT_EQ(list.pane.current, 24);
  EXPECT_EQ(list.pane.top, 24);
}

// Ins sets mark 1, or clears it if it is already set; Del sets mark 2. Either replaces the other's
// mark. The bar stays on the item, so two keys in a row work on the same entry, marks[2].
TEST(PickList, MarkingWithInsAndDel) {
  struct Case {
    const char* disabled_extended;
    bool with_marks;
    std::vector<uint16_t> keys;
    uint8_t mark;
    int beeps;
  };
  // "RS" are the high bytes 52h and 53h of Ins and Del. Disabling the keys and having no mark
  // array have the same effect: both keys beep and nothing is written.
  const Case cases[] = {
      {nullptr, true, {kIns}, 1, 0},       {nullptr, true, {kIns, kIns}, 0, 0},
      {nullptr, true, {kIns, kDel}, 2, 0}, {nullptr, true, {kDel, kIns}, 1, 0},
      {"RS", true, {kIns, kDel}, 0, 2},    {nullptr, false, {kIns, kDel}, 0, 2},
  };
  for (const Case& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    Items items = Items::Numbered(5);
    uint8_t marks[5] = {};
    TestList list(items, 2, 0, c.with_marks ? marks : nullptr);
    list.pane.disabled_extended = c.disabled_extended;
    std::vector<uint16_t> keys = c.keys;
    keys.push_back(kEsc);
    Push(keys);
    list.Run();
    const std::string where =
        std::string("disabled ") + (c.disabled_extended ? c.disabled_extended : "none") + " keys " +
        std::to_string(c.keys.size()) + (c.with_marks ? " marks" : " no marks");
    EXPECT_EQ(marks[2], c.mark) << where;
    EXPECT_EQ(Beeps(), c.beeps) << where;
  }
}

TEST(PickList, MarkedItemsShowTheirColours) {
  struct Case {
    bool mono;
    uint8_t mark;
    uint8_t mark1_colour;
    uint8_t bar;  // the current row
    uint8_t row;  // the same item without the bar
  };
  // In colour the bar on a marked item swaps the two halves of the mark colour, 20h to 02h and 40h
  // to 04h, while an unmarked item gets 07h over 17h. In mono the mark1 setting has no effect, and
  // the bar adds 80h to the row's attribute: 0Fh to 8Fh, 09h to 89h.
  const Case cases[] = {
      {false, 1, 0x20, 0x02, 0x20}, {false, 2, 0x20, 0x04, 0x40}, {false, 1, 0x70, 0x07, 0x70},
      {false, 0, 0x20, 0x07, 0x17}, {true, 1, 0x20, 0x8F, 0x0F},  {true, 2, 0x20, 0x89, 0x09},
  };
  for (const Case& c : cases) {
    platform::HeadlessOptions options;
    options.mono = c.mono;
    platform::HeadlessStart(options);
    ToolkitReset();
    Items items = Items::Numbered(3);
    uint8_t marks[3] = {c.mark, 0, 0};
    TestList list(items, 0, 0, marks);
    list.frame.colors.mark1 = c.mark1_colour;
    const std::string where = std::string(c.mono ? "mono" : "colour") + " mark " +
                              std::to_string(c.mark) + " mark1 " + std::to_string(c.mark1_colour);
    // The bar can be seen only while the list waits, so it is checked in the hook; the check after
    // Run sees the row without it.
    platform::HeadlessSetKeyWaitHook([&] {
      EXPECT_EQ(platform::HeadlessCell(2, 2) >> 8, c.bar) << where;
      platform::HeadlessPushKey(kEsc);
    });
    list.Run();
    EXPECT_EQ(platform::HeadlessCell(2, 2) >> 8, c.row) << where;
  }
}

TEST(PickList, ExitKeysGiveTheirKeyCodes) {
  const std::pair<uint16_t, KeyCode> cases[] = {{kEsc, 0x001B}, {kF10, 0x4400}, {kF7, 0x4100}};
  for (const auto& [key, code] : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    Items items = Items::Numbered(5);
    TestList list(items, 1, 0);
    Push({key});
    EXPECT_EQ(list.Run(), code) << "key " << key;
    // last_key is not compared directly: it goes through ToKeyCode first and must then agree with
    // the value Run returned.
    EXPECT_EQ(ToKeyCode(list.pane.last_key), code) << "key " << key;
    EXPECT_EQ(platform::HeadlessCell(3, 2) >> 8, 0x17) << "no highlight after key " << key;
  }
}

TEST(PickList, EmptyListBeepsAtEveryKeyButTheExitKeys) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items = Items::Numbered(0);
  int16_t current = 0, top = 0;
  // The five keys before Esc have nothing to act on and give one beep each, including Ins and the
  // typed character.
  Push({kDown, kPgDn, kHome, kIns, Char('a'), kEsc});
  const KeyCode key =
      PickList(items.pointers.data(), 0, nullptr, &current, &top, "\x1b", "D", nullptr, nullptr,
               "T1", "T2", nullptr, "Keys", 0, "NOHELP.HLP", '$', nullptr);
  EXPECT_EQ(key, 0x001B);
  // The list writes back through the pointer: the 0 passed in becomes -1, the value for no current
  // item.
  EXPECT_EQ(current, -1);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(Beeps(), 5);
  EXPECT_EQ(ScreenText(23).find("Highlighted"), std::string::npos) << "no status line";
}

TEST(PickList, HelpKeyWithoutAHelpFileBeeps) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items = Items::Numbered(5);
  TestList list(items, 1, 0);
  uint8_t work_area[kPanelBufferBytes];
  // With a work area supplied, the help file is the one thing the F1 key lacks here.
  list.help.panel_work_area = work_area;
  Push({kF1, kEsc});
  list.Run();
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(list.pane.current, 1);
}

TEST(PickList, DrawOnlyPaintsAndReturnsAtOnce) {
  platform::HeadlessStart();
  ToolkitReset();
  Items items = Items::Numbered(0);
  int16_t current = 0, top = 0;
  // No key is pushed: a list that waited would fail the test.
  PickList(items.pointers.data(), 0, nullptr, &current, &top, "\x1b", "D", nullptr, nullptr,
           "CLASS", "Main Menu", nullptr, "Esc=Exit", 1, "NOHELP.HLP", 0x20, 0x40, '\2', nullptr);
  EXPECT_NE(ScreenText(2).find("CLASS"), std::string::npos);
  EXPECT_NE(ScreenText(3).find("Main Menu"), std::string::npos);
  EXPECT_NE(ScreenText(24).find("Esc=Exit"), std::string::npos) << "hints stay on screen";
  EXPECT_EQ(ScreenText(4).substr(1, 3), "\xDA\xC4\xC4");
  EXPECT_EQ(ScreenText(5).substr(2, 76), std::string(76, ' '));
  // No pane ended this list, so the number is 0; panes count from 1, as the test with two panes
  // shows.
  EXPECT_EQ(PickListFrame.current_pane, 0);
}

TEST(ListFrameDeath, CornersOutsideTheScreenEndTheProgram) {
  // Only the first rectangle leaves the screen of 80 by 25. The other three lie inside it but span
  // just two rows or two columns, which the border alone would fill.
  const ListRect bad[] = {{1, 1, 80, 26}, {1, 24, 80, 25}, {79, 1, 80, 25}, {1, 5, 80, 6}};
  for (const ListRect& r : bad) {
    // The block runs in a child process that has to exit with code 3 and print the message on its
    // error output. It sets up its own screen and hook, and nothing it changes reaches the next
    // case.
    EXPECT_EXIT(
        {
          platform::HeadlessStart();
          ToolkitReset();
          // Answers the "Press any key" after the message.
          platform::HeadlessSetKeyWaitHook([] { platform::HeadlessPushKey(0x1C0D); });
          ListFrame frame;
          frame.left = static_cast<int16_t>(r.left);
          frame.top = static_cast<int16_t>(r.top);
          frame.right = static_cast<int16_t>(r.right);
          frame.bottom = static_cast<int16_t>(r.bottom);
          DrawFrame(frame);
        },
        testing::ExitedWithCode(3), "Invalid Corners Specified for Window in")
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

}  // namespace

namespace {

TEST(PickList, TwoPanesSwitchWithLeftAndRight) {
  platform::HeadlessStart();
  ToolkitReset();
  Items left_items = Items::Numbered(5);
  Items right_items({"ONE", "TWO", "THREE"});
  ListHelp help;
  ListPane first;
  ListPane second;
  for (ListPane* p : {&first, &second}) {
    p->exit_ordinary = "\x1b";
    p->hint_home = "Home";
    p->hint_end = "End";
  }
  first.items = left_items.pointers.data();
  first.count = left_items.Count();
  first.next = &second;
  // The panes are chained by next and numbered by hand; pane_count below has to agree with the
  // chain.
  second.number = 2;
  second.items = right_items.pointers.data();
  second.count = right_items.Count();
  ListFrame frame;
  frame.help = &help;
  frame.pane_count = 2;
  frame.first_pane = &first;
  // Left beeps in pane 1, Right enters pane 2, Down moves to TWO, Right beeps in the last pane,
  // Left returns to pane 1, and Esc ends the list there.
  Push({kLeft, kRight, kDown, kRight, kLeft, kEsc});
  EXPECT_EQ(RunPickList(frame, nullptr), 0x001B);
  EXPECT_EQ(first.current, 0);
  EXPECT_EQ(second.current, 1);
  EXPECT_EQ(frame.current_pane, 1) << "the pane that ended the list";
  EXPECT_EQ(Beeps(), 2) << "Left in the first pane and Right in the last";
  // Pane 1 takes columns 3-39, pane 2 columns 42-78; both keep their rows,
  // neither shows the bar after the list ends.
  EXPECT_EQ(ScreenText(3).substr(2, 5), "ITEM0");
  EXPECT_EQ(ScreenText(3).substr(41, 3), "ONE");
  // This is the row of TWO, pane 2's current item, where a bar left behind would show.
  EXPECT_EQ(platform::HeadlessCell(3, 41) >> 8, 0x17);
  EXPECT_EQ(ScreenText(2).substr(39, 2), "\xBF\xDA");
}

// The loader receives only the two indices and its lambda captures nothing, so it reports through
// these globals. They hold the range of the latest call.
int16_t loaded_first = -1;
int16_t loaded_last = -1;
const char* loaded_names[30];
const char* loaded_text = "LOADED";

// A bare list of count items, all null until the loader fills them; Esc
// ends it.
void RunLoadedList(int16_t count) {
  // An earlier run leaves its names filled in, and the loader is wanted for null items. The array
  // has 30 entries, so count must not exceed 30.
  for (auto& name : loaded_names) name = nullptr;
  ListHelp help;
  ListPane pane;
  pane.items = loaded_names;
  pane.count = count;
  pane.exit_ordinary = "\x1b";
  ListFrame frame;
  frame.bottom = 19;
  frame.help = &help;
  frame.first_pane = &pane;
  Push({kEsc});
  // Both ends of the range are included: a page of 15 rows from the top is 0 to 14.
  RunPickList(frame, [](int16_t first, int16_t last) {
    loaded_first = first;
    loaded_last = last;
    for (int i = first; i <= last; ++i) loaded_names[i] = loaded_text;
  });
}

TEST(PickList, NullItemsAreFilledByTheLoaderBeforeTheyAreDrawn) {
  platform::HeadlessStart();
  ToolkitReset();
  RunLoadedList(30);
  EXPECT_EQ(loaded_first, 0);
  EXPECT_EQ(loaded_last, 14) << "the visible page";
  EXPECT_EQ(ScreenText(17).substr(2, 6), "LOADED");
  // The first item below the page is still null, so loading stopped at what is visible.
  EXPECT_EQ(loaded_names[15], nullptr);
}

TEST(PickList, TheLoaderRangeStopsAtTheLastItem) {
  platform::HeadlessStart();
  ToolkitReset();
  RunLoadedList(4);  // fewer items than the 15 rows
  // The page would reach index 14, but the range is cut to count - 1 = 3; otherwise the loader
  // would fill entries that are not items.
  EXPECT_EQ(loaded_first, 0);
  EXPECT_EQ(loaded_last, 3);
}

}  // namespace

namespace {

TEST(PickList, HelpFileIsShownUntilEscAndTheListComesBackUnchanged) {
  TempTree folder;
  ASSERT_FALSE(folder.root().empty());
  folder.File("LISTHELP.HLP",
              "\2TList Help\2T\r\nMove with the arrow keys.\r\n\2B[Esc]=Exit\2B\r\n");
  // Drive C is set to the temporary folder when the machine starts, which lets the list find the
  // help file by its bare name.
  platform::HeadlessStart({}, DriveCSettings(folder.root()));
  ToolkitReset();

  Items items = Items::Numbered(5);
  TestList list(items, 2, 0);
  // The name is given in lower case while the file was created in upper case, so the lookup must
  // ignore case.
  list.help.file = "listhelp.hlp";
  uint8_t work_area[kPanelBufferBytes];
  list.help.panel_work_area = work_area;
  std::vector<std::string> before;
  bool help_seen = false;
  bool restored = false;
  int call = 0;
  // The waits come in a fixed order: the list, the help panel, the panel again after the beep for
  // "a", and the list once more. The first call saves the screen and the last compares it, so an
  // additional wait in between would shift the steps.
  platform::HeadlessSetKeyWaitHook([&] {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(ScreenText(row));
    switch (call++) {
      case 0:
        before = rows;
        platform::HeadlessPushKey(kF1);
        break;
      case 1:
        for (const auto& r : rows)
          help_seen = help_seen || r.find("List Help") != std::string::npos;
        platform::HeadlessPushKey(Char('a'));
        break;
      case 2:
        platform::HeadlessPushKey(kEsc);
        break;
      default:
        restored = rows == before;
        platform::HeadlessPushKey(kEsc);
        break;
    }
  });
  EXPECT_EQ(list.Run(), 0x001B);
  EXPECT_TRUE(help_seen);
  EXPECT_TRUE(restored) << "the screen under the panel is back";
  EXPECT_EQ(Beeps(), 1) << "keys but Esc beep under the help";
  EXPECT_EQ(list.pane.current, 2);
}

}  // namespace

namespace {

TEST(ListFrame, TitleLinesAndBottomLineShapeTheInterior) {
  const std::string long_title(90, 'X');
  struct Case {
    const char* title1;
    const char* title2;
    const char* bottom_line;
    ListRect interior;
  };
  // An empty frame has the interior 2,2 to 79,24. Each title line shown lowers the top by one row
  // and a bottom line raises the bottom to 23. Two titles with a bottom line give rows 4-23.
  const Case cases[] = {
      {"T1", "T2", "Keys", {2, 4, 79, 23}},
      {"T1", "", "Keys", {2, 3, 79, 23}},
      {"", "T2", "", {2, 2, 79, 24}},  // no title1: title2 is not shown either
      {long_title.c_str(), "", "", {2, 3, 79, 24}},
  };
  for (const Case& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    ListFrame frame;
    frame.title1 = c.title1;
    frame.title2 = c.title2;
    frame.bottom_line = c.bottom_line;
    const ListRect r = DrawFrame(frame);
    const std::string where =
        std::string("titles '") + c.title1 + "' '" + c.title2 + "' bottom '" + c.bottom_line + "'";
    EXPECT_EQ(r.left, c.interior.left) << where;
    EXPECT_EQ(r.top, c.interior.top) << where;
    EXPECT_EQ(r.right, c.interior.right) << where;
    EXPECT_EQ(r.bottom, c.interior.bottom) << where;
    // Row 2 is the first title row, so this is where title2 would appear if it moved up into the
    // empty place.
    if (c.title1[0] == '\0') {
      EXPECT_EQ(ScreenText(2).find("T2"), std::string::npos) << where;
    }
  }
  // The long title is cut to the frame's inside, from frame column 2.
  EXPECT_EQ(ScreenText(2), "\xBA" + std::string(78, 'X') + "\xBA");
}

}  // namespace
