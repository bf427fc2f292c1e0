// The entry-field editor: insert and overwrite typing, cursor movement,
// deletion, sideways scrolling of the field's window over its text, the
// bracket and overflow markers, F1 help and moves between the fields of a
// form.
#include "toolkit/input_field.h"

#include <cstring>

#include "platform/pc/heap.h"
#include "toolkit/cursor_output.h"
#include "toolkit/direct_output.h"
#include "toolkit/screen_state.h"
#include "toolkit/text_panel.h"
#include "toolkit/text_utils.h"
#include "toolkit/timing.h"

namespace {

constexpr int kHelpBytes = 2000;
// In valid_characters this byte parts what may be typed from what is blocked. With 0, 1, FFh and a
// minus sign, 0 and 1 may be typed and the minus is blocked. A 5 is neither: typing it beeps, but
// unlike a blocked character it may still be an exit key.
constexpr uint8_t kBlockedSeparator = 0xFF;
constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// These defaults serve a DrawField before the first EditFields; each EditFields call replaces all
// four, and its values stay in force afterwards.
struct Markers {
  uint8_t left_bracket = '[';
  uint8_t right_bracket = ']';
  uint8_t left_overflow = 0x11;
  uint8_t right_overflow = 0x10;
};

struct CursorShape {
  int start_line;
  int end_line;
};

// Form settings and editor state of the EditFields call in progress.
Markers markers;
char help_markup = '\2';
// Shared by the fields of a form: Ins pressed in one field still holds in the next. Each
// EditFields call starts in overwrite mode.
bool insert_mode = false;
CursorShape overwrite_shape{6, 7};
CursorShape insert_shape{4, 7};
// Filled in before each wait for a key in a field, and left with the last values after the edit
// ends. CurrentFieldEdit returns it.
FieldEditView edit_view;

void Beep() {
  // Unlike the list's beep this keeps the keys typed ahead.
  Sound(300, 4);
}

void RestoreShape(int shape) { SetCursorShape(shape >> 8, shape & 0xFF); }

// The editor hides the cursor with one fixed shape: start line 2Fh (bit 5,
// the BIOS's cursor-off bit, set) and end line 0.
void HideFieldCursor() { SetCursorShape(0x2F, 0x00); }

void SetModeShape() {
  const CursorShape& s = insert_mode ? insert_shape : overwrite_shape;
  SetCursorShape(s.start_line, s.end_line);
}

bool Contains(const char* set, int byte) {
  if (set == nullptr) return false;
  for (const char* p = set; *p != '\0'; ++p) {
    // Compared as unsigned, since a plain char may be signed: FFh would then be -1 and never equal
    // 255.
    if (static_cast<uint8_t>(*p) == byte) return true;
  }
  return false;
}

// The characters before the FFh byte may be typed.
bool IsTypeable(const InputField& field, int character) {
  if (field.valid_characters == nullptr) return character >= 0x20 && character != kBlockedSeparator;
  for (const char* p = field.valid_characters; *p != '\0'; ++p) {
    const auto byte = static_cast<uint8_t>(*p);
    if (byte == kBlockedSeparator) return false;
    if (byte == character) return true;
  }
  return false;
}

// The characters after the FFh byte, and FFh itself, are blocked.
bool IsBlocked(const InputField& field, int character) {
  if (character == kBlockedSeparator) return true;
  if (field.valid_characters == nullptr) return false;
  const char* separator = std::strchr(field.valid_characters, static_cast<char>(kBlockedSeparator));
  return separator != nullptr && Contains(separator + 1, character);
}

bool FieldUsable(const InputField* field) {
  return field != nullptr && field->buffer != nullptr && field->width >= 1 && field->maximum >= 1;
}

// Pads the text with NUL bytes to its last byte (M + 1 bytes in all), so
// the editor may move characters within the buffer without meeting old
// bytes; returns the text length.
int PrepareBuffer(InputField& field) {
  // The buffer must have room for maximum + 1 bytes. With a maximum of 10 and the text AB, length
  // is 2 and bytes 2 to 10 are cleared, nine in all. Text with no NUL in its first ten bytes is
  // cut to ten.
  const int maximum = field.maximum;
  int length = 0;
  while (length < maximum && field.buffer[length] != '\0') ++length;
  std::memset(field.buffer + length, 0, static_cast<size_t>(maximum - length + 1));
  return length;
}

uint8_t CharacterAt(const InputField& field, int position) {
  if (position < 1 || position > field.maximum) return ' ';
  const auto byte = static_cast<uint8_t>(field.buffer[position - 1]);
  return byte == 0 ? ' ' : byte;
}

void PutMarker(int row, int column, uint8_t marker) {
  if (column < 1 || column > kScreenColumns) return;
  SetCursor(row, column);
  PutCharKeepAttr(marker);
}

// Writes the text positions window_start .. window_start + width - 1 in
// the current colour and the two markers that belong to that window.
void DrawWindow(const InputField& field, int window_start) {
  if (field.row < 1 || field.row > kScreenRows) return;
  // The whole screen becomes the Viewport so that the field's row and column serve as they are;
  // the caller's Viewport and write position come back afterwards.
  const ViewportState saved = Viewport;
  SetViewport(1, 1, kScreenColumns, kScreenRows);
  for (int i = 0; i < field.width && field.column + i <= kScreenColumns; ++i) {
    if (field.column + i < 1) continue;
    SetWritePos(field.row, field.column + i);
    PutCell(CharacterAt(field, window_start + i));
  }
  Viewport = saved;
  const bool at_start = window_start <= 1;
  // The right marker goes by the maximum, not by the text typed so far. With width 10 and maximum
  // 30, window_start 1 ends at 10 and shows the overflow marker; window_start 21 ends at 30 and
  // shows the bracket.
  const bool at_end = window_start + field.width - 1 >= field.maximum;
  PutMarker(field.row, field.column - 1, at_start ? markers.left_bracket : markers.left_overflow);
  PutMarker(field.row, field.column + field.width,
            at_end ? markers.right_bracket : markers.right_overflow);
  SetCursor(field.row, field.column);
}

// Edits one field in its own buffer. Positions count from 1, and position stays between 1 and
// length + 1, so it reaches maximum + 1 only when the text is full. The editing methods change
// buffer, length, position and window together and then redraw.
struct FieldEditor {
  InputField* field;
  int length;
  int window_start = 1;
  int position = 1;

