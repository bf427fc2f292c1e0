#include "distribution/messages.h"

#include <cstring>

#include "platform/dos/dos_limits.h"
#include "platform/pc/heap.h"
#include "toolkit/text_panel.h"
#include "toolkit/text_utils.h"
#include "toolkit/timing.h"

namespace {

constexpr size_t kOptionHelpBytes = 2000;  // a help text uses at most this much of its file

// ask is true for messages that carry their own [Esc]=Continue. They go through AskKey, because
// ShowError would add a second Esc prompt.
struct ErrorCodeText {
  int code;
  bool ask;
  const char* message;
};

// An octal escape ends at the first character that is not an octal digit, so \2B is byte 2
// followed by the letter B.
constexpr const char* kNoFiles =
    "The current directory does not contain any files.\2B[Esc]=Continue\2B";
constexpr const char* kWriteProtected =
    "You are trying to copy to a write protected diskette. Remove the write protection to "
    "continue.";

// Each code's message, by number: a DOS code as a caller received it, or
// the program's own (messages.h).
constexpr ErrorCodeText kErrorCodes[] = {
    {platform::kDosFileNotFound, true, kNoFiles},
    {platform::kDosPathNotFound, false, "The drive\\path entered does not exist."},
    {platform::kDosTooManyOpenFiles, false,
     "There are too many files open on your computer. Unable to continue."},
    {platform::kDosAccessDenied, false,
     "Destination file is read only, or the destination directory is full. Unable to "
     "continue."},
    {kErrorFileRead, false, "An error occurred while trying to read a file. Unable to continue."},
    {kErrorFileOpen, false, "An error occurred while trying to open a file. Unable to continue."},
    {kErrorFileClose, false, "An error occurred while trying to close a file."},
    {kErrorNoCurrentDirectory, false, "Unable to obtain the current directory."},
    {kErrorNoStudents, false, "This class does not contain any students."},
    {kErrorNoFileLength, false,
     "Unable to obtain the length of the student file. Unable to continue."},
    {13, false, kWriteProtected},  // as 19: a write-protected diskette
    {platform::kDosInvalidDrive, false, "The drive letter specified does not exist."},
    {platform::kDosNoMoreFiles, true, kNoFiles},
    {platform::kDosWriteProtected, false, kWriteProtected},
    {platform::kDosNotReady, false, "The drive specified is not ready."},
    {platform::kDosDiskFull, false, "The destination disk is full. Unable to copy files."},
    {platform::kDosGeneralFailure, false, "This diskette is not formatted."},
    {platform::kDosNetworkDeviceGone, false,
     "The file server of the network drive cannot be reached. Unable to continue."},
    {platform::kDosLinkRefused, false,
     "The file is a link to another user's file. It was not copied."},
    {kErrorNoMemory, false, "Not enough memory to continue."},
    {kErrorNotAllFiles, true,
     "Unable to load all of the files in this directory. \2B[Esc]=Continue\2B"},
    {kErrorTooFewParameters, false, "Not enough parameters for program. Cannot run program."},
    {kErrorStudentHasNoFiles, false, "The selected user's directory does not contain any files."},
    {kErrorNameExists, false, "The filename specified already exists."},
    {kErrorNoClassDescription, false, "Unable to find class description."},
    {kErrorDirectoryHasNoFiles, true,
     "The specified directory does not contain any files.\2B[Esc]=Continue\2B"},
    {kErrorPathTooLong, false, "The drive\\path is too long (more than 63 characters)."},
    {kErrorReadFailed, false,
     "An error occurred while reading the file being copied. Unable to continue."},
    {kErrorWriteFailed, false,
     "An error occurred while writing the destination file. Unable to continue."},
    {kErrorSameFile, false,
     "The source and the destination are the same file. Nothing was copied."},
    {kErrorSourceDenied, false,
     "Access to the file being copied is denied: it cannot be read. Unable to continue."},
    {kErrorBadFileName, false,
     "The file name is not valid: up to 8 characters, a dot and up to 3 more, without \\ : * or "
     "?."},
};

constexpr const char kPressEsc[] = "\2BPress [Esc] to continue.\2B";

void ShowPanel(const char* text, char kind, uint8_t* panel_buffer) {
  ShowTextPanel(text, static_cast<uint16_t>(std::strlen(text)), kMarkup, kind, panel_buffer);
}

bool InSet(uint8_t folded, const char* key_set) {
  // strchr finds the terminator when asked for 0, so without this test a key folded to 0 would
  // count as a member of the set.
  if (folded == 0 || key_set == nullptr) return false;
  return std::strchr(key_set, static_cast<char>(folded)) != nullptr;
}

// "An I/O error has occurred. Code: " and the code in decimal.
void UnknownCodeText(int code, char* text, size_t size) {
  const char prefix[] = "An I/O error has occurred. Code: ";
  // Takes the digits lowest first, at most 10 for a 32-bit int, and they are read out backwards:
  // -37 is stored as '7', '3' and written as "-37". Code 0 still yields one digit, as the loop
  // tests at its end.
  char digits[12];
  int count = 0;
  // Work on the magnitude as unsigned so that the most negative int has one.
  unsigned magnitude = code < 0 ? 0u - static_cast<unsigned>(code) : static_cast<unsigned>(code);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // Each copy keeps one byte free for the NUL, so size must be at least 1. The longest text, 33
  // characters of prefix, a sign and 10 digits, fits the 48 bytes ShowErrorCode gives.
  size_t used = 0;
  for (const char* p = prefix; *p != '\0' && used + 1 < size; ++p) text[used++] = *p;
  if (code < 0 && used + 1 < size) text[used++] = '-';
  while (count > 0 && used + 1 < size) text[used++] = digits[--count];
  text[used] = '\0';
}

}  // namespace

