// netshell on a workstation made in a temporary folder: each command in
// turn, its output, its exit status, and what the next command finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"
#include "tests/student_line.h"

namespace e2e {
namespace {

#ifdef NETSHELL_PROGRAM

// Runs netshell, and in one test handout after it, as real processes on a workstation built in a
// temporary folder, and checks output, exit status and the files left behind. MakeWorkstation
// writes these settings and the folders they name, Run starts one command on them, and RunSteps
// works through a list of commands. Every command is a new process, so a mapping or capture
// reaches the next one only through files in that folder, and the order of steps matters. Status 1
// stands for a refused request or a problem found, 2 for wrong usage or unusable settings.
constexpr const char* kWorkstation =
    "[drives]\nC = { path = \"teacher\" }\nH = { volume = \"SYS\", path = \"\" }\n"
    "T = { volume = \"SYS\", path = \"CLASSES\" }\n"
    "[server]\nprinters = [0, 2]\nstate = \"state/shell.state\"\n"
    "[server.volumes]\nSYS = \"sys\"\n"
    "[[server.queue]]\nid = 0x01020304\nname = \"LIBRARY_LASER\"\n"
    "[[server.queue]]\nid = 0x01020305\nname = \"ART_ROOM_COLOUR\"\n";

// DOS_WORKSTATION ties the child to this folder's settings, so calls with the same folder share
// one state file and calls with different folders stay apart.
PlainRun Run(const TempDir& dir, std::vector<std::string> arguments) {
  LaunchOptions options = Program(NETSHELL_PROGRAM, std::move(arguments));
  options.environment = {"DOS_WORKSTATION=" + dir.Path() + "/workstation.toml"};
  return RunWithoutTerminal(options, "");
}

// The .keep files are there for their folders, which WriteFile creates on the way. The teacher
// folder must exist for C: to lead somewhere, and the state folder must exist for the check
// command to have nothing to say about it.
void MakeWorkstation(const TempDir& dir) {
  dir.WriteFile("workstation.toml", kWorkstation);
  dir.WriteFile("teacher/.keep", "");
  dir.WriteFile("sys/CLASSES/CLASS1/SMITH___.__/.keep", "");
  dir.WriteFile("state/.keep", "");
}

// One command line and what must come of it. The exit status is compared exactly, the texts only
// as parts of the output, so a command with several things to prove appears in several steps.
struct Step {
  std::vector<std::string> arguments;
  int code;
  std::string shown;           // the output holds this
  std::string not_shown = {};  // and not this (when given)
};

// Runs the steps in order on one workstation. A failed expectation does not stop the list, and
// later steps then start from a state they were not written for, so the first failure is the one
// to read.
void RunSteps(const TempDir& dir, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    std::string label = "netshell";
    for (const std::string& word : step.arguments) label += " " + word;
    const PlainRun run = Run(dir, step.arguments);
    // This leaves RunSteps only; the test that called it goes on with its next statement.
    ASSERT_TRUE(run.status.finished) << label;
    EXPECT_EQ(run.status.code, step.code) << label << "\n" << run.output;
    EXPECT_NE(run.output.find(step.shown), std::string::npos) << label << "\n" << run.output;
    // An empty string is found at position 0 of any output, so without this guard every step that
    // gives no not_shown would fail.
    if (!step.not_shown.empty()) {
      EXPECT_EQ(run.output.find(step.not_shown), std::string::npos) << label << "\n" << run.output;
    }
    // Applies to every step, also those that pass control bytes in: the path SYS:ESC[2J has to
    // come back as the visible text \x1B[2J.
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << label << ": a raw control byte";
  }
}

TEST(Netshell, DriveMappings) {
  TempDir dir;
  MakeWorkstation(dir);
  // The steps build on each other. S: is absent at first, is mapped from lower-case input and
  // shown in upper case, and is then mapped again to SYS:CLASSES. The refused and malformed
  // requests after that must leave it alone, which the later plain map proves. Removing it works
  // once; the second removal finds nothing and gives status 1.
  RunSteps(
      dir,
      {
          {{}, 0, "Drive H: = SYS:  (network, handle 8)\n", "Drive S:"},
          {{"map"}, 0, "Drive T: = SYS:CLASSES  (network, handle 20)\n"},
          {{"map"}, 0, "Drive C: = " + dir.Path() + "/teacher  (local folder)\n"},
          {{"map", "s", "sys:classes\\class1\\smith___.__"},
           0,
           "Drive S: = SYS:CLASSES\\CLASS1\\SMITH___.__  (network, handle 32)\n"},
          {{"--json", "map"},
           0,
           "{\"drive\": \"S:\", \"kind\": \"network\", \"path\": "
           "\"SYS:CLASSES\\\\CLASS1\\\\SMITH___.__\", "
           "\"handle\": 32}"},
          // Mapped again, the letter keeps its handle and takes the new path.
          {{"map", "S:", "SYS:CLASSES"}, 0, "Drive S: = SYS:CLASSES  (network, handle 32)\n"},
          {{"map", "S:", "SYS:CLASSES\\NOSUCH"},
           1,
           "netshell: the shell refused to map drive S: to 'SYS:CLASSES\\NOSUCH': invalid path"},
          {{"map", "S:", "SYS:\x1B[2J"}, 1, "'SYS:\\x1B[2J'"},
          {{"map", "S:", "CLASSES"}, 2, "the path must name its volume"},
          {{"map", "1:", "SYS:"}, 2, "not a drive letter: '1:'"},
          {{"map", "S:"}, 2, "map takes a drive letter and a volume path"},
          {{"map"}, 0, "Drive S: = SYS:CLASSES  (network, handle 32)\n"},
          {{"map", "del", "S:"}, 0, "Drive S: is removed.\n"},
          {{"map", "del", "S:"}, 1, "netshell: drive S: is not mapped"},
          {{"map"}, 0, "Drive H:", "Drive S:"},
          {{"frob"}, 2, "unknown command 'frob'\nTry 'netshell --help'."},
          {{"--help"}, 0, "Usage: netshell [--json] [COMMAND ...]"},
      });
}

TEST(Netshell, Capture) {
  TempDir dir;
  MakeWorkstation(dir);
  // The settings have printers 0 and 2, so printer 1 is a valid number without a printer (status
  // 1) while 7 is outside 0-4 (status 2), and the refusal leaves the capture on printer 2. A queue
  // may be given by name in either case or by ID as 0x01020304, 01020304h or decimal: 16909061 is
  // 01020305h, hence ART_ROOM_COLOUR.
  RunSteps(dir,
           {
               {{"capture"}, 0, "LPT1: not captured\n"},
               {{"capture", "printer", "2"}, 0, "LPT1: captured to server printer 2\n"},
               {{"capture", "printer", "1"}, 1, "netshell: server printer 1: no such printer"},
               {{"capture"}, 0, "LPT1: captured to server printer 2\n"},
               {{"capture", "printer", "7"}, 2, "a file-server printer is a number 0-4"},
               {{"capture", "queue", "art_room_colour"},
                0,
                "LPT1: captured to print queue ART_ROOM_COLOUR (ID 01020305h)\n"},
               {{"capture", "queue", "0x01020304"}, 0, "print queue LIBRARY_LASER (ID 01020304h)"},
               {{"capture", "queue", "16909061"}, 0, "print queue ART_ROOM_COLOUR"},
               {{"--json", "capture", "queue", "01020304h"},
                0,
                "{\"capture\": {\"captured\": true, \"lpt\": \"LPT1\", \"target\": \"queue\", "
                "\"queue\": "
                "{\"id\": \"01020304\", \"name\": \"LIBRARY_LASER\"}}}\n"},
               {{"capture", "queue", "NOPE*"}, 1, "no print queue has the ID or name 'NOPE*'"},
               // From a queue back to a printer: the queue goes with the old capture.
               {{"capture", "printer", "0"}, 0, "LPT1: captured to server printer 0\n"},
               {{"--json"},
                0,
                "\"capture\": {\"captured\": true, \"lpt\": \"LPT1\", \"target\": "
                "\"printer\", \"printer\": 0}}"},
               {{"capture", "end"}, 0, "LPT1: not captured\n"},
               {{"capture", "start"}, 2, "capture takes 'printer N', 'queue ID-OR-NAME' or 'end'"},
           });
}

TEST(Netshell, DamagedStateAndSettings) {
  TempDir dir;
  MakeWorkstation(dir);
  // The second line is the damage: "maybe" is no value the shell accepts for captured.
  dir.WriteFile("state/shell.state", "shell-state 1\ncaptured maybe\n");
  // Both reading and changing must fail. Capturing to a printer already stops at ending the old
  // capture, which is why its message differs from the other two.
  RunSteps(dir,
           {
               {{"capture"}, 1, "the shell's state cannot be read or written"},
               {{"capture", "printer", "0"}, 1, "netshell: the shell refused to end the capture"},
               {{"map", "S:", "SYS:CLASSES"}, 1, "the shell's state cannot be read or written"},
           });
  EXPECT_EQ(dir.ReadFile("state/shell.state"), "shell-state 1\ncaptured maybe\n")
      << "a damaged state file is never rewritten";
  // Valid TOML, but a drive must be a table, not the number 5. This is an error of the settings
  // and not of the state, so the status is 2.
  dir.WriteFile("workstation.toml", "[drives]\nC = 5\n");
  RunSteps(dir, {{{"map"}, 2, "netshell: "}});
}

// The administrator's look at the printers and the workstation: with the
// emulated back end every printer and queue is "emulated"; check names each
// problem of the folders and of the print-station file with its line.
TEST(Netshell, PrintersAndCheck) {
  TempDir dir;
  MakeWorkstation(dir);
  dir.WriteFile("sys/PUBLIC/GOOD.TXT", "Stations\r\nLPT1=Library,16909060\r\n");
  // Line ends alone after the last entry cost no entry.
  dir.WriteFile("sys/PUBLIC/LASTLF.TXT", "Stations\r\nLPT1=Library,16909060\n\n");
  const std::string long_name(300, 'n');
  dir.WriteFile("sys/PUBLIC/BAD.TXT",
                "LPT1=First,16909060\r\n"  // 1: the first line is never an entry
                "LPT2 Laser,16909060\r\n"  // 2: no "="
                "LPT3=Art\r\n"             // 3: no ","
                "LPT1=Gone,99\r\n"         // 4: no such queue
                "LPT1=Big,4294967296\r\n"  // 5: beyond 32 bits
                "LPT1=High,4294967291\n"   // 6: LF alone
                "LPT1=" +
                    long_name +
                    ",16909061\r\n"                  // 7: cut at 255
                    "LPT1=Caf\xC3\xA9,16909061\r\n"  // 8: UTF-8
                    "Nothing here\r\n");             // 9: no entry
  RunSteps(
      dir,
      {
          {{"printers"}, 0, "Printer 2: emulated\nQueue LIBRARY_LASER (01020304h): emulated\n"},
          {{"--json", "printers"},
           0,
           "{\"kind\": \"queue\", \"id\": \"01020305\", \"name\": \"ART_ROOM_COLOUR\", "
           "\"destination\": \"emulated\"}"},
          {{"check", "--stations", "H:\\PUBLIC\\GOOD.TXT"}, 0, "no problems found\n"},
          {{"check", "--stations", "H:\\PUBLIC\\LASTLF.TXT"}, 0, "no problems found\n"},
          {{"check", "--stations", "H:\\PUBLIC\\NONE.TXT"},
           1,
           "print-station file 'H:\\PUBLIC\\NONE.TXT' cannot be opened: file not found (DOS "
           "error 2)\n"},
      });
  const PlainRun run = e2e::Run(dir, {"check", "--stations", "H:\\PUBLIC\\BAD.TXT"});
  EXPECT_EQ(run.status.code, 1) << run.output;
  for (const char* want : {
           "line 1: an entry on the first line is never read",
           "line 2: no \"=\" directly after the port",
           "line 3: no \",\" and queue ID after the name",
           "line 4: queue ID 99 (00000063h) is no print queue of the settings",
           "line 5: the queue ID is beyond 4294967295",
           "line 6: ends with LF alone",
           "line 7: the name has 300 bytes: only 255 are read",
           "line 8: the name holds UTF-8 bytes C3h A9h",
           "line 9: not an entry",
       }) {
    EXPECT_NE(run.output.find(want), std::string::npos) << want << "\n" << run.output;
  }
  EXPECT_NE(run.output.find("line 6: queue ID 4294967291 (FFFFFFFBh)"), std::string::npos)
      << "a 32-bit ID as written\n"
      << run.output;
  // Folders the settings name that are not there, and the state folder.
  dir.WriteFile("workstation.toml",
                "[drives]\nC = { path = \"teacher\" }\nA = { path = \"floppy\" }\n"
                "B = { path = \"diskette\", removable = true }\n"
                "D = { path = \"teacher\", removable = true }\n"
                "T = { volume = \"SYS\", path = \"NOSUCH\" }\n"
                "L = { volume = \"SYS\", path = \"LINKED\" }\n"
                "[server]\nstate = \"state/shell.state\"\n"
                "[server.volumes]\nSYS = \"sys\"\nDATA = \"data\"\n");
  // A folder reached through a symbolic link is one the shell does not map.
  dir.WriteFile("elsewhere/.keep", "");
  std::filesystem::create_directory_symlink("../elsewhere", dir.Path() + "/sys/LINKED");
  const PlainRun folders = e2e::Run(dir, {"--json", "check"});
  EXPECT_EQ(folders.status.code, 1) << folders.output;
  for (const std::string& want :
       {std::string("volume DATA: folder"),
        "drive A: (" + dir.Path() +
            "/floppy) does not lead to an existing "
            "folder: drive not ready (DOS error 21)",
        std::string("drive T: (SYS:NOSUCH)"),
        std::string("drive L: (SYS:LINKED) does not lead to an existing folder")})
    EXPECT_NE(folders.output.find(want), std::string::npos) << want << "\n" << folders.output;
  EXPECT_EQ(folders.output.find("drive C:"), std::string::npos) << folders.output;
  // A removable drive with no folder is a diskette drive with no diskette:
  // a note, never a problem; one with its folder there is not mentioned.
  EXPECT_NE(folders.output.find("\"notes\": [\"drive B: (" + dir.Path() +
                                "/diskette) is removable: no diskette\"]"),
            std::string::npos)
      << folders.output;
  EXPECT_EQ(folders.output.find("drive B: (" + dir.Path() + "/diskette) does not lead"),
            std::string::npos)
      << folders.output;
  EXPECT_EQ(folders.output.find("drive D:"), std::string::npos) << folders.output;
  EXPECT_EQ(folders.output.find("state folder"), std::string::npos) << folders.output;
}

#ifdef PROJECT_SOURCE
// The demo classroom passes the check: its A: is a diskette drive with no
// diskette on purpose, which is noted.
TEST(Netshell, CheckPassesOnTheDemo) {
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  const PlainRun run = e2e::Run(dir, {"check", "--stations", "H:\\PUBLIC\\STATIONS.TXT"});
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(run.output, "note: drive A: (" + dir.Path() +
                            "/floppy) is removable: no diskette\nno problems found\n");
}
#endif

// A roster as a spreadsheet saves it: a byte-order mark, CR LF, a quoted
// name holding a comma and one with "ü", and a trailing empty row.
constexpr const char* kRoster =
    "\xEF\xBB\xBFStudent Name,User ID,Grade\r\n"
    "\"M\xC3\xBCller, J\xC3\xBCrgen\",muellerj,8\r\n"
    "\"Smith, Ann\",SMITH,8\r\n"
    "\"Smith, John\",smithj,8\r\n"
    ",,\r\n";

#ifdef HANDOUT_PROGRAM
TEST(NetshellClass, ImportedRosterIsWhatHandoutShows) {
  TempDir dir;
  MakeWorkstation(dir);
  dir.WriteFile("roster.csv", kRoster);
  // The roster has four rows below its heading, but the row of bare commas is no student, hence 3.
  // Import does not make the homes: check fails until the homes step has run, and a second homes
  // run finds all three there. A home's name is the user ID in upper case, filled up to eight
  // characters with underscores: smithj gives SMITHJ__.__, while muellerj already has eight.
  RunSteps(
      dir,
      {
          {{"class", "import", "CLASS7", dir.Path() + "/roster.csv", "--title", "Grade 7 Science"},
           0,
           "CLASS7: 3 students written to T:CLASS7.STU, the class description to T:CLASS7.ITM.\n"},
          {{"class", "check", "CLASS7"},
           1,
           "problem: student 1 (M\xC3\xBCller, J\xC3\xBCrgen): no home "
           "directory 'H:\\CLASSES\\CLASS7\\MUELLERJ.__'"},
          {{"class", "homes", "CLASS7"},
           0,
           "H:\\CLASSES\\CLASS7\\SMITHJ__.__  made  Smith, John\n"},
          {{"class", "homes", "CLASS7"}, 0, "0 made, 3 existed.\n"},
          {{"class", "check", "CLASS7"},
           0,
           "Start handout on it with:\n  cd " + dir.Path() + "/teacher\n  DOS_WORKSTATION='" +
               dir.Path() + "/workstation.toml' " + std::string(E2E_BIN_DIR) +
               "/handout A B CLASS7 '\\CLASSES\\CLASS7' 'T:CLASS7.STU'\n"},
      });
  // T: is SYS:CLASSES, so T:CLASS7.ITM lies in sys/CLASSES. The title stands between the colon and
  // the caret.
  EXPECT_EQ(dir.ReadFile("sys/CLASSES/CLASS7.ITM"), "CLASS7:Grade 7 Science^\r\n");
  // netshell started by a relative path, on settings named by a relative
  // one: the lines still name both absolutely, so they work after their cd.
  LaunchOptions relative = Program(
      std::filesystem::relative(std::string(E2E_BIN_DIR) + "/netshell", dir.Path()).string(),
      {"class", "check", "CLASS7"});
  relative.environment = {"DOS_WORKSTATION=workstation.toml"};
  // Both relative paths, the program's and that of the settings file, are meant from this folder;
  // from another one neither would be found.
  relative.working_directory = dir.Path();
  const PlainRun check = RunWithoutTerminal(relative, "");
  EXPECT_NE(check.output.find("  DOS_WORKSTATION='" + dir.Path() + "/workstation.toml' " +
                              std::string(E2E_BIN_DIR) + "/handout A B CLASS7"),
            std::string::npos)
      << check.output;

  // The same arguments and, below, the same starting folder as in the command line that check
  // printed, so this also tries out that advice.
  LaunchOptions options =
      Program(HANDOUT_PROGRAM, {"A", "B", "CLASS7", "\\CLASSES\\CLASS7", "T:CLASS7.STU"});
  options.environment = {"DOS_WORKSTATION=" + dir.Path() + "/workstation.toml"};
  options.working_directory = dir.Path() + "/teacher";
  std::string error;
  auto session = Session::Launch(options, &error);
  ASSERT_NE(session, nullptr) << error;
  ASSERT_TRUE(session->WaitForText("Press [F10] to choose an option.")) << session->Screenshot();
  // The prompt alone does not prove that the output has ended; keys are sent once it has been
  // still for a while.
  ASSERT_TRUE(session->WaitQuiet());
  // Option 3 lists the whole class; F10 maps S: to the first one's home.
  session->SendKey(Key::kUp);
  session->SendKey(Key::kUp);
  session->SendKey(Key::kEnter);
  // All four texts are looked for in one snapshot. Separate waits could each be met by a different
  // screen and would not prove that the list shows them together.
  ASSERT_TRUE(session->WaitForScreen([](const Snapshot& s) {
    return s.Contains("M\xC3\xBCller, J\xC3\xBCrgen") && s.Contains("MUELLERJ") &&
           s.Contains("Smith, Ann") && s.Contains("SMITHJ");
  })) << session->Screenshot();
  EXPECT_TRUE(session->Screen().Contains("Grade 7 Science"));
  session->SendKey(Key::kF10);
  ASSERT_TRUE(session->WaitForText("drive 'S:'.")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(session->WaitForText("Press [F10] to choose an option."));
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  // handout has to be gone before netshell is started on the same state file below.
  EXPECT_TRUE(session->WaitExit().finished);
  // The drive mapping is shared: handout mapped S: to the home of the first student in the list,
  // and a separate netshell process finds it there.
  RunSteps(dir, {{{"map"}, 0, "Drive S: = SYS:CLASSES\\CLASS7\\MUELLERJ.__"}});
}
#endif

TEST(NetshellClass, BadRowsWriteNothing) {
  TempDir dir;
  MakeWorkstation(dir);
  dir.WriteFile("roster.csv", kRoster);
  // A good import comes first, so that there are files which the refused imports could damage.
  RunSteps(dir, {{{"class", "import", "CLASS7", dir.Path() + "/roster.csv", "--title", "Old"},
                  0,
                  "3 students"}});
  const std::string students = dir.ReadFile("sys/CLASSES/CLASS7.STU");
  dir.WriteFile("bad.csv",
                "Name,User ID\r\nAl,ABCDEFGHIJK\r\nBo,BOB\r\nCy,bob\r\n,EMPTY\r\nDee,A B\r\n");
  // The same command four times, each step looking at another part of its report. This works
  // because a refused import changes nothing and so repeats exactly.
  RunSteps(
      dir,
      {
          {{"class", "import", "CLASS7", dir.Path() + "/bad.csv", "--title", "New"},
           1,
           "netshell: " + dir.Path() +
               "/bad.csv: line 2: the user ID 'ABCDEFGHIJK' has 11 "
               "characters (at most 10)\n"},
          {{"class", "import", "CLASS7", dir.Path() + "/bad.csv", "--title", "New"},
           1,
           "line 4: the user ID BOB is already on line 3\n"},
          {{"class", "import", "CLASS7", dir.Path() + "/bad.csv", "--title", "New"},
           1,
           "line 5: the name is empty\n"},
          {{"class", "import", "CLASS7", dir.Path() + "/bad.csv", "--title", "New"},
           1,
           "line 6: the user ID 'A B' has a blank inside\nnetshell: nothing was written: 4 rows "
           "refused (--skip-bad-rows writes the others)\n"},
      });
  // Neither the students nor the title may change, although one row of the new file was good:
  // without --skip-bad-rows the import takes all rows or none.
  EXPECT_EQ(dir.ReadFile("sys/CLASSES/CLASS7.STU"), students);
  EXPECT_EQ(dir.ReadFile("sys/CLASSES/CLASS7.ITM"), "CLASS7:Old^\r\n");
  // With --skip-bad-rows only Bo is left, and --replace allows the existing class files to be
  // overwritten. The steps after it must fail without touching them.
  RunSteps(dir,
           {
               {{"class", "import", "CLASS7", dir.Path() + "/bad.csv", "--title", "New",
                 "--skip-bad-rows", "--replace"},
                0,
                "CLASS7: 1 student written"},
               {{"class", "import", "CLASS7", dir.Path() + "/none.csv", "--title", "New"},
                1,
                "cannot read the CSV file"},
               {{"class", "import", "CLASS7", dir.Path() + "/bad.csv"}, 2, "needs --title"},
               {{"class", "import", "CLASS.7", dir.Path() + "/bad.csv", "--title", "X"},
                2,
                "a class name is 1-8 characters"},
               {{"class", "homes", "NOSUCH"}, 1, "cannot read the student file 'T:NOSUCH.STU'"},
               {{"class", "frob", "CLASS7"},
                2,
                "class takes import, homes, check, handout, collect or status, not 'frob'"},
           });
  // The title of the one import that succeeded; the failed ones after it left no trace.
  EXPECT_EQ(dir.ReadFile("sys/CLASSES/CLASS7.ITM"), "CLASS7:New^\r\n");
}

// A class written by hand: what handout would stumble on is listed, and no
// command line is printed.
TEST(NetshellClass, CheckListsWhatHandoutWouldStumbleOn) {
  TempDir dir;
  MakeWorkstation(dir);
  const auto line = StudentLine;
  // SMITH filled up with underscores is SMITH___, the same folder name as the second student's ID,
  // so two different IDs lead to one home. The third line leaves the ID blank.
  dir.WriteFile("sys/CLASSES/CLASS1.STU",
                line("Smith, Ann", "SMITH") + line("Smith, Al", "SMITH___") + line("Nobody", ""));
  // The colon after the class name is missing, so the title has no beginning that could be found.
  dir.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1 Grade 8^\r\n");
  // A plain file under the name of the first student's home, for the step that takes \FILES as the
  // class directory.
  dir.WriteFile("sys/FILES/SMITH___.__", "a file, not a folder");
  // By default the first student's home exists, made by MakeWorkstation, so exactly three problems
  // remain; another class directory adds the missing or blocked home. The command offered must
  // repeat --class-dir, or it would make homes elsewhere, but not t:class1.stu, which is the file
  // the class uses anyway, written in lower case.
  RunSteps(
      dir,
      {
          {{"class", "check", "CLASS1"},
           1,
           "problem: the class description 'T:CLASS1.ITM' has no ':' followed by a '^' in its "
           "first "
           "128 bytes\n"
           "problem: student 2 (Smith, Al) shares the home directory SMITH___.__ with student 1\n"
           "problem: student 3 (Nobody) has no user ID\n",
           "Start handout"},
          {{"class", "check", "CLASS1"}, 1, "netshell: 3 problems found\n"},
          // The command offered for the missing home works on the same class.
          {{"class", "check", "CLASS1", "--class-dir", "\\OTHER"},
           1,
           "student 1 (Smith, Ann): no home directory 'H:\\OTHER\\SMITH___.__' (netshell class "
           "homes CLASS1 --class-dir '\\OTHER' makes it)"},
          {{"class", "check", "CLASS1", "--class-dir", "\\OTHER", "--student-file", "t:class1.stu"},
           1,
           "(netshell class homes CLASS1 --class-dir '\\OTHER' makes it)",
           "--student-file"},
          {{"class", "check", "CLASS1", "--class-dir", "\\FILES"},
           1,
           "student 1 (Smith, Ann): a file is in the way of the home directory "
           "'H:\\FILES\\SMITH___.__' (move it, then netshell class homes CLASS1 --class-dir "
           "'\\FILES')\n"},
      });
}

// Counts of one read as one, in every command that counts.
TEST(NetshellClass, CountsOfOneAreSingular) {
  TempDir dir;
  MakeWorkstation(dir);
  // A colon cannot be part of a DOS file name, so the home of A:B cannot be made. That one student
  // supplies the single problem, the single missing home and the single failed copy.
  dir.WriteFile("sys/CLASSES/SOLO.STU", StudentLine("Solo, Sam", "A:B"));
  dir.WriteFile("sys/CLASSES/SOLO.ITM", "SOLO:Solo^\r\n");
  dir.WriteFile("teacher/LAB1.TXT", "lab\r\n");
  dir.WriteFile("sys/PUBLIC/ONE.TXT", "Stations\r\nLPT1=Gone,99\r\n");
  // The dry run copies nothing but still gives status 1 for the copy that would fail. Its line
  // also shows that zero stands with the same wording as one.
  RunSteps(dir, {
                    {{"class", "check", "SOLO"}, 1, "\"Solo\", 1 student, class directory"},
                    {{"class", "check", "SOLO"}, 1, "netshell: 1 problem found\n"},
                    {{"check", "--stations", "H:\\PUBLIC\\ONE.TXT"}, 1, "\n1 problem\n"},
                    {{"class", "homes", "SOLO"}, 1, "netshell: 1 home directory is missing\n"},
                    {{"class", "handout", "SOLO", dir.Path() + "/teacher/LAB1.TXT", "--dry-run"},
                     1,
                     "LAB1.TXT: 0 would be copied, 0 would be skipped, 1 would fail\n"},
                });
}

#else
// Takes the place of the whole suite in a build without netshell, so the test list shows a skipped
// test instead of nothing at all.
TEST(Netshell, NotBuilt) { GTEST_SKIP() << "netshell is not built in this tree"; }
#endif

}  // namespace
}  // namespace e2e