  int Column() const { return position - window_start + 1; }
  int Maximum() const { return field->maximum; }
  int Width() const { return field->width; }

  void Publish() const {
    edit_view.window_start = window_start;
    edit_view.cursor_position = position;
    edit_view.insert_mode = insert_mode;
  }
  void PlaceCursor() const { SetCursor(field->row, field->column + Column() - 1); }
  void Redraw() const { DrawWindow(*field, window_start); }

  // Removes the character at index and lets a NUL enter at position M.
  void RemoveAt(int index) {
    char* b = field->buffer;
    // Takes a 0-based index below length. With maximum 5, text ABCDE and index 1, three bytes move
    // down and give ACDE.
    std::memmove(b + index, b + index + 1, static_cast<size_t>(Maximum() - 1 - index));
    b[Maximum() - 1] = '\0';
    --length;
  }

  // One position right after typing or Right: in the last column the
  // window follows, except at position M, after which the cursor stands
  // on the right bracket column.
  void Advance() {
    if (position >= Maximum()) {
      position = Maximum() + 1;
    } else if (Column() >= Width()) {
      ++window_start;
      ++position;
    } else {
      ++position;
    }
  }

  void Type(int character) {
    if (!IsTypeable(*field, character)) {
      Beep();
      return;
    }
    // The text is full and the cursor stands behind it: a valid character is dropped without a
    // beep, in insert mode too.
    if (position > Maximum()) return;
    const int index = position - 1;
    char* b = field->buffer;
    if (insert_mode) {
      // In a full text the last character falls out: with maximum 5, X typed at position 2 of
      // ABCDE gives AXBCD, and length stays 5.
      std::memmove(b + index + 1, b + index, static_cast<size_t>(Maximum() - 1 - index));
      b[index] = static_cast<char>(character);
      if (length < Maximum()) ++length;
    } else {
      b[index] = static_cast<char>(character);
      if (index == length) ++length;
    }
    Advance();
    Redraw();
  }

