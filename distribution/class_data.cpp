#include "distribution/class_data.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "distribution/messages.h"
#include "distribution/student_record.h"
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
    if (used + length > static_cast<size_t>(platform::kDosPathBytes - 1)) {
      path64[0] = '\0';
      return false;
    }
    std::memcpy(path64 + used, piece, length);
    used += length;
  }
  path64[used] = '\0';
  return true;
}

// What text mode makes of bytes read in binary: CR LF becomes LF and a
// Ctrl-Z ends the data. Returns the new count (the text shrinks in place);
// *cut tells whether a Ctrl-Z ended it.
long AsTextMode(char* bytes, long count, bool* cut = nullptr) {
  long kept = 0;
  if (cut != nullptr) *cut = false;
  for (long i = 0; i < count; ++i) {
    if (bytes[i] == '\x1A') {
      if (cut != nullptr) *cut = true;
      break;
    }
    if (bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n') continue;
    bytes[kept++] = bytes[i];
  }
  return kept;
}

// Where the line starting at start ends: its LF, or the end of the data.
long LineEnd(const char* data, long start, long data_bytes) {
  const void* newline = std::memchr(data + start, '\n', static_cast<size_t>(data_bytes - start));
  return newline == nullptr ? data_bytes : static_cast<const char*>(newline) - data;
}

}  // namespace

// Opens, measures, reads and parses the student file. Returns 0 or the
// ErrorCode of the first failure; -1 for a file too large to hold.
int LoadStudentFile(const char* path, Roster& roster) {
  // Read in binary and made text here, to know whether a Ctrl-Z ended it.
  const int handle = platform::CrtOpen(path, platform::kCrtRead | platform::kCrtBinary);
  if (handle < 0) return kErrorFileOpen;
  int error = 0;
  char* buffer = nullptr;
  const long length = platform::CrtLength(handle);
  if (length < 0) {
    error = kErrorNoFileLength;
  } else if (length >= kStudentFileLimitBytes) {
    error = -1;
  } else if (length == 0) {
    error = kErrorNoStudents;
  } else {
    buffer = static_cast<char*>(platform::HeapAlloc(static_cast<size_t>(length)));
    if (buffer == nullptr) error = kErrorNoMemory;
  }
  if (error == 0) {
    bool cut = false;
    const long got = ReadAll(handle, buffer, length);
    const long text_bytes = got > 0 ? AsTextMode(buffer, got, &cut) : got;
    if (got < 0) {
      error = kErrorFileRead;
    } else if (text_bytes == 0) {
      error = kErrorNoStudents;
    } else {
      error = BuildRoster(buffer, text_bytes, cut, roster);
      // A file with data but not one whole line holds no student either.
      if (error == 0 && roster.count == 0) error = kErrorNoStudents;
    }
  }
  platform::HeapFree(buffer);
  if (platform::CrtClose(handle) != 0 && error == 0) error = kErrorFileClose;
  return error;
}

bool ClassDir(const char* argument4, char* class_dir64) {
  return JoinPath(class_dir64, "H:", argument4, "");
}

