// handout on a real terminal: the start-up failures, the main menu and the
// demo classroom, each on a workstation made in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"
#include "tests/file_size_limit.h"
#include "tests/state_lock_holder.h"
#include "tests/student_line.h"

namespace e2e {
namespace {

#ifdef HANDOUT_PROGRAM

// The demo's class is also the one the workstations below are made for.
const std::vector<std::string>& kArguments = kDemoHandoutArguments;

std::string Workstation(const std::string& extra_dos = "", int heap_kb = 400) {
  return "[dos]\nheap_kb = " + std::to_string(heap_kb) + "\n" + extra_dos +
         "\n[drives]\nC = { path = \"teacher\" }\nH = { volume = \"SYS\", path = \"\" }\n"
         "T = { volume = \"SYS\", path = \"CLASSES\" }\n"
         "[server]\nstate = \"state/shell.toml\"\n[server.volumes]\nSYS = \"sys\"\n";
}

// A class of two with its description, in a fresh temporary folder.
void WriteClass(const TempDir& dir, const std::string& workstation = Workstation()) {
  dir.WriteFile("workstation.toml", workstation);
  dir.WriteFile("teacher/NOTES.TXT", "notes\r\n");
  dir.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8 Science^\r\n");
  dir.WriteFile("sys/CLASSES/CLASS1.STU",
                StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
  dir.WriteFile("state/.keep", "");
}

std::unique_ptr<Session> StartHandout(const TempDir& dir, std::vector<std::string> arguments) {
  std::string error;
  auto session =
      Session::Launch(ProgramOnWorkstation(dir, HANDOUT_PROGRAM, std::move(arguments)), &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

void ExpectEndsGivingBackTheTerminal(Session& session) {
  const ExitStatus status = session.WaitExit();
  EXPECT_TRUE(status.finished);
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 0);
  const Snapshot after = session.Screen();
  EXPECT_FALSE(after.alternate_screen) << session.Screenshot();
  EXPECT_TRUE(after.cursor.visible) << session.Screenshot();
}

// A bad settings file stops handout before the screen is taken, with exit
// status 2 and a message in its own name; a key that holds escape sequences
// (set the title, clear the screen) is quoted escaped, never acted on.
TEST(HandoutStart, BadSettingsAreNamedByTheProgramAndQuotedEscaped) {
  TempDir dir;
  WriteClass(dir, Workstation("\"\\u001b]0;owned\\u0007\\u001b[2J\" = 1\n"));
  auto session = StartHandout(dir, kArguments);
  ASSERT_NE(session, nullptr);
  const ExitStatus status = session->WaitExit();
  ASSERT_TRUE(status.finished);
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 2);
  const std::string& said = session->Transcript();
  EXPECT_NE(said.find("handout: " + dir.Path() +
                      "/workstation.toml:3: dos.\\x1B]0;owned\\x07\\x1B[2J: unknown key"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  EXPECT_EQ(said.find("This Program"), std::string::npos) << said;
}

TEST(HandoutStart, EachFailureShowsItsMessageUntilEsc) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;  // empty: the usual five
    void (*prepare)(const TempDir&);
    const char* message;
  } cases[] = {
      {"four arguments",
       {"A", "B", "CLASS1", "\\CLASSES\\CLASS1"},
       nullptr,
       "Not enough parameters for program. Cannot run program."},
      {"no description file",
       {},
       [](const TempDir& dir) { std::filesystem::remove(dir.Path() + "/sys/CLASSES/CLASS1.ITM"); },
       "An error occurred while trying to open a file. Unable to continue."},
      {"no colon in the description",
       {},
       [](const TempDir& dir) { dir.WriteFile("sys/CLASSES/CLASS1.ITM", "Grade 8^\r\n"); },
       "Unable to find class description."},
      {"no caret in the description",
       {},
       [](const TempDir& dir) { dir.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8\r\n"); },
       "Unable to find class description."},
      {"no student file",
       {},
       [](const TempDir& dir) { std::filesystem::remove(dir.Path() + "/sys/CLASSES/CLASS1.STU"); },
       "An error occurred while trying to open a file. Unable to continue."},
      {"empty student file",
       {},
       [](const TempDir& dir) { dir.WriteFile("sys/CLASSES/CLASS1.STU", ""); },
       "This class does not contain any students."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteClass(dir);
    if (c.prepare != nullptr) c.prepare(dir);
    auto session = StartHandout(dir, c.arguments.empty() ? kArguments : c.arguments);
    ASSERT_NE(session, nullptr);
    const std::string shown = std::string(c.message) + " Press [Esc] to continue.";
    ASSERT_TRUE(WaitForWords(*session, shown)) << session->Screenshot();
    // Another key only beeps; the message stays.
    const int bells = session->Bells();
    session->SendChar(U'x');
    ASSERT_TRUE(session->WaitForScreen([&](const Snapshot&) { return session->Bells() > bells; }))
        << "no beep";
    EXPECT_NE(Words(session->Screen()).find(shown), std::string::npos) << session->Screenshot();
    EXPECT_EQ(Words(session->Screen()).find("Select Function"), std::string::npos);
    session->SendKey(Key::kEscape);
    ExpectEndsGivingBackTheTerminal(*session);
  }
}

TEST(HandoutStart, NoMemoryForThePanelWorkAreaIsWrittenOnTheScreen) {
  TempDir dir;
  WriteClass(dir, Workstation("", 7));  // less than the 8192-byte work area
  auto session = StartHandout(dir, kArguments);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Not enough memory to run program.")) << session->Screenshot();
  // It stays about two seconds and the program ends by itself.
  ExpectEndsGivingBackTheTerminal(*session);
}

// Which menu item (1-4) is drawn bright white on black.
int HighlightedItem(const Snapshot& s) {
  for (int item = 1; item <= 4; ++item) {
    const Cell& cell = s.At(9 + 2 * (item - 1), 24);
    if (cell.background == 0 && (cell.foreground == 15 || (cell.foreground == 7 && cell.bold))) {
      return item;
    }
  }
  return 0;
}

TEST(HandoutMenu, KeysHelpAndPleaseWait) {
  TempDir dir;
  WriteClass(dir, Workstation("append = [\"help\"]\n"));
  dir.WriteFile(
      "help/handout4.hlp",
      "\2TRemove Utility Drive Letter\2T\r\nTakes drive S: away.\r\n\2B[Esc]=Exit\2B\r\n");
  auto session = StartHandout(dir, kArguments);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Use the Up and Down Arrow keys to select an option."))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  Snapshot s = session->Screen();
  EXPECT_NE(Words(s).find("Grade 8 Science"), std::string::npos) << session->Screenshot();
  EXPECT_NE(Words(s).find("Distribute Files - Select Function"), std::string::npos);
  EXPECT_NE(s.Row(23).find("[F1]=Help  [F10]=Select Choice  [Esc]=Exit"), std::string::npos)
      << session->Screenshot();
  EXPECT_EQ(HighlightedItem(s), 1) << session->Screenshot();

  // F1 on item 1: no help file anywhere, only a beep.
  int bells = session->Bells();
  session->SendKey(Key::kF1);
  ASSERT_TRUE(session->WaitForScreen([&](const Snapshot&) { return session->Bells() > bells; }));

  // Up from the first item wraps to the last, whose help is found through
  // APPEND and stays until Esc.
  session->SendKey(Key::kUp);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& now) { return HighlightedItem(now) == 4; }))
      << session->Screenshot();
  session->SendKey(Key::kF1);
  ASSERT_TRUE(WaitForWords(*session, "Takes drive S: away.")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());  // the help throws away keys typed while it comes up
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(session->WaitForScreen(
      [](const Snapshot& now) { return Words(now).find("Takes drive") == std::string::npos; }));

  // Enter chooses like F10: "Please Wait ...", the option (S: is not
  // mapped) and then the menu again, with the chosen item highlighted.
  session->SendKey(Key::kEnter);
  ASSERT_TRUE(WaitForWords(*session, "Please Wait ...")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Drive S: is not")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& now) {
    return Words(now).find("Please Wait") == std::string::npos && HighlightedItem(now) == 4;
  })) << session->Screenshot();

