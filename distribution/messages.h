// Every message of the distribution program: the ErrorCode texts and the
// panel operations that show a text and, most of them, wait for a key of a
// set. At most one tracked message panel is open at a time (PanelOpen).
//
// A key set is a NUL-terminated string of folded keys: an ordinary key folds
// to its character code, an extended key to its scan code. So "\x1B" holds
// Esc, and "\x1B<D" holds Esc, F2 (scan 3Ch) and F10 (scan 44h) - and also
// the typed "<" and "D", which fold to the same bytes.
#pragma once
#include <cstdint>

#include "toolkit/keys.h"

constexpr char kMarkup = '\x02';
constexpr unsigned kBeepFrequencyHz = 300;
constexpr int16_t kMessageBeepTicks = 9;
constexpr int16_t kMenuBeepTicks = 5;     // the menus' beep (and an option's help)
constexpr int kShowErrorTextBytes = 229;  // the longest text ShowError takes
constexpr const char* kEscSet = "\x1B";

// The program's ErrorCodes: what ShowErrorCode turns into a message. Their
// numbers are shown to the user ("Code: N") and stay as they are. A DOS
// code received is an ErrorCode as it is (dos_limits.h: 2 and 18 "no
// files", 3 "the drive\path entered does not exist", 5, 28, ...).
enum ErrorCode : int {
  // The start-up's steps (the student file and the class description).
  kErrorFileRead = 6,
  kErrorFileOpen = 7,
  kErrorFileClose = 8,
  kErrorNoCurrentDirectory = 9,
  kErrorNoStudents = 10,
  kErrorNoFileLength = 11,
  // The program's own, from 100 up: those of its table, then the others.
  kErrorNoMemory = 102,
  kErrorNotAllFiles = 103,  // a directory listing that is cut short
  kErrorTooFewParameters = 104,
  kErrorStudentHasNoFiles = 105,  // option 2's student without a file to collect
  kErrorNameExists = 117,         // the new name of a conflict is taken
  kErrorNoClassDescription = 118,
  kErrorDirectoryHasNoFiles = 119,  // a directory typed in lists no file

  kErrorPathTooLong = 120,   // a path would pass 63 characters
  kErrorReadFailed = 121,    // a copy's read failed or came short
  kErrorWriteFailed = 122,   // a copy's write failed
  kErrorSameFile = 123,      // a copy onto its own source
  kErrorBadFileName = 124,   // a new name that is not a DOS 8.3 name
  kErrorNoHome = 125,        // a user ID gives no home name: shown as code 3
  kErrorSourceDenied = 126,  // the file to be copied may not be read
  kErrorNoCopyBuffer = 255,  // no memory for a copy's buffer (an unlisted code)
};

uint8_t FoldKey(KeyCode key);
uint8_t WaitKeyIn(const char* key_set);
KeyCode WaitKeyCodeIn(const char* key_set);

void ClosePanel(bool& panel_open);
// The text + "Press [Esc] to continue." in an error panel, until Esc.
void ShowError(const char* text, bool& panel_open, uint8_t* panel_buffer);
// The text in a question panel until a key of the set; the folded key.
uint8_t AskKey(const char* text, const char* key_set, bool& panel_open, uint8_t* panel_buffer);
// The text in a notice panel until a key of the set; the full KeyCode.
KeyCode AskKeyCode(const char* text, const char* key_set, bool& panel_open, uint8_t* panel_buffer);
// The text in a notice panel until one of the answers, compared as full
// KeyCodes: a typed letter never stands for a function key. Returns it.
KeyCode AskExactKey(const char* text, const KeyCode* answers, int answer_count, bool& panel_open,
                    uint8_t* panel_buffer);
// Untracked notice panels: shown, and left for the next screen to cover.
void ShowNotice(const char* text, uint8_t* panel_buffer);
void ShowPleaseWait(uint8_t* panel_buffer);
// The code's message, until Esc. Returns 0.
int ShowErrorCode(int code, bool& panel_open, uint8_t* panel_buffer);

// The table behind ShowErrorCode: the message of a listed code and whether
// it is a question ("ask": its own [Esc]=Continue line, panel kind W).
// Returns null for a code the table does not list.
const char* ErrorCodeMessage(int code, bool* ask);

// Shows a help file in a help panel until Esc (the main menu's F1 on an
// option, the utility drive's own); beeps when it cannot.
void ShowOptionHelp(const char* help_file, uint8_t* panel_buffer);
