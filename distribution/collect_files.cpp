#include "distribution/collect_files.h"

#include <cstring>

#include "distribution/conflict_question.h"
#include "distribution/copy_file.h"
#include "distribution/distribute_files.h"
#include "distribution/dos_path_text.h"
#include "distribution/field_dialog.h"
#include "distribution/file_selection.h"
#include "distribution/list_screens.h"
#include "distribution/messages.h"
#include "platform/pc/heap.h"
#include "toolkit/directory_search.h"
#include "toolkit/pick_list.h"
#include "toolkit/timing.h"

namespace {

constexpr const char* kStudentsTitle = "Copy Student Files - Select Students";
constexpr const char* kFilesTitle = "Copy Student Files - Select Files";
constexpr const char* kStudentsKeyLine =
    "[F1]=Help  [F7]=Unmark All  [F10]=Select Student  [Esc]=Exit";
constexpr int kKeyLineBytes = 96;

struct CollectScreen {
  char** names = nullptr;
  int16_t count = 0;
  uint8_t marks[kFileListEntries] = {};
  int16_t current = 0;
  int16_t top = 0;
  char key_line[kKeyLineBytes] = {};
  const char* class_description = nullptr;
  uint8_t* panel_buffer = nullptr;
};

void FilesKeyLine(bool all_marked, char* out) {
  const char* const pieces[] = {"[F1]=Help", all_marked ? "[F7]=Unmark All" : "[F7]=Mark All",
                                "[F10]=Continue", "[Ins]=Mark", "[Esc]=Exit"};
  JoinKeyLine(pieces, 5, "  ", out, kKeyLineBytes);
}

KeyCode ShowFiles(CollectScreen& screen, uint8_t draw_only) {
  return PickList(const_cast<const char**>(screen.names), screen.count, screen.marks,
                  &screen.current, &screen.top, kEscSet, "DA", nullptr, "S",
                  screen.class_description, kFilesTitle, "Filename", screen.key_line, draw_only,
                  "handoutB.hlp", 0x20, 0x40, kMarkup, screen.panel_buffer);
}

// One marked file: the question if the destination has it, then the copy.
// Returns the copy's ErrorCode (0 also for a file not copied).
int CollectFile(CollectScreen& screen, int16_t f, const char* student_dir,
                const char* destination_dir, bool& stopped, bool& panel_open) {
  char source[platform::kDosPathBytes];
  char destination[platform::kDosPathBytes];
  const char* name = screen.names[f];
  if (!JoinPath(student_dir, name, source) || !JoinPath(destination_dir, name, destination)) {
    ShowErrorCode(kErrorPathTooLong, panel_open, screen.panel_buffer);
    return kErrorPathTooLong;
  }
  const ConflictStep conflict = ResolveConflict(name, destination, panel_open, screen.panel_buffer);
  if (conflict.search_error != 0) {
    ShowErrorCode(conflict.search_error, panel_open, screen.panel_buffer);
    return conflict.search_error;
  }
  if (conflict.declined) screen.marks[f] = 0;
  if (conflict.renamed) {
    stopped = stopped || StopKeyWaiting();  // before the redraw throws typed-ahead keys away
    ShowFiles(screen, 1);
  }
  if (!conflict.copy) return 0;
  UpperCase(source);
  UpperCase(destination);
  char notice[200];
  std::strcpy(notice, "Copying file ");
  std::strcat(notice, source);
  std::strcat(notice, " to ");
  std::strcat(notice, destination);
  std::strcat(notice, "\2B[Esc]=Stop Copying\2B");
  Delay(0);
  ShowNotice(notice, screen.panel_buffer);
  panel_open = true;
  stopped = stopped || StopKeyWaiting();
  const int error = CopyFile(source, destination, 'C', CopyKind::kCollect);
  if (error != 0) {
    Delay(36);
    ShowErrorCode(error, panel_open, screen.panel_buffer);
    return error;
  }
  stopped = stopped || StopKeyWaiting();
  screen.marks[f] = 0;
  Delay(36);
  ClosePanel(panel_open);
  screen.current = f;
  screen.top = TopFollowing(f, screen.top);
  return 0;
}

// The marked files in list order. The run keeps its own position and always
// goes past the file it handled, so a file left marked (F2 then Esc) is
// never asked about again in the same run.
void CollectRun(CollectScreen& screen, const char* student_dir, const char* destination_dir,
                bool& panel_open) {
  bool stopped = false;
  int error = 0;
  for (int16_t f = 0; f < screen.count && error == 0 && !stopped; ++f) {
    if (screen.marks[f] != 1) continue;
    stopped = StopKeyWaiting();  // the file is handled all the same
    error = CollectFile(screen, f, student_dir, destination_dir, stopped, panel_open);
    if (error != 0 || stopped) break;
    stopped = StopKeyWaiting();  // before the redraw throws typed-ahead keys away
    for (int16_t next = static_cast<int16_t>(f + 1); next < screen.count; ++next) {
      if (screen.marks[next] == 1) {
        ShowFiles(screen, 1);
        break;
      }
    }
  }
}

}  // namespace

