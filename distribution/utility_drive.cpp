#include "distribution/utility_drive.h"

#include <cstring>
#include <string_view>

#include "distribution/messages.h"
#include "platform/pc/heap.h"
#include "platform/shell/shell_client.h"
#include "toolkit/cursor_output.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"
#include "toolkit/text_utils.h"

namespace {

constexpr uint8_t kDriveS = 18;  // A: counts as 0
constexpr char kDriveSLetter = 'S';

constexpr const char* kSetTitle = "Set Utility Drive Letter - Select Student";
constexpr const char* kSetKeyLine = "[F1]=Help  [F10]=Select Student  [Esc]=Exit";
constexpr const char* kRemoveTitle = "Remove Utility Drive Letter";
constexpr const char* kRemoveKeyLine = "[F1]=Help  [F10]=Remove Drive  [Esc]=Exit";
constexpr const char* kMappingFailed = "Error mapping drive S:. Unable to complete mapping.";
constexpr const char* kRemovalFailed =
    "An error occurred while trying to remove drive S:.\2N\2NDrive S: is not removed.";
constexpr const char* kNotMapped =
    "Drive S: is not currently mapped to a student's home directory.\2B[Esc]=Exit\2B";
constexpr const char* kRemoved = "Drive S: mapping is removed.\2B[Esc]=Exit\2B";
constexpr const char* kSetHelpFile = "handout5.hlp";
constexpr const char* kRemoveHelpFile = "handout6.hlp";

char Upper(char c) { return static_cast<char>(ToUpper(static_cast<unsigned char>(c))); }

// A shell path in the form the shell keeps it: upper case, "VOLUME:" and
// the folder names joined by "\", without empty or "." components and with
// ".." taken back (never above the volume's root). False when it does not
// fit the buffer.
bool CanonicalShellPath(const char* path, char* out, size_t out_bytes) {
  size_t length = 0;
  const char* colon = std::strchr(path, ':');
  const char* rest = path;
  if (colon != nullptr) {
    for (const char* c = path; c <= colon; ++c) {
      if (length + 1 >= out_bytes) return false;
      out[length++] = Upper(*c);
    }
    rest = colon + 1;
  }
  const size_t root = length;
  while (*rest != '\0') {
    const char* end = rest;
    while (*end != '\0' && *end != '\\' && *end != '/') ++end;
    const size_t part = static_cast<size_t>(end - rest);
    if (part == 2 && rest[0] == '.' && rest[1] == '.') {
      while (length > root && out[length - 1] != '\\') --length;
      if (length > root) --length;  // the separator before the dropped name
    } else if (part > 0 && !(part == 1 && rest[0] == '.')) {
      if (length + (length > root ? 1 : 0) + part >= out_bytes) return false;
      if (length > root) out[length++] = '\\';
      for (size_t i = 0; i < part; ++i) out[length++] = Upper(rest[i]);
    }
    rest = *end == '\0' ? end : end + 1;
  }
  out[length] = '\0';
  return true;
}

// Whether needle occurs in haystack, without regard to case.
bool ContainsNoCase(const char* haystack, const char* needle) {
  const size_t count = std::strlen(needle);
  for (size_t left = std::strlen(haystack); left >= count && *haystack != '\0'; --left, ++haystack)
    if (CompareNoCase(haystack, needle, count) == 0) return true;
  return false;
}

// Appends text to a buffer the caller sized for it.
void Append(char* buffer, size_t* length, const char* text) {
  const size_t count = std::strlen(text);
  std::memcpy(buffer + *length, text, count + 1);
  *length += count;
}

// Appends count bytes of an entry's field, every control byte shown as a
// blank: a NUL would cut the text short, 02h would read as the panel's
// markup and the teletype output would act on a bell, a backspace or a
// carriage return instead of showing the name.
void AppendField(char* buffer, size_t* length, const char* field, int count) {
  for (int i = 0; i < count; ++i)
    buffer[(*length)++] = static_cast<unsigned char>(field[i]) < 0x20 ? ' ' : field[i];
  buffer[*length] = '\0';
}

// Get Directory Path of a handle into path (a terminated string); false
// with path empty when the shell refuses.
bool DirectoryPath(uint8_t handle, char* path, size_t path_bytes) {
  platform::ShellBufferSpace buffers;
  std::string_view reply;
  path[0] = '\0';
  if (platform::ShellGetDirectoryPath(buffers, handle, &reply) != platform::kShellOk) return false;
  // Never more than the caller's buffer can keep.
  const size_t length = reply.size() < path_bytes ? reply.size() : path_bytes - 1;
  std::memcpy(path, reply.data(), length);
  path[length] = '\0';
  return true;
}

uint8_t DeallocateHandle(uint8_t handle) {
  platform::ShellBufferSpace buffers;
  return platform::ShellDeallocateHandle(buffers, handle);
}

bool BlankUserId(const char* entry) {
  char key[kSearchKeyBytes];
  StudentSearchKey(entry, key);
  return key[0] == '\0';
}

}  // namespace

