#include "distribution/class_data.h"

#include <cstring>
#include <initializer_list>

#include "distribution/messages.h"
#include "platform/dos/crt.h"
#include "platform/dos/dos.h"
#include "platform/pc/heap.h"
#include "toolkit/text_panel.h"
#include "toolkit/text_utils.h"
#include "toolkit/timing.h"

namespace {

constexpr const char kNoMemoryToRun[] = "Not enough memory to run program.";
// Our own refusals of inputs the program cannot hold. They are plain
// ShowError texts, so they get the usual "Press [Esc] to continue." line.
constexpr const char* kParameterTooLong =
    "A program parameter is too long (more than 63 characters in a path). Cannot run program.";
constexpr const char* kStudentFileTooLarge =
    "The student file is too large (32768 bytes or more). Unable to continue.";

// Joins up to three pieces into a 64-byte path; false when they would not
// fit in 63 characters (nothing is written past the buffer).
bool JoinPath(char* path64, const char* a, const char* b, const char* c) {
  size_t used = 0;
  for (const char* piece : {a, b, c}) {
    const size_t length = std::strlen(piece);
    if (used + length > static_cast<size_t>(kPathBytes - 1)) {
      path64[0] = '\0';
      return false;
    }
    std::memcpy(path64 + used, piece, length);
    used += length;
  }
  path64[used] = '\0';
  return true;
}

// Copies one field of a student line into the entry. Bytes past the line's
// end are blanks (the entry was blanked before); a NUL inside the line ends
// the copy and fills the rest of the field with NUL bytes.
void CopyField(const char* line, long line_bytes, long offset, int chars, char* destination) {
  for (int i = 0; i < chars; ++i) {
    const long at = offset + i;
    if (at >= line_bytes) return;
    if (line[at] == '\0') {
      std::memset(destination + i, '\0', static_cast<size_t>(chars - i));
      return;
    }
    destination[i] = line[at];
  }
}

// Opens, measures, reads and parses the student file. Returns 0 or the
// ErrorCode of the first failure; -1 for a file too large to hold.
int LoadStudentFile(const char* path, Roster& roster) {
  const int handle = platform::CrtOpen(path, platform::kCrtRead | platform::kCrtText);
  if (handle < 0) return 7;
  int error = 0;
  char* buffer = nullptr;
  const long length = platform::CrtLength(handle);
  if (length < 0) {
    error = 11;
  } else if (length >= kStudentFileLimitBytes) {
    error = -1;
  } else if (length == 0) {
    error = 10;
  } else {
    buffer = static_cast<char*>(platform::HeapAlloc(static_cast<size_t>(length)));
    if (buffer == nullptr) error = 102;
  }
  if (error == 0) {
    const long got = ReadAll(handle, buffer, length);
    if (got < 0) {
      error = 6;
    } else if (got == 0) {
      error = 10;
    } else {
      error = BuildRoster(buffer, got, static_cast<int>(length / kStudentLineBytes), roster);
      // A file with data but not one whole line holds no student either.
      if (error == 0 && roster.count == 0) error = 10;
    }
  }
  platform::HeapFree(buffer);
  if (platform::CrtClose(handle) != 0 && error == 0) error = 8;
  return error;
}

}  // namespace

bool ClassDir(const char* argument4, char* class_dir64) {
  return JoinPath(class_dir64, "H:", argument4, "");
}

