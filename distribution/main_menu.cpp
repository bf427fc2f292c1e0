/*
 * Draws a centred option menu, lets the user move through it with the keyboard, and runs the main
 * menu on top of it. LayOutOptionMenu works out the positions once per menu, and the drawing
 * helpers take them from there. OptionMenu returns an item number counted from 1, or 0 for Esc.
 * MainMenu passes that number to RunMenuOption and shows the menu again until it gets 0.
 */
#include "distribution/main_menu.h"

#include <cstring>

#include "distribution/menu_options.h"
#include "distribution/messages.h"
#include "platform/pc/heap.h"
#include "platform/pc/video.h"
#include "toolkit/cursor_output.h"
#include "toolkit/direct_output.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"
#include "toolkit/screen_state.h"
#include "toolkit/text_panel.h"
#include "toolkit/text_utils.h"
#include "toolkit/timing.h"

namespace {

constexpr int kScreenRows = 25;
constexpr uint8_t kMonoNormal = 0x07;
constexpr uint8_t kMonoHighlight = 0x70;
constexpr uint8_t kColourHighlight = 0x0F;  // bright white on black

// The position in this table, counted from 1, is the number RunMenuOption receives. The help files
// below follow the same order, so a change here must be made there and in item_count too.
const char* const kMainItems[] = {
    "Distribute Files to Students",
    "Copy Files from Student Directories",
    "Set Utility Drive Letter",
    "Remove Utility Drive Letter",
};
const char* const kMainHelpFiles[] = {"handout1.hlp", "handout2.hlp", "handout3.hlp",
                                      "handout4.hlp"};
const char* const kMainInstructions[] = {
    "Use the Up and Down Arrow keys to select an option.",
    "Press [F10] to choose an option.",
};
constexpr const char* kMainTitle = "Distribute Files - Select Function";
constexpr const char* kMainKeyLine = "[F1]=Help  [F10]=Select Choice  [Esc]=Exit";

int Length(const char* text) { return static_cast<int>(std::strlen(text)); }

int ScreenColumns() { return platform::VideoGetMode().columns; }

// Writes text cut to its first `count` bytes at the write position.
void PutBytes(const char* text, int count) {
  for (int i = 0; i < count && text[i] != '\0'; ++i) PutChar(static_cast<uint8_t>(text[i]));
}

void PutBlanks(int count) {
  for (int i = 0; i < count; ++i) PutChar(' ');
}

// One menu row: the prefix, the text cut to the item width and blanks up to
// item width + 4 characters, in the given attribute.
void DrawItemRow(const OptionMenuGeometry& geometry, int row, const char* prefix, const char* text,
                 uint8_t attr) {
  // TextAttr is shared, and NormalAttr reads it on colour screens. Without restoring it, a
  // highlighted row would pass its colour on to the normal rows drawn next.
  const uint8_t saved_attr = TextAttr;
  TextAttr = attr;
  const int total = geometry.item_width + 4;
  const int prefix_length = Length(prefix);
  int text_length = Length(text);
  if (text_length > geometry.item_width) text_length = geometry.item_width;
  SetWritePos(row, geometry.left_column);
  PutBytes(prefix, prefix_length);
  PutBytes(text, text_length);
  const int used = prefix_length + text_length;
  // Fills the row to a fixed width so that nothing of an earlier drawing shows through. With an
  // item width of 35, a two-character prefix and 28 characters of text, 39 - 30 = 9 blanks follow.
  if (used < total) PutBlanks(total - used);
  TextAttr = saved_attr;
}

uint8_t NormalAttr(bool mono) { return mono ? kMonoNormal : TextAttr; }
uint8_t HighlightAttr(bool mono) { return mono ? kMonoHighlight : kColourHighlight; }

// Items count from 1: with the first row at 10 and a spacing of 2, item 3 is on row 14.
int ItemRow(const OptionMenuGeometry& geometry, int item) {
  return geometry.first_row + geometry.spacing * (item - 1);
}

void DrawItem(const OptionMenuSettings& settings, const OptionMenuGeometry& geometry, int item,
              bool highlighted, bool mono) {
  DrawItemRow(geometry, ItemRow(geometry, item), highlighted ? settings.marker : settings.prefix,
              settings.items[item - 1], highlighted ? HighlightAttr(mono) : NormalAttr(mono));
}

void DrawInstructions(const OptionMenuSettings& settings, const OptionMenuGeometry& geometry) {
  const int c = geometry.instruction_width;
  for (int i = 0; i < settings.instruction_count; ++i) {
    const char* line = settings.instructions[i];
    const int length = Length(line);
    SetWritePos(geometry.instruction_row + i, geometry.instruction_column);
    if (length >= c) {
      PutBytes(line, c);
    } else {
      // The two halves round differently so that they add up to the exact gap. A line of 32
      // characters in a width of 51 gets 9 blanks before it and 10 after.
      PutBlanks((c - length) / 2);
      PutBytes(line, length);
      PutBlanks((c - length + 1) / 2);
    }
  }
}

// Both directions wrap around, so stepping up from item 1 leads to the last item.
int PreviousItem(int item, int count) { return item <= 1 ? count : item - 1; }
int NextItem(int item, int count) { return item >= count ? 1 : item + 1; }

}  // namespace