uint8_t FoldKey(KeyCode key) {
  const uint8_t low = static_cast<uint8_t>(key & 0xFF);
  // Keys without a character fold to their scan code: F10 (0x4400) becomes 0x44. That is also the
  // letter D, so a folded key cannot tell the two apart.
  return low != 0 ? low : static_cast<uint8_t>(key >> 8);
}

// Beeps at each key outside the set and waits on. An empty or null set matches no key, and the
// call would not return.
KeyCode WaitKeyCodeIn(const char* key_set) {
  for (;;) {
    const KeyCode key = WaitKey();
    if (InSet(FoldKey(key), key_set)) return key;
    Sound(kBeepFrequencyHz, kMessageBeepTicks);
  }
}

uint8_t WaitKeyIn(const char* key_set) { return FoldKey(WaitKeyCodeIn(key_set)); }

// Clearing the flag makes a second call do nothing, so callers may close without knowing whether a
// panel is up.
void ClosePanel(bool& panel_open) {
  if (panel_open) CloseTextPanel();
  panel_open = false;
}

void ShowError(const char* text, bool& panel_open, uint8_t* panel_buffer) {
  ClosePanel(panel_open);
  // A longer text is cut, so the composed text always fits its buffer.
  char composed[kShowErrorTextBytes + sizeof(kPressEsc)];
  size_t length = text == nullptr ? 0 : std::strlen(text);
  if (length > static_cast<size_t>(kShowErrorTextBytes)) length = kShowErrorTextBytes;
  if (length > 0) std::memcpy(composed, text, length);
  // The copy includes the prompt's own NUL, which ends the string at whatever length the text has.
  // With a null or empty text the prompt stands alone.
  std::memcpy(composed + length, kPressEsc, sizeof(kPressEsc));
  ShowPanel(composed, 'E', panel_buffer);
  panel_open = true;
  WaitKeyIn(kEscSet);
  ClosePanel(panel_open);
}

uint8_t AskKey(const char* text, const char* key_set, bool& panel_open, uint8_t* panel_buffer) {
  ClosePanel(panel_open);
  ShowPanel(text, 'W', panel_buffer);
  panel_open = true;
  const uint8_t key = WaitKeyIn(key_set);
  ClosePanel(panel_open);
  return key;
}

KeyCode AskKeyCode(const char* text, const char* key_set, bool& panel_open, uint8_t* panel_buffer) {
  ClosePanel(panel_open);
  ShowPanel(text, 'N', panel_buffer);
  panel_open = true;
  const KeyCode key = WaitKeyCodeIn(key_set);
  ClosePanel(panel_open);
  return key;
}

// Compares full key codes, so F10 and a typed D stay distinct, unlike in the folded sets of
// AskKeyCode. It needs at least one answer, or the wait does not end.
KeyCode AskExactKey(const char* text, const KeyCode* answers, int answer_count, bool& panel_open,
                    uint8_t* panel_buffer) {
  ClosePanel(panel_open);
  ShowPanel(text, 'N', panel_buffer);
  panel_open = true;
  KeyCode key = 0;
  for (bool answered = false; !answered;) {
    key = WaitKey();
    for (int i = 0; i < answer_count; ++i) answered = answered || key == answers[i];
    if (!answered) Sound(kBeepFrequencyHz, kMessageBeepTicks);
  }
  ClosePanel(panel_open);
  return key;
}

// Opens a panel and returns at once, without touching a flag; ClosePanel takes it down only if the
// caller has set panel_open.
void ShowNotice(const char* text, uint8_t* panel_buffer) { ShowPanel(text, 'N', panel_buffer); }

void ShowPleaseWait(uint8_t* panel_buffer) { ShowPanel("Please Wait ...", 'N', panel_buffer); }

const char* ErrorCodeMessage(int code, bool* ask) {
  for (const ErrorCodeText& entry : kErrorCodes) {
    if (entry.code != code) continue;
    if (ask != nullptr) *ask = entry.ask;
    return entry.message;
  }
  // A code not in the table gives null, and ShowErrorCode then composes a text with the number.
  if (ask != nullptr) *ask = false;
  return nullptr;
}

int ShowErrorCode(int code, bool& panel_open, uint8_t* panel_buffer) {
  bool ask = false;
  const char* message = ErrorCodeMessage(code, &ask);
  if (message == nullptr) {
    char text[48];
    UnknownCodeText(code, text, sizeof(text));
    ShowError(text, panel_open, panel_buffer);
  } else if (ask) {
    AskKey(message, kEscSet, panel_open, panel_buffer);
  } else {
    ShowError(message, panel_open, panel_buffer);
  }
  return 0;
}

void ShowOptionHelp(const char* help_file, uint8_t* panel_buffer) {
  char* text = static_cast<char*>(platform::HeapAlloc(kOptionHelpBytes));
  const size_t length = (text == nullptr || help_file == nullptr)
                            ? 0
                            : LoadTextFile(help_file, text, kOptionHelpBytes);
  if (length == 0) {
    Sound(kBeepFrequencyHz, kMenuBeepTicks);
  } else {
    ShowTextPanel(text, static_cast<uint16_t>(length), kMarkup, 'H', panel_buffer);
    while (PollKey() != 0) {
    }
    while (WaitKey() != kKeyEsc) Sound(kBeepFrequencyHz, kMenuBeepTicks);
    CloseTextPanel();
  }
  platform::HeapFree(text);
}