  session->SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(*session);
}

// handout started on the class, once its main menu stands still; null
// (with the failure recorded) when it did not get there.
std::unique_ptr<Session> StartAtTheMenu(const TempDir& dir) {
  auto session = StartHandout(dir, kArguments);
  if (session == nullptr) return nullptr;
  const bool at_menu =
      WaitForWords(*session, "Use the Up and Down Arrow keys to select an option.");
  EXPECT_TRUE(at_menu) << session->Screenshot();
  if (!at_menu || !session->WaitQuiet()) return nullptr;
  return session;
}

// A state file cut before its end: the shell is not used, and once the
// terminal is given back one message names the file once and only what is
// missing.
TEST(HandoutStart, ACutStateFileIsNamedOnceWithWhatIsMissing) {
  TempDir dir;
  WriteClass(dir);
  dir.WriteFile("state/shell.toml",
                "shell-state 1\ncaptured no\ncapture-flags " + std::string(126, '0') + "\n");
  auto session = StartAtTheMenu(dir);
  ASSERT_NE(session, nullptr);
  session->SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(*session);
  const std::string after = session->TranscriptAfterAlternateScreen();
  EXPECT_NE(after.find("network shell state file " + dir.Path() +
                       "/state/shell.toml is damaged: incomplete: no \"end\" line;"),
            std::string::npos)
      << after;
  EXPECT_EQ(after.find("network shell: network shell"), std::string::npos) << after;
}