  void Backspace() {
    if (position <= 1) {
      Beep();
      return;
    }
    RemoveAt(position - 2);
    // In the first column the window must move back with the cursor, or the cursor would leave it
    // on the left.
    if (Column() <= 1) --window_start;
    --position;
    Redraw();
  }

  void Delete() {
    if (position > length) return;
    RemoveAt(position - 1);
    Redraw();
  }

  void Left() {
    if (position <= 1) return;
    if (Column() <= 1) --window_start;
    --position;
    Redraw();
  }

  void Right() {
    // Beyond the text, Right adds a blank to it, so the key is refused where a blank may not be
    // typed.
    if (position > length && !IsTypeable(*field, ' ')) {
      Beep();
      return;
    }
    if (position > Maximum()) return;
    if (position == length + 1) {
      field->buffer[length] = ' ';
      ++length;
    }
    Advance();
    Redraw();
  }

  void Home() {
    if (position <= 1) return;
    position = 1;
    window_start = 1;
    Redraw();
  }

  void End() {
    position = length + 1;
    const int last_column_position = window_start + Width() - 1;
    // With a full text the cursor may stand on the bracket, one column past the window. With width
    // 5, maximum 10 and window_start 1, a full text gives position 11 and window_start 6, showing
    // 6 to 10. A text of 7 characters gives position 8 and window_start 4, with the cursor in the
    // last column.
    if (length >= Maximum()) {
      if (position > last_column_position + 1) window_start = Maximum() - Width() + 1;
    } else if (position > last_column_position) {
      window_start = position - Width() + 1;
    }
    if (window_start < 1) window_start = 1;
    Redraw();
  }
};

InputField* FieldNumbered(InputField* first, int number) {
  InputField* field = first;
  for (int n = 1; n < number && field != nullptr; ++n) field = field->next_field;
  return field;
}

// Puts alternative in the place of field in the form's chain.
void ReplaceField(InputField** first_field, InputField* field, InputField* alternative) {
  // The replaced field keeps its own links to its neighbours; they are written anew if it is
  // chosen again.
  alternative->previous_field = field->previous_field;
  alternative->next_field = field->next_field;
  if (field->previous_field != nullptr) field->previous_field->next_field = alternative;
  if (field->next_field != nullptr) field->next_field->previous_field = alternative;
  if (*first_field == field) *first_field = alternative;
}

struct FormSettings {
  const char* exit_ordinary;
  const char* exit_extended;
  const char* missing_help_text;
  uint8_t* panel_work_area;
};

bool EndsFieldOrdinary(const InputField& field, const FormSettings& form, int character) {
  // Being blocked comes before being an exit key. Tab and Enter end the field even when absent
  // from the exit list; EditFields then moves to another field instead of returning.
  if (IsBlocked(field, character)) return false;
  return Contains(form.exit_ordinary, character) || character == kKeyTab || character == kKeyEnter;
}

bool EndsFieldExtended(const FormSettings& form, int scan) {
  return Contains(form.exit_extended, scan) || scan == ScanCodeOf(kKeyShiftTab) ||
         scan == ScanCodeOf(kKeyUp) || scan == ScanCodeOf(kKeyDown);
}

// Edits one field until a key ends it; *field_ref follows a choice field's
// replacement by its alternatives.
KeyCode EditField(InputField** first_field, InputField*& field_ref, const FormSettings& form,
                  uint8_t edit_attr) {
  // A plain strlen is enough because PrepareBuffer has already ended the text within the maximum.
  // Editing starts at position 1, with the window at the start.
  FieldEditor ed{field_ref, static_cast<int>(std::strlen(field_ref->buffer))};
  bool choice = field_ref->next_alternative != nullptr;
  const int entry_shape = GetCursorShape();
  if (choice) HideFieldCursor();
  for (;;) {
    ed.Publish();
    if (!choice) ed.PlaceCursor();
    const KeyCode key = WaitKey();
    const int character = key & 0xFF;
    const int scan = key >> 8;
    if (character != 0) {
      // Tested before the editing keys, so a character on the exit list ends the field even if the
      // editor has its own use for it, as with Backspace.
      if (EndsFieldOrdinary(*ed.field, form, character)) return key;
      if (choice) {
        Beep();
      } else if (character == kKeyBackspace) {
        ed.Backspace();
      } else if (IsBlocked(*ed.field, character)) {
        Beep();
      } else if (character == kKeyEnter) {
        // Reached only when a caller leaves Enter out of the exit keys.
      } else {
        ed.Type(character);
      }
      continue;
    }
    if (EndsFieldExtended(form, scan)) return key;
    if (scan == ScanCodeOf(kKeyF1)) {
      FieldHelp(ed.field->help_file, form.missing_help_text, form.panel_work_area);
      continue;
    }
    if (choice) {
      InputField* alternative = nullptr;
      if (scan == ScanCodeOf(kKeyLeft)) alternative = ed.field->previous_alternative;
      if (scan == ScanCodeOf(kKeyRight)) alternative = ed.field->next_alternative;
      if (alternative == nullptr || !FieldUsable(alternative)) {
        Beep();
        continue;
      }
      ReplaceField(first_field, ed.field, alternative);
      field_ref = alternative;
      // EditFields prepared only the fields in the chain, so the alternative's buffer is prepared
      // here, and the editor starts anew on it.
      ed = FieldEditor{alternative, PrepareBuffer(*alternative)};
      TextAttr = edit_attr;
      DrawField(alternative);
      // An alternative with none after it is edited as an ordinary field, so it needs a visible
      // cursor again.
      choice = alternative->next_alternative != nullptr;
      if (!choice) {
        RestoreShape(entry_shape);
        SetModeShape();
      }
      continue;
    }
    switch (scan) {
      case ScanCodeOf(kKeyLeft):
        ed.Left();
        break;
      case ScanCodeOf(kKeyRight):
        ed.Right();
        break;
      case ScanCodeOf(kKeyHome):
        ed.Home();
        break;
      case ScanCodeOf(kKeyEnd):
        ed.End();
        break;
      case ScanCodeOf(kKeyDel):
        ed.Delete();
        break;
      case ScanCodeOf(kKeyIns):
        insert_mode = !insert_mode;
        SetModeShape();
        break;
      default:
        Beep();
        break;
    }
  }
}

}  // namespace

