#include "distribution/distribute_files.h"

#include <cstring>

#include "distribution/conflict_question.h"
#include "distribution/copy_file.h"
#include "distribution/dos_path_text.h"
#include "distribution/list_screens.h"
#include "distribution/messages.h"
#include "platform/dos/dos.h"
#include "toolkit/directory_search.h"
#include "toolkit/pick_list.h"
#include "toolkit/timing.h"

namespace {

constexpr const char* kTitle = "Distribute Files - Select Students";
constexpr int kKeyLineBytes = 96;
constexpr int16_t kVisibleRowsBelowTop = 17;  // 18 rows are visible

struct StudentScreen {
  const Roster& roster;
  uint8_t* marks;
  const char* class_description;
  uint8_t* panel_buffer;
  int16_t current = 0;
  int16_t top = 0;
  char key_line[kKeyLineBytes] = {};
};

// The pieces joined with one blank at first, with two once F7 rebuilt it.
void StudentKeyLine(bool all_marked, const char* sep, char* out) {
  const char* const pieces[] = {"[F1]=Help", all_marked ? "[F7]=Unmark All" : "[F7]=Mark All",
                                "[F10]=Continue", "[Ins]=Mark", "[Esc]=Exit"};
  JoinKeyLine(pieces, 5, sep, out, kKeyLineBytes);
}

KeyCode ShowStudents(StudentScreen& screen, uint8_t draw_only) {
  return PickList(screen.roster.items, screen.roster.count, screen.marks, &screen.current,
                  &screen.top, kEscSet, "DA", nullptr, "S", screen.class_description, kTitle,
                  kStudentHeader, screen.key_line, draw_only, "handout9.hlp", 0x20, 0x40, kMarkup,
                  screen.panel_buffer);
}

// "Copying files to selected student:" and the 25 name bytes (a NUL among
// them shows as a blank, so the rest of the text is never lost).
void ShowStudentNotice(const char* entry, uint8_t* panel_buffer) {
  char text[128];
  std::strcpy(text, "Copying files to selected student:");
  size_t used = std::strlen(text);
  for (int i = 0; i < kStudentNameChars; ++i) text[used++] = entry[i] == '\0' ? ' ' : entry[i];
  text[used] = '\0';
  std::strcat(text, "\2N\2NPlease Wait...\2B[Esc]=Stop Copying\2B");
  ShowNotice(text, panel_buffer);
}

struct Run {
  int error = 0;
  bool stopped = false;
  bool copied_any = false;
};

void PollStop(Run& run) {
  if (StopKeyWaiting()) run.stopped = true;
}

// One file for one student: the question if it exists, then the copy.
// Returns false when the run must end (a failed copy, already shown).
bool HandleFile(StudentScreen& screen, Run& run, const char* source_dir, const char* home,
                const char* name, bool& panel_open) {
  char source[platform::kDosPathBytes];
  char destination[platform::kDosPathBytes];
  if (!JoinPath(source_dir, name, source) || !JoinPath(home, name, destination)) {
    run.error = kErrorPathTooLong;
  } else {
    const ConflictStep conflict =
        ResolveConflict(name, destination, panel_open, screen.panel_buffer);
    run.error = conflict.search_error;  // a failed search ends the run, as a failed copy does
    if (conflict.renamed) {
      PollStop(run);  // noticed before the redraw throws typed-ahead keys away
      ShowStudents(screen, 1);
    }
    if (conflict.copy) {
      run.error = CopyFile(source, destination, 'C', CopyKind::kHandOut);
      if (run.error == 0) run.copied_any = true;
    }
  }
  if (run.error == 0) return true;
  Delay(36);
  ShowErrorCode(run.error, panel_open, screen.panel_buffer);
  return false;
}

// One student's turn; true when every marked file was handled.
bool ServeStudent(StudentScreen& screen, Run& run, int16_t student, char** files,
                  int16_t file_count, const uint8_t* file_marks, const char* source_dir,
                  const char* class_dir, bool& panel_open) {
  const char* entry = screen.roster.items[student];
  ShowStudentNotice(entry, screen.panel_buffer);
  Delay(0);
  panel_open = true;
  char home_name[kHomeDirNameChars + 1];
  // A user ID that is no folder name leads nowhere: path not found, and
  // nothing outside the class directory is touched.
  const bool reachable = HomeDirName(entry, home_name);
  char home[platform::kDosPathBytes];
  bool served = reachable && JoinPath(class_dir, home_name, home);
  if (!served) {
    run.error = reachable ? int{kErrorPathTooLong} : int{platform::kDosPathNotFound};
    Delay(36);
    ShowErrorCode(run.error, panel_open, screen.panel_buffer);
  }
  for (int16_t f = 0; served && f < file_count; ++f) {
    if (file_marks[f] != 1) continue;
    if (run.stopped) {
      served = false;  // a marked file left unhandled: the student is not served
      break;
    }
    PollStop(run);  // the file being started is handled all the same
    served = HandleFile(screen, run, source_dir, home, files[f], panel_open);
  }
  Delay(36);
  ClosePanel(panel_open);
  return served;
}

void CopyRun(StudentScreen& screen, char** files, int16_t file_count, const uint8_t* file_marks,
             const char* source_dir, const char* class_dir, bool& panel_open) {
  Run run;
  const int16_t count = screen.roster.count;
  for (int16_t s = 0; s < count && run.error == 0 && !run.stopped; ++s) {
    if (screen.marks[s] != 1) continue;
    PollStop(run);
    if (!ServeStudent(screen, run, s, files, file_count, file_marks, source_dir, class_dir,
                      panel_open))
      continue;
    screen.marks[s] = 0;
    const int16_t next = static_cast<int16_t>(s + 1);
    screen.current = next < count ? next : static_cast<int16_t>(count - 1);
    screen.top = TopFollowing(screen.current, screen.top);
    PollStop(run);  // noticed before the redraw throws typed-ahead keys away
    ShowStudents(screen, 1);
    if (run.copied_any) {
      ShowNotice("File(s) copied successfully.", screen.panel_buffer);
      panel_open = true;
      Delay(0);
      Delay(36);
      ClosePanel(panel_open);
    }
  }
}

}  // namespace

bool StopKeyWaiting() { return platform::DosInputStatus(); }

int16_t TopFollowing(int16_t item, int16_t top) {
  if (item < top) return item;
  if (item - top > kVisibleRowsBelowTop) return static_cast<int16_t>(item - kVisibleRowsBelowTop);
  return top;
}

void DistributeSelectStudents(const Roster& roster, uint8_t* student_marks, char** files,
                              int16_t file_count, const uint8_t* file_marks, const char* source_dir,
                              const char* class_dir, const char* class_description,
                              bool& panel_open, uint8_t* panel_buffer) {
  StudentScreen screen{roster, student_marks, class_description, panel_buffer};
  bool all_marked = false;
  StudentKeyLine(all_marked, " ", screen.key_line);
  for (KeyCode pending = 0; pending != kKeyEsc;) {
    if (pending == kKeyF7) {
      all_marked = !all_marked;
      std::memset(student_marks, all_marked ? 1 : 0, static_cast<size_t>(roster.count));
      StudentKeyLine(all_marked, "  ", screen.key_line);
    } else if (pending == kKeyF10) {
      if (AnyMarked(student_marks, roster.count)) {
        CopyRun(screen, files, file_count, file_marks, source_dir, class_dir, panel_open);
      } else {
        ShowError("No students have been selected.", panel_open, panel_buffer);
      }
    }
    pending = ShowStudents(screen, 0);
  }
}
