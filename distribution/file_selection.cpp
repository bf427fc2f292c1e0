/*
 * Lists the files of a directory on the DOS heap and runs the screen on which they are marked for
 * handing out. DistributeSelectFiles owns the screen state and the student marks, and acts on each
 * key that ShowFiles returns before showing the list again. F2 swaps the list through
 * ChangePathDialog, while F10 lends the list and both sets of marks to DistributeSelectStudents.
 * Names and marks are matched by index, so a new list must always start with cleared marks.
 */
#include "distribution/file_selection.h"

#include <algorithm>
#include <cstring>

#include "distribution/distribute_files.h"
#include "distribution/dos_path_text.h"
#include "distribution/field_dialog.h"
#include "distribution/list_screens.h"
#include "distribution/messages.h"
#include "platform/pc/heap.h"
#include "toolkit/directory_search.h"
#include "toolkit/pick_list.h"
#include "toolkit/text_utils.h"
#include "toolkit/timing.h"

namespace {

constexpr const char* kMarkerFile = "HANDOUT.USE";
constexpr const char* kTitle = "Distribute Files - Select Files";
constexpr const char* kHomeHeader = "Home Directory Files";
constexpr int kKeyLineBytes = 96;

bool IsMarkerFile(const char* name) {
  // The count of 12 takes in the terminating NUL, so a longer name that merely begins like the
  // marker's is not taken for it.
  return CompareNoCase(name, kMarkerFile, std::strlen(kMarkerFile) + 1) == 0;
}

// Null when the heap has no room. The copy belongs to the list and is released by FreeFileList.
char* CopyName(const char* name) {
  const size_t length = std::strlen(name);
  char* copy = static_cast<char*>(platform::HeapAlloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, name, length + 1);
  return copy;
}

// "[F1]=Help [F2]=Other Dir [F7]=Mark All ..." with the F7 piece of the state.
void FileKeyLine(bool all_marked, char* out) {
  const char* const pieces[] = {
      "[F1]=Help",      "[F2]=Other Dir", all_marked ? "[F7]=Unmark All" : "[F7]=Mark All",
      "[F10]=Continue", "[Ins]=Mark",     "[Esc]=Exit"};
  JoinKeyLine(pieces, 6, " ", out, kKeyLineBytes);
}

// The column header after a change: "Home Directory Files" for StartDir
// (compared in normal form, any case), else the path + " Directory Files".
void SetHeader(const char* path, const char* start_dir, char* header) {
  char home[platform::kDosPathBytes];
  CopyPath(home, start_dir);
  // A listed path already has its final separator, so start_dir is given one too; otherwise
  // "C:\WORK" would not match "C:\WORK\".
  if (!EndsWithSeparator(home)) AppendPath(home, "\\");
  if (CompareNoCase(path, home, platform::kDosPathBytes) == 0) {
    std::strcpy(header, kHomeHeader);
    return;
  }
  std::strcpy(header, path);
  std::strcat(header, " Directory Files");  // 63 + 16 characters fit the 81
}

// Releases the list and resets all that is indexed by it. Names left null with a count of 0 can be
// passed to FreeFileList again without harm.
void ForgetList(FileScreen& screen) {
  FreeFileList(screen.names, screen.count);
  screen.names = nullptr;
  screen.count = 0;
  screen.current = 0;
  screen.top = 0;
  std::memset(screen.file_marks, 0, sizeof screen.file_marks);
}

// The cursor and top row go in by address, so the list reopens where the user left it.
KeyCode ShowFiles(FileScreen& screen, const char* class_description, const char* key_line,
                  uint8_t draw_only, uint8_t* panel_buffer) {
  return PickList(const_cast<const char**>(screen.names), screen.count, screen.file_marks,
                  &screen.current, &screen.top, kEscSet, "DA<", nullptr, "S", class_description,
                  kTitle, screen.header, key_line, draw_only, "handout7.hlp", 0x20, 0x40, kMarkup,
                  panel_buffer);
}

}  // namespace