// handout at the file screen of option 1, once it stands still; null (with
// the failure recorded) when it did not get there.
std::unique_ptr<Session> StartAtTheFileScreen(const TempDir& dir) {
  auto session = StartAtTheMenu(dir);
  if (session == nullptr) return nullptr;
  session->SendKey(Key::kF10);
  const bool there = WaitForWords(*session, "Distribute Files - Select Files") &&
                     WaitForWords(*session, "NOTES.TXT");
  EXPECT_TRUE(there) << session->Screenshot();
  if (!there || !session->WaitQuiet()) return nullptr;
  return session;
}

// handout in F2's "Change Drive\Path Name" field of the file screen, on a
// class of two; null (with the failure recorded) when it did not get there.
std::unique_ptr<Session> StartInTheDrivePathField(const TempDir& dir) {
  WriteClass(dir);
  auto session = StartAtTheFileScreen(dir);
  if (session == nullptr) return nullptr;
  session->SendKey(Key::kF2);
  const bool there = WaitForWords(*session, "Drive\\Path Name..[C:\\");
  EXPECT_TRUE(there) << session->Screenshot();
  if (!there || !session->WaitQuiet()) return nullptr;
  return session;
}

// Esc out of the field, the file screen and the main menu.
void LeaveTheFieldAndEnd(Session& session) {
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(session, "Drive\\Path Name", false)) << session.Screenshot();
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(session, "Use the Up and Down Arrow keys")) << session.Screenshot();
  session.SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(session);
}

// A path pasted into a field arrives whole, though it is longer than the
// 15 keys the BIOS buffer holds: the terminal delivers it at once, and what
// the buffer cannot take yet waits unread. The field shows its last 25
// characters after the paste, its first 25 after Home, and nothing beeped.
TEST(HandoutField, APastedPathArrivesWhole) {
  TempDir dir;
  auto session = StartInTheDrivePathField(dir);
  ASSERT_NE(session, nullptr);
  const std::string path = "C:\\LESSONS\\WEEK12\\BIOLOGY\\WORKS\\CELLS.TXT";
  ASSERT_EQ(path.size(), 41u);
  session->SendBytes(path);
  // U+25C4: the field's left overflow marker, the start scrolled away.
  const auto shows = [&](const std::string& field) {
    return session->WaitForScreen([&](const Snapshot& now) { return now.Contains(field); });
  };
  ASSERT_TRUE(shows("Drive\\Path Name..\u25C4" + path.substr(17) + " \u25BA"))
      << session->Screenshot();
  session->SendKey(Key::kHome);
  ASSERT_TRUE(shows("Drive\\Path Name..[" + path.substr(0, 25) + "\u25BA"))
      << session->Screenshot();
  EXPECT_EQ(session->Bells(), 0);
  LeaveTheFieldAndEnd(*session);
}

// A key sequence whose Esc ends one read of the terminal while the keys
// before it wait (a blank beeps in the field for about a fifth of a
// second) stays one key: the Esc is not taken for the Esc key alone while
// the rest of the sequence waits unread. Left, then Z typed over the last
// of the 63 characters the field holds.
TEST(HandoutField, AKeySequenceHeldUnreadStaysOneKey) {
  TempDir dir;
  auto session = StartInTheDrivePathField(dir);
  ASSERT_NE(session, nullptr);
  const std::string ahead = std::string(200, 'A') + " " + std::string(54, 'A');
  ASSERT_EQ(ahead.size(), 255u);  // the Esc comes last in a read of 256 bytes
  session->SendBytes(ahead + "\x1b[DZ");
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& now) { return now.Contains("AAAZ]"); }))
      << session->Screenshot();
  LeaveTheFieldAndEnd(*session);
}

// Where a list refuses a key it throws the keys typed ahead away, so a
// paste of 500 characters that no file name starts with costs one beep,
// not 500, and the program answers the next key at once.
TEST(HandoutField, APasteAListRefusesIsThrownAwayAtTheFirstBeep) {
  TempDir dir;
  WriteClass(dir);
  auto session = StartAtTheFileScreen(dir);
  ASSERT_NE(session, nullptr);
  session->SendBytes(std::string(500, 'x'));
  ASSERT_TRUE(session->WaitQuiet(1000));
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Use the Up and Down Arrow keys"))
      << "still working through the paste\n"
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  const ExitStatus status = session->WaitExit(10000);
  ASSERT_TRUE(status.finished) << session->Screenshot();
  EXPECT_LT(session->Bells(), 5);
}