void StudentSearchKey(const char* entry, char* key12) {
  const char* user_id = entry + kStudentUserIdColumn;
  int length = 0;
  while (length < kStudentUserIdChars && user_id[length] != '\0') ++length;
  while (length > 0 && user_id[length - 1] == ' ') --length;
  int out = 0;
  for (int i = 0; i < length; ++i) {
    if (i == 8 && length > 8) key12[out++] = '.';
    key12[out++] = user_id[i];
  }
  key12[out] = '\0';
}

bool MappingPath(const char* class_dir, const char* entry, char* path64) {
  char home[kHomeDirNameChars + 1];
  if (!HomeDirName(entry, home)) return false;  // no home of its own in the class
  // ClassDir is "H:" + argument 4; the shell knows that folder on SYS:.
  const char* argument4 = class_dir[0] != '\0' && class_dir[1] == ':' ? class_dir + 2 : class_dir;
  const size_t argument_length = std::strlen(argument4);
  if (4 + argument_length + kHomeDirNameChars > static_cast<size_t>(platform::kDosPathChars))
    return false;
  std::memcpy(path64, "SYS:", 4);
  std::memcpy(path64 + 4, argument4, argument_length);
  std::memcpy(path64 + 4 + argument_length, home, kHomeDirNameChars + 1);
  return true;
}

int16_t MappedStudentOf(const Roster& roster, const char* class_dir, const char* s_path) {
  char wanted[kShellPathBytes];
  if (!CanonicalShellPath(s_path, wanted, sizeof wanted)) return -1;
  // The student whose home directory S: is, so that SMITH does not take the
  // place of SMITHJ whose home holds "SMITH" too.
  for (int16_t i = 0; i < roster.count; ++i) {
    const char* entry = roster.items[i];
    if (BlankUserId(entry)) continue;
    char home[platform::kDosPathBytes];
    char canonical[kShellPathBytes];
    if (!MappingPath(class_dir, entry, home)) continue;
    if (CanonicalShellPath(home, canonical, sizeof canonical) &&
        std::strcmp(canonical, wanted) == 0) {
      return i;
    }
  }
  // Otherwise S: may lead somewhere inside a home directory: the first
  // student whose search key occurs in the path.
  for (int16_t i = 0; i < roster.count; ++i) {
    char key[kSearchKeyBytes];
    StudentSearchKey(roster.items[i], key);
    if (key[0] != '\0' && ContainsNoCase(wanted, key)) return i;
  }
  return -1;
}

void FindMappedStudent(const Roster& roster, const char* class_dir, int16_t* mapped_student,
                       uint8_t* drive_s_handle) {
  *mapped_student = -1;
  *drive_s_handle = platform::ShellGetDirectoryHandle(kDriveS);
  if (*drive_s_handle == 0) return;
  char path[kShellPathBytes];
  if (!DirectoryPath(*drive_s_handle, path, sizeof path)) return;
  *mapped_student = MappedStudentOf(roster, class_dir, path);
}

uint8_t MapDriveS(const char* mapping_path) {
  platform::ShellBufferSpace buffers;
  uint8_t handle = 0;
  return platform::ShellAllocatePermanentHandle(buffers, kDriveSLetter, mapping_path, &handle);
}

