// A roster import is written whole or not at all: with a DOS call made to
// fail at each step of the writing, the class stays as it was and no
// temporary file is left behind. A class that is there is replaced only
// when asked, its old files kept beside the new ones; names and files as
// schools export them come in as the teacher can check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "distribution/classroom.h"
#include "platform/dos/fault_injection.h"
#include "tools/commands.h"
#include "tools/output.h"
#include "tools/roster_csv.h"

namespace {

// Each case makes one chosen DOS call fail during an import with --replace, then compares the
// folder and both class files with what was there before. Copies of the old files that were
// finished before the failure may stay beside the class, as they hold old bytes; a half-written
// file may not.
TEST(ClassImport, AFailingStepLeavesTheClassAsItWas) {
  struct Case {
    const char* label;
    // The DOS function number: 3Ch creates a file, 40h writes to one, 56h renames one. In a
    // replacement the two copies use up the first two calls of each kind, so write 3 is the new
    // description's and create 4 the new student file's. The renames go the other way round:
    // rename 3 puts the student file in place, rename 4 the description.
    uint8_t function;
    // Counted from 1. A new class has no old files to copy, so its numbers are two lower: its
    // description goes into place with rename 2, where a replacement uses rename 4.
    uint32_t nth;
    // 5 is DOS's "access denied". The full-disk cases give 0, because DOS reports a full disk as a
    // write of fewer bytes than asked, without an error code.
    uint16_t dos_error;
    // Chooses which state has to come back: the two old files byte for byte, or no class files at
    // all.
    bool existing_class;
    std::vector<std::string> copies;  // of the old files, left beside the class
  } cases[] = {
      // Replacing a class: the copies of its two old files come first
      // (a create, a write and a commit each), then the class's own files.
      {"the old student file's copy cannot be made", 0x3C, 1, 5, true, {}},
      {"the disk fills while the old description's copy is written",
       0x40,
       2,
       0,
       true,
       {"CLASS1.BAK"}},
      {"the disk fills while the description is written",
       0x40,
       3,
       0,
       true,
       {"CLASS1.BAK", "CLASS1.IBK"}},
      {"the student file's temporary file cannot be made",
       0x3C,
       4,
       5,
       true,
       {"CLASS1.BAK", "CLASS1.IBK"}},
      {"the student file cannot be put in place", 0x56, 3, 5, true, {"CLASS1.BAK", "CLASS1.IBK"}},
      {"the description cannot be put in place: the old roster comes back",
       0x56,
       4,
       5,
       true,
       {"CLASS1.BAK", "CLASS1.IBK"}},
      {"the same for a new class: no student file is left", 0x56, 2, 5, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation station;
    const std::string old_students = StudentLine("Adams, Grace", "ADAMSG");
    if (c.existing_class) {
      station.WriteFile("sys/CLASSES/CLASS1.STU", old_students);
      station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Old^\r\n");
    }
    // The new roster shares no student with the old one, and the new title differs too, so a file
    // that was replaced and not restored can't pass for the old one.
    station.WriteFile("roster.csv", "Name,User ID\r\nBaker,BAKERT\r\n");
    station.Start();
    platform::DosFailCall(c.function, c.nth, c.dos_error);
    testing::internal::CaptureStderr();
    const int status = netshell::ClassCommand(
        {"import", "CLASS1", station.Host("roster.csv"), "--title", "New", "--replace"}, false,
        "netshell");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, netshell::kExitRefused) << errors;
    // Just the start of the message is compared, since the file and the reason after it depend on
    // the step that failed.
    EXPECT_NE(errors.find("netshell: cannot write"), std::string::npos) << errors;
    std::vector<std::string> left;
    // Listed from the host's folder by whatever names are there, so a temporary file shows up
    // without the test knowing what it is called. Folders are passed over because the class's own
    // directory may stand here.
    for (const auto& entry : std::filesystem::directory_iterator(station.Host("sys/CLASSES")))
      if (!entry.is_directory()) left.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order. The expected list needs no sorting: the copies'
    // names, .BAK and .IBK, already come before .ITM and .STU.
    std::sort(left.begin(), left.end());
    if (c.existing_class) {
      std::vector<std::string> expected = c.copies;
      expected.insert(expected.end(), {"CLASS1.ITM", "CLASS1.STU"});
      EXPECT_EQ(left, expected);
      // The hardest case is the failed rename 4: by then rename 3 has put the new student file in
      // place, so the import has to bring the old one back. Otherwise the new roster would stand
      // beside the old description.
      EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.STU"), old_students);
      EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.ITM"), "CLASS1:Old^\r\n");
    } else {
      // Here rename 1 has already put the student file in place when rename 2 fails, so that file
      // has to be taken away again; left alone, it would be a class without a description.
      EXPECT_EQ(left, std::vector<std::string>{});
    }
  }
}

// Two processes import different classes into the same folder at the same time, fifty times over.
// If they shared the name of a temporary file, one class could end up with the other's roster or
// title, or a foreign file could be overwritten.
TEST(ClassImport, TwoImportsAtOnceEachWriteTheirOwnClass) {
  classroom::Workstation station;
  // Files named as the import's temporaries once were: nobody's to touch.
  station.WriteFile("sys/CLASSES/NETSHLS.TMP", "an administrator's file");
  station.WriteFile("sys/CLASSES/NETSHLD.TMP", "another one");
  // Entry k is the one student of roster k+1, which goes to CLASS(k+1): BAKERT belongs in CLASS1
  // and CROSSC in CLASS2. A user ID found in a student file therefore tells whose roster was
  // written there.
  const char* const users[] = {"BAKERT", "CROSSC"};
  for (int k = 0; k < 2; ++k)
    station.WriteFile("roster" + std::to_string(k + 1) + ".csv",
                      std::string("Name,User ID\r\nStudent,") + users[k] + "\r\n");
  // Started once, before any fork: each child inherits the running workstation in its copy of the
  // process and can call the command straight away.
  station.Start();
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
      const std::string number = std::to_string(k + 1);
      // Both children are started before either is waited for, so that their imports can overlap.
      if ((children[k] = fork()) == 0) {
        // The children's messages go to /dev/null, as two processes printing at once would mix
        // their lines into the test's own output.
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // _exit ends the child right here with the command's status. A return would carry it on
        // into the loops and the checks below, and a plain exit would run the parent's exit
        // handlers and flush its copied buffers a second time.
        _exit(netshell::ClassCommand(
            {"import", "CLASS" + number, station.Host("roster" + number + ".csv"), "--title",
             "Title " + number, "--replace"},
            false, "netshell"));
      }
    }
    // Both children are waited for before the next round, so at most two imports run at once and
    // the files read below are no longer being written.
    for (int k = 0; k < 2; ++k) {
      int status = 0;
      ASSERT_EQ(waitpid(children[k], &status, 0), children[k]);
      ASSERT_TRUE(WIFEXITED(status));
      // A refusal says so; a success wrote this class's own roster.
      if (WEXITSTATUS(status) == netshell::kExitRefused) continue;
      ASSERT_EQ(WEXITSTATUS(status), 0);
      const std::string number = std::to_string(k + 1);
      const std::string students = station.Read("sys/CLASSES/CLASS" + number + ".STU");
      EXPECT_NE(students.find(users[k]), std::string::npos) << students;
      // The other class's student must be absent: for k = 0, CLASS1.STU holds BAKERT and not
      // CROSSC.
      EXPECT_EQ(students.find(users[1 - k]), std::string::npos) << students;
      // The description is checked as well as the roster, since each goes through a temporary file
      // of its own and the two could be mixed up separately.
      EXPECT_EQ(station.Read("sys/CLASSES/CLASS" + number + ".ITM"),
                "CLASS" + number + ":Title " + number + "^\r\n");
    }
  }
  EXPECT_EQ(station.Read("sys/CLASSES/NETSHLS.TMP"), "an administrator's file");
  EXPECT_EQ(station.Read("sys/CLASSES/NETSHLD.TMP"), "another one");
  // The whole folder is compared, so a temporary left over from any round would show. The .BAK and
  // .IBK files come from later rounds replacing what earlier ones wrote; CLASS2 has no folder, as
  // an import makes none.
  EXPECT_EQ(station.Files("sys/CLASSES"),
            (std::vector<std::string>{"CLASS1", "CLASS1.BAK", "CLASS1.IBK", "CLASS1.ITM",
                                      "CLASS1.STU", "CLASS2.BAK", "CLASS2.IBK", "CLASS2.ITM",
                                      "CLASS2.STU", "NETSHLD.TMP", "NETSHLS.TMP"}));
}