// Every fatal signal gives the terminal back (main screen, cursor shown,
// keypad in numeric mode) before handout ends with that signal's status.
TEST(HandoutSignals, FatalSignalsGiveTheTerminalBack) {
  const ResourceLimit no_core(RLIMIT_CORE, 0);  // the signals that dump core leave none
  for (int signal_number : {SIGQUIT, SIGABRT, SIGBUS, SIGILL, SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM}) {
    TempDir dir;
    WriteClass(dir);
    auto session = StartAtTheMenu(dir);
    ASSERT_NE(session, nullptr);
    const size_t before = session->Transcript().size();
    session->Signal(signal_number);
    const ExitStatus status = session->WaitExit();
    ASSERT_TRUE(status.finished) << strsignal(signal_number);
    EXPECT_TRUE(status.signalled) << strsignal(signal_number);
    EXPECT_EQ(status.code, signal_number) << strsignal(signal_number);
    const Snapshot after = session->Screen();
    EXPECT_FALSE(after.alternate_screen) << strsignal(signal_number) << "\n"
                                         << session->Screenshot();
    EXPECT_TRUE(after.cursor.visible) << strsignal(signal_number) << "\n" << session->Screenshot();
    EXPECT_NE(session->Transcript().find("\x1b[?1l", before), std::string::npos)
        << strsignal(signal_number) << ": the keypad stays in application mode";
  }
}

// After a stop and fg the keypad is put in application mode again, so
// keypad keys keep arriving as keypad keys.
TEST(HandoutSignals, AfterAStopAndContinueTheKeypadModeIsSentAgain) {
  TempDir dir;
  WriteClass(dir);
  auto session = StartAtTheMenu(dir);
  ASSERT_NE(session, nullptr);
  const size_t before = session->Transcript().size();
  session->Signal(SIGTSTP);
  ASSERT_TRUE(session->WaitQuiet(300));
  session->Signal(SIGCONT);
  ASSERT_TRUE(session->WaitForScreen([&](const Snapshot&) {
    return session->Transcript().find("\x1b[?1h", before) != std::string::npos;
  })) << "no keypad mode after the stop";
  ASSERT_TRUE(WaitForWords(*session, "Use the Up and Down Arrow keys to select an option."))
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(*session);
}

time_t ModifiedAt(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Whether the name's list row shows in a mark colour (attribute: background
// in the high nibble, foreground in the low), as the terminal draws it.
bool ShownMarked(const Snapshot& s, const std::string& name, int mark_colour) {
  int row = 0;
  int column = 0;
  if (!s.Find(name, &row, &column)) return false;
  const Cell& cell = s.At(row, column);
  return cell.background == mark_colour >> 4 && cell.foreground == (mark_colour & 0x0F);
}

TEST(HandoutDemo, TheDemoClassroomStarts) {
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  auto session = StartHandout(dir, kDemoHandoutArguments);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Grade 8 Science - Room 114")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  session->SendKey(Key::kF1);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files to Students Copies files"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());  // the help throws away keys typed while it comes up
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& now) {
    return Words(now).find("Copies files") == std::string::npos;
  })) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(*session);
}

TEST(HandoutDistribute, TwoFilesToTwoStudentsOfTheDemoClassroom) {
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  auto session = StartHandout(dir, kDemoHandoutArguments);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files - Select Files")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Home Directory Files")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "LAB1.TXT QUIZ1.TXT READING.TXT SYLLABUS.TXT"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  // QUIZ1.TXT and READING.TXT (Baker already has a LAB1.TXT).
  session->SendKey(Key::kDown);
  session->SendKey(Key::kInsert);
  session->SendKey(Key::kDown);
  session->SendKey(Key::kInsert);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    return ShownMarked(s, "QUIZ1.TXT", 0x20);
  })) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files - Select Students"))
      << session->Screenshot();
  ASSERT_TRUE(
      WaitForWords(*session, "[F1]=Help [F7]=Mark All [F10]=Continue [Ins]=Mark [Esc]=Exit"));
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kInsert);
  session->SendKey(Key::kDown);
  session->SendKey(Key::kInsert);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    return ShownMarked(s, "Adams, Grace", 0x20);
  })) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  // Each student's notice, then the success notice for about two seconds
  // (panels wrap their text, so each piece is looked for on its row).
  for (const char* student : {"student:Adams,", "student:Baker,"}) {
    SCOPED_TRACE(student);
    ASSERT_TRUE(session->WaitForScreen([&](const Snapshot& s) { return s.Contains(student); }))
        << session->Screenshot();
    ASSERT_TRUE(WaitForTextToComeAndGo(*session, "File(s) copied")) << session->Screenshot();
  }
  ASSERT_TRUE(session->WaitQuiet(300));
  const Snapshot after = session->Screen();
  EXPECT_FALSE(ShownMarked(after, "Adams, Grace", 0x20)) << session->Screenshot();
  EXPECT_FALSE(ShownMarked(after, "Baker, Thomas", 0x20)) << session->Screenshot();
  const std::string teacher = dir.Path() + "/teacher/";
  for (const char* home : {"ADAMSG__.__", "BAKERT__.__"}) {
    for (const char* name : {"QUIZ1.TXT", "READING.TXT"}) {
      const std::string copy = dir.Path() + "/server/sys/CLASSES/CLASS1/" + home + "/" + name;
      EXPECT_EQ(dir.ReadFile("server/sys/CLASSES/CLASS1/" + std::string(home) + "/" + name),
                dir.ReadFile(std::string("teacher/") + name))
          << copy;
      const time_t source = ModifiedAt(teacher + name);
      EXPECT_EQ(ModifiedAt(copy), source - source % 2)
          << copy << ": the DOS date and time of the source";
    }
  }
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files - Select Files")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(*session);
}

