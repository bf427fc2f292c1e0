// The pick list's driver and key handling. Moves by one line redraw two rows
// or scroll the item area by one line; only page moves and jumps repaint.
#include "toolkit/pick_list.h"

#include <cstring>

#include "platform/pc/heap.h"
#include "toolkit/cursor_output.h"
#include "toolkit/direct_output.h"
#include "toolkit/screen_state.h"
#include "toolkit/text_panel.h"
#include "toolkit/text_utils.h"

// The letters typed so far, in upper case; empty means no search is under way. TypeAhead adds to
// it, RunPane and SwitchPane clear it, and RunPickList starts each list with it empty.
char SearchText[kSearchTextBytes];

ListHelp PickListHelp;
// The one pane behind both PickList overloads. The hints and status template set here stay, while
// RunStaticList overwrites items, position, key sets and header on each call.
ListPane PickListPane = [] {
  ListPane pane;
  pane.hint_home = "Home";
  pane.hint_pgup = "PgUp";
  pane.hint_end = "End";
  pane.hint_pgdn = "PgDn";
  pane.status = "Highlighted Item \xFF of ";
  return pane;
}();
ListFrame PickListFrame = [] {
  ListFrame frame;
  frame.help = &PickListHelp;
  frame.first_pane = &PickListPane;
  return frame;
}();

namespace {

// Set by RunPickList from the pane count; in a list of one pane IsPaneKey is false for every key.
bool list_has_pane_keys = false;

// Replaces a null loader. It fills nothing, so a list run this way needs a text pointer for each
// item from the start.
void NoItemLoader(int16_t, int16_t) {}

bool Contains(const char* set, int byte) {
  if (set == nullptr) return false;
  for (const char* p = set; *p != '\0'; ++p) {
    // char may be signed, so the cast is what lets codes from 80h up match.
    if (static_cast<uint8_t>(*p) == byte) return true;
  }
  return false;
}

bool IsPaneKey(ListKey key) { return list_has_pane_keys && KeyInSet(key, nullptr, kPaneKeys); }

int Rows(const ListPane& pane) { return GeometryOf(pane).rows; }

// A view-only pane scrolls in the item colour: the row that comes into view
// is written in it whatever the item's mark.
void DrawViewRow(const ListPane& pane, int index) {
  const uint8_t saved = TextAttr;
  TextAttr = ListState.colors.item;
  PutField(ItemText(pane, index, pane.top + Rows(pane) - 1), index - pane.top + 1, 1,
           ListState.pane_width);
  TextAttr = saved;
}

}  // namespace

// Positive keys are character codes, negative ones negated scan codes, and each kind has its own
// set: -48h matches an 'H' in the extended set, 48h one in the ordinary set. Key 0 is in neither.
bool KeyInSet(ListKey key, const char* ordinary, const char* extended) {
  if (key > 0) return Contains(ordinary, key);
  if (key < 0) return Contains(extended, -key);
  return false;
}

ListKey ReadListKey() { return ToListKey(WaitNavKey()); }

// Works in the viewport that RunPane has set to the item area. With a current item the bar moves,
// and the rows scroll only when it would leave the window; without one the window itself moves.
void MoveLine(bool up, ListPane& pane) {
  const int rows = Rows(pane);
  if (pane.current >= 0) {
    if (up) {
      if (pane.current > pane.top) {
        DrawCurrentNormal(pane);
        --pane.current;
        DrawCurrentHighlighted(pane);
      } else if (pane.current > 0) {
        // The bar comes off while current and top still describe its row. The scroll then carries
        // that row down with the others, so only the new first row has to be drawn.
        DrawCurrentNormal(pane);
        --pane.current;
        --pane.top;
        ScrollViewportDown();
        DrawCurrentHighlighted(pane);
      } else {
        ErrorBeep();
      }
    } else {
      // Keeps the bar inside the window: with 10 rows and top 5 it steps down as far as item 14,
      // and from there the next branch scrolls.
      if (pane.current - pane.top + 1 < rows && pane.current < pane.count - 1) {
        DrawCurrentNormal(pane);
        ++pane.current;
        DrawCurrentHighlighted(pane);
      } else if (pane.current < pane.count - 1) {
        DrawCurrentNormal(pane);
        ++pane.current;
        ++pane.top;
        ScrollViewportUp();
        DrawCurrentHighlighted(pane);
      } else {
        ErrorBeep();
      }
    }
    return;
  }
  // A view-only pane scrolls its rows.
  if (up) {
    if (pane.top <= 0) {
      ErrorBeep();
      return;
    }
    --pane.top;
    ScrollViewportDown();
    DrawViewRow(pane, pane.top);
  } else {
    if (pane.top + rows >= pane.count) {
      ErrorBeep();
      return;
    }
    ++pane.top;
    ScrollViewportUp();
    DrawViewRow(pane, pane.top + rows - 1);
  }
  UpdateViewHints(pane);
}