// The students of a student file as "name|ID", the name in code page 437.
std::vector<std::string> StudentsIn(const std::string& bytes) {
  std::vector<std::string> students;
  // The fields have a fixed width and are filled up with blanks, which are taken off here so that
  // the expected values can be written plainly.
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  using Layout = StudentRecordLayout;
  // Steps through whole records and ignores a shorter rest at the end. Empty input gives an empty
  // list, which is how a refused import that wrote no student file compares equal to no students.
  for (size_t at = 0; at + Layout::kBytes <= bytes.size(); at += Layout::kBytes)
    students.push_back(trimmed(bytes.substr(at + Layout::kName, Layout::kNameChars)) + "|" +
                       trimmed(bytes.substr(at + Layout::kUserId, Layout::kUserIdChars)));
  return students;
}

// What one import showed its user: the exit status and the text of both streams, kept apart
// because warnings go to errors even when the import succeeds.
struct ImportRun {
  int status;
  std::string out;
  std::string errors;
};

// Runs the class command in this process. Both captures are ended after it returns, so the texts
// are complete; gtest allows one capture of a stream at a time, so a caller must not have one
// open.
ImportRun Import(std::vector<std::string> words) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = netshell::ClassCommand(words, false, "netshell");
  ImportRun run{status, testing::internal::GetCapturedStdout(),
                testing::internal::GetCapturedStderr()};
  return run;
}