TEST(HandoutCollect, TwoFilesFromAStudentOfTheDemoClassroom) {
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  const std::string home = "server/sys/CLASSES/CLASS1/MORGANC_.__/";
  // A name a student made to act on the teacher's terminal: it must show
  // as harmless glyphs, never reach the terminal raw.
  dir.WriteFile(home + "\x1b[31mRED\x1b]0;owned\x07.TXT", "red");
  dir.WriteFile(home + "\xc3\x84PFEL.TXT", "apple");  // not ASCII
  dir.WriteFile(home + "\xff\xfe.TXT", "no UTF-8");   // not even UTF-8
  auto session = StartHandout(dir, kArguments);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  session->SendKey(Key::kDown);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
      << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "[F1]=Help [F7]=Unmark All [F10]=Select Student [Esc]=Exit"));
  ASSERT_TRUE(session->WaitQuiet());
  // A student whose home directory holds no files: the message, and the
  // student is marked all the same (mark colour 70h: grey background).
  session->SendChar(U'V');
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "The selected user's directory does not contain any files."))
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    int row = 0, column = 0;
    return s.Find("Vargas", &row, &column) &&
           Words(s).find("does not contain") == std::string::npos;
  })) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kUp);  // the bar away from Vargas, whose mark then shows
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    return ShownMarked(s, "Vargas", 0x70);
  })) << session->Screenshot();
  session->SendChar(U'M');  // type-ahead: Morgan, Chloe
  ASSERT_TRUE(WaitForWords(*session, "Highlighted Item 13 of 24")) << session->Screenshot();
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Files")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Highlighted Item 1 of 5")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  // The odd name sorts first in the directory: ESSAY.TXT and NOTES.TXT
  // follow it; the bar goes back to the first row.
  session->SendKey(Key::kDown);
  session->SendKey(Key::kInsert);
  session->SendKey(Key::kDown);
  session->SendKey(Key::kInsert);
  session->SendKey(Key::kHome);
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    return ShownMarked(s, "NOTES.TXT", 0x20);
  })) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Verify Copy Destination")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Current destination..[C:\\")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  for (const char* name : {"ESSAY.TXT", "NOTES.TXT"}) {
    SCOPED_TRACE(name);
    const std::string notice = std::string("MORGANC_.__\\") + name;
    ASSERT_TRUE(WaitForTextToComeAndGo(*session, notice)) << session->Screenshot();
    EXPECT_EQ(dir.ReadFile(std::string("teacher/") + name), dir.ReadFile(home + name));
    const time_t source = ModifiedAt(dir.Path() + "/" + home + name);
    EXPECT_EQ(ModifiedAt(dir.Path() + "/teacher/" + name), source - source % 2);
  }
  ASSERT_TRUE(session->WaitQuiet(300));
  EXPECT_FALSE(ShownMarked(session->Screen(), "ESSAY.TXT", 0x20)) << session->Screenshot();
  EXPECT_EQ(session->Transcript().find("\x1b[31mRED"), std::string::npos);
  EXPECT_EQ(session->Transcript().find("owned"), std::string::npos);
  EXPECT_EQ(session->Transcript().find('\xff'), std::string::npos) << "a byte that is no UTF-8";
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(*session);
}

#ifdef NETSHELL_PROGRAM

std::string PanelWords(const Snapshot& s);

// netshell on the test's workstation: its output, and whether it succeeded.
std::string Netshell(const TempDir& dir, std::vector<std::string> arguments, int* code = nullptr) {
  LaunchOptions options = Program(NETSHELL_PROGRAM, std::move(arguments));
  options.environment = {"DOS_WORKSTATION=" + dir.Path() + "/workstation.toml"};
  const PlainRun run = RunWithoutTerminal(options, "");
  EXPECT_TRUE(run.status.finished);
  if (code != nullptr) *code = run.status.code;
  return run.output;
}