// Moves by a full window, keeping the bar on its row where it can. With 10 rows and 25 items, PgDn
// from top 0 and item 7 gives top 10 and item 17, then top 20 and item 24, because 27 is past the
// end; a third PgDn beeps.
void MovePage(bool up, ListPane& pane) {
  const int rows = Rows(pane);
  const bool view_only = pane.current < 0;
  int current = view_only ? (up ? pane.top : pane.top + rows) : pane.current;
  int top = pane.top;
  if (up) {
    if (top == 0) {
      ErrorBeep();
      return;
    }
    if (top >= rows) {
      current -= rows;
      top -= rows;
    } else {
      // Less than a window lies above, so the first page is shown: with 10 rows and top 4, item 12
      // becomes item 2 and item 8 becomes item 0.
      top = 0;
      current = current > rows ? current - rows : 0;
    }
  } else {
    if (top + rows >= pane.count) {
      ErrorBeep();
      return;
    }
    if (current + rows < pane.count) {
      current += rows;
    } else {
      current = pane.count - 1;
    }
    top += rows;
  }
  pane.top = static_cast<int16_t>(top);
  // A negative current is what marks a pane as view only, so the value worked out above is not
  // stored there.
  if (!view_only) pane.current = static_cast<int16_t>(current);
  PaintRows(pane);
}

void MoveFirst(ListPane& pane) {
  if (pane.current <= 0 && pane.top == 0) {
    ErrorBeep();
    return;
  }
  // With the first page already on screen it is enough to take the bar off its old row.
  if (pane.top == 0) {
    DrawCurrentNormal(pane);
  } else {
    pane.top = 0;
    PaintRows(pane);
  }
  if (pane.current >= 0) {
    pane.current = 0;
    DrawCurrentHighlighted(pane);
  } else {
    UpdateViewHints(pane);
  }
}

void MoveLast(ListPane& pane) {
  const int rows = Rows(pane);
  if (pane.current == pane.count - 1 || (pane.current < 0 && pane.top + rows >= pane.count)) {
    ErrorBeep();
    return;
  }
  if (pane.top + rows >= pane.count) {
    DrawCurrentNormal(pane);
  } else {
    // Fills the last page, unlike MovePage: 25 items in 10 rows give top 15 and show items 15 to
    // 24.
    pane.top = static_cast<int16_t>(pane.count > rows ? pane.count - rows : 0);
    PaintRows(pane);
  }
  if (pane.current >= 0) {
    pane.current = static_cast<int16_t>(pane.count - 1);
    DrawCurrentHighlighted(pane);
  } else {
    UpdateViewHints(pane);
  }
}

void ToggleMark(uint8_t value, ListPane& pane) {
  if (pane.marks == nullptr || pane.current < 0 || pane.current >= pane.count) {
    ErrorBeep();
    return;
  }
  uint8_t& mark = pane.marks[pane.current];
  // The same value again clears the mark, the other one replaces it: value 1 on a 2 gives 1, and
  // once more 0. This writes into the caller's array.
  mark = mark == value ? 0 : value;
  DrawCurrentHighlighted(pane);
}

// A binary search, so the items must be sorted by their first letter in upper case. Each probe
// names a range of one item to the loader.
int SearchFirstLetter(int upper_character, const ListPane& pane) {
  auto letter = [&pane](int index) {
    return ToUpper(static_cast<uint8_t>(ItemText(pane, index, index)[0]));
  };
  int lo = 0;
  int hi = pane.count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int l = letter(mid);
    if (l > upper_character) {
      hi = mid - 1;
    } else if (l < upper_character) {
      lo = mid + 1;
    } else {
      // The probe can land anywhere in a run of equal letters: in A, B, B, B, C it hits index 2
      // and walks back to 1.
      int found = mid;
      while (found > 0 && letter(found - 1) == upper_character) --found;
      return found;
    }
  }
  return -1;
}