void SetUtilityDrive(const Roster& roster, const char* class_dir, const char* class_description,
                     bool& panel_open, uint8_t* panel_buffer, int16_t& mapped_student) {
  if (roster.count <= 0) return;
  auto* marks = static_cast<uint8_t*>(platform::HeapAlloc(static_cast<size_t>(roster.count)));
  if (marks == nullptr) {
    ShowErrorCode(kErrorNoMemory, panel_open, panel_buffer);
    return;
  }
  std::memset(marks, 0, static_cast<size_t>(roster.count));
  int16_t current = 0;
  int16_t top = 0;
  for (;;) {
    if (mapped_student >= 0 && mapped_student < roster.count) marks[mapped_student] = 1;
    const KeyCode key = PickList(roster.items, roster.count, marks, &current, &top, kEscSet, "D",
                                 "", "RS", class_description, kSetTitle, kStudentHeader,
                                 kSetKeyLine, 0, kSetHelpFile, 0x70, 0x00, kMarkup, panel_buffer);
    if (key != kKeyF10) break;
    const int16_t previous = mapped_student;
    if (previous >= 0 && previous < roster.count) marks[previous] = 0;
    const char* entry = roster.items[current];
    // A blank user ID has no home directory of its own, and a path the
    // shell's 64-byte buffer cannot hold is never sent.
    char path[platform::kDosPathBytes];
    const bool can_map = !BlankUserId(entry) && MappingPath(class_dir, entry, path);
    if (!can_map || MapDriveS(path) != platform::kShellOk) {
      // The shell still has S: where it was: so does the list.
      ShowError(kMappingFailed, panel_open, panel_buffer);
      mapped_student = previous;
      continue;
    }
    mapped_student = current;
    char text[128];
    size_t length = 0;
    Append(text, &length, "The home directory of student: ");
    AppendField(text, &length, entry + kStudentNameColumn, kStudentNameChars);
    Append(text, &length, "is now set to drive 'S:'.\2B[Esc]=Exit\2B");
    AskKeyCode(text, kEscSet, panel_open, panel_buffer);
    marks[current] = 1;
  }
  platform::HeapFree(marks);
}

void RemoveUtilityDrive(const Roster& roster, int16_t& mapped_student, uint8_t drive_s_handle,
                        const char* class_description, bool& panel_open, uint8_t* panel_buffer) {
  if (mapped_student < 0 || mapped_student >= roster.count) {
    AskKeyCode(kNotMapped, kEscSet, panel_open, panel_buffer);
    return;
  }
  const char* entry = roster.items[mapped_student];
  char line[80];
  size_t length = 0;
  Append(line, &length, "Student Name: ");
  AppendField(line, &length, entry + kStudentNameColumn, kStudentNameChars);
  Append(line, &length, " User ID: ");
  AppendField(line, &length, entry + kStudentUserIdColumn, kStudentUserIdChars);
  for (;;) {
    int16_t current = 0;
    int16_t top = 0;
    PickList(nullptr, 0, nullptr, &current, &top, "", "", "", "", class_description, kRemoveTitle,
             nullptr, kRemoveKeyLine, 1, "", 0x20, 0x40, kMarkup, panel_buffer);
    SetCursor(7, 10);
    PutStringTty("Student currently mapped to drive S is:");
    SetCursor(9, 10);
    PutStringTty(line);
    const KeyCode key = WaitKey();
    if (key == kKeyEnter || key == kKeyF10) {
      if (DeallocateHandle(drive_s_handle) != platform::kShellOk) {
        ShowError(kRemovalFailed, panel_open, panel_buffer);
        continue;
      }
      mapped_student = -1;
      AskKeyCode(kRemoved, kEscSet, panel_open, panel_buffer);
      return;
    }
    if (key == kKeyEsc) return;
    if (key == kKeyF1) {
      panel_open = true;
      ShowOptionHelp(kRemoveHelpFile, panel_buffer);
      panel_open = false;
    }
  }
}