// The main menu's option, reached with Down from the highlighted one and
// chosen with Enter.
void ChooseOption(Session& session, int option) {
  ASSERT_TRUE(session.WaitForScreen([](const Snapshot& s) {
    return HighlightedItem(s) != 0 && PanelWords(s).empty();
  })) << session.Screenshot();
  ASSERT_TRUE(session.WaitQuiet());
  const int from = HighlightedItem(session.Screen());
  for (int item = from; item != option; item = item % 4 + 1) session.SendKey(Key::kDown);
  ASSERT_TRUE(session.WaitForScreen([&](const Snapshot& s) {
    return HighlightedItem(s) == option;
  })) << session.Screenshot();
  session.SendKey(Key::kEnter);
}

// The words inside the message panel on top (the first double-line box
// below the frame's top row), so that the menu behind it does not mix in.
std::string PanelWords(const Snapshot& s) {
  for (int top = 1; top < s.rows; ++top) {
    int left = -1;
    for (int column = 1; column < s.columns && left < 0; ++column)
      if (s.At(top, column).glyph == U'\u2554') left = column;  // the top-left corner
    if (left < 0) continue;
    int right = left + 1;
    while (right < s.columns && s.At(top, right).glyph != U'\u2557') ++right;
    Snapshot inside;
    inside.columns = right - left - 1;
    for (int row = top + 1; row < s.rows && s.At(row, left).glyph != U'\u255A'; ++row) {
      ++inside.rows;
      for (int column = left + 1; column < right; ++column)
        inside.cells.push_back(s.At(row, column));
    }
    return Words(inside);
  }
  return "";
}

bool WaitForPanel(Session& session, const std::string& words) {
  return session.WaitForScreen(
      [&](const Snapshot& s) { return PanelWords(s).find(words) != std::string::npos; });
}

// Esc on a message panel: it goes, and the screen under it stays.
void EscapeFromPanel(Session& session, const std::string& kept_words) {
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(session.WaitForScreen([&](const Snapshot& s) {
    return PanelWords(s).empty() && Words(s).find(kept_words) != std::string::npos;
  })) << session.Screenshot();
}

// Esc from an option's screen to the menu, and Esc again to end handout.
void LeaveThroughTheMenu(Session& session) {
  session.SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(session, "Press [F10] to choose an option."));
  session.SendKey(Key::kEscape);
  ExpectEndsGivingBackTheTerminal(session);
}

void WriteClassWithHomes(const TempDir& dir) {
  WriteClass(dir, Workstation("append = [\"help\"]\n"));
  dir.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/.keep", "");
  dir.WriteFile("sys/CLASSES/CLASS1/BAKERT__.__/.keep", "");
  dir.WriteFile("sys/PUBLIC/.keep", "");
}

TEST(HandoutUtilityDrive, MappingLastsIntoTheNextRunAndIsRemoved) {
  TempDir dir;
  WriteClassWithHomes(dir);
  {
    auto session = StartAtTheMenu(dir);
    ASSERT_NE(session, nullptr);
    ChooseOption(*session, 3);
    ASSERT_TRUE(WaitForWords(*session, "Set Utility Drive Letter - Select Student"))
        << session->Screenshot();
    ASSERT_TRUE(WaitForWords(*session, "[F1]=Help [F10]=Select Student [Esc]=Exit"));
    EXPECT_FALSE(ShownMarked(session->Screen(), "Baker, Tom", 0x70)) << session->Screenshot();
    session->SendKey(Key::kDown);
    session->SendKey(Key::kF10);
    ASSERT_TRUE(WaitForPanel(*session,
                             "The home directory of student: Baker, Tom is now set to "
                             "drive 'S:'. [Esc]=Exit"))
        << session->Screenshot();
    session->SendKey(Key::kEscape);
    ASSERT_TRUE(session->WaitForScreen(
        [](const Snapshot& s) { return Words(s).find("is now set") == std::string::npos; }));
    session->SendKey(Key::kUp);  // off the bar, the mark shows in its own colours
    ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
      return ShownMarked(s, "Baker, Tom", 0x70);
    })) << session->Screenshot();
    LeaveThroughTheMenu(*session);
  }
  EXPECT_NE(Netshell(dir, {"map"}).find("Drive S: = SYS:CLASSES\\CLASS1\\BAKERT__.__"),
            std::string::npos);
  {
    // A later run finds Baker on S: in option 3, and names him in option 4.
    auto session = StartAtTheMenu(dir);
    ASSERT_NE(session, nullptr);
    ChooseOption(*session, 3);
    ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
      return ShownMarked(s, "Baker, Tom", 0x70);
    })) << session->Screenshot();
    session->SendKey(Key::kEscape);
    ChooseOption(*session, 4);
    ASSERT_TRUE(WaitForWords(*session,
                             "Student currently mapped to drive S is: Student Name: "
                             "Baker, Tom User ID: BAKERT"))
        << session->Screenshot();
    EXPECT_NE(Words(session->Screen()).find("Remove Utility Drive Letter"), std::string::npos);
    session->SendKey(Key::kEnter);
    ASSERT_TRUE(WaitForPanel(*session, "Drive S: mapping is removed. [Esc]=Exit"))
        << session->Screenshot();
    session->SendKey(Key::kEscape);
    // Option 4 again: S: is looked up afresh and is gone.
    ChooseOption(*session, 4);
    ASSERT_TRUE(WaitForPanel(*session,
                             "Drive S: is not currently mapped to a student's home "
                             "directory. [Esc]=Exit"))
        << session->Screenshot();
    session->SendKey(Key::kEscape);
    ASSERT_TRUE(session->WaitForScreen(
        [](const Snapshot& s) { return HighlightedItem(s) != 0 && PanelWords(s).empty(); }));
    session->SendKey(Key::kEscape);
    ExpectEndsGivingBackTheTerminal(*session);
  }
  EXPECT_EQ(Netshell(dir, {"map"}).find("Drive S:"), std::string::npos);
}