int SearchPrefix(const char* text, const ListPane& pane) {
  const size_t length = std::strlen(text);
  // The first typed letter has already put the bar on the first item with that letter, so in a
  // sorted list a longer text can match only from there on.
  for (int i = pane.current < 0 ? 0 : pane.current; i < pane.count; ++i) {
    const int order = CompareNoCase(text, ItemText(pane, i, i), length);
    if (order == 0) return i;
    // The text sorts before this item and so, in a sorted list, before all later ones.
    if (order < 0) return -1;
  }
  return -1;
}

// The character is added first and taken back if nothing matches, so the bar stays where it was
// and the next character continues the last text that matched.
void TypeAhead(int character, ListPane& pane) {
  size_t length = std::strlen(SearchText);
  // The text never grows past its buffer; a character that cannot be added
  // is refused like one that matches nothing.
  if (length + 1 >= sizeof SearchText) {
    ErrorBeep();
    return;
  }
  const int upper = ToUpper(character);
  SearchText[length] = static_cast<char>(upper);
  SearchText[length + 1] = '\0';
  ++length;
  const int index = length == 1 ? SearchFirstLetter(upper, pane) : SearchPrefix(SearchText, pane);
  if (index < 0) {
    SearchText[length - 1] = '\0';
    ErrorBeep();
    return;
  }
  if (index == pane.current) return;
  DrawCurrentNormal(pane);
  pane.current = static_cast<int16_t>(index);
  // A match outside the window becomes its first row.
  if (index < pane.top || index >= pane.top + Rows(pane)) {
    pane.top = static_cast<int16_t>(index);
    PaintRows(pane);
  } else {
    DrawCurrentHighlighted(pane);
  }
}

void ShowListHelp(const ListHelp* help) {
  if (help == nullptr || help->file == nullptr || help->panel_work_area == nullptr) {
    ErrorBeep();
    return;
  }
  char* buffer = static_cast<char*>(platform::HeapAlloc(kHelpBufferBytes));
  if (buffer == nullptr) {
    ErrorBeep();
    return;
  }
  const size_t length = LoadTextFile(help->file, buffer, kHelpBufferBytes);
  // Zero stands for a file that could not be opened as well as for an empty one.
  if (length == 0) {
    platform::HeapFree(buffer);
    ErrorBeep();
    return;
  }
  // The length is cut to 16 bits here, so kHelpBufferBytes must not exceed 65535.
  ShowTextPanel(buffer, static_cast<uint16_t>(length), help->markup_character, 'H',
                help->panel_work_area);
  // Drops keys typed ahead, so that an earlier Esc does not close the panel at once.
  while (PollKey() != 0) {
  }
  while (WaitKey() != kKeyEsc) ErrorBeep();
  CloseTextPanel();
  platform::HeapFree(buffer);
}

// Acts on the last_key that RunPane stored. At either end it beeps and leaves current_pane alone,
// and RunPickList runs the same pane again.
void SwitchPane(const ListPane& pane, ListFrame& frame) {
  if (pane.last_key == ToListKey(kKeyLeft)) {
    if (frame.current_pane <= 1) {
      ErrorBeep();
      return;
    }
    --frame.current_pane;
  } else if (pane.last_key == ToListKey(kKeyRight)) {
    if (frame.current_pane + 1 > frame.pane_count) {
      ErrorBeep();
      return;
    }
    ++frame.current_pane;
  } else {
    return;
  }
  SearchText[0] = '\0';
}