bool StartDir(char* start_dir64) {
  char directory[platform::kDosPathBytes] = {};
  const uint8_t drive = platform::DosGetCurrentDrive();
  start_dir64[0] = '\0';
  if (drive > 25) return false;
  if (platform::DosGetCurrentDirectory(0, directory) != platform::kDosOk) return false;
  directory[platform::kDosPathBytes - 1] = '\0';
  const char prefix[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
  if (std::strlen(prefix) + std::strlen(directory) > static_cast<size_t>(kStartDirChars)) {
    return false;
  }
  return JoinPath(start_dir64, prefix, directory, "");
}

namespace {

// A character DOS takes in a file or folder name: letters, digits, the
// marks below, and the bytes from 80h up (code page 437's letters).
bool DosNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool HomeDirName(const char* entry, char* name13) {
  const char* user_id = entry + kStudentUserIdColumn;
  int taken = 0;
  bool ended = false;
  bool one_component = true;
  name13[0] = '\\';
  for (int position = 1; position < kHomeDirNameChars; ++position) {
    if (position == 9) {
      name13[position] = '.';
      continue;
    }
    if (!ended &&
        (taken >= kStudentUserIdChars || user_id[taken] == ' ' || user_id[taken] == '\0')) {
      ended = true;
    }
    name13[position] = ended ? '_' : user_id[taken++];
    one_component = one_component && DosNameCharacter(name13[position]);
  }
  name13[kHomeDirNameChars] = '\0';
  return one_component;
}

int BuildRoster(const char* data, long data_bytes, bool cut_by_ctrl_z, Roster& roster) {
  roster.count = 0;
  roster.items = nullptr;
  // One student per line that holds one, whatever the lines' lengths (CR LF
  // lines of 51 bytes, LF lines of 50, lines cut short or longer), so the
  // count never depends on the file's length. Blank lines are no students.
  // A rest after the last LF is a line only when a Ctrl-Z ended it; without
  // one the file was cut short, and a part of a line is no record.
  if (!cut_by_ctrl_z) {
    const void* last = memrchr(data, '\n', static_cast<size_t>(data_bytes));
    data_bytes = last == nullptr ? 0 : static_cast<const char*>(last) - data + 1;
  }
  long students = 0;
  for (long start = 0; start < data_bytes;) {
    const long end = LineEnd(data, start, data_bytes);
    if (StudentRecordHoldsAStudent(data + start, end - start)) ++students;
    start = end + 1;
  }
  if (students == 0) return 0;
  // The file is below 32768 bytes and a student needs at least 7 of them.
  if (students > INT16_MAX) return kErrorNoMemory;
  roster.items = static_cast<const char**>(
      platform::HeapAlloc(static_cast<size_t>(students) * sizeof(const char*)));
  if (roster.items == nullptr) return kErrorNoMemory;
  for (long start = 0; start < data_bytes && roster.count < students;) {
    const long end = LineEnd(data, start, data_bytes);
    const char* line = data + start;
    const long line_bytes = end - start;
    start = end + 1;
    if (!StudentRecordHoldsAStudent(line, line_bytes)) continue;
    auto* entry = static_cast<StudentEntry*>(platform::HeapAlloc(sizeof(StudentEntry)));
    if (entry == nullptr) return kErrorNoMemory;
    ReadStudentRecord(line, line_bytes, entry);
    roster.items[roster.count++] = entry->text;
  }
  return 0;
}

int FindClassDescription(const char* bytes, long count, char* description, int max_chars) {
  description[0] = '\0';
  if (bytes == nullptr || count <= 0) return kErrorNoClassDescription;
  const auto size = static_cast<size_t>(count);
  const char* colon = static_cast<const char*>(std::memchr(bytes, ':', size));
  const char* caret = static_cast<const char*>(std::memchr(bytes, '^', size));
  // A "^" before the first ":" encloses no text: the description is not
  // there, as when a delimiter is missing.
  if (colon == nullptr || caret == nullptr || caret < colon) return kErrorNoClassDescription;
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
  char path[platform::kDosPathBytes];
  if (!JoinPath(path, "T:", class_name, ".ITM")) {
    ShowError(kParameterTooLong, panel_open, panel_buffer);
    return false;
  }
  // Read in binary: the 128 bytes searched are the file's own first 128
  // (CR LF counting two), and text mode's rules are applied to them after.
  const int handle = platform::CrtOpen(path, platform::kCrtRead | platform::kCrtBinary);
  if (handle < 0) {
    ShowErrorCode(kErrorFileOpen, panel_open, panel_buffer);
    return false;
  }
  int error = 0;
  char bytes[kClassDescriptionScanBytes];
  if (platform::CrtLength(handle) < 0) {
    error = kErrorNoFileLength;
  } else {
    const long got = ReadAll(handle, bytes, kClassDescriptionScanBytes);
    if (got <= 0) {
      error = kErrorFileRead;
    } else {
      // Text mode reads nothing from a file that starts with a Ctrl-Z.
      const long text_bytes = AsTextMode(bytes, got);
      error = text_bytes == 0 ? kErrorFileRead
                              : FindClassDescription(bytes, text_bytes, description, max_chars);
    }
  }
  if (error != 0) ShowErrorCode(error, panel_open, panel_buffer);
  // The file is closed whatever happened above, and a failed close is
  // reported in its own right, also after another failure.
  if (platform::CrtClose(handle) != 0) {
    ShowErrorCode(kErrorFileClose, panel_open, panel_buffer);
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
    // The console takes every byte, and nothing could tell of a failure.
    (void)platform::DosWrite(platform::kDosStandardOutput, kNoMemoryToRun,
                             sizeof(kNoMemoryToRun) - 1, &written);
    Delay(36);
    return false;
  }
  uint8_t* panel_buffer = data.panel_buffer;
  if (argc - 1 < kArgumentCount) {
    ShowErrorCode(kErrorTooFewParameters, panel_open, panel_buffer);
    return false;
  }
  if (!ClassDir(argv[4], data.class_dir) || !JoinPath(data.student_file, argv[5], "", "")) {
    ShowError(kParameterTooLong, panel_open, panel_buffer);
    return false;
  }
  if (!ReadClassDescription(argv[3], data.class_description, kClassDescriptionChars, panel_open,
                            panel_buffer)) {
    return false;
  }
  if (!StartDir(data.start_dir)) {
    ShowErrorCode(kErrorNoCurrentDirectory, panel_open, panel_buffer);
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