// Another program holds the shell state's lock for half a minute: option 3
// shows "Please Wait ..." and then the mapping's error while the lock is
// still held, netshell map gives up the same way, and SIGTERM during the
// wait ends handout at once with the terminal given back. S: is never mapped.
TEST(HandoutUtilityDrive, AHeldStateLockNeverHangsTheProgram) {
  TempDir dir;
  WriteClassWithHomes(dir);
  StateLockHolder holder(dir.Path() + "/state/shell.toml");
  ASSERT_TRUE(holder.holding());
  const auto wait_in_option_3 = [&](Session& session) {
    ChooseOption(session, 3);
    ASSERT_TRUE(WaitForWords(session, "Set Utility Drive Letter - Select Student"))
        << session.Screenshot();
    ASSERT_TRUE(session.WaitQuiet());
    session.SendKey(Key::kF10);
    ASSERT_TRUE(WaitForWords(session, "Please Wait ...")) << session.Screenshot();
  };
  {
    auto session = StartAtTheMenu(dir);
    ASSERT_NE(session, nullptr);
    wait_in_option_3(*session);
    ASSERT_TRUE(WaitForPanel(*session, "Error mapping drive S:. Unable to complete mapping."))
        << session->Screenshot();
    EXPECT_TRUE(holder.StillHolding());
    EXPECT_EQ(Words(session->Screen()).find("Please Wait"), std::string::npos);
    session->SendKey(Key::kEscape);
    ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) { return PanelWords(s).empty(); }));
    LeaveThroughTheMenu(*session);
  }
  int code = 0;
  const std::string refused = Netshell(dir, {"map", "S:", "SYS:CLASSES"}, &code);
  EXPECT_NE(code, 0) << refused;
  EXPECT_NE(refused.find("another program holds its lock"), std::string::npos) << refused;
  EXPECT_TRUE(holder.StillHolding()) << "netshell came back only when the lock was let go";
  {
    auto session = StartAtTheMenu(dir);
    ASSERT_NE(session, nullptr);
    wait_in_option_3(*session);
    session->Signal(SIGTERM);
    // The lock is free at once: a wait that went on past the signal would
    // take it now and map S: for a program that was told to end.
    holder.Release();
    const ExitStatus status = session->WaitExit();
    EXPECT_TRUE(status.finished);
    EXPECT_FALSE(status.signalled);
    const Snapshot after = session->Screen();
    EXPECT_FALSE(after.alternate_screen) << session->Screenshot();
    EXPECT_TRUE(after.cursor.visible) << session->Screenshot();
  }
  EXPECT_EQ(Netshell(dir, {"map"}).find("Drive S:"), std::string::npos);
}

