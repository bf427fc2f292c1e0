// The pick list's drawing: the double frame with its titles and key-hint
// line, the single-line pane boxes, the item rows, the highlight bar, the
// scroll hints on the pane borders and the status line. The key handling
// that drives these lives in pick_list.h.
#pragma once
#include <cstdint>

struct ListPane;
struct ListHelp;

// Six attribute bytes, in this order.
struct ListColors {
  uint8_t frame;      // frame, boxes, header (with intensity), hints, status
  uint8_t empty;      // blank rows below the last item
  uint8_t item;       // unmarked items, titles, bottom line
  uint8_t highlight;  // the current item
  uint8_t mark1;      // items with mark value 1
  uint8_t mark2;      // items with mark value 2
};

// What replaces every colour of a list drawn in video mode 7.
constexpr ListColors kMonochromeListColors = {0x07, 0x07, 0x07, 0x70, 0x0F, 0x09};

// Called with (first index, last index) before an item whose text pointer
// is null is drawn or compared; it is expected to fill that range.
using ItemLoader = void (*)(int16_t first, int16_t last);

struct ListPane {
  int16_t number = 1;            // 1 or 2: selects the pane's geometry
  int16_t count = 0;             // number of items
  const char** items = nullptr;  // count text pointers
  uint8_t* marks = nullptr;      // count mark bytes (0, 1, 2) or null: no marking
  const char* header = nullptr;  // written on the box's top border
  const char* hint_home = nullptr;
  const char* hint_pgup = nullptr;
  const char* hint_end = nullptr;
  const char* hint_pgdn = nullptr;
  const char* status = nullptr;         // template; byte FFh marks the current number
  int16_t current = 0;                  // 0-based; negative: view only
  int16_t top = 0;                      // item on the first row
  const char* exit_ordinary = nullptr;  // character codes
  const char* exit_extended = nullptr;  // scan codes written as characters
  const char* disabled_ordinary = nullptr;
  const char* disabled_extended = nullptr;
  int16_t last_key = 0;  // ListKey that ended the pane
  ListPane* next = nullptr;
};

struct ListFrame {
  int16_t left = 1;
  int16_t top = 1;
  int16_t right = 80;
  int16_t bottom = 25;
  const char* title1 = "";       // empty: no title lines
  const char* title2 = "";       // shown only under a title1
  const char* bottom_line = "";  // key hints above the bottom border
  ListHelp* help = nullptr;
  ListColors colors = {0x17, 0x17, 0x17, 0x07, 0x20, 0x40};
  int16_t pane_count = 1;
  int16_t current_pane = 1;  // pane with the keyboard; 0: draw only
  ListPane* first_pane = nullptr;
};

struct ListRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Bits of HintFlags: which hints the border shows now.
enum : uint8_t {
  kHintHome = 0x01,
  kHintPgUp = 0x02,
  kHintPgDn = 0x04,
  kHintEnd = 0x08,
};

struct PaneGeometry {
  ListRect area;  // the item area; the box lies one cell outside it
  int rows = 0;   // visible rows
};

// The drawing state of the list being shown; set up by DrawFrame and
// LayoutPane at the start of each list call.
struct ListDrawState {
  ListColors colors{};  // the colours in force (monochrome in mode 7)
  ListRect frame;
  ListRect interior;
  int pane_width = 0;                    // PaneWidth
  bool wide_gap = false;                 // WideGap
  PaneGeometry geometry[2];              // panes 1 and 2
  uint8_t hint_flags = 0;                // HintFlags
  const ListPane* hint_owner = nullptr;  // pane whose box HintFlags describes
  ItemLoader loader = nullptr;
};
extern ListDrawState ListState;

constexpr const char* kInvalidCornersMessage = "Invalid Corners Specified for Window in\n";

ListRect DrawFrame(const ListFrame& frame);
void LayoutPane(ListPane& pane, int pane_count, const ListRect& interior);
void DrawPaneBox(const ListPane& pane);
void UpdateItemHints(const ListPane& pane);
void UpdateViewHints(const ListPane& pane);
void PaintRows(const ListPane& pane);
void DrawCurrentNormal(const ListPane& pane);
void DrawCurrentHighlighted(const ListPane& pane);
void PutCentered(const char* text, int left, int right, int row);
void ErrorBeep();

// Helpers shared with the key handling.
const PaneGeometry& GeometryOf(const ListPane& pane);
void SetViewportToItems(const ListPane& pane);
const char* ItemText(const ListPane& pane, int index, int last_index);
void DrawItemRow(const ListPane& pane, int index);  // in its mark colour