OptionMenuGeometry LayOutOptionMenu(const OptionMenuSettings& settings, int screen_columns) {
  OptionMenuGeometry geometry{};
  const int n = settings.item_count;
  const int s = settings.double_spacing ? 2 : 1;
  int w = 0;
  for (int i = 0; i < n; ++i) {
    if (Length(settings.items[i]) > w) w = Length(settings.items[i]);
  }
  const int pad_length = Length(settings.prefix);
  // Keeps room for the prefix and three more columns; longer items are cut when drawn.
  if (w > screen_columns - pad_length - 3) w = screen_columns - pad_length - 3;
  geometry.item_width = w;
  geometry.left_column = (screen_columns - w - 2) / 2;
  geometry.spacing = s;
  // Centres the block of items. Four items start at row (24 - 3) / 2 + 1 = 11 when single-spaced,
  // and at (24 - 6) / 2 + 1 = 10 when double-spaced.
  geometry.first_row = (24 - s * (n - 1)) / 2 + 1;
  const int m = settings.instruction_count;
  int c = 0;
  for (int i = 0; i < m; ++i) {
    if (Length(settings.instructions[i]) > c) c = Length(settings.instructions[i]);
  }
  if (c > screen_columns - 2) c = screen_columns - 2;
  geometry.instruction_width = c;
  // The row just below the last item; the instructions are centred in the space beneath. Four
  // single-spaced items from row 11 give r = 15, and two instruction lines then start at 15 + (26
  // - 15 - 2) / 2 = 19.
  const int r = geometry.first_row + s * (n - 1) + 1;
  geometry.instruction_row = r + (26 - r - m) / 2;
  geometry.instruction_column = (screen_columns - c + 2) / 2;
  return geometry;
}

int OptionMenu(const OptionMenuSettings& settings, int highlighted, uint8_t* panel_buffer) {
  const int n = settings.item_count;
  // An empty menu answers like Esc, before the viewport is touched.
  if (n <= 0) return 0;
  if (highlighted < 1 || highlighted > n) highlighted = 1;
  // Video mode 7 is the monochrome text mode, where the highlight is reverse video instead of a
  // colour.
  const bool mono = GetVideoMode() == 7;
  const int columns = ScreenColumns();
  const OptionMenuGeometry geometry = LayOutOptionMenu(settings, columns);

  // Menu positions count over the whole screen, so the caller's viewport is put aside and restored
  // after the key loop, which is the only way out from here.
  const ViewportState saved_viewport = Viewport;
  SetViewport(1, 1, columns, kScreenRows);
  for (int item = 1; item <= n; ++item) {
    DrawItem(settings, geometry, item, item == highlighted, mono);
    if (geometry.spacing == 2) {
      DrawItemRow(geometry, ItemRow(geometry, item) + 1, settings.prefix, "", NormalAttr(mono));
    }
  }
  DrawInstructions(settings, geometry);

  // -1 means still choosing, since 0 already stands for Esc.
  int chosen = -1;
  while (chosen < 0) {
    const KeyCode key = WaitKey();
    int next = highlighted;
    switch (key) {
      case kKeyEnter:
      case kKeyF10:
        chosen = highlighted;
        break;
      case kKeyEsc:
        chosen = 0;
        break;
      case kKeyF1:
        ShowOptionHelp(
            settings.help_files == nullptr ? nullptr : settings.help_files[highlighted - 1],
            panel_buffer);
        break;
      case kKeyUp:
      case kKeyLeft:
        next = PreviousItem(highlighted, n);
        break;
      case kKeyDown:
      case kKeyRight:
        next = NextItem(highlighted, n);
        break;
      default:
        Sound(kBeepFrequencyHz, kMenuBeepTicks);
        break;
    }
    // Only the two rows that change are redrawn. In a menu of one item the arrows wrap to the same
    // item and nothing is drawn.
    if (next != highlighted) {
      DrawItem(settings, geometry, highlighted, false, mono);
      highlighted = next;
      DrawItem(settings, geometry, highlighted, true, mono);
    }
  }
  Viewport = saved_viewport;
  return chosen;
}

int MainMenu(const char* class_dir, const char* start_dir, const Roster& roster,
             const char* class_description, bool& panel_open, uint8_t* panel_buffer) {
  OptionMenuSettings settings;
  settings.items = kMainItems;
  settings.item_count = 4;
  settings.instructions = kMainInstructions;
  settings.instruction_count = 2;
  settings.help_files = kMainHelpFiles;

  MenuContext context;
  // The context borrows these pointers and owns nothing, so what they point to must outlast the
  // loop below.
  context.class_dir = class_dir;
  context.start_dir = start_dir;
  context.roster = &roster;
  context.class_description = class_description;
  context.panel_open = &panel_open;
  context.panel_buffer = panel_buffer;

  int last_chosen = 1;
  for (;;) {
    int16_t current = 0;
    int16_t top = 0;
    // Called without items, to paint the title and key line. It is repeated each round because the
    // option just run may have drawn over the screen.
    PickList(nullptr, 0, nullptr, &current, &top, "", "", "", "", class_description, kMainTitle,
             nullptr, kMainKeyLine, 1, "", 0x20, 0x40, kMarkup, panel_buffer);
    const int chosen = OptionMenu(settings, last_chosen, panel_buffer);
    if (chosen == 0) break;
    Delay(0);
    ShowPleaseWait(panel_buffer);
    Delay(36);
    RunMenuOption(chosen, context);
    // The menu reopens with the option just used highlighted.
    last_chosen = chosen;
  }
  return 0;
}
