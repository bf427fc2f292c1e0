#include "distribution/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios_keys.h"
#include "classroom.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"
#include "toolkit/cursor_output.h"
#include "toolkit/keys.h"
#include "toolkit/screen_state.h"
#include "toolkit/timing.h"
#include "toolkit/toolkit_reset.h"

namespace {

using namespace bios_keys;

const char* const kItems[] = {"Distribute Files to Students", "Copy Files from Student Directories",
                              "Set Utility Drive Letter", "Remove Utility Drive Letter"};
const char* const kInstructions[] = {"Use the Up and Down Arrow keys to select an option.",
                                     "Press [F10] to choose an option."};
const char* const kHelp[] = {"handout1.hlp", "handout2.hlp", "handout3.hlp", "handout4.hlp"};

OptionMenuSettings MenuSettings() {
  OptionMenuSettings settings;
  settings.items = kItems;
  settings.item_count = 4;
  settings.instructions = kInstructions;
  settings.instruction_count = 2;
  settings.help_files = kHelp;
  return settings;
}

constexpr uint16_t kLetterX = 0x2D78;

struct KeyRun {
  std::vector<std::vector<uint16_t>> screens;  // the cells at every key wait
  int waits = 0;
};

std::vector<uint16_t> Cells() {
  std::vector<uint16_t> cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column)
      cells.push_back(platform::HeadlessCell(row, column));
  }
  return cells;
}

// Answers the key waits with the keys in order, keeping the screen of each.
KeyRun* AnswerWith(const std::vector<uint16_t>& keys) {
  static KeyRun run;
  static std::vector<uint16_t> pending;
  run = KeyRun{};
  pending = keys;
  platform::HeadlessSetKeyWaitHook([] {
    run.screens.push_back(Cells());
    ++run.waits;
    if (pending.empty()) {
      ADD_FAILURE() << "more key waits than keys";
      platform::HeadlessPushKey(kEsc);
      return;
    }
    platform::HeadlessPushKey(pending.front());
    pending.erase(pending.begin());
  });
  return &run;
}

std::string RowText(const std::vector<uint16_t>& cells, int row, int column, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(cells[row * 80 + column + i] & 0xFF);
  return text;
}
uint8_t Attr(const std::vector<uint16_t>& cells, int row, int column) {
  return static_cast<uint8_t>(cells[row * 80 + column] >> 8);
}

// Which item (1-4) is drawn highlighted on this screen; 0 if none.
int Highlighted(const std::vector<uint16_t>& cells, uint8_t highlight_attr) {
  for (int item = 1; item <= 4; ++item) {
    if (Attr(cells, 9 + 2 * (item - 1), 20) == highlight_attr) return item;
  }
  return 0;
}

void StartBlueScreen(bool mono = false) {
  platform::HeadlessOptions options;
  options.mono = mono;
  platform::HeadlessStart(options);
  ToolkitReset();
  DetectEnhancedKeyboard();
  SetColor(7, 1);
  ClearScreen();
}

TEST(OptionMenu, LayoutAndColours) {
  // Colour: normal items in the current TextAttr, the highlighted one 0Fh.
  // Mono: 07h and 70h whatever TextAttr is. Instructions: TextAttr.
  struct Case {
    bool mono;
    uint8_t text_attr, normal, highlight;
  } cases[] = {{false, 0x17, 0x17, 0x0F}, {false, 0x4E, 0x4E, 0x0F}, {true, 0x17, 0x07, 0x70}};
  for (const Case& c : cases) {
    StartBlueScreen(c.mono);
    TextAttr = c.text_attr;
    KeyRun* run = AnswerWith({kEsc});
    EXPECT_EQ(OptionMenu(MenuSettings(), 1, nullptr), 0);
    const auto& cells = run->screens.at(0);
    const std::string label =
        std::string(c.mono ? "mono" : "colour") + ", TextAttr " + std::to_string(c.text_attr);
    for (int item = 1; item <= 4; ++item) {
      const int row = 9 + 2 * (item - 1);  // rows 10, 12, 14, 16
      std::string want = std::string("  ") + kItems[item - 1];
      want += std::string(39 - want.size(), ' ');  // w + 4 = 39 cells from column 21
      EXPECT_EQ(RowText(cells, row, 20, 39), want) << label << " item " << item;
      const uint8_t attr = item == 1 ? c.highlight : c.normal;
      for (int column = 20; column < 59; ++column) {
        ASSERT_EQ(Attr(cells, row, column), attr) << label << " item " << item << " col " << column;
      }
      EXPECT_EQ(RowText(cells, row + 1, 20, 39), std::string(39, ' ')) << label;
      EXPECT_EQ(Attr(cells, row + 1, 20), c.normal) << label << " below item " << item;
      EXPECT_EQ(Attr(cells, row + 1, 58), c.normal) << label << " below item " << item;
    }
    // Instruction lines on rows 20 and 21 from column 15, 51 wide, centred.
    EXPECT_EQ(RowText(cells, 19, 14, 51), kInstructions[0]) << label;
    EXPECT_EQ(RowText(cells, 20, 14, 51),
              std::string(9, ' ') + kInstructions[1] + std::string(10, ' '))
        << label;
    EXPECT_EQ(Attr(cells, 19, 14), c.text_attr) << label;
    EXPECT_EQ(Attr(cells, 20, 64), c.text_attr) << label;
    EXPECT_EQ(TextAttr, c.text_attr) << label << ": TextAttr put back";
  }
}

