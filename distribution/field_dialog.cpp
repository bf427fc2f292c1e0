/*
 * Paints one-field dialogs from constant rows of text and sizes, and runs the editing of the
 * field. A caller paints with DrawFieldDialog, passes the column it returns to NewDialogField,
 * calls EditDialogField until it has an answer, and ends with FreeDialogField. The edited text
 * stays in the caller's buffer, to which the field record holds only a pointer, so that buffer
 * must outlive the record.
 */
#include "distribution/field_dialog.h"

#include <cstring>
#include <new>

#include "distribution/messages.h"
#include "platform/pc/heap.h"
#include "toolkit/cursor_output.h"

// a-z in keyboard order (b twice), the backslash, the digits, ! @ # $ % ^ &
// * ( ), ` ~, _ - . ?, " : ; > <, and A-Z in keyboard order.
const char kValidCharacters[] =
    "abdeqwrtyuiopszfghjklxcvbnm\\1234567890!@#$%^&*()`~_-.?\":;><QWERTYUIOPASDFGHJKLZXCVBNM";
// sizeof counts the terminating NUL, so 85 characters give 86 bytes; a changed set stops the build
// here until the header's count agrees.
static_assert(sizeof(kValidCharacters) == kValidCharacterCount + 1);

const FieldDialogRow kChangePathDialog = {
    "Change Drive\\Path Name",
    "[F1]=Help  [F10]=Continue  [Esc]=Exit",
    "Use this field to input a new drive\\path.",
    "The drive\\path currently being used is displayed in the field.",
    "Drive\\Path Name...",
    55,
    25,
    63,
    "handout8.hlp",
    false};
const FieldDialogRow kChangeFileNameDialog = {
    "Change File Name",
    "[F1]=Help  [F10]=Continue  [Esc]=Do not process this file",
    "Use this field to input a new file name.",
    "The current file name is displayed in the field.",
    "File Name...",
    68,
    12,
    12,
    "handoutD.hlp",
    true};
const FieldDialogRow kVerifyDestinationDialog = {
    "Verify Copy Destination",
    "[F1]=Help  [F10]=Continue  [Esc]=Exit",
    "The field below contains the destination for the copied files.",
    "Change the destination now if it is incorrect.",
    "Current destination...",
    55,
    25,
    63,
    "handoutc.hlp",
    false};

namespace {

constexpr int kScreenWidth = 80;
constexpr int kFieldRow = 12;
constexpr const char* kMissingHelp = "Unable to locate help file. No help available.";

int Centred(const char* text) { return (kScreenWidth - static_cast<int>(std::strlen(text))) / 2; }

void WriteAt(int row, int column, const char* text) {
  SetCursor(row, column);
  PutStringTty(text);
}

void BlankRow(int row) {
  SetCursor(row, 2);
  for (int i = 0; i < 76; ++i) PutCharTty(' ');
}

}  // namespace

int DrawFieldDialog(const FieldDialogRow& row) {
  SetColor(7, 1);
  ClearRect(4, 2, 23, 79);
  BlankRow(2);
  BlankRow(3);
  // The cleared rectangle ends at row 23, so the ends of a longer old key line on row 24 would
  // stay visible beside a shorter new one.
  if (row.blank_key_row) BlankRow(24);
  WriteAt(2, Centred(row.title), row.title);
  WriteAt(24, Centred(row.key_line), row.key_line);
  WriteAt(8, Centred(row.row8), row.row8);
  WriteAt(10, Centred(row.row10), row.row10);
  // Must be the last write, since the field's column is read back from the cursor. Centring in
  // label_width and not in the screen leaves room for the field: an 18-character label in 55
  // starts at (55 - 18) / 2 = 18.
  WriteAt(kFieldRow, (row.label_width - static_cast<int>(std::strlen(row.label))) / 2, row.label);
  return GetCursor() & 0xFF;
}

InputField* NewDialogField(const FieldDialogRow& row, int column, char* buffer) {
  void* block = platform::HeapAlloc(sizeof(InputField));
  if (block == nullptr) return nullptr;
  InputField* field = new (block) InputField();
  field->row = kFieldRow;
  field->column = static_cast<int16_t>(column);
  field->width = row.field_width;
  field->maximum = row.field_maximum;
  field->buffer = buffer;
  field->valid_characters = kValidCharacters;
  field->help_file = row.help_file;
  return field;
}

// No destructor is run, and the text buffer is left to its owner.
void FreeDialogField(InputField* field) { platform::HeapFree(field); }

KeyCode EditDialogField(InputField* field, uint8_t* panel_buffer) {
  for (;;) {
    // Set anew on each pass, because EditFields gets the addresses of both. F10 has no character
    // code, so the second exit set names it by its scan code 0x44, the letter D.
    InputField* first = field;
    int16_t number = 1;
    const KeyCode key = EditFields(&first, &number, "\r\x1B", "D", '[', ']', '\x11', '\x10',
                                   kMarkup, kMissingHelp, panel_buffer);
    if (key == kKeyEnter || key == kKeyEsc || key == kKeyF10) return key;
  }
}
