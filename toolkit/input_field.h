// The one-line entry field: a form of up to ten bracketed fields, each
// showing a window of a longer text that scrolls sideways with the cursor.
#pragma once
#include <cstdint>

#include "toolkit/keys.h"

struct InputField {
  InputField* previous_field = nullptr;
  InputField* previous_alternative = nullptr;  // choice fields: shown on Left
  int16_t row = 1;                             // screen row, 1-based
  int16_t column = 2;                          // first character; the bracket is left of it
  int16_t width = 1;                           // columns shown
  int16_t maximum = 1;                         // most characters (M), at least the width
  char* buffer = nullptr;                      // M + 1 bytes, NUL-terminated
  const char* valid_characters = nullptr;      // typeable; after a byte FFh: blocked
  const char* help_file = nullptr;
  InputField* draw_link = nullptr;         // drawn each time this field is drawn
  InputField* next_alternative = nullptr;  // set: a choice field (shown on Right)
  InputField* next_field = nullptr;
};

constexpr int kMaxFormFields = 10;

// Edits the form starting at field number *current_field_number (from 1)
// and returns the exit key: a character code, or a scan code times 256.
// *current_field_number is left at the field where editing ended; 0 means
// wait for one key and return it. *first_field changes only when a choice
// field in first place is replaced by an alternative.
KeyCode EditFields(InputField** first_field, int16_t* current_field_number,
                   const char* exit_ordinary, const char* exit_extended, char left_bracket,
                   char right_bracket, char left_overflow, char right_overflow,
                   char markup_character, const char* missing_help_text, uint8_t* panel_work_area);

// Draws one field from its first text position, and its draw chain.
void DrawField(const InputField* field);

// F1 of a field: the help file until Esc, or the missing-help text when the
// file cannot be read.
void FieldHelp(const char* help_file, const char* missing_help_text, uint8_t* panel_work_area);

// Where the editor stands in the field being edited (for the caller's
// checks between keys).
struct FieldEditView {
  int window_start = 1;     // text position shown in the first column
  int cursor_position = 1;  // text position of the cursor, 1 to M + 1
  bool insert_mode = false;
};
FieldEditView CurrentFieldEdit();