bool VerifyDestinationDialog(char* destination, bool& panel_open, uint8_t* panel_buffer) {
  char field_text[platform::kDosPathBytes];
  CopyPath(field_text, destination);
  const int column = DrawFieldDialog(kVerifyDestinationDialog);
  InputField* field = NewDialogField(kVerifyDestinationDialog, column, field_text);
  if (field == nullptr) {
    ShowErrorCode(kErrorNoMemory, panel_open, panel_buffer);
    return false;
  }
  bool confirmed = false;
  for (;;) {
    if (EditDialogField(field, panel_buffer) == kKeyEsc) break;
    // A directory whose pattern would pass 63 characters is refused as
    // it stands.
    char pattern[platform::kDosPathBytes];
    if (!SearchPattern(field_text, pattern)) {
      ShowErrorCode(kErrorPathTooLong, panel_open, panel_buffer);
      continue;
    }
    if (FindFirst(pattern, 0) == nullptr && LastDosError == platform::kDosPathNotFound) {
      ShowErrorCode(platform::kDosPathNotFound, panel_open, panel_buffer);
      continue;
    }
    CopyPath(destination, field_text);
    UpperCase(destination);
    confirmed = true;
    break;
  }
  FreeDialogField(field);
  return confirmed;
}

int CollectSelectFiles(const char* entry, char* student_dir, char* destination,
                       const char* class_description, bool& panel_open, uint8_t* panel_buffer) {
  char home_name[kHomeDirNameChars + 1];
  // A user ID that is no folder name leads nowhere: path not found, and
  // nothing outside the class directory is listed or read.
  if (!HomeDirName(entry, home_name)) return kErrorNoHome;
  if (!JoinPath(student_dir, home_name, student_dir)) return kErrorPathTooLong;
  CollectScreen screen;
  screen.class_description = class_description;
  screen.panel_buffer = panel_buffer;
  int error = 0;
  if (!ListDirectory(student_dir, &screen.names, &screen.count, &error)) return error;
  // A listing cut at 500 names (or by memory) says nothing here; a search
  // that failed before its end is reported, as on the teacher's file
  // screen, so that a shorter list is never taken for the whole directory.
  if (error != 0 && error != kErrorNotAllFiles) ShowErrorCode(error, panel_open, panel_buffer);
  bool all_marked = false;
  FilesKeyLine(all_marked, screen.key_line);
  for (KeyCode pending = 0; pending != kKeyEsc;) {
    if (pending == kKeyF7) {
      all_marked = !all_marked;
      std::memset(screen.marks, all_marked ? 1 : 0, static_cast<size_t>(screen.count));
      FilesKeyLine(all_marked, screen.key_line);
    } else if (pending == kKeyF10) {
      if (!AnyMarked(screen.marks, screen.count)) {
        ShowError("No files have been selected for copying.", panel_open, panel_buffer);
      } else if (VerifyDestinationDialog(destination, panel_open, panel_buffer)) {
        ShowFiles(screen, 1);
        CollectRun(screen, student_dir, destination, panel_open);
      }
    }
    pending = ShowFiles(screen, 0);
  }
  FreeFileList(screen.names, screen.count);
  return 0;
}

void CollectSelectStudent(const char* start_dir, const char* class_dir, const Roster& roster,
                          const char* class_description, bool& panel_open, uint8_t* panel_buffer) {
  // One mark for every student of the Roster, however many it holds.
  auto* marks = static_cast<uint8_t*>(platform::HeapAlloc(roster.count > 0 ? roster.count : 1));
  if (marks == nullptr) {
    ShowErrorCode(kErrorNoMemory, panel_open, panel_buffer);
    return;
  }
  std::memset(marks, 0, roster.count > 0 ? roster.count : 1);
  char destination[platform::kDosPathBytes];
  CopyPath(destination, start_dir);
  int16_t current = 0;
  int16_t top = 0;
  for (;;) {
    const KeyCode key =
        PickList(roster.items, roster.count, marks, &current, &top, kEscSet, "AD", nullptr, "RS",
                 class_description, kStudentsTitle, kStudentHeader, kStudentsKeyLine, 0,
                 "handoutA.hlp", 0x70, 0x40, kMarkup, panel_buffer);
    if (key == kKeyEsc) break;
    if (key == kKeyF7) {
      std::memset(marks, 0, static_cast<size_t>(roster.count));
    } else if (key == kKeyF10 && current >= 0 && current < roster.count) {
      marks[current] = 1;
      char student_dir[platform::kDosPathBytes];
      CopyPath(student_dir, class_dir);
      const int error = CollectSelectFiles(roster.items[current], student_dir, destination,
                                           class_description, panel_open, panel_buffer);
      // A missing or empty directory is 105; anything else says what it was.
      if (error == kErrorNoHome) {
        ShowErrorCode(platform::kDosPathNotFound, panel_open, panel_buffer);
      } else if (error == platform::kDosFileNotFound || error == platform::kDosPathNotFound ||
                 error == platform::kDosNoMoreFiles) {
        ShowErrorCode(kErrorStudentHasNoFiles, panel_open, panel_buffer);
      } else if (error != 0) {
        ShowErrorCode(error, panel_open, panel_buffer);
      }
    }
  }
  platform::HeapFree(marks);
}
