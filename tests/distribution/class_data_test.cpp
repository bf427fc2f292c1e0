/*
 * Checks how a class's data is loaded at start-up and how two helpers, for home directory names
 * and the class description, treat odd input. The cases are mostly table rows holding the input
 * and the result wanted. A load test puts files on a simulated Workstation, calls Start, then sets
 * the key answers and any fault to inject, and only then calls Load. Success is read from
 * ClassData. Failure is read from the screens recorded at the key waits or, when there is no
 * memory for a panel, from the screen itself.
 */
#include "distribution/class_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classroom.h"
#include "distribution/messages.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"
#include "platform/terminal/headless.h"

namespace {

using classroom::Workstation;

// Read as "Grade 8 Science", the text between the colon and the caret. Tests that are about
// something else use it as a description file that loads without trouble.
constexpr const char* kDescription = "CLASS1:Grade 8 Science^\r\n";

// Runs LoadClassData with the five usual arguments (or the ones given).
bool Load(ClassData& data, std::vector<std::string> arguments = {}) {
  // An empty vector stands for the usual five, so this helper cannot test a start with no
  // arguments at all.
  if (arguments.empty()) arguments = {"A", "B", "CLASS1", "\\CLASSES\\CLASS1", "T:CLASS1.STU"};
  std::vector<char*> argv;
  // argv wants writable char pointers, so the program name is kept in a std::string instead of a
  // literal. The arguments vector is taken by value for the same reason, and its strings outlive
  // the call.
  static std::string program = "handout";
  argv.push_back(program.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // The closing null is not counted: five arguments and the program name give an argument count of
  // 6.
  argv.push_back(nullptr);
  bool panel_open = false;
  const bool loaded =
      LoadClassData(static_cast<int>(arguments.size() + 1), argv.data(), data, panel_open);
  // Checked after failed loads too: whatever message was shown, its panel has to be closed again
  // on return.
  EXPECT_FALSE(panel_open);
  return loaded;
}

// The length is given explicitly because an entry may hold NULs before its end; a plain C string
// conversion would stop at the first one and hide the rest from the comparison.
std::string Entry(const ClassData& data, int index) {
  return std::string(data.roster.items[index], kStudentEntryBytes);
}

// Lays out an entry as the roster holds it: the name from byte 0, the user ID in bytes 40 to 49,
// blanks between, and a NUL as byte 50. That holds for names of up to 40 and IDs of up to 10
// characters; a longer ID would make the string grow.
std::string ExpectedEntry(const std::string& name, const std::string& user_id) {
  std::string entry(50, ' ');
  entry.replace(0, name.size(), name);
  entry.replace(40, user_id.size(), user_id);
  return entry + std::string(1, '\0');
}

// The name is a backslash, eight characters, a dot and two more, with "_" wherever the ID has run
// out. STUDENT001 splits into STUDENT0 and 01. A blank or NUL ends the ID for good, so in the last
// row the J after the NUL must not turn up in the extension.
TEST(HomeDirName, FromTheUserId) {
  struct Case {
    std::string user_id;
    std::string home;
  } cases[] = {
      {"SMITH", "\\SMITH___.__"},
      {"STUDENT001", "\\STUDENT0.01"},
      {"ABCDEFGHI", "\\ABCDEFGH.I_"},
      {"", "\\________.__"},
      {"AB CD", "\\AB______.__"},
      {"ABCDEFGH", "\\ABCDEFGH.__"},
      {std::string("AB\0CD", 5), "\\AB______.__"},  // a NUL ends it as a blank does
      {std::string("ABCDEFGH\0J", 10), "\\ABCDEFGH.__"},
  };
  for (const Case& c : cases) {
    char entry[kStudentEntryBytes];
    std::string text(50, ' ');
    text.replace(40, c.user_id.size(), c.user_id);
    // Copied by length and not as a C string, since two of the rows have a NUL inside the user ID.
    std::copy(text.begin(), text.end(), entry);
    entry[50] = '\0';
    // Exactly enough room: 1 + 8 + 1 + 2 characters and the NUL make 13.
    char name[13];
    HomeDirName(entry, name);
    EXPECT_EQ(std::string(name), c.home) << "user ID \"" << c.user_id << "\"";
  }
}

TEST(LoadClassData, StudentFileBecomesTheRoster) {
  // StudentLine gives 51 bytes, 49 characters and CR LF. The rows below count on this when they
  // cut lines with substr(0, 49) or substr(0, 50).
  const std::string one = StudentLine("Adams, Grace", "ADAMSG");
  const std::string two = StudentLine("Student, Test", "STUDENT001");
  struct Case {
    const char* label;
    std::string file;
    std::vector<std::string> entries;
  } cases[] = {
      {"102 bytes: two full lines",
       one + two,
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Student, Test", "STUDENT001")}},
      {"101 bytes: the short rest gives no record",
       one + two.substr(0, 50),
       {ExpectedEntry("Adams, Grace", "ADAMSG")}},
      {"blank lines give no phantom students",
       one + "\r\n" + std::string(49, ' ') + "\r\n" + two + std::string(30, ' '),
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Student, Test", "STUDENT001")}},
      {"lines longer than 49 characters give one student each",
       one.substr(0, 49) + std::string(40, '-') + "\r\n" + two.substr(0, 49) + "xyz\n",
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Student, Test", "STUDENT001")}},
      {"blank user ID",
       one + StudentLine("Nobody, Yet", ""),
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Nobody, Yet", "")}},
      {"short line in the middle: blank-padded, nothing of the next line, which is a student too",
       one + "00002Short\r\n" + two,
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Short", ""),
        ExpectedEntry("Student, Test", "STUDENT001")}},
      {"Ctrl-Z ends the data inside a line",
       one + "00002Cut\x1A" + two.substr(9),
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Cut", "")}},
      {"Ctrl-Z before a whole line: no record past the data",
       one + "\x1A" + two,
       {ExpectedEntry("Adams, Grace", "ADAMSG")}},
      {"LF without CR still ends a line",
       one.substr(0, 49) + "\n" + two + " ",
       {ExpectedEntry("Adams, Grace", "ADAMSG"), ExpectedEntry("Student, Test", "STUDENT001")}},
      {"a NUL in the name ends the name field with NULs",
       "00001Ann" + std::string(1, '\0') + one.substr(9),
       {std::string("Ann") + std::string(22, '\0') + std::string(15, ' ') + "ADAMSG    " +
        std::string(1, '\0')}},
  };
  // A file saved by a Linux editor: 24 lines of 50 bytes (LF line ends),
  // which 51-byte records would read as 23 students.
  std::string lf_file;
  std::vector<std::string> lf_entries;
  for (int i = 0; i < 24; ++i) {
    const std::string id = "STUDENT" + std::to_string(100 + i);
    const std::string line = StudentLine("Pupil " + std::to_string(i), id);
    // Dropping CR LF and adding LF makes 50 bytes a line, 1200 in all. Divided by 51 that is 23
    // with 27 left over, so a reader going by record size instead of line ends would lose a
    // student.
    lf_file += line.substr(0, 49) + "\n";
    lf_entries.push_back(ExpectedEntry("Pupil " + std::to_string(i), id));
  }
  // The generated rows cannot be added to the fixed array, so the table is copied to a vector that
  // can grow.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"24 LF lines of 50 bytes give 24 students", lf_file, lf_entries});
  // The largest file: 32767 bytes, 642 whole lines and a blank rest.
  std::string largest;
  std::vector<std::string> largest_entries;
  // 642 lines of 51 bytes are 32742 bytes; the 25 blanks added below bring the file to 32767. One
  // byte more is refused, as the failure test checks with 32768.
  for (int i = 0; i < 642; ++i) {
    const std::string id = "S" + std::to_string(100000 + i);
    largest += StudentLine("Pupil " + std::to_string(i), id);
    largest_entries.push_back(ExpectedEntry("Pupil " + std::to_string(i), id));
  }
  largest += std::string(32767 - largest.size(), ' ');
  all.push_back({"32767 bytes: 642 students", largest, largest_entries});
  for (const auto& c : all) {
    Workstation station;
    station.WriteFile("sys/CLASSES/CLASS1.ITM", kDescription);
    station.WriteFile("sys/CLASSES/CLASS1.STU", c.file);
    station.Start();
    // No message is expected here, so the recorded waits are not looked at. The answers are there
    // so that an unexpected message is dismissed and shows up as a failed load.
    classroom::AnswerWaitsWithF11ThenEsc();
    ClassData data;
    ASSERT_TRUE(Load(data)) << c.label;
    // An ASSERT, because the loop below indexes the roster by the expected count and would read
    // entries that do not exist if fewer were loaded.
    ASSERT_EQ(data.roster.count, static_cast<int16_t>(c.entries.size())) << c.label;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(Entry(data, static_cast<int>(i)), c.entries[i]) << c.label << ", student " << i;
    }
    // The argument was given without a drive; the loaded path has H: in front of it.
    EXPECT_STREQ(data.class_dir, "H:\\CLASSES\\CLASS1") << c.label;
    EXPECT_STREQ(data.start_dir, "C:\\") << c.label;
    EXPECT_NE(data.panel_buffer, nullptr) << c.label;
  }
}

// The 128-byte limit includes the caret: "K:", 125 letters and the caret are exactly 128 bytes,
// and one letter more puts the caret out of reach. In the CR LF row 2 + 40 + 2 + 40 + 2 + 41 bytes
// come before the caret, so it is byte 128 as well. The result counts each line end as one
// character: 40 letters, a newline and 39 letters make the 80 allowed.
TEST(ReadClassDescription, TextBetweenTheFirstColonAndTheFirstCaret) {
  struct Case {
    const char* label;
    std::string file;
    std::string description;  // empty: ErrorCode 118
  } cases[] = {
      {"A:B^C:D^", "A:B^C:D^", "B"},
      {"nothing trimmed", "X: Room 4 ^", " Room 4 "},
      {"100 characters are cut to 80", "K:" + std::string(100, 'd') + "^", std::string(80, 'd')},
      {"only the first 128 bytes are searched", "K:" + std::string(130, 'd') + "^", ""},
      {"the caret as byte 128", "K:" + std::string(125, 'd') + "^", std::string(80, 'd')},
      {"the caret as byte 129", "K:" + std::string(126, 'd') + "^", ""},
      // The file's own bytes count, CR LF as two, though text mode makes them one.
      {"CR LF lines: the caret as byte 128",
       "K:" + std::string(40, 'd') + "\r\n" + std::string(40, 'd') + "\r\n" + std::string(41, 'd') +
           "^",
       std::string(40, 'd') + "\n" + std::string(39, 'd')},
      {"CR LF lines: the caret as byte 129",
       "K:" + std::string(40, 'd') + "\r\n" + std::string(40, 'd') + "\r\n" + std::string(42, 'd') +
           "^",
       ""},
      {"no caret", "K:text", ""},
      {"no colon", "Ktext^", ""},
      {"the caret before the colon", "A^B:C", ""},
      {"an empty description", "A:^", ""},
  };
  for (const auto& c : cases) {
    Workstation station;
    station.WriteFile("sys/CLASSES/CLASS1.ITM", c.file);
    station.Start();
    classroom::KeyWaits* waits = classroom::AnswerWaitsWithF11ThenEsc();
    bool panel_open = false;
    uint8_t* panel_buffer = static_cast<uint8_t*>(platform::HeapAlloc(8192));
    char description[kClassDescriptionChars + 1];
    // An empty expected text means an error in all rows but "A:^", where the empty description is
    // itself the valid result.
    const bool expect_error = c.description.empty() && c.file != "A:^";
    const bool read = ReadClassDescription("CLASS1", description, kClassDescriptionChars,
                                           panel_open, panel_buffer);
    EXPECT_EQ(read, !expect_error) << c.label;
    if (expect_error) {
      // Must stop the test when no screen was recorded, since back() on an empty vector is
      // undefined.
      ASSERT_FALSE(waits->screens.empty()) << c.label;
      EXPECT_NE(waits->screens.back().find("Unable to find class description."), std::string::npos)
          << c.label << ": " << waits->screens.back();
    } else {
      EXPECT_EQ(std::string(description), c.description) << c.label;
      EXPECT_TRUE(waits->screens.empty()) << c.label;
    }
  }
}

// A DOS call that fails on purpose: the nth use of function `function`.
struct Fault {
  uint8_t function = 0;  // 0: none
  // Counted from 1 over the whole load, not per file: {kSeek, 4} lets the three seeks on the
  // description pass and fails the first one on the student file.
  uint32_t nth = 0;
};

// Each start-up failure shows its message until Esc (F11 only beeps) and
// loads nothing. A failed close after another failure of the class
// description is reported as well, after it.
TEST(LoadClassData, EachFailureShowsItsMessage) {
  const std::string students = StudentLine("Adams, Grace", "ADAMSG");
  // 9 + 60 = 69 characters, over the limit of 63. The row with the 58-letter class name differs:
  // the name alone would fit, and only the path built from it is too long.
  const std::string too_long = "\\CLASSES\\" + std::string(60, 'X');
  // Seeks 1-3 measure the class description, 4-6 the student file; the
  // description is read with reads 1-2 and closed with close 1.
  constexpr uint8_t kSeek = platform::kFaultSeek, kRead = platform::kFaultRead,
                    kClose = platform::kFaultClose;
  const std::string kOpenFailed =
      "An error occurred while trying to open a file. Unable to continue.";
  const std::string kReadFailed =
      "An error occurred while trying to read a file. Unable to continue.";
  const std::string kNoLength =
      "Unable to obtain the length of the student file. Unable to continue.";
  const std::string kCloseFailed = "An error occurred while trying to close a file.";
  const std::string kNoDescription = "Unable to find class description.";
  struct Case {
    const char* label;
    std::vector<std::string> arguments;  // empty: the usual five
    // Null and "" are different cases: without a file the open fails, while an empty file opens
    // and then counts as a failed read.
    const char* description;             // null: no description file
    std::string student_file;            // "-": none
    std::string message;
    Fault fault = {};
    std::string then = {};      // a second message after Esc, if any
    // Set only for the failed close of the student file. By then the records have been made, so
    // the check for an empty roster is left out for that row.
    bool roster_built = false;  // the failure comes after the Roster was made
  } cases[] = {
      {"four arguments",
       {"A", "B", "CLASS1", "\\CLASSES\\CLASS1"},
       kDescription,
       students,
       "Not enough parameters for program. Cannot run program."},
      {"no description file", {}, nullptr, students, kOpenFailed},
      {"empty description file", {}, "", students, kReadFailed},
      {"description file holding only a Ctrl-Z", {}, "\x1A:text^", students, kReadFailed},
      {"description length not obtainable", {}, kDescription, students, kNoLength, {kSeek, 1}},
      {"description read fails", {}, kDescription, students, kReadFailed, {kRead, 1}},
      {"description close fails", {}, kDescription, students, kCloseFailed, {kClose, 1}},
      {"no caret, then the close fails",
       {},
       "CLASS1:Grade 8\r\n",
       students,
       kNoDescription,
       {kClose, 1},
       kCloseFailed},
      {"no student file", {}, kDescription, "-", kOpenFailed},
      {"empty student file", {}, kDescription, "", "This class does not contain any students."},
      {"student file starting with a Ctrl-Z",
       {},
       kDescription,
       "\x1A" + students.substr(1),
       "This class does not contain any students."},
      {"student file shorter than one line",
       {},
       kDescription,
       students.substr(0, 40),
       "This class does not contain any students."},
      {"student file length not obtainable", {}, kDescription, students, kNoLength, {kSeek, 4}},
      {"student file read fails", {}, kDescription, students, kReadFailed, {kRead, 3}},
      {"student file close fails", {}, kDescription, students, kCloseFailed, {kClose, 2}, {}, true},
      {"student file of 32768 bytes",
       {},
       kDescription,
       std::string(32768, ' '),
       "The student file is too large (32768 bytes or more). Unable to continue."},
      {"class directory path over 63 characters",
       {"A", "B", "CLASS1", too_long, "T:CLASS1.STU"},
       kDescription,
       students,
       "A program parameter is too long (more than 63 characters in a path). Cannot run "
       "program."},
      {"class name over 63 characters in its path",
       {"A", "B", std::string(58, 'C'), "\\CLASSES\\CLASS1", "T:CLASS1.STU"},
       kDescription,
       students,
       "A program parameter is too long (more than 63 characters in a path). Cannot run "
       "program."},
  };
  for (const auto& c : cases) {
    Workstation station;
    if (c.description != nullptr) station.WriteFile("sys/CLASSES/CLASS1.ITM", c.description);
    if (c.student_file != "-") station.WriteFile("sys/CLASSES/CLASS1.STU", c.student_file);
    station.Start();
    // Armed after Start and right before the load, so the rows' numbers refer to the calls
    // LoadClassData makes.
    if (c.fault.function != 0) platform::DosFailCall(c.fault.function, c.fault.nth, 6);
    classroom::KeyWaits* waits = classroom::AnswerWaitsWithF11ThenEsc();
    ClassData data;
    EXPECT_FALSE(Load(data, c.arguments)) << c.label;
    // One screen is recorded per key wait. F11 leaves the message up and Esc ends it, which makes
    // two; a second message is answered with Esc at once and adds one more. The exact count is
    // asserted because the lines below index the screens.
    ASSERT_EQ(waits->screens.size(), c.then.empty() ? 2u : 3u) << c.label;
    // "\2B" is the byte 2 followed by the letter B, as an octal escape ends at the first character
    // that is no octal digit. Written in hex, the B would be taken as part of the number.
    const std::string shown = classroom::MarkupWords(c.message + "\2BPress [Esc] to continue.\2B");
    EXPECT_NE(waits->screens[0].find(shown), std::string::npos)
        << c.label << "\n  shown: " << waits->screens[0] << "\n  want:  " << shown;
    EXPECT_EQ(waits->screens[1], waits->screens[0]) << c.label << ": F11 changed the screen";
    if (!c.then.empty()) {
      const std::string next = classroom::MarkupWords(c.then + "\2BPress [Esc] to continue.\2B");
      EXPECT_NE(waits->screens[2].find(next), std::string::npos)
          << c.label << "\n  shown: " << waits->screens[2] << "\n  want:  " << next;
    }
    const auto tones = platform::HeadlessTones();
    // One beep, for the F11. The Esc makes none, nor does a second message. Nine ticks are about
    // half a second.
    ASSERT_EQ(tones.size(), 1u) << c.label;
    EXPECT_EQ(tones[0].frequency_hz, 300u) << c.label;
    EXPECT_EQ(tones[0].duration_ticks, 9u) << c.label;
    if (!c.roster_built) {
      EXPECT_EQ(data.roster.count, 0) << c.label;
    }
  }
}

// StartDir: the current drive's letter, ":\" and the DOS current directory,
// at most 62 characters; a longer one is ErrorCode 9.
TEST(LoadClassData, StartDirIsTheCurrentDriveAndDirectory) {
  // Seven 8-letter folders and six backslashes: 62 characters; cut to the
  // lengths the rows need.
  std::string deep;
  // Seven times 8 letters and 6 separators are 62. The first 53 characters are six whole folders,
  // so adding a backslash and 5 or 6 letters gives 59 or 60. With "C:\" in front that is 62, which
  // still fits, and 63, which does not.
  for (char letter = 'A'; letter <= 'G'; ++letter) {
    if (!deep.empty()) deep += '\\';
    deep += std::string(8, letter);
  }
  const std::string dir59 = deep.substr(0, 53) + "\\" + "FFFFF";   // 59 characters
  const std::string dir60 = deep.substr(0, 53) + "\\" + "FFFFFF";  // 60 characters
  struct Case {
    char drive;
    std::string directory;  // without its leading backslash
    std::string start_dir;  // empty: ErrorCode 9
  } cases[] = {
      {'C', "", "C:\\"},
      {'C', "LESSONS", "C:\\LESSONS"},
      {'H', "CLASSES", "H:\\CLASSES"},
      {'C', dir59, "C:\\" + dir59},
      {'C', dir60, ""},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(1, c.drive) + ":\\" + c.directory;
    Workstation station;
    station.WriteFile("sys/CLASSES/CLASS1.ITM", kDescription);
    station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
    std::string host = c.directory;
    for (char& ch : host) {
      if (ch == '\\') ch = '/';
    }
    // The current directory has to exist on the simulated drive, so it is made first: drive H is
    // kept under sys/ and drive C under teacher/, with "/" between folders.
    station.MakeFolder((c.drive == 'H' ? "sys/" : "teacher/") + host);
    station.settings.current_drive = c.drive;
    station.settings.current_directory = "\\" + c.directory;
    station.Start();
    classroom::KeyWaits* waits = classroom::AnswerWaitsWithF11ThenEsc();
    ClassData data;
    const bool loaded = Load(data);
    if (c.start_dir.empty()) {
      EXPECT_FALSE(loaded) << label;
      ASSERT_FALSE(waits->screens.empty()) << label;
      EXPECT_NE(waits->screens[0].find("Unable to obtain the current directory."),
                std::string::npos)
          << label << ": " << waits->screens[0];
    } else {
      EXPECT_TRUE(loaded) << label;
      EXPECT_EQ(std::string(data.start_dir), c.start_dir) << label;
    }
  }
}

TEST(LoadClassData, NoMemoryForThePanelBufferWritesToStandardOutput) {
  Workstation station;
  station.WriteFile("sys/CLASSES/CLASS1.ITM", kDescription);
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
  station.Start();
  // The first allocation of the load is the panel buffer. Without it no message panel can be
  // drawn, so this failure takes a path of its own.
  platform::HeapFailAllocation(1);
  bool waited = false;
  static bool* waited_flag = &waited;
  platform::HeadlessSetKeyWaitHook([] {
    *waited_flag = true;
    // Esc is supplied even though no wait should happen, so that a wrong wait ends and is reported
    // below instead of hanging the test.
    platform::HeadlessPushKey(0x011B);
  });
  ClassData data;
  EXPECT_FALSE(Load(data));
  EXPECT_EQ(data.panel_buffer, nullptr);
  EXPECT_NE(classroom::ScreenWords().find("Not enough memory to run program."), std::string::npos)
      << classroom::ScreenWords();
  EXPECT_FALSE(waited) << "no panel and no key wait without the panel buffer";
}

TEST(LoadClassData, NoMemoryAfterThePanelBufferIsErrorCode102) {
  // Allocation 2 is the student file's buffer, 3 the Roster's array, 4 the
  // first StudentEntry.
  for (uint32_t failing = 2; failing <= 4; ++failing) {
    Workstation station;
    station.WriteFile("sys/CLASSES/CLASS1.ITM", kDescription);
    station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG"));
    station.Start();
    classroom::KeyWaits* waits = classroom::AnswerWaitsWithF11ThenEsc();
    // From the second allocation on, the panel buffer exists, so the message comes in a panel with
    // a key wait and is found in the recorded screens. Its wording differs too: "to continue" and
    // not "to run program".
    platform::HeapFailAllocation(failing);
    ClassData data;
    EXPECT_FALSE(Load(data)) << "allocation " << failing;
    ASSERT_FALSE(waits->screens.empty()) << "allocation " << failing;
    EXPECT_NE(waits->screens[0].find("Not enough memory to continue."), std::string::npos)
        << "allocation " << failing << ": " << waits->screens[0];
  }
}

}  // namespace