// Handles keys until an exit key, or a pane key that is not disabled, and returns that key. The
// bar is drawn at the start of each round, so MovePage need not draw it.
ListKey RunPane(const ListHelp* help, ListPane& pane) {
  for (;;) {
    // With two panes the one set of hint flags follows the pane that has
    // the keyboard: its box is drawn again when it gets it back.
    if (ListState.hint_owner != &pane) DrawPaneBox(pane);
    SetViewportToItems(pane);
    DrawCurrentHighlighted(pane);
    if (SearchText[0] != '\0') {
      const ListRect& area = GeometryOf(pane).area;
      ShowCursor();
      // The cursor stands behind the typed letters on the current row: after two letters, at
      // area.left + 2.
      SetCursor(area.top + pane.current - pane.top,
                area.left + static_cast<int>(std::strlen(SearchText)));
    }
    const ListKey key = ReadListKey();
    HideCursor();
    // The exit set is tested before the disabled one, so a key in both ends the pane.
    const bool exit_key = KeyInSet(key, pane.exit_ordinary, pane.exit_extended);
    const bool disabled = KeyInSet(key, pane.disabled_ordinary, pane.disabled_extended);
    const bool with_current = pane.current >= 0;
    if (exit_key) {
      // Ends the pane below.
    } else if (disabled) {
      ErrorBeep();
    } else {
      switch (key) {
        case ToListKey(kKeyUp):
          MoveLine(true, pane);
          break;
        case ToListKey(kKeyDown):
          MoveLine(false, pane);
          break;
        case ToListKey(kKeyPgUp):
          MovePage(true, pane);
          break;
        case ToListKey(kKeyPgDn):
          MovePage(false, pane);
          break;
        case ToListKey(kKeyHome):
        case ToListKey(kKeyCtrlHome):
          MoveFirst(pane);
          break;
        case ToListKey(kKeyEnd):
        case ToListKey(kKeyCtrlEnd):
          MoveLast(pane);
          break;
        case ToListKey(kKeyF1):
          ShowListHelp(help);
          break;
        case ToListKey(kKeyIns):
        case ToListKey(kKeyDel):
          if (with_current && pane.marks != nullptr) {
            ToggleMark(key == ToListKey(kKeyIns) ? 1 : 2, pane);
          } else {
            ErrorBeep();
          }
          break;
        default:
          // No beep here: the test below the switch ends the pane for this key.
          if (IsPaneKey(key)) break;
          if (key >= 0x20 && key <= 0xFE && with_current) {
            TypeAhead(key, pane);
          } else {
            ErrorBeep();
          }
          break;
      }
    }
    if (pane.current >= 0 && KeyInSet(key, nullptr, kSearchResetKeys)) SearchText[0] = '\0';
    if (exit_key || (IsPaneKey(key) && !disabled)) {
      SetViewportToItems(pane);
      DrawCurrentNormal(pane);
      pane.last_key = key;
      return key;
    }
  }
}

namespace {

// A number beyond the chain gives the last pane. Null comes back only for an empty chain, which
// RunPickList rules out before using the result.
ListPane* PaneNumbered(ListFrame& frame, int number) {
  ListPane* pane = frame.first_pane;
  for (int n = 1; n < number && pane != nullptr && pane->next != nullptr; ++n) pane = pane->next;
  return pane;
}

void BlankBottomLine() {
  const ListRect& r = ListState.frame;
  const uint8_t saved = TextAttr;
  SetViewport(r.left, r.top, r.right, r.bottom);
  TextAttr = ListState.colors.item;
  // Rows count from 1 within the frame, so a frame from row 1 to 25 gets row 24, just above the
  // bottom border.
  PutField("", r.bottom - r.top, 2, r.right - r.left + 1);
  TextAttr = saved;
}

}  // namespace

// Draws the list, runs its panes until an exit key, then restores the attribute and the cursor.
// With current_pane 0 the loop is not entered: the list is only drawn and the result is 0.
KeyCode RunPickList(ListFrame& frame, ItemLoader loader) {
  while (PollKey() != 0) {
  }
  ListState.loader = loader != nullptr ? loader : NoItemLoader;
  list_has_pane_keys = frame.pane_count > 1;
  const uint8_t saved_attr = TextAttr;
  const int saved_cursor = GetCursor();
  const int saved_shape = GetCursorShape();
  HideCursor();

  const ListRect interior = DrawFrame(frame);
  // The geometry table holds two panes.
  const int pane_count = frame.pane_count < 1 ? 1 : (frame.pane_count > 2 ? 2 : frame.pane_count);
  ListPane* pane = frame.first_pane;
  for (int n = 1; n <= pane_count && pane != nullptr; ++n, pane = pane->next) {
    LayoutPane(*pane, pane_count, interior);
  }
  SearchText[0] = '\0';

  KeyCode result = 0;
  int remembered = frame.current_pane;
  while (frame.current_pane > 0 && frame.first_pane != nullptr) {
    ListPane& active = *PaneNumbered(frame, frame.current_pane);
    // The loop ends by setting current_pane to 0, so the number is kept here and put back
    // afterwards; the caller can then see which pane ended the list.
    remembered = frame.current_pane;
    const ListKey key = RunPane(frame.help, active);
    // A pane key that is also one of the pane's exit keys ends the list instead of switching.
    if (IsPaneKey(key) && !KeyInSet(key, active.exit_ordinary, active.exit_extended)) {
      SwitchPane(active, frame);
      continue;
    }
    result = ToKeyCode(active.last_key);
    frame.current_pane = 0;
    if (frame.bottom_line != nullptr && frame.bottom_line[0] != '\0') BlankBottomLine();
  }
  frame.current_pane = static_cast<int16_t>(remembered);

  // Each saved value packs two bytes: 0C05h is passed on as 12 and 5.
  SetCursor(saved_cursor >> 8, saved_cursor & 0xFF);
  SetCursorShape(saved_shape >> 8, saved_shape & 0xFF);
  TextAttr = saved_attr;
  return result;
}