// The layout formulas for other menus and screen widths: w at most W - 5,
// L = (W - w - 2) / 2, T = (24 - s(n - 1)) / 2 + 1, c at most W - 2, the
// instructions from row R + (26 - R - m) / 2 at column (W - c + 2) / 2.
TEST(OptionMenu, LayoutFormulas) {
  static const std::string kLong(90, 'x');
  const char* const long_items[] = {kLong.c_str(), "Short"};
  const char* const one_item[] = {"Only"};
  const char* const one_line[] = {"Press [F10]."};
  struct Case {
    const char* label;
    const char* const* items;
    int item_count;
    const char* const* instructions;
    int instruction_count;
    bool double_spacing;
    int columns;
    OptionMenuGeometry want;  // w, L, T, s, instruction row, c, instruction column
  } cases[] = {
      {"main menu", kItems, 4, kInstructions, 2, true, 80, {35, 21, 10, 2, 20, 51, 15}},
      {"main menu on 40 columns", kItems, 4, kInstructions, 2, true, 40, {35, 1, 10, 2, 20, 38, 2}},
      {"single spacing", kItems, 4, kInstructions, 2, false, 80, {35, 21, 11, 1, 19, 51, 15}},
      {"an item wider than the screen",
       long_items,
       2,
       kInstructions,
       2,
       true,
       80,
       {75, 1, 12, 2, 19, 51, 15}},
      {"one item, one line", one_item, 1, one_line, 1, true, 80, {4, 37, 13, 2, 19, 12, 35}},
  };
  for (const Case& c : cases) {
    OptionMenuSettings settings;
    settings.items = c.items;
    settings.item_count = c.item_count;
    settings.instructions = c.instructions;
    settings.instruction_count = c.instruction_count;
    settings.double_spacing = c.double_spacing;
    const OptionMenuGeometry got = LayOutOptionMenu(settings, c.columns);
    EXPECT_EQ(got.item_width, c.want.item_width) << c.label;
    EXPECT_EQ(got.left_column, c.want.left_column) << c.label;
    EXPECT_EQ(got.first_row, c.want.first_row) << c.label;
    EXPECT_EQ(got.spacing, c.want.spacing) << c.label;
    EXPECT_EQ(got.instruction_row, c.want.instruction_row) << c.label;
    EXPECT_EQ(got.instruction_width, c.want.instruction_width) << c.label;
    EXPECT_EQ(got.instruction_column, c.want.instruction_column) << c.label;
  }
}

TEST(OptionMenu, Keys) {
  struct Case {
    const char* label;
    int highlighted;
    std::vector<uint16_t> keys;
    int result;
    int beeps;
  } cases[] = {
      {"Enter chooses the first", 1, {kEnter}, 1, 0},
      {"F10 chooses", 3, {kF10}, 3, 0},
      {"Esc", 2, {kEsc}, 0, 0},
      {"Up from the first wraps to the last", 1, {kUp, kEnter}, 4, 0},
      {"Down from the last wraps to the first", 4, {kDown, kF10}, 1, 0},
      {"Left and Right move like Up and Down", 1, {kRight, kRight, kLeft, kEnter}, 2, 0},
      {"another key beeps", 1, {kLetterX, 0x8500, kDown, kEnter}, 2, 2},
      {"Home, End, PgUp and PgDn only beep", 2, {0x4700, 0x4F00, 0x4900, 0x5100, kEnter}, 2, 4},
  };
  for (const Case& c : cases) {
    StartBlueScreen();
    KeyRun* run = AnswerWith(c.keys);
    EXPECT_EQ(OptionMenu(MenuSettings(), c.highlighted, nullptr), c.result) << c.label;
    EXPECT_EQ(Highlighted(run->screens.at(0), 0x0F), c.highlighted) << c.label;
    EXPECT_EQ(Highlighted(run->screens.back(), 0x0F), c.result == 0 ? c.highlighted : c.result)
        << c.label;
    const auto tones = platform::HeadlessTones();
    EXPECT_EQ(static_cast<int>(tones.size()), c.beeps) << c.label;
    for (const auto& tone : tones) {
      EXPECT_EQ(tone.frequency_hz, 300u) << c.label;
      EXPECT_EQ(tone.duration_ticks, 5u) << c.label;
    }
  }
}

