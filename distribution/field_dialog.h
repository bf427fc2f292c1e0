// The layout the program's three field dialogs share ("Change Drive\Path
// Name", "Change File Name", "Verify Copy Destination"), their one field
// record and its editing, and the program's valid-character set.
#pragma once
#include <cstdint>

#include "toolkit/input_field.h"
#include "toolkit/keys.h"

// The 85 characters a field accepts, in the program's order (b twice).
extern const char kValidCharacters[];
constexpr int kValidCharacterCount = 85;

// One row of the dialogs' table.
struct FieldDialogRow {
  const char* title;
  const char* key_line;
  const char* row8;
  const char* row10;
  const char* label;
  int label_width;
  int16_t field_width;
  int16_t field_maximum;
  const char* help_file;
  bool blank_key_row;  // row 24 is blanked before its key line is written
};
extern const FieldDialogRow kChangePathDialog;
extern const FieldDialogRow kChangeFileNameDialog;
extern const FieldDialogRow kVerifyDestinationDialog;

// Paints the dialog over the screen and returns the field's first column
// (where the cursor stands after the label).
int DrawFieldDialog(const FieldDialogRow& row);

// The field record of a dialog, from the DOS heap: row 12 at the column
// DrawFieldDialog gave, the row's width and maximum, the buffer, the valid
// set and the row's help file. Null when there is no memory for it.
InputField* NewDialogField(const FieldDialogRow& row, int column, char* buffer);
void FreeDialogField(InputField* field);

// Edits the one field with Enter, Esc and F10 as exit keys; returns the
// key that ended it (kKeyEnter, kKeyEsc or kKeyF10).
KeyCode EditDialogField(InputField* field, uint8_t* panel_buffer);