// The same command is run twice, without and then with --replace. Baker is in both rosters under
// one user ID, so he is reported neither as added nor as removed, although the new roster writes
// the ID in small letters.
TEST(ClassImport, AClassThereIsReplacedOnlyWhenAsked) {
  classroom::Workstation station;
  const std::string old_students =
      StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT");
  station.WriteFile("sys/CLASSES/CLASS1.STU", old_students);
  station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Old^\r\n");
  // The home of Adams, whom the new roster leaves out. It is here to show that replacing a roster
  // removes no student's directory.
  station.MakeFolder("sys/CLASSES/CLASS1/ADAMSG__.__");
  station.WriteFile("roster.csv", "Name,User ID\r\n\"Baker, Tom\",bakert\r\nChen,chenl\r\n");
  station.Start();
  // The class name is given in small letters; the messages and the files have it as CLASS1.
  const std::vector<std::string> words = {"import", "class1", station.Host("roster.csv"), "--title",
                                          "New"};
  ImportRun run = Import(words);
  EXPECT_EQ(run.status, netshell::kExitRefused);
  EXPECT_EQ(run.errors,
            "netshell: the class CLASS1 is there already (T:CLASS1.STU and T:CLASS1.ITM): nothing "
            "was written; --replace replaces it and keeps the old files beside it\n");
  EXPECT_EQ(station.Files("sys/CLASSES"),
            (std::vector<std::string>{"CLASS1", "CLASS1.ITM", "CLASS1.STU"}));
  // With the listing above, this shows that the refusal came before any copy or temporary file was
  // made.
  EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.STU"), old_students);

  std::vector<std::string> replace = words;
  replace.push_back("--replace");
  run = Import(replace);
  EXPECT_EQ(run.status, netshell::kExitOk) << run.errors;
  EXPECT_EQ(run.out,
            "CLASS1: 2 students written to T:CLASS1.STU, the class description to T:CLASS1.ITM.\n"
            "The old student file is kept as T:CLASS1.BAK, the old class description as "
            "T:CLASS1.IBK.\n"
            "Added: 1 student: Chen (CHENL)\n"
            "Removed: 1 student: Adams, Grace (ADAMSG) (their home directories stay)\n");
  EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.BAK"), old_students);
  EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.IBK"), "CLASS1:Old^\r\n");
  // The students stand in the order of the roster, with their user IDs in capitals.
  EXPECT_EQ(StudentsIn(station.Read("sys/CLASSES/CLASS1.STU")),
            (std::vector<std::string>{"Baker, Tom|BAKERT", "Chen|CHENL"}));
  EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.ITM"), "CLASS1:New^\r\n");
  // Adams's home is still there, and none was made for Baker or Chen: an import writes the roster
  // and leaves the homes alone.
  EXPECT_EQ(station.Files("sys/CLASSES/CLASS1"), std::vector<std::string>{"ADAMSG__.__"});
}