bool StartDir(char* start_dir64) {
  char directory[kPathBytes] = {};
  const uint8_t drive = platform::DosGetCurrentDrive();
  start_dir64[0] = '\0';
  if (drive > 25) return false;
  if (platform::DosGetCurrentDirectory(0, directory) != platform::kDosOk) return false;
  directory[kPathBytes - 1] = '\0';
  const char prefix[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
  if (std::strlen(prefix) + std::strlen(directory) > static_cast<size_t>(kStartDirChars)) {
    return false;
  }
  return JoinPath(start_dir64, prefix, directory, "");
}

void HomeDirName(const char* entry, char* name13) {
  const char* user_id = entry + kStudentUserIdColumn;
  int taken = 0;
  bool ended = false;
  name13[0] = '\\';
  for (int position = 1; position < kHomeDirNameChars; ++position) {
    if (position == 9) {
      name13[position] = '.';
      continue;
    }
    if (!ended && (taken >= kStudentUserIdChars || user_id[taken] == ' ' ||
                   user_id[taken] == '\0')) {
      ended = true;
    }
    name13[position] = ended ? '_' : user_id[taken++];
  }
  name13[kHomeDirNameChars] = '\0';
}

int BuildRoster(const char* data, long data_bytes, int record_count, Roster& roster) {
  roster.count = 0;
  roster.items = nullptr;
  if (record_count <= 0) return 0;
  roster.items = static_cast<const char**>(
      platform::HeapAlloc(static_cast<size_t>(record_count) * sizeof(const char*)));
  if (roster.items == nullptr) return 102;
  long start = 0;
  for (int record = 0; record < record_count; ++record) {
    // Text mode ended the data at a Ctrl-Z; a line that would start past the
    // data read is no student.
    if (start >= data_bytes) break;
    long end = start;
    while (end < data_bytes && data[end] != '\n') ++end;
    auto* entry = static_cast<StudentEntry*>(platform::HeapAlloc(sizeof(StudentEntry)));
    if (entry == nullptr) return 102;
    std::memset(entry->text, ' ', kStudentEntryBytes - 1);
    entry->text[kStudentEntryBytes - 1] = '\0';
    const char* line = data + start;
    const long line_bytes = end - start;
    CopyField(line, line_bytes, 5, kStudentNameChars, entry->text + kStudentNameColumn);
    CopyField(line, line_bytes, 38, kStudentUserIdChars, entry->text + kStudentUserIdColumn);
    roster.items[roster.count++] = entry->text;
    start = end + 1;
  }
  return 0;
}

int FindClassDescription(const char* bytes, long count, char* description, int max_chars) {
  description[0] = '\0';
  if (bytes == nullptr || count <= 0) return 118;
  const auto size = static_cast<size_t>(count);
  const char* colon = static_cast<const char*>(std::memchr(bytes, ':', size));
  const char* caret = static_cast<const char*>(std::memchr(bytes, '^', size));
  // A "^" before the first ":" encloses no text: the description is not
  // there, as when a delimiter is missing.
  if (colon == nullptr || caret == nullptr || caret < colon) return 118;
  long length = caret - colon - 1;
  if (length > max_chars) length = max_chars;
  if (length > 0) std::memcpy(description, colon + 1, static_cast<size_t>(length));
  description[length] = '\0';
  return 0;
}

void FreeRoster(Roster& roster) {
  for (int i = 0; i < roster.count; ++i) {
    // Each item is the text of its StudentEntry, the entry's first member.
    platform::HeapFree(const_cast<char*>(roster.items[i]));
  }
  platform::HeapFree(roster.items);
  roster.items = nullptr;
  roster.count = 0;
}

bool ReadClassDescription(const char* class_name, char* description, int max_chars,
                          bool& panel_open, uint8_t* panel_buffer) {
  description[0] = '\0';
  char path[kPathBytes];
  if (!JoinPath(path, "T:", class_name, ".ITM")) {
    ShowError(kParameterTooLong, panel_open, panel_buffer);
    return false;
  }
  const int handle = platform::CrtOpen(path, platform::kCrtRead | platform::kCrtText);
  if (handle < 0) {
    ShowErrorCode(7, panel_open, panel_buffer);
    return false;
  }
  int error = 0;
  char bytes[kClassDescriptionScanBytes];
  if (platform::CrtLength(handle) < 0) {
    error = 11;
  } else {
    const long got = ReadAll(handle, bytes, kClassDescriptionScanBytes);
    if (got <= 0) {
      error = 6;
    } else {
      error = FindClassDescription(bytes, got, description, max_chars);
    }
  }
  if (error != 0) ShowErrorCode(error, panel_open, panel_buffer);
  // The file is closed whatever happened above, and a failed close is
  // reported in its own right, also after another failure.
  if (platform::CrtClose(handle) != 0) {
    ShowErrorCode(8, panel_open, panel_buffer);
    return false;
  }
  return error == 0;
}

bool LoadClassData(int argc, char** argv, ClassData& data, bool& panel_open) {
  data.panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(kPanelBufferBytes));
  if (data.panel_buffer == nullptr) {
    // No panel can be shown without its work area: the text goes to
    // standard output and stays about two seconds.
    Delay(0);
    uint16_t written = 0;
    platform::DosWrite(1, kNoMemoryToRun, sizeof(kNoMemoryToRun) - 1, &written);
    Delay(36);
    return false;
  }
  uint8_t* panel_buffer = data.panel_buffer;
  if (argc - 1 < kArgumentCount) {
    ShowErrorCode(104, panel_open, panel_buffer);
    return false;
  }
  if (!ClassDir(argv[4], data.class_dir) ||
      !JoinPath(data.student_file, argv[5], "", "")) {
    ShowError(kParameterTooLong, panel_open, panel_buffer);
    return false;
  }
  if (!ReadClassDescription(argv[3], data.class_description, kClassDescriptionChars, panel_open,
                            panel_buffer)) {
    return false;
  }
  if (!StartDir(data.start_dir)) {
    ShowErrorCode(9, panel_open, panel_buffer);
    return false;
  }
  const int error = LoadStudentFile(data.student_file, data.roster);
  if (error == -1) {
    ShowError(kStudentFileTooLarge, panel_open, panel_buffer);
    return false;
  }
  if (error != 0) {
    ShowErrorCode(error, panel_open, panel_buffer);
    return false;
  }
  return true;
}
