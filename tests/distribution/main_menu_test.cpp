#include "distribution/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classroom.h"
#include "platform/headless.h"
#include "platform/heap.h"
#include "toolkit/cursor_output.h"
#include "toolkit/screen_state.h"
#include "toolkit/timing.h"
#include "toolkit/keys.h"
#include "toolkit/toolkit_reset.h"

namespace {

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

constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kUp = 0x4800, kDown = 0x5000,
                   kLeft = 0x4B00, kRight = 0x4D00, kF1 = 0x3B00, kF10 = 0x4400,
                   kLetterX = 0x2D78;

struct KeyRun {
  std::vector<std::vector<uint16_t>> screens;  // the cells at every key wait
  int waits = 0;
};

std::vector<uint16_t> Cells() {
  std::vector<uint16_t> cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) cells.push_back(platform::HeadlessCell(row, column));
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
  struct Case {
    bool mono;
    uint8_t normal, highlight;
  } cases[] = {{false, 0x17, 0x0F}, {true, 0x07, 0x70}};
  for (const Case& c : cases) {
    StartBlueScreen(c.mono);
    if (c.mono) TextAttr = 0x07;
    KeyRun* run = AnswerWith({kEsc});
    EXPECT_EQ(OptionMenu(MenuSettings(), 1, nullptr), 0);
    const auto& cells = run->screens.at(0);
    const char* label = c.mono ? "mono" : "colour";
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
    }
    // Instruction lines on rows 20 and 21 from column 15, 51 wide, centred.
    EXPECT_EQ(RowText(cells, 19, 14, 51), kInstructions[0]) << label;
    EXPECT_EQ(RowText(cells, 20, 14, 51),
              std::string(9, ' ') + kInstructions[1] + std::string(10, ' '))
        << label;
    EXPECT_EQ(Attr(cells, 19, 14), c.normal) << label;
    EXPECT_EQ(TextAttr, c.normal) << label << ": TextAttr put back";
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
  // Down, F10 (option 2 runs, nothing yet), then Esc on the redrawn menu.
  platform::HeadlessSetKeyWaitHook([] {
    ++waits;
    if (waits == 1) {
      first = Cells();
      platform::HeadlessPushKey(kDown);
    } else if (waits == 2) {
      ticks_at_choice = ReadTicks();
      platform::HeadlessPushKey(kF10);
    } else {
      ticks_at_menu = ReadTicks();
      second = Cells();
      platform::HeadlessPushKey(kEsc);
    }
  });
  bool panel_open = false;
  Roster roster;
  EXPECT_EQ(MainMenu("H:\\CLASSES\\CLASS1", "C:\\", roster, "Grade 8 Science", panel_open,
                     panel_buffer),
            0);
  ASSERT_EQ(waits, 3);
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