TEST(OptionMenu, HelpForTheHighlightedItem) {
  classroom::Workstation station;
  station.WriteFile("teacher/handout2.hlp",
                    "\2TCopying back\2T\r\nCollects files.\r\n\2B[Esc]=Exit\2B\r\n");
  station.settings.heap_kb = 64;
  station.Start();
  SetColor(7, 1);
  ClearScreen();
  uint8_t* panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));

  // Item 1 has no help file: F1 beeps and changes nothing. Item 2 has one:
  // its panel stays until Esc, other keys beep, then the menu is back.
  KeyRun* run = AnswerWith({kF1, kDown, kF1, kLetterX, kEsc, kEsc});
  EXPECT_EQ(OptionMenu(MenuSettings(), 1, panel_buffer), 0);
  ASSERT_EQ(run->waits, 6);
  EXPECT_TRUE(run->screens[1] == run->screens[0]) << "F1 without a help file changed the screen";
  std::string help_screen;
  for (int row = 0; row < 25; ++row) help_screen += RowText(run->screens[3], row, 0, 80);
  EXPECT_NE(help_screen.find("Copying back"), std::string::npos);
  EXPECT_NE(help_screen.find("Collects files."), std::string::npos);
  EXPECT_TRUE(run->screens[4] == run->screens[3]) << "x changed the help panel";
  EXPECT_TRUE(run->screens[5] == run->screens[2]) << "the help panel left something behind";
  EXPECT_EQ(platform::HeadlessTones().size(), 2u);
}

std::string ScreenText(const std::vector<uint16_t>& cells) {
  std::string text;
  for (int row = 0; row < 25; ++row) text += RowText(cells, row, 0, 80) + "\n";
  return text;
}

// A classroom with a heap, a blue screen and a panel work area.
uint8_t* StartClassroom(classroom::Workstation& station) {
  station.settings.heap_kb = 64;
  station.Start();
  SetColor(7, 1);
  ClearScreen();
  return static_cast<uint8_t*>(platform::HeapAlloc(8192));
}

// F1 on an item whose help cannot be shown only beeps (300 Hz, 5 ticks)
// and leaves the menu as it was.
TEST(OptionMenu, HelpThatCannotBeShownOnlyBeeps) {
  struct Case {
    const char* label;
    const char* file;  // null: no help file
    bool no_memory;
  } cases[] = {
      {"missing file", nullptr, false},
      {"empty file", "", false},
      {"file holding only a Ctrl-Z", "\x1A\2THelp\2TText", false},
      {"no memory for the 2000 bytes", "\2THelp\2TText\r\n", true},
  };
  for (const Case& c : cases) {
    classroom::Workstation station;
    if (c.file != nullptr) station.WriteFile("teacher/handout1.hlp", c.file);
    uint8_t* panel_buffer = StartClassroom(station);
    KeyRun* run = AnswerWith({kF1, kEsc});
    if (c.no_memory) platform::HeapFailAllocation(1);
    EXPECT_EQ(OptionMenu(MenuSettings(), 1, panel_buffer), 0) << c.label;
    ASSERT_EQ(run->waits, 2) << c.label;
    EXPECT_TRUE(run->screens[1] == run->screens[0]) << c.label << "\n"
                                                    << ScreenText(run->screens[1]);
    const auto tones = platform::HeadlessTones();
    ASSERT_EQ(tones.size(), 1u) << c.label;
    EXPECT_EQ(tones[0].frequency_hz, 300u) << c.label;
    EXPECT_EQ(tones[0].duration_ticks, 5u) << c.label;
  }
}

// Keys typed before the help panel is up are thrown away: an Esc typed
// together with F1 does not close it.
TEST(OptionMenu, HelpThrowsAwayKeysTypedAhead) {
  classroom::Workstation station;
  station.WriteFile("teacher/handout1.hlp", "\2THanding out\2TCopies files.\2B[Esc]=Exit\2B");
  uint8_t* panel_buffer = StartClassroom(station);
  static int waits;
  static std::vector<std::string> screens;
  waits = 0;
  screens.clear();
  platform::HeadlessSetKeyWaitHook([] {
    screens.push_back(ScreenText(Cells()));
    if (++waits == 1) {
      platform::HeadlessPushKey(kF1);
      platform::HeadlessPushKey(kEsc);  // typed ahead
    } else {
      platform::HeadlessPushKey(kEsc);
    }
  });
  EXPECT_EQ(OptionMenu(MenuSettings(), 1, panel_buffer), 0);
  ASSERT_EQ(waits, 3);
  EXPECT_NE(screens[1].find("Copies files."), std::string::npos) << screens[1];
  EXPECT_EQ(screens[2].find("Copies files."), std::string::npos) << screens[2];
  EXPECT_TRUE(platform::HeadlessTones().empty());
}