void DrawField(const InputField* field) {
  const int shape = GetCursorShape();
  HideFieldCursor();
  // A draw chain that loops back on itself is drawn once round.
  for (int n = 0; field != nullptr && n < kMaxFormFields; ++n, field = field->draw_link) {
    // Drawn from position 1, so a field scrolled sideways shows its start again once it is left.
    // An unusable field is skipped and the chain goes on.
    if (FieldUsable(field)) DrawWindow(*field, 1);
  }
  RestoreShape(shape);
}

void FieldHelp(const char* help_file, const char* missing_help_text, uint8_t* panel_work_area) {
  if (panel_work_area == nullptr) {
    Beep();
    return;
  }
  const int shape = GetCursorShape();
  HideFieldCursor();
  char* buffer = static_cast<char*>(platform::HeapAlloc(kHelpBytes));
  if (buffer == nullptr) {
    Beep();
    RestoreShape(shape);
    return;
  }
  const size_t loaded = help_file != nullptr ? LoadTextFile(help_file, buffer, kHelpBytes) : 0;
  bool shown = true;
  if (loaded > 0) {
    ShowTextPanel(buffer, static_cast<uint16_t>(loaded), help_markup, 'H', panel_work_area);
  } else if (missing_help_text != nullptr) {
    ShowTextPanel(missing_help_text, static_cast<uint16_t>(std::strlen(missing_help_text)),
                  help_markup, 'E', panel_work_area);
  } else {
    shown = false;
    Beep();
  }
  if (shown) {
    while (WaitKey() != kKeyEsc) Beep();
    CloseTextPanel();
  }
  platform::HeapFree(buffer);
  RestoreShape(shape);
}