namespace {

// Fills the shared pane and frame, runs them and writes the position back. A null current or top
// starts at 0. Since the statics are overwritten, one call must not run inside another.
KeyCode RunStaticList(const char** items, int16_t count, uint8_t* marks, int16_t* current,
                      int16_t* top, const char* exit_ordinary, const char* exit_extended,
                      const char* disabled_ordinary, const char* disabled_extended,
                      const char* title1, const char* title2, const char* header,
                      const char* bottom_line, uint8_t draw_only, const char* help_file,
                      char help_markup_character, uint8_t* help_work_area) {
  ListPane& pane = PickListPane;
  pane.items = items;
  pane.count = count;
  pane.marks = marks;
  pane.current = current != nullptr ? *current : 0;
  pane.top = top != nullptr ? *top : 0;
  pane.exit_ordinary = exit_ordinary;
  pane.exit_extended = exit_extended;
  pane.disabled_ordinary = disabled_ordinary;
  pane.disabled_extended = disabled_extended;
  pane.header = header;
  ListFrame& frame = PickListFrame;
  frame.title1 = title1 != nullptr ? title1 : "";
  frame.title2 = title2 != nullptr ? title2 : "";
  frame.bottom_line = bottom_line != nullptr ? bottom_line : "";
  frame.current_pane = draw_only == 0 ? 1 : 0;
  PickListHelp.file = help_file;
  PickListHelp.markup_character = help_markup_character;
  PickListHelp.panel_work_area = help_work_area;
  RunPickList(frame, nullptr);
  if (current != nullptr) *current = pane.current;
  if (top != nullptr) *top = pane.top;
  return ToKeyCode(pane.last_key);
}

}  // namespace

KeyCode PickList(const char** items, int16_t count, uint8_t* marks, int16_t* current, int16_t* top,
                 const char* exit_ordinary, const char* exit_extended,
                 const char* disabled_ordinary, const char* disabled_extended, const char* title1,
                 const char* title2, const char* header, const char* bottom_line, uint8_t draw_only,
                 const char* help_file, uint8_t mark1_colour, uint8_t mark2_colour,
                 char help_markup_character, uint8_t* help_work_area) {
  PickListFrame.colors.mark1 = mark1_colour;
  PickListFrame.colors.mark2 = mark2_colour;
  return RunStaticList(items, count, marks, current, top, exit_ordinary, exit_extended,
                       disabled_ordinary, disabled_extended, title1, title2, header, bottom_line,
                       draw_only, help_file, help_markup_character, help_work_area);
}

KeyCode PickList(const char** items, int16_t count, uint8_t* marks, int16_t* current, int16_t* top,
                 const char* exit_ordinary, const char* exit_extended,
                 const char* disabled_ordinary, const char* disabled_extended, const char* title1,
                 const char* title2, const char* header, const char* bottom_line, uint8_t draw_only,
                 const char* help_file, char help_markup_character, uint8_t* help_work_area) {
  // Set on each call, because the shared frame still holds the colours that the other overload may
  // have stored.
  PickListFrame.colors.mark1 = 0x20;
  PickListFrame.colors.mark2 = 0x40;
  return RunStaticList(items, count, marks, current, top, exit_ordinary, exit_extended,
                       disabled_ordinary, disabled_extended, title1, title2, header, bottom_line,
                       draw_only, help_file, help_markup_character, help_work_area);
}