// A title the description cannot hold, or a class there whose files are
// too large to keep a copy of (more than the 1 MB a roster's files are
// read to): refused with the reason, and nothing written.
TEST(ClassImport, WhatCannotBeTitledOrKeptIsRefusedUnwritten) {
  // One byte over the limit, the smallest size that must be refused.
  const std::string large(netshell::kRosterMaxBytes + 1, ' ');
  // Ends the messages of usage errors (status 2). The refusals with status 1 concern the files
  // that are there, so they come without it.
  const std::string try_help = "\nTry 'netshell --help'.\n";
  const struct Case {
    const char* label;
    std::string title;
    std::string students;     // the class there ("": none)
    std::string description;  // the same
    int status;
    std::string errors;
  } cases[] = {
      {"an empty title", "", "", "", 2, "netshell: the title is 1-80 characters without '^'"},
      {"a title of 81 characters", std::string(81, 'T'), "", "", 2,
       "netshell: the title is 1-80 characters without '^'"},
      {"a title with '^'", "Grade 8^", "", "", 2,
       "netshell: the title is 1-80 characters without '^'"},
      {"a title with a letter code page 437 lacks", "Bi\xC5\x82ka", "", "", 2,
       "netshell: the title holds '\xC5\x82', which code page 437 cannot hold"},
      {"a student file there too large to keep", "New", large, "CLASS1:Old^\r\n", 1,
       "netshell: the student file 'T:CLASS1.STU' that is there is too large to keep a copy of; "
       "nothing was written\n"},
      {"a class description there too large to keep", "New", StudentLine("Adams, Grace", "ADAMSG"),
       large, 1,
       "netshell: the class description 'T:CLASS1.ITM' that is there is too large to keep a copy "
       "of; nothing was written\n"},
  };
  // In the last case the student file could be kept and just the description is too large. That no
  // CLASS1.BAK appears shows that both sizes are checked before the first copy is written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation station;
    if (!c.students.empty()) station.WriteFile("sys/CLASSES/CLASS1.STU", c.students);
    if (!c.description.empty()) station.WriteFile("sys/CLASSES/CLASS1.ITM", c.description);
    station.WriteFile("roster.csv", "Name,User ID\r\nBaker,BAKERT\r\n");
    station.Start();
    // Taken after Start, so that whatever the workstation itself sets up is counted on both sides
    // of the comparison.
    const std::vector<std::string> files = station.Files("sys/CLASSES");
    // --replace is always given; without it, the cases with a class there would be refused for
    // that reason and never reach the size check.
    const ImportRun run =
        Import({"import", "CLASS1", station.Host("roster.csv"), "--title", c.title, "--replace"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.errors, c.status == 2 ? c.errors + try_help : c.errors);
    EXPECT_EQ(station.Files("sys/CLASSES"), files);
    // Where the case has no class there, both sides are empty: Read gives an empty string for a
    // file that doesn't exist.
    EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.STU"), c.students);
    EXPECT_EQ(station.Read("sys/CLASSES/CLASS1.ITM"), c.description);
  }
}