// Searches first and allocates after the first match, so a directory without files costs no heap.
// Each later exit either hands the array to the caller or frees it.
bool ListDirectory(char* path, char*** names_out, int16_t* count_out, int* error) {
  *error = 0;
  *names_out = nullptr;
  *count_out = 0;
  // A path whose pattern would pass 63 characters is refused before
  // anything is searched.
  char pattern[platform::kDosPathBytes];
  if (!SearchPattern(path, pattern)) {
    *error = kErrorPathTooLong;
    return false;
  }
  const char* name = FindFirst(pattern, 0);
  if (name == nullptr) {
    *error = LastDosError;
    return false;
  }
  char** names = static_cast<char**>(platform::HeapAlloc(kFileListEntries * sizeof(char*)));
  if (names == nullptr) {
    *error = kErrorNoMemory;
    return false;
  }
  int16_t count = 0;
  while (name != nullptr && count < kFileListEntries && *error == 0) {
    if (!IsMarkerFile(name)) {
      char* copy = CopyName(name);
      // Lack of memory is a failure only while the list is empty. With some names already copied
      // they are kept, and the code says that others were left out.
      if (copy == nullptr) {
        *error = count == 0 ? kErrorNoMemory : kErrorNotAllFiles;
        // Leaves name non-null, so the checks after the loop do not take this for the end of the
        // search.
        break;
      }
      names[count++] = copy;
    }
    name = FindNext();
  }
  // 500 names taken: the listing is cut only if a name other than the
  // marker file is still to come.
  while (*error == 0 && name != nullptr && IsMarkerFile(name)) name = FindNext();
  if (*error == 0 && name != nullptr) *error = kErrorNotAllFiles;
  // A search that failed before its end (not "no more files": a network
  // drive gone part-way, say) is that error, never a shorter directory: no
  // list.
  if (*error == 0 && name == nullptr && LastDosError != platform::kDosNoMoreFiles &&
      LastDosError != 0) {
    *error = LastDosError;
    // Names already copied are released here, because the caller gets none on a false return.
    FreeFileList(names, count);
    return false;
  }
  // No name was copied in this case, so only the array itself has to go.
  if (count == 0 && *error == kErrorNoMemory) {
    platform::HeapFree(names);
    return false;
  }
  *names_out = names;
  *count_out = count;
  // True does not promise any names: a directory holding only the marker file gives a count of 0
  // and an array that must still be freed.
  return true;
}

void FreeFileList(char** names, int16_t count) {
  if (names == nullptr) return;
  for (int16_t i = 0; i < count; ++i) platform::HeapFree(names[i]);
  platform::HeapFree(names);
}

int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }

// Reorders the pointers only and knows nothing of marks, so it has to run before any file is
// marked. A null list, as a failed listing leaves, is accepted.
void SortFileList(char** names, int16_t count) {
  if (names == nullptr) return;
  std::sort(names, names + count,
            [](const char* a, const char* b) { return CompareNames(a, b) < 0; });
}

void ChangePathDialog(FileScreen& screen, const char* start_dir, bool& panel_open,
                      uint8_t* panel_buffer) {
  char field_text[platform::kDosPathBytes];
  // The field edits a copy, so pressing Esc at the first prompt leaves the screen's path and list
  // as they were.
  CopyPath(field_text, screen.path);
  const int column = DrawFieldDialog(kChangePathDialog);
  InputField* field = NewDialogField(kChangePathDialog, column, field_text);
  if (field == nullptr) {
    ShowErrorCode(kErrorNoMemory, panel_open, panel_buffer);
    return;
  }
  for (bool done = false; !done;) {
    const KeyCode key = EditDialogField(field, panel_buffer);
    if (key == kKeyEsc) break;
    Delay(0);
    ShowPleaseWait(panel_buffer);
    panel_open = true;
    // The old list goes before the new one is made; until a listing
    // succeeds the screen has none.
    ForgetList(screen);
    char** names = nullptr;
    int16_t count = 0;
    int error = 0;
    // This may add a final separator to field_text, even when the listing then fails.
    const bool listed = ListDirectory(field_text, &names, &count, &error);
    Delay(36);
    ClosePanel(panel_open);
    if (listed) {
      screen.names = names;
      screen.count = count;
      if (count > 0) {
        CopyPath(screen.path, field_text);
        UpperCase(screen.path);
        SortFileList(screen.names, screen.count);
        SetHeader(screen.path, start_dir, screen.header);
      }
      done = true;
    } else {
      // Both DOS codes for finding no files become one message of this dialog. The loop then goes
      // on, so the user can correct the path or leave with Esc.
      const bool no_files =
          error == platform::kDosFileNotFound || error == platform::kDosNoMoreFiles;
      ShowErrorCode(no_files ? kErrorDirectoryHasNoFiles : error, panel_open, panel_buffer);
    }
  }
  FreeDialogField(field);
}

