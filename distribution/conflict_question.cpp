#include "distribution/conflict_question.h"

#include <cstring>

#include "distribution/class_data.h"
#include "distribution/dos_path_text.h"
#include "distribution/field_dialog.h"
#include "distribution/messages.h"
#include "platform/dos/dos.h"
#include "toolkit/directory_search.h"
#include "toolkit/timing.h"

namespace {

constexpr int kNameFieldBytes = 18;
constexpr int kNameFieldChars = 12;

// Where the file name starts: after the last "\", else after the last ":".
size_t NameStart(const char* path) {
  // "C:\WORK\A.TXT" gives 8, "C:A.TXT" gives 2 and a bare "A.TXT" gives 0, so the characters
  // before the result are the directory with its separator.
  const char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) slash = std::strrchr(path, ':');
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

}  // namespace

bool DestinationExists(const char* path, int* error) {
  *error = 0;
  if (FindFirst(path, 0) != nullptr) return true;
  // These three codes mean that nothing matched. The caller must look at *error before taking
  // false for a free name.
  if (LastDosError != platform::kDosFileNotFound && LastDosError != platform::kDosPathNotFound &&
      LastDosError != platform::kDosNoMoreFiles)
    *error = LastDosError;
  return false;
}

KeyCode ConflictQuestion(const char* name, bool& panel_open, uint8_t* panel_buffer) {
  char text[320];
  std::strcpy(text, "The file:");
  std::strncat(text, name, platform::kDosPathChars);
  std::strcat(text,
              " already exists.\2N\2NPress F2 to input a new filename.\2NPress F10 to overwrite "
              "the existing file.\2NPress [Esc] to not copy this file.\2B[Esc]=No Copy  "
              "[F2]=Change Name [F10]=Overwrite\2B");
  const KeyCode answers[] = {kKeyEsc, kKeyF2, kKeyF10};
  return AskExactKey(text, answers, 3, panel_open, panel_buffer);
}

bool ChangeFileNameDialog(char* destination, bool& panel_open, uint8_t* panel_buffer) {
  const size_t name_start = NameStart(destination);
  char field_text[kNameFieldBytes] = {};
  std::strncpy(field_text, destination + name_start, kNameFieldChars);
  const int column = DrawFieldDialog(kChangeFileNameDialog);
  InputField* field = NewDialogField(kChangeFileNameDialog, column, field_text);
  if (field == nullptr) {
    ShowErrorCode(kErrorNoMemory, panel_open, panel_buffer);
    return false;
  }
  char directory[platform::kDosPathBytes];
  std::memcpy(directory, destination, name_start);
  directory[name_start] = '\0';
  bool accepted = false;
  for (;;) {
    if (EditDialogField(field, panel_buffer) == kKeyEsc) break;
    // A new name is one DOS name in the same directory: never a path.
    char candidate[platform::kDosPathBytes];
    int refusal = 0;
    if (!IsDosFileName(field_text)) {
      refusal = kErrorBadFileName;
    } else if (std::strlen(directory) + std::strlen(field_text) >
               static_cast<size_t>(platform::kDosPathChars)) {
      refusal = kErrorPathTooLong;
    }
    if (refusal != 0) {
      ShowErrorCode(refusal, panel_open, panel_buffer);
      continue;
    }
    std::strcpy(candidate, directory);
    std::strcat(candidate, field_text);
    Delay(0);
    ShowPleaseWait(panel_buffer);
    panel_open = true;
    int search_error = 0;
    if (DestinationExists(candidate, &search_error)) {
      ShowErrorCode(kErrorNameExists, panel_open, panel_buffer);  // closes "Please Wait ..." first
    } else if (search_error != 0) {
      ShowErrorCode(search_error, panel_open, panel_buffer);
    } else {
      std::strcpy(destination, candidate);
      UpperCase(destination);
      accepted = true;
    }
    Delay(36);
    ClosePanel(panel_open);
    if (accepted) break;
  }
  FreeDialogField(field);
  return accepted;
}

ConflictStep ResolveConflict(const char* name, char* destination, bool& panel_open,
                             uint8_t* panel_buffer) {
  ConflictStep step;
  if (!DestinationExists(destination, &step.search_error)) {
    step.copy = step.search_error == 0;
    return step;
  }
  const KeyCode answer = ConflictQuestion(name, panel_open, panel_buffer);
  if (answer == kKeyEsc) {
    step.copy = false;
    step.declined = true;
  } else if (answer == kKeyF2) {
    step.copy = ChangeFileNameDialog(destination, panel_open, panel_buffer);
    // Set even when the dialog was left with Esc; copy is then false but declined stays false,
    // which sets this case apart from Esc at the question.
    step.renamed = true;
  }
  // F10 changes nothing in step: the default copy = true stands and the file is overwritten.
  return step;
}