FieldEditView CurrentFieldEdit() { return edit_view; }

KeyCode EditFields(InputField** first_field, int16_t* current_field_number,
                   const char* exit_ordinary, const char* exit_extended, char left_bracket,
                   char right_bracket, char left_overflow, char right_overflow,
                   char markup_character, const char* missing_help_text, uint8_t* panel_work_area) {
  help_markup = markup_character;
  insert_mode = false;
  markers.left_bracket = static_cast<uint8_t>(left_bracket);
  markers.right_bracket = static_cast<uint8_t>(right_bracket);
  markers.left_overflow = static_cast<uint8_t>(left_overflow);
  markers.right_overflow = static_cast<uint8_t>(right_overflow);
  const int noted_shape = GetCursorShape();
  const bool mono = GetVideoMode() == 7;
  const uint8_t edit_attr = mono ? 0x70 : 0x0F;
  overwrite_shape = mono ? CursorShape{11, 12} : CursorShape{6, 7};
  insert_shape = mono ? CursorShape{6, 12} : CursorShape{4, 7};
  SetModeShape();

  // Only the first ten fields are prepared and counted; moving between
  // fields stays among them.
  int field_count = 0;
  // Counting stops at the first unusable field, so the fields behind it cannot be reached.
  for (InputField* f = first_field != nullptr ? *first_field : nullptr;
       f != nullptr && field_count < kMaxFormFields && FieldUsable(f); f = f->next_field) {
    PrepareBuffer(*f);
    DrawField(f);
    ++field_count;
  }
  int number = current_field_number != nullptr ? *current_field_number : 0;
  // A number out of range starts at field 1. With 0 or a null pointer the form is only shown until
  // one key is pressed; returning there also keeps a null pointer from the write to
  // current_field_number below.
  if (number > field_count || number < 0) number = 1;
  if (number == 0 || field_count == 0) {
    HideFieldCursor();
    const KeyCode key = WaitKey();
    RestoreShape(noted_shape);
    return key;
  }

  const FormSettings form{exit_ordinary, exit_extended, missing_help_text, panel_work_area};
  for (;;) {
    InputField* field = FieldNumbered(*first_field, number);
    SetCursor(field->row, field->column);
    // The field's normal colour is read back from the screen, where the field has already been
    // drawn, and is used to redraw it after editing.
    const uint8_t normal_attr = ReadAttrAtCursor();
    TextAttr = edit_attr;
    DrawField(field);
    SetModeShape();
    // The field pointer is passed by reference: after a choice it names the alternative, which the
    // lines below then redraw.
    const KeyCode key = EditField(first_field, field, form, edit_attr);
    const bool was_choice = field->next_alternative != nullptr;
    SetCursor(field->row, field->column);
    TextAttr = normal_attr;
    DrawField(field);
    if (was_choice) SetModeShape();
    *current_field_number = static_cast<int16_t>(number);

    const int character = key & 0xFF;
    const int scan = key >> 8;
    const bool exit_key =
        character != 0 ? Contains(exit_ordinary, character) : Contains(exit_extended, scan);
    if (exit_key) {
      RestoreShape(noted_shape);
      return key;
    }
    const bool next =
        character == kKeyTab || character == kKeyEnter || scan == ScanCodeOf(kKeyDown);
    if (next) {
      // The fields form a ring: with three of them, the next after 3 is 1, and the one before 1 is
      // 3.
      number = number < field_count ? number + 1 : 1;
    } else {
      number = number > 1 ? number - 1 : field_count;
    }
  }
}