// Each case imports one exported file into a fresh workstation and compares the status, the
// complete error text and the students stored, in order. The error text is compared whole, so an
// extra or missing warning fails the case.
TEST(ClassImport, NamesAndFilesAsSchoolsExportThem) {
  // UTF-8 with two kinds of letters: C3h B3h has a place in code page 437 and is stored as the one
  // byte A2h, while C5h 81h has none and becomes a plain L. The last name loses nothing, so it
  // gets no message. One letter is written in octal because the "a" after it would be read as part
  // of a hex escape.
  const std::string european =
      "Name,User ID\r\n"
      "\xC5\x81ukasz W\xC3\xB3jcik,wojcikl\r\n"
      "Anton\xC3\xADn Dvo\xC5\x99\xC3\xA1k,dvoraka\r\n"
      "Mette \xC3\x98stergaard,ostergm\r\n"
      "Elif \305\236ahin,sahine\r\n"
      "J\xC3\xBCrgen Strau\xC3\x9F,straussj\r\n";
  const std::vector<std::string> european_stored = {
      "Lukasz W\xA2jcik|WOJCIKL", "Anton\xA1n Dvor\xA0k|DVORAKA", "Mette Ostergaard|OSTERGM",
      "Elif Sahin|SAHINE", "J\x81rgen Strau\xE1|STRAUSSJ"};
  // IDs and names are numbered, so no two students are alike and the count alone can be the reason
  // for the refusal.
  std::string many = "Name,User ID\r\n";
  for (int i = 1; i <= 643; ++i)
    many += "S" + std::to_string(i) + ",ID" + std::to_string(i) + "\r\n";
  const std::string hint =
      "netshell: 'CSV': the file is not UTF-8 (line 2, byte FCh): it looks like Windows-1252, as "
      "spreadsheets save \"CSV\"; give --encoding windows-1252, or save the file as \"CSV "
      "UTF-8\"\n";
  struct Case {
    const char* label;
    std::string csv;
    std::vector<std::string> options;
    // A status of 0 may come with text in errors: those are warnings, and the students are stored
    // all the same. With 1 nothing is stored, even when some rows were good, as in the --strict
    // case with four of five refused.
    int status;
    std::string errors;  // "CSV" stands for the file's path
    std::vector<std::string> stored;
  } cases[] = {
      {"letters code page 437 lacks: one line each, as the student file has them",
       european,
       {},
       0,
       "netshell: CSV: line 2: '\xC5\x81ukasz W\xC3\xB3jcik' is stored as 'Lukasz W\xC3\xB3jcik' "
       "(code page 437 has no '\xC5\x81')\n"
       "netshell: CSV: line 3: 'Anton\xC3\xADn Dvo\xC5\x99\xC3\xA1k' is stored as 'Anton\xC3\xADn "
       "Dvor\xC3\xA1k' (code page 437 has no '\xC5\x99')\n"
       "netshell: CSV: line 4: 'Mette \xC3\x98stergaard' is stored as 'Mette Ostergaard' (code "
       "page 437 has no '\xC3\x98')\n"
       "netshell: CSV: line 5: 'Elif \305\236ahin' is stored as 'Elif Sahin' (code page 437 "
       "has no '\xC5\x9E')\n",
       european_stored},
      {"the same refused with --strict",
       european,
       {"--strict"},
       1,
       "netshell: CSV: line 2: the name '\xC5\x81ukasz W\xC3\xB3jcik' holds '\xC5\x81', which "
       "code page 437 lacks (without --strict it is stored as 'Lukasz W\xC3\xB3jcik')\n"
       "netshell: CSV: line 3: the name 'Anton\xC3\xADn Dvo\xC5\x99\xC3\xA1k' holds '\xC5\x99', "
       "which code page 437 lacks (without --strict it is stored as 'Anton\xC3\xADn "
       "Dvor\xC3\xA1k')\n"
       "netshell: CSV: line 4: the name 'Mette \xC3\x98stergaard' holds '\xC3\x98', which code "
       "page 437 lacks (without --strict it is stored as 'Mette Ostergaard')\n"
       "netshell: CSV: line 5: the name 'Elif \305\236ahin' holds '\xC5\x9E', which code page "
       "437 lacks (without --strict it is stored as 'Elif Sahin')\n"
       "netshell: nothing was written: 4 rows refused (--skip-bad-rows writes the others)\n",
       {}},
      {"Windows-1252: one message with the fix",
       "Name,User ID\r\nJ\xFCrgen M\xFCller,muellerj\r\nAnn \xC9mond,emonda\r\n",
       {},
       1,
       hint,
       {}},
      {"Windows-1252 named",
       "Name,User ID\r\nJ\xFCrgen M\xFCller,muellerj\r\nAnn \xC9mond,emonda\r\n",
       {"--encoding", "windows-1252"},
       0,
       "",
       {"J\x81rgen M\x81ller|MUELLERJ", "Ann \x90mond|EMONDA"}},
      {"UTF-16 with its byte-order mark",
       std::string("\xFF\xFEN\0a\0m\0e\0,\0I\0D\0\r\0\n\0\xC5\0l\0,\0"
                   "a\0l\0\r\0\n\0",
                   32),
       {},
       0,
       "",
       {"\x8Fl|AL"}},
      {"a German export, no flags",
       "\xEF\xBB\xBFKlasse;Nachname;Vorname;Benutzername\r\n7b;M\xC3\xBCller;J\xC3\xBCrgen;"
       "muellerj\r\n",
       {},
       0,
       "",
       {"M\x81ller, J\x81rgen|MUELLERJ"}},
      {"a Polish export, no flags: a letter code page 437 lacks, and one lost before",
       "Nazwisko;Imi\xC4\x99;Login\r\nW\xC3\xB3jcik;\xC5\x81ukasz;wojcikl\r\nNowak;?ucja;"
       "nowakl\r\n",
       {},
       0,
       "netshell: CSV: line 2: 'W\xC3\xB3jcik, \xC5\x81ukasz' is stored as 'W\xC3\xB3jcik, "
       "Lukasz' (code page 437 has no '\xC5\x81')\n"
       "netshell: CSV: line 3: 'Nowak, ?ucja': letters probably lost before export ('?' stands "
       "where a letter was; --strict refuses it)\n",
       {"W\xA2jcik, Lukasz|WOJCIKL", "Nowak, ?ucja|NOWAKL"}},
      {"two name columns, last name then first name",
       "Vorname;Nachname;Login\r\nAnna;Berg;berga\r\n",
       {"--name-column", "Nachname", "--name-column", "Vorname"},
       0,
       "",
       {"Berg, Anna|BERGA"}},
      {"only a last name column: stored, with a warning",
       "Last Name,User ID\r\nBerg,berga\r\n",
       {},
       0,
       "netshell: CSV: the header row (line 1) has a Last Name column but no first name column: "
       "only last names are stored (give --name-column twice, last name then first name)\n",
       {"Berg|BERGA"}},
      {"a name cut to 25 characters: a warning",
       "Name,User ID\r\nAbcdefghijklmnopqrstuvwxyz0123,long\r\n",
       {},
       0,
       "netshell: CSV: line 2: the name is cut to 25 characters: Abcdefghijklmnopqrstuvwxy\n",
       {"Abcdefghijklmnopqrstuvwxy|LONG"}},
      {"non-breaking spaces in a name: plain blanks",
       "Name,User ID\r\nAnn\xC2\xA0Marie\xC2\xA0O'Neil,oneila\r\n",
       {},
       0,
       "",
       {"Ann Marie O'Neil|ONEILA"}},
      {"a user ID of ten characters",
       "Name,User ID\r\nAl,student001\r\n",
       {},
       0,
       "",
       {"Al|STUDENT001"}},
      {"643 students, one more than a student file holds",
       many,
       {},
       1,
       "netshell: 'CSV': the roster has 643 students, more than the 642 a student file holds\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    classroom::Workstation station;
    station.WriteFile("roster.csv", c.csv);
    station.Start();
    std::vector<std::string> words = {"import", "CLASS1", station.Host("roster.csv"), "--title",
                                      "Biology"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const ImportRun run = Import(words);
    EXPECT_EQ(run.status, c.status);
    // The path is known only once the workstation exists, so it is put in here. The first pass
    // takes CSV before a colon, the second CSV in single quotes. A plain replacement of CSV would
    // also change the hint's "CSV" and "CSV UTF-8", which are part of the message. Both loops end
    // because the inserted path has its "csv" in small letters.
    std::string errors = c.errors;
    for (size_t at = errors.find("CSV:"); at != std::string::npos; at = errors.find("CSV:", at))
      errors.replace(at, 3, station.Host("roster.csv"));
    for (size_t at = errors.find("'CSV'"); at != std::string::npos; at = errors.find("'CSV'", at))
      errors.replace(at + 1, 3, station.Host("roster.csv"));
    EXPECT_EQ(run.errors, errors);
    // For a refused roster the expected list is empty, so this also checks that no complete
    // student record was written.
    EXPECT_EQ(StudentsIn(station.Read("sys/CLASSES/CLASS1.STU")), c.stored);
  }
}

}  // namespace