TEST(HandoutUtilityDrive, DriveSOutsideTheClassAndRefusals) {
  TempDir dir;
  WriteClassWithHomes(dir);
  int code = -1;
  Netshell(dir, {"map", "S:", "SYS:PUBLIC"}, &code);
  ASSERT_EQ(code, 0);
  std::filesystem::remove_all(dir.Path() + "/sys/CLASSES/CLASS1/ADAMSG__.__");
  auto session = StartAtTheMenu(dir);
  ASSERT_NE(session, nullptr);
  // S: on SYS:PUBLIC: nobody is marked, and option 4 says S: is not mapped.
  ChooseOption(*session, 4);
  ASSERT_TRUE(WaitForPanel(*session, "Drive S: is not currently mapped")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  // Option 3 on Adams, whose home directory is missing: the shell refuses,
  // the error until Esc, and the list stays.
  ChooseOption(*session, 3);
  ASSERT_TRUE(WaitForWords(*session, "Set Utility Drive Letter - Select Student"))
      << session->Screenshot();
  EXPECT_FALSE(ShownMarked(session->Screen(), "Baker, Tom", 0x70));
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForPanel(*session,
                           "Error mapping drive S:. Unable to complete mapping. Press "
                           "[Esc] to continue."))
      << session->Screenshot();
  EscapeFromPanel(*session, "Select Student");
  EXPECT_NE(Netshell(dir, {"map"}).find("Drive S: = SYS:PUBLIC"), std::string::npos);

  // Baker is mapped; then the state file is damaged while option 4 shows
  // him: the removal is refused and the screen stays.
  session->SendKey(Key::kDown);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForPanel(*session, "is now set to drive 'S:'.")) << session->Screenshot();
  EscapeFromPanel(*session, "Select Student");
  session->SendKey(Key::kEscape);
  ChooseOption(*session, 4);
  ASSERT_TRUE(WaitForWords(*session, "User ID: BAKERT")) << session->Screenshot();
  const std::string state = dir.ReadFile("state/shell.toml");
  dir.WriteFile("state/shell.toml", "damaged\n");
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForPanel(*session,
                           "An error occurred while trying to remove drive S:. Drive S: "
                           "is not removed. Press [Esc] to continue."))
      << session->Screenshot();
  EscapeFromPanel(*session, "User ID: BAKERT");
  dir.WriteFile("state/shell.toml", state);
  LeaveThroughTheMenu(*session);
  EXPECT_NE(Netshell(dir, {"map"}).find("Drive S: = SYS:CLASSES\\CLASS1\\BAKERT__.__"),
            std::string::npos);
}

// handout started by a teacher standing in C:\LESSONS, a folder below the
// root of drive C: that start directory is option 1's "Home Directory
// Files" again after F2 to the root and F2 back, and option 2's first
// destination, where the collected file lands.
TEST(HandoutStartDirectory, AFolderBelowTheRootIsHomeForBothOptions) {
  TempDir dir;
  WriteClass(dir);
  dir.WriteFile("teacher/LESSONS/WEEK1.TXT", "week 1\r\n");
  dir.WriteFile("sys/CLASSES/CLASS1/ADAMSG__.__/ESSAY.TXT", "Adams's essay\r\n");
  LaunchOptions options = ProgramOnWorkstation(dir, HANDOUT_PROGRAM, kArguments);
  options.working_directory = dir.Path() + "/teacher/LESSONS";
  std::string error;
  auto session = Session::Launch(options, &error);
  ASSERT_NE(session, nullptr) << error;
  ChooseOption(*session, 1);
  ASSERT_TRUE(WaitForWords(*session, "Home Directory Files WEEK1.TXT")) << session->Screenshot();
  // F2, the field emptied and a path typed (each within the 15 keys the
  // BIOS buffer holds), F10.
  auto change_to = [&](const std::string& path) {
    ASSERT_TRUE(session->WaitQuiet());
    session->SendKey(Key::kF2);
    ASSERT_TRUE(WaitForWords(*session, "Drive\\Path Name..[")) << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    for (int i = 0; i < 12; ++i) session->SendKey(Key::kDelete);
    ASSERT_TRUE(WaitForWords(*session, "Drive\\Path Name..[ ")) << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    for (char c : path) session->SendChar(static_cast<char32_t>(c));
    ASSERT_TRUE(WaitForWords(*session, "Drive\\Path Name..[" + path + " "))
        << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    session->SendKey(Key::kF10);
  };
  change_to("c:\\");
  ASSERT_TRUE(WaitForWords(*session, "C:\\ Directory Files NOTES.TXT")) << session->Screenshot();
  change_to("c:\\lessons");
  ASSERT_TRUE(WaitForWords(*session, "Home Directory Files WEEK1.TXT")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);

  ChooseOption(*session, 2);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);  // Adams, Grace
  ASSERT_TRUE(WaitForWords(*session, "Filename ESSAY.TXT")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kInsert);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Verify Copy Destination")) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Current destination..[C:\\LESSONS "))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForTextToComeAndGo(*session, "C:\\LESSONS\\ESSAY.TXT")) << session->Screenshot();
  EXPECT_EQ(dir.ReadFile("teacher/LESSONS/ESSAY.TXT"), "Adams's essay\r\n");
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
      << session->Screenshot();
  LeaveThroughTheMenu(*session);
}

#endif

#else
TEST(HandoutStart, NotBuilt) { GTEST_SKIP() << "handout is not built in this tree"; }
#endif

}  // namespace
}  // namespace e2e