void DistributeSelectFiles(const char* start_dir, const char* class_dir, const Roster& roster,
                           const char* class_description, bool& panel_open, uint8_t* panel_buffer) {
  // One mark for every student of the Roster, however many it holds.
  auto* student_marks =
      static_cast<uint8_t*>(platform::HeapAlloc(roster.count > 0 ? roster.count : 1));
  if (student_marks == nullptr) {
    ShowErrorCode(kErrorNoMemory, panel_open, panel_buffer);
    return;
  }
  // The marks live as long as this screen, not the students screen. Students whom a stopped run
  // did not reach are therefore still marked at the next F10.
  std::memset(student_marks, 0, roster.count > 0 ? roster.count : 1);
  FileScreen screen;
  CopyPath(screen.path, start_dir);
  std::strcpy(screen.header, kHomeHeader);
  bool all_marked = false;
  char key_line[kKeyLineBytes];
  FileKeyLine(all_marked, key_line);

  int error = 0;
  // The result can be ignored: on failure names is null and count is 0, which sorting and freeing
  // both accept.
  ListDirectory(screen.path, &screen.names, &screen.count, &error);
  SortFileList(screen.names, screen.count);
  // A listing that was cut short also comes here for its message, but its names stay and can be
  // marked below.
  if (error != 0 || screen.count == 0) {
    PickList(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             class_description, kTitle, screen.header, key_line, 1, nullptr, 0x20, 0x40, kMarkup,
             panel_buffer);
    // An empty directory (or one holding only the marker file) is code 2;
    // any other failure shows its own message.
    const bool no_files =
        error == 0 || error == platform::kDosFileNotFound || error == platform::kDosNoMoreFiles;
    ShowErrorCode(no_files ? platform::kDosFileNotFound : error, panel_open, panel_buffer);
  }

  // The starting 0 matches no branch, so the first pass only shows the list. After that, each pass
  // handles the key from the pass before.
  for (KeyCode pending = 0; pending != kKeyEsc;) {
    if (pending == kKeyF2) {
      ChangePathDialog(screen, start_dir, panel_open, panel_buffer);
    } else if (pending == kKeyF7) {
      all_marked = !all_marked;
      // Overwrites marks set one by one as well, in either direction. Only the first count bytes
      // belong to files.
      std::memset(screen.file_marks, all_marked ? 1 : 0, static_cast<size_t>(screen.count));
      FileKeyLine(all_marked, key_line);
    } else if (pending == kKeyF10) {
      if (AnyMarked(screen.file_marks, screen.count)) {
        DistributeSelectStudents(roster, student_marks, screen.names, screen.count,
                                 screen.file_marks, screen.path, class_dir, class_description,
                                 panel_open, panel_buffer);
      } else {
        ShowError("No files have been selected for copying.", panel_open, panel_buffer);
      }
    }
    pending = ShowFiles(screen, class_description, key_line, 0, panel_buffer);
  }
  // Frees the list now on the screen; any list replaced through F2 was already released by
  // ForgetList.
  FreeFileList(screen.names, screen.count);
  platform::HeapFree(student_marks);
}