// The help text is the file's first 2000 bytes once CR LF pairs are LF: a
// file of more than 2000 bytes on disk whose text fits is shown whole; a
// bottom line that reaches past the 2000th byte is cut ("$B expected", once
// per layout pass, each answered with a key).
TEST(OptionMenu, HelpTextIsTheFirst2000BytesOfTheFile) {
  const std::string head = "\2THelp\2T\r\nBody words.\r\n";  // 22 bytes as text
  const std::string bottom = "\2B[Esc]=Exit\2B";             // 14 bytes
  struct Case {
    const char* label;
    size_t bottom_at;  // where the bottom line starts, counted after CR LF became LF
    bool cut;
  } cases[] = {
      {"ends at byte 2000 as text, far more on disk", 2000 - bottom.size(), false},
      {"closing marker just past byte 2000", 2000 - (bottom.size() - 2), true},
  };
  for (const Case& c : cases) {
    std::string file = head;
    const size_t text_bytes = head.size() - 2;
    for (size_t at = text_bytes; at < c.bottom_at; ++at) file += "\r\n";
    file += bottom + "\r\n";
    ASSERT_GT(file.size(), 3000u);
    classroom::Workstation station;
    station.WriteFile("teacher/handout1.hlp", file);
    uint8_t* panel_buffer = StartClassroom(station);
    const uint16_t kEnterKey = kEnter;
    KeyRun* run = AnswerWith(c.cut ? std::vector<uint16_t>{kF1, kEnterKey, kEnterKey, kEsc, kEsc}
                                   : std::vector<uint16_t>{kF1, kEsc, kEsc});
    EXPECT_EQ(OptionMenu(MenuSettings(), 1, panel_buffer), 0) << c.label;
    ASSERT_EQ(run->waits, c.cut ? 5 : 3) << c.label;
    const std::string first_after_f1 = ScreenText(run->screens[1]);
    EXPECT_EQ(first_after_f1.find("SCRTXT: $B expected") != std::string::npos, c.cut)
        << c.label << "\n"
        << first_after_f1;
    const std::string help = ScreenText(run->screens[c.cut ? 3 : 1]);
    EXPECT_NE(help.find("Body words."), std::string::npos) << c.label << "\n" << help;
    EXPECT_NE(help.find("[Esc]=Exit"), std::string::npos) << c.label << "\n" << help;
    EXPECT_TRUE(platform::HeadlessTones().empty()) << c.label;
  }
}

TEST(MainMenu, FrameChoiceAndPleaseWait) {
  classroom::Workstation station;
  station.Start();
  SetColor(7, 1);
  ClearScreen();
  uint8_t* panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
  static uint32_t ticks_at_choice = 0;
  static uint32_t ticks_at_menu = 0;
  static int waits = 0;
  static std::vector<uint16_t> first;
  static std::vector<uint16_t> second;
  waits = 0;
  // Down, F10 (option 2: Esc leaves its student list), then Esc on the
  // redrawn menu.
  platform::HeadlessSetKeyWaitHook([] {
    ++waits;
    if (waits == 1) {
      first = Cells();
      platform::HeadlessPushKey(kDown);
    } else if (waits == 2) {
      ticks_at_choice = ReadTicks();
      platform::HeadlessPushKey(kF10);
    } else if (waits == 3) {
      platform::HeadlessPushKey(kEsc);
    } else {
      ticks_at_menu = ReadTicks();
      second = Cells();
      platform::HeadlessPushKey(kEsc);
    }
  });
  bool panel_open = false;
  Roster roster;
  EXPECT_EQ(
      MainMenu("H:\\CLASSES\\CLASS1", "C:\\", roster, "Grade 8 Science", panel_open, panel_buffer),
      0);
  ASSERT_EQ(waits, 4);
  const std::string screen = [] {
    std::string text;
    for (int row = 0; row < 25; ++row) text += RowText(first, row, 0, 80) + "\n";
    return text;
  }();
  EXPECT_NE(screen.find("Grade 8 Science"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Distribute Files - Select Function"), std::string::npos) << screen;
  EXPECT_NE(screen.find("[F1]=Help  [F10]=Select Choice  [Esc]=Exit"), std::string::npos) << screen;
  EXPECT_EQ(Highlighted(first, 0x0F), 1);
  // The chosen option is highlighted when the menu comes back, after the
  // "Please Wait ..." step of 36 ticks.
  EXPECT_EQ(Highlighted(second, 0x0F), 2);
  EXPECT_GE(ticks_at_menu - ticks_at_choice, 36u);
  EXPECT_FALSE(panel_open);
}

}  // namespace
