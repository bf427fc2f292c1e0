// netshell class handout, collect and status on the demo classroom, run
// as the teacher runs them (in the teacher's folder, with the demo's
// settings): what each prints, its exit status, and what is on disk after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/dos_alias.h"
#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

#if defined(NETSHELL_PROGRAM) && defined(PROJECT_SOURCE)

namespace fs = std::filesystem;

// The class's home directories on the host, relative to the temporary folder. It ends in a slash,
// so a home's padded name, such as ADAMSG__.__, can follow directly.
constexpr const char* kHomes = "server/sys/CLASSES/CLASS1/";
// A time with even seconds, which a DOS time word holds exactly.
constexpr time_t kTeacherFileTime = 1262401446;  // 2010-01-02, 03:04:06 UTC

// Gives each test its own copy of the demo classroom in a temporary folder, so a test may delete
// homes or change work freely. Names handed to the helpers are relative to that folder; Path makes
// the full host path for the file calls and for arguments such as --into.
class ClassCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyDemoClassroom(dir, PROJECT_SOURCE);
    dir.WriteFile("teacher/QUIZ2.TXT", "Quiz 2: name three rivers.\r\n");
    // Both teacher's files get one known time, so a copy that kept its date can be told from one
    // dated when it was written.
    Stamp("teacher/QUIZ2.TXT");
    Stamp("teacher/LAB1.TXT");
  }

  // Runs the program without a terminal and returns its output with the exit status. The progress
  // line needs a terminal, so the test for it starts a Session instead.
  PlainRun Netshell(std::vector<std::string> arguments) {
    return RunWithoutTerminal(ProgramOnWorkstation(dir, NETSHELL_PROGRAM, std::move(arguments)),
                              "");
  }
  std::string Path(const std::string& relative) const { return dir.Path() + "/" + relative; }
  std::string Read(const std::string& relative) const { return dir.ReadFile(relative); }
  void Stamp(const std::string& relative) const {
    // utimensat takes the access time first and the modification time second; both are set, with
    // no fraction of a second.
    struct timespec times[2] = {{kTeacherFileTime, 0}, {kTeacherFileTime, 0}};
    utimensat(AT_FDCWD, Path(relative).c_str(), times, 0);
  }
  time_t ModifiedAt(const std::string& relative) const {
    struct stat info {};
    // A file that is not there gives 0, which cannot equal kTeacherFileTime, so a missing copy
    // fails a date check.
    return stat(Path(relative).c_str(), &info) == 0 ? info.st_mtime : 0;
  }
  // Every file and folder below the workstation with its bytes and time.
  std::map<std::string, std::string> Tree() const {
    // Sorted by path, so two trees compare equal whatever order the host lists its folders in.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      const std::string relative = fs::relative(entry.path(), dir.Path()).string();
      // A folder is entered without its time. Two trees therefore differ when a file or folder
      // appears or goes, or when a file's bytes or time change, but not when only a folder's time
      // does.
      tree[relative] = entry.is_directory()
                           ? std::string("(folder)")
                           : Read(relative) + "@" + std::to_string(ModifiedAt(relative));
    }
    return tree;
  }

  TempDir dir;
};

// Looks for the text anywhere in the output. An expected text that ends in a line feed also fixes
// the end of its line, so nothing may follow the last count there.
bool Holds(const PlainRun& run, const std::string& text) {
  return run.output.find(text) != std::string::npos;
}

TEST_F(ClassCopy, HandoutCopiesWithDatesSkipsWhatIsThereAndReportsAMissingHome) {
  // BAKERT has a LAB1.TXT of his own already; DAWSONM's home is gone.
  const std::string bakers_lab = Read(std::string(kHomes) + "BAKERT__.__/LAB1.TXT");
  // Without a file of his own, BAKERT would be no case for skipping and the later comparison would
  // prove nothing.
  ASSERT_FALSE(bakers_lab.empty());
  fs::remove_all(Path(std::string(kHomes) + "DAWSONM_.__"));
  const std::vector<std::string> command = {"class",
                                            "handout",
                                            "CLASS1",
                                            "LAB1.TXT",
                                            "QUIZ2.TXT",
                                            "--students",
                                            "ADAMSG,BAKERT,CHENL,DAWSONM"};
  PlainRun run = Netshell(command);
  ASSERT_TRUE(run.status.finished);
  // One failed copy is enough for status 1, although the other students got their files. A skipped
  // file is no failure.
  EXPECT_EQ(run.status.code, 1) << run.output;
  // Of the four students, ADAMSG and CHENL get the file, BAKERT has one and DAWSONM has no home:
  // 2, 1 and 1. QUIZ2.TXT is new to everyone, so it counts 3, 0 and 1, and the two failures add up
  // to the total in the last message.
  EXPECT_TRUE(Holds(run, "LAB1.TXT: 2 copied, 1 skipped, 1 failed\n")) << run.output;
  EXPECT_TRUE(Holds(run, "skipped  BAKERT (Baker, Thomas): has LAB1.TXT already")) << run.output;
  EXPECT_TRUE(Holds(run, "failed   DAWSONM (Dawson, Michael): no home directory")) << run.output;
  EXPECT_TRUE(Holds(run, "QUIZ2.TXT: 3 copied, 0 skipped, 1 failed\n")) << run.output;
  EXPECT_TRUE(Holds(run, "netshell: 2 copies failed")) << run.output;
  for (const char* home : {"ADAMSG__.__", "BAKERT__.__", "CHENL___.__"}) {
    SCOPED_TRACE(home);
    const std::string quiz = std::string(kHomes) + home + "/QUIZ2.TXT";
    EXPECT_EQ(Read(quiz), Read("teacher/QUIZ2.TXT"));
    EXPECT_EQ(ModifiedAt(quiz), kTeacherFileTime);
  }
  EXPECT_EQ(Read(std::string(kHomes) + "BAKERT__.__/LAB1.TXT"), bakers_lab);
  EXPECT_EQ(Read(std::string(kHomes) + "ADAMSG__.__/LAB1.TXT"), Read("teacher/LAB1.TXT"));
  // A missing home is reported and not made, since making it would hide that the student has no
  // place on the server.
  EXPECT_FALSE(fs::exists(Path(std::string(kHomes) + "DAWSONM_.__")));

  // With --existing overwrite, BAKERT's own LAB1.TXT is replaced too.
  std::vector<std::string> again = command;
  again.insert(again.end(), {"--existing", "overwrite"});
  run = Netshell(again);
  // Three this time: BAKERT's own file is replaced, and so are the copies that ADAMSG and CHENL
  // got in the first run.
  EXPECT_TRUE(Holds(run, "LAB1.TXT: 3 copied, 0 skipped, 1 failed\n")) << run.output;
  EXPECT_EQ(Read(std::string(kHomes) + "BAKERT__.__/LAB1.TXT"), Read("teacher/LAB1.TXT"));
  EXPECT_EQ(ModifiedAt(std::string(kHomes) + "BAKERT__.__/LAB1.TXT"), kTeacherFileTime);

  // --json says the same per file.
  run = Netshell(
      {"--json", "class", "handout", "CLASS1", "LAB1.TXT", "--students", "BAKERT,DAWSONM"});
  EXPECT_EQ(run.status.code, 1) << run.output;
  // BAKERT is skipped again because the run above left LAB1.TXT in his home and this command does
  // not ask to overwrite. The expected text stops inside the reason, so the rest of its wording is
  // left open.
  EXPECT_TRUE(Holds(run, "{\"file\": \"LAB1.TXT\", \"source\": \"LAB1.TXT\", \"bytes\": " +
                             std::to_string(Read("teacher/LAB1.TXT").size()) +
                             ", \"copied\": [], \"skipped\": [\"BAKERT\"], \"failed\": "
                             "[{\"user_id\": \"DAWSONM\", \"reason\": \"no home directory "))
      << run.output;
}

// A file keeps its own name in the homes, long, in any case, with blanks
// and letters outside ASCII; a name no file may take is refused and shown
// safely.
TEST_F(ClassCopy, AFileKeepsItsNameOrIsRefusedWithItsNameShownSafely) {
  struct Case {
    std::string host;       // the teacher's file
    std::string home_name;  // what the student gets ("": nothing)
    std::string shown;      // what the report says
    off_t size = 0;         // a sparse file of this size instead of "work"
  } cases[] = {
      {"lab2.txt", "lab2.txt", "lab2.txt: 1 copied, 0 skipped, 0 failed\n"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt: 1 copied"},
      {"Lab report.txt", "Lab report.txt", "Lab report.txt: 1 copied"},
      {"Worksheet 2 - Photosynthesis.docx", "Worksheet 2 - Photosynthesis.docx",
       "Worksheet 2 - Photosynthesis.docx: 1 copied"},
      {"x\x1B[2J.txt", "", "x\\x1B[2J.txt: refused, its name cannot be written in a home"},
      {"huge.bin", "",
       "huge.bin: refused, 4294967296 bytes (4.3 GB), more than a DOS file can hold (4 GiB - 1)\n",
       off_t{1} << 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    dir.WriteFile("teacher/" + c.host, "work");
    if (c.size != 0) {
      ASSERT_EQ(truncate(Path("teacher/" + c.host).c_str(), c.size), 0);
    }
    const PlainRun run = Netshell({"class", "handout", "CLASS1", c.host, "--students", "ADAMSG"});
    EXPECT_EQ(run.status.code, c.home_name.empty() ? 1 : 0) << run.output;
    EXPECT_TRUE(Holds(run, c.shown)) << run.output;
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << run.output;
    if (!c.home_name.empty()) {
      EXPECT_EQ(Read(std::string(kHomes) + "ADAMSG__.__/" + c.home_name), "work");
    }
  }
  // Nothing refused reached the home under any name.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path(std::string(kHomes) + "ADAMSG__.__")))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"caf\xC3\xA9.txt", "ESSAY.TXT", "Lab report.txt",
                                          "Worksheet 2 - Photosynthesis.docx", "lab2.txt"}));
}

// No --students here, so the runs cover the whole class, with the home that has just been removed
// among them.
TEST_F(ClassCopy, DryRunSaysWhatWouldHappenAndWritesNothing) {
  fs::remove_all(Path(std::string(kHomes) + "DAWSONM_.__"));
  for (const char* existing : {"skip", "overwrite"}) {
    SCOPED_TRACE(existing);
    // Taken after the home is removed, so that the test's own change does not count as one made by
    // the program.
    const auto before = Tree();
    const PlainRun run = Netshell({"class", "handout", "CLASS1", "LAB1.TXT", "QUIZ2.TXT",
                                   "--dry-run", "--existing", existing});
    EXPECT_EQ(run.status.code, 1) << run.output;  // DAWSONM's copies would fail
    EXPECT_TRUE(Holds(run, "copy     ADAMSG (Adams, Grace)")) << run.output;
    // BAKERT alone tells the two modes apart: he has a LAB1.TXT, so the plan either leaves it or
    // replaces it.
    EXPECT_TRUE(Holds(run, std::string(existing) == "skip"
                               ? "skipped  BAKERT (Baker, Thomas): has LAB1.TXT already"
                               : "replace  BAKERT (Baker, Thomas)"))
        << run.output;
    EXPECT_TRUE(Holds(run, "failed   DAWSONM (Dawson, Michael): no home directory")) << run.output;
    EXPECT_TRUE(Holds(run, "Nothing was written (--dry-run).")) << run.output;
    EXPECT_EQ(Tree(), before);
  }
  // A collection's dry run makes no folder either, new or already there.
  fs::create_directories(Path("work/ADAMSG"));
  // A new snapshot, because the folders just made are not in the earlier ones.
  const auto before = Tree();
  const PlainRun run =
      Netshell({"class", "collect", "CLASS1", "*.TXT", "--into", Path("work"), "--dry-run"});
  EXPECT_EQ(run.status.code, 1) << run.output;  // DAWSONM and QUINNR have no home
  // The line feed after ESSAY.TXT shows that the pattern found nothing else in this home.
  EXPECT_TRUE(Holds(run, "ADAMSG (Adams, Grace): ESSAY.TXT\n")) << run.output;
  EXPECT_TRUE(Holds(run, "files would be copied into")) << run.output;
  EXPECT_EQ(Tree(), before);
}

TEST_F(ClassCopy, BadArgumentsGetAClearMessageAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"class", "handout", "CLASS1"}, "class handout takes the class name and the files"},
      {{"class", "handout", "CLASS1", "LAB1.TXT", "--students", "ADAMSG,NOSUCH"},
       "the class CLASS1 has no student with the user ID 'NOSUCH'"},
      {{"class", "handout", "CLASS1", "LAB1.TXT", "--students", "ADAMSG,"},
       "--students takes user IDs separated by commas"},
      {{"class", "handout", "CLASS1", "LAB1.TXT", "--existing", "keep"},
       "--existing takes skip or overwrite, not 'keep'"},
      {{"class", "status", "CLASS1", "LAB1.TXT", "--dry-run"},
       "class status has no option '--dry-run'"},
      {{"class", "collect", "CLASS1", "*.TXT"}, "class collect needs --into DIR"},
      {{"class", "collect", "CLASS1", "..\\*.TXT", "--into", "x"},
       "a pattern is one file name with ? and * (QUIZ?.*), not '..\\*.TXT'"},
  };
  const auto before = Tree();
  for (const Case& c : cases) {
    const PlainRun run = Netshell(c.arguments);
    EXPECT_EQ(run.status.code, 2) << c.message << "\n" << run.output;
    EXPECT_TRUE(Holds(run, "netshell: " + c.message)) << run.output;
  }
  EXPECT_EQ(Tree(), before);
}

TEST_F(ClassCopy, CollectKeepsEachStudentsWorkApartAndNeverOverwrites) {
  dir.WriteFile(std::string(kHomes) + "ADAMSG__.__/QUIZ2.TXT", "Adams: Nile, Rhine, Volga");
  dir.WriteFile(std::string(kHomes) + "BAKERT__.__/QUIZ2.TXT", "Baker: Thames");
  Stamp(std::string(kHomes) + "BAKERT__.__/QUIZ2.TXT");
  const std::vector<std::string> command = {
      "class",  "collect",    "CLASS1",     "QUIZ?.*",
      "--into", Path("work"), "--students", "ADAMSG,BAKERT,CHENL"};
  PlainRun run = Netshell(command);
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(Read("work/ADAMSG/QUIZ2.TXT"), "Adams: Nile, Rhine, Volga");
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT"), "Baker: Thames");
  EXPECT_EQ(ModifiedAt("work/BAKERT/QUIZ2.TXT"), kTeacherFileTime);
  EXPECT_FALSE(fs::exists(Path("work/CHENL")));
  EXPECT_TRUE(Holds(run, "ADAMSG (Adams, Grace): QUIZ2.TXT\n")) << run.output;
  EXPECT_TRUE(Holds(run, "CHENL (Chen, Lily): nothing\n")) << run.output;
  EXPECT_TRUE(Holds(run, "1 handed in nothing: CHENL.")) << run.output;

  // Again with nothing changed: what was collected is kept.
  run = Netshell(command);
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_TRUE(Holds(run,
                    "BAKERT (Baker, Thomas): nothing new; kept the copy already collected "
                    "of QUIZ2.TXT"))
      << run.output;

  // Both students save again; the collection keeps what it has and says
  // that a newer version is there and how to take it.
  dir.WriteFile(std::string(kHomes) + "ADAMSG__.__/QUIZ2.TXT", "Adams, later");
  dir.WriteFile(std::string(kHomes) + "BAKERT__.__/QUIZ2.TXT", "Baker, later");
  run = Netshell(command);
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(Read("work/ADAMSG/QUIZ2.TXT"), "Adams: Nile, Rhine, Volga");
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT"), "Baker: Thames");
  EXPECT_TRUE(Holds(run,
                    "BAKERT (Baker, Thomas): nothing new; newer version not taken (--update "
                    "takes it): QUIZ2.TXT"))
      << run.output;

  // --update takes it and keeps the earlier copy beside it, numbered as
  // cp --backup=numbered numbers them; the next update numbers on.
  std::vector<std::string> update = command;
  update.push_back("--update");
  run = Netshell(update);
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_TRUE(Holds(run,
                    "BAKERT (Baker, Thomas): QUIZ2.TXT: newer version taken (earlier kept as "
                    "QUIZ2.TXT.~1~)"))
      << run.output;
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT"), "Baker, later");
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT.~1~"), "Baker: Thames");
  dir.WriteFile(std::string(kHomes) + "BAKERT__.__/QUIZ2.TXT", "Baker, last");
  run = Netshell(update);
  EXPECT_TRUE(Holds(run, "(earlier kept as QUIZ2.TXT.~2~)")) << run.output;
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT"), "Baker, last");
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT.~2~"), "Baker, later");
  EXPECT_EQ(Read("work/BAKERT/QUIZ2.TXT.~1~"), "Baker: Thames");
}

// Under the host's limit on a file's size (ulimit -f), a copy past it is a
// short write, reported as a full disk with nothing kept; netshell lives on
// to write its whole report (SIGXFSZ would end it with none).
TEST_F(ClassCopy, AFileSizeLimitIsAFullDiskAndTheReportStaysWhole) {
  dir.WriteFile(std::string(kHomes) + "ADAMSG__.__/BIG.DAT", std::string(200000, 'b'));
  dir.WriteFile(std::string(kHomes) + "BAKERT__.__/BIG.DAT", "small");
  PlainRun run = RunWithoutTerminal(
      ProgramOnWorkstation(
          dir, "/bin/sh",
          {"-c", "ulimit -f 64 && exec \"$0\" \"$@\"", NETSHELL_PROGRAM, "--json", "class",
           "collect", "CLASS1", "BIG.DAT", "--into", Path("work"), "--students", "ADAMSG,BAKERT"}),
      "");
  ASSERT_TRUE(run.status.finished);
  EXPECT_EQ(run.status.code, 1) << run.output;
  EXPECT_TRUE(Holds(run, "\"failed\": [\"BIG.DAT: the disk is full\"]")) << run.output;
  EXPECT_TRUE(Holds(run, "\"handed_in_nothing\": []}\n")) << run.output;
  EXPECT_FALSE(fs::exists(Path("work/ADAMSG/BIG.DAT")));
  EXPECT_EQ(Read("work/BAKERT/BIG.DAT"), "small");
}

// A long name is collected under its own name, found by a pattern that
// matches it or its alias; a neighbour that comes meanwhile lands beside
// it, and the copy collected before is that same file's.
TEST_F(ClassCopy, ACollectionAgainFindsEachLongNameUnderItsOwnName) {
  const std::string home = std::string(kHomes) + "ADAMSG__.__/";
  dir.WriteFile(home + "report_beta.txt", "beta");
  const std::string alpha_alias = DosAliasOf("report_alpha.txt");
  const std::vector<std::string> command = {"class",  "collect",    "CLASS1",     "*.TXT",
                                            "--into", Path("work"), "--students", "ADAMSG"};
  PlainRun run = Netshell(command);
  ASSERT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(Read("work/ADAMSG/report_beta.txt"), "beta");
  dir.WriteFile(home + "report_alpha.txt", "alpha");  // sorts first
  run = Netshell(command);
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(Read("work/ADAMSG/report_beta.txt"), "beta");
  EXPECT_EQ(Read("work/ADAMSG/report_alpha.txt"), "alpha");
  EXPECT_FALSE(Holds(run, "newer version")) << run.output;
  // Its alias as the pattern finds it too.
  fs::remove_all(Path("work"));
  run = Netshell(
      {"class", "collect", "CLASS1", alpha_alias, "--into", Path("work"), "--students", "ADAMSG"});
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(Read("work/ADAMSG/report_alpha.txt"), "alpha");
}

// A file where the collection's folder, or a student's folder in it, should
// be is named as that, not as a path that does not exist; it stays as it was.
TEST_F(ClassCopy, CollectNamesAFileInTheWayOfItsFolder) {
  dir.WriteFile("inbox-file", "not a folder");
  // Writing this file also makes the folder work, so in the second case --into itself is good and
  // only the student's folder is blocked.
  dir.WriteFile("work/ADAMSG", "not a folder either");
  // In the first case the whole collection has nowhere to go, so the message is the program's own.
  // In the second it stands on the student's line, as the failure of that one student.
  const struct {
    std::string into;
    std::string message;
  } cases[] = {
      {Path("inbox-file"), "netshell: cannot make the folder '" + Path("inbox-file") +
                               "': a file of that name is in the way\n"},
      {Path("work"), "ADAMSG (Adams, Grace): failed, cannot make the folder '" +
                         Path("work/ADAMSG") + "': a file of that name is in the way\n"},
  };
  for (const auto& c : cases) {
    const PlainRun run =
        Netshell({"class", "collect", "CLASS1", "*.TXT", "--into", c.into, "--students", "ADAMSG"});
    // Status 1 and not 2: the arguments are well formed, and it is the disk that stands in the
    // way.
    EXPECT_EQ(run.status.code, 1) << run.output;
    EXPECT_TRUE(Holds(run, c.message)) << run.output;
  }
  EXPECT_EQ(Read("inbox-file"), "not a folder");
  EXPECT_EQ(Read("work/ADAMSG"), "not a folder either");
}

// Status by the record and the bytes: ADAMSG changed LAB1.TXT (same
// length, other bytes) and deleted QUIZ2.TXT, CHENL left both as handed
// out, and BAKERT was given neither (his own LAB1.TXT is not the
// teacher's); in the table, CSV and JSON.
TEST_F(ClassCopy, StatusTellsChangedDeletedUntouchedAndNeverGivenInEveryForm) {
  const PlainRun handed = Netshell({"class", "handout", "CLASS1", "LAB1.TXT", "QUIZ2.TXT",
                                    "--students", "ADAMSG,CHENL", "--existing", "overwrite"});
  ASSERT_EQ(handed.status.code, 0) << handed.output;
  std::string lab = Read("teacher/LAB1.TXT");
  lab[0] = lab[0] == 'x' ? 'y' : 'x';
  dir.WriteFile(std::string(kHomes) + "ADAMSG__.__/LAB1.TXT", lab);
  Stamp(std::string(kHomes) + "ADAMSG__.__/LAB1.TXT");
  fs::remove(Path(std::string(kHomes) + "ADAMSG__.__/QUIZ2.TXT"));
  const std::string size = std::to_string(lab.size());
  struct Form {
    std::vector<std::string> options;
    std::vector<std::string> shown;
  } forms[] = {
      {{},
       {"ADAMSG      Adams, Grace               LAB1.TXT      changed  2010-01-02 ",
        "ADAMSG      Adams, Grace               QUIZ2.TXT     deleted\n",
        "BAKERT      Baker, Thomas              QUIZ2.TXT     missing\n",
        "CHENL       Chen, Lily                 LAB1.TXT      untouched\n",
        "BAKERT      Baker, Thomas              LAB1.TXT      changed  ",
        "2 changed, 2 untouched, 1 deleted, 1 never given"}},
      {{"--csv"},
       {"user_id,name,file,state,date,size\r\n",
        "ADAMSG,\"Adams, Grace\",LAB1.TXT,changed,2010-01-02 ",
        "ADAMSG,\"Adams, Grace\",QUIZ2.TXT,deleted,,\r\n",
        "CHENL,\"Chen, Lily\",LAB1.TXT,untouched,"}},
      {{"--json"},
       {"{\"user_id\": \"ADAMSG\", \"name\": \"Adams, Grace\", \"file\": \"LAB1.TXT\", "
        "\"state\": \"changed\", \"date\": \"2010-01-02 ",
        ":04:06\", \"size\": " + size + "}",
        "\"file\": \"QUIZ2.TXT\", \"state\": \"deleted\", \"date\": null, \"size\": null}",
        "\"user_id\": \"CHENL\", \"name\": \"Chen, Lily\", \"file\": \"LAB1.TXT\", "
        "\"state\": \"untouched\"",
        "\"summary\": {\"changed\": 2, \"late\": null, \"untouched\": 2, \"deleted\": 1, "
        "\"never_given\": 1"}},
  };
  for (const Form& form : forms) {
    std::vector<std::string> command = {
        "class", "status", "CLASS1", "LAB1.TXT", "QUIZ2.TXT", "--students", "ADAMSG,BAKERT,CHENL"};
    command.insert(command.end(), form.options.begin(), form.options.end());
    const PlainRun run = Netshell(command);
    EXPECT_EQ(run.status.code, 0) << run.output;
    for (const std::string& shown : form.shown)
      EXPECT_TRUE(Holds(run, shown))
          << (form.options.empty() ? "table" : form.options[0]) << ": " << shown << "\n"
          << run.output;
  }
}

TEST_F(ClassCopy, TheProgressLineShowsOnATerminalOnly) {
  // With overwrite each of the three runs below copies the file to all three students again.
  // Without it the later ones would skip, and "3 copied" would not hold for the quiet run.
  const std::vector<std::string> command = {
      "class",      "handout",   "CLASS1",     "LAB1.TXT",
      "--existing", "overwrite", "--students", "ADAMSG,BAKERT,CHENL"};
  std::string error;
  std::unique_ptr<Session> session =
      Session::Launch(ProgramOnWorkstation(dir, NETSHELL_PROGRAM, command), &error);
  ASSERT_TRUE(session) << error;
  // The program must have ended before the transcript is read, so that the report and the last
  // clearing of the line are in it.
  const ExitStatus status = session->WaitExit();
  ASSERT_TRUE(status.finished);
  EXPECT_EQ(status.code, 0) << session->Transcript();
  const std::string& shown = session->Transcript();
  const size_t line = shown.find(" of 3 students, ");
  EXPECT_NE(line, std::string::npos) << shown;
  // Drawn in place and cleared before the report.
  EXPECT_NE(shown.find("\r\x1B[K", line), std::string::npos) << shown;
  EXPECT_LT(shown.rfind("\r\x1B[K"), shown.find("LAB1.TXT: 3 copied")) << shown;

  // Not in a pipe, and not with --quiet on a terminal.
  const PlainRun piped = Netshell(command);
  EXPECT_EQ(piped.output.find("students, "), std::string::npos) << piped.output;
  std::vector<std::string> quiet = command;
  quiet.push_back("--quiet");
  session = Session::Launch(ProgramOnWorkstation(dir, NETSHELL_PROGRAM, quiet), &error);
  ASSERT_TRUE(session) << error;
  ASSERT_TRUE(session->WaitExit().finished);
  EXPECT_EQ(session->Transcript().find("students, "), std::string::npos) << session->Transcript();
  // --quiet drops the progress line only; the report itself is still printed.
  EXPECT_NE(session->Transcript().find("LAB1.TXT: 3 copied"), std::string::npos);
}

#endif

}  // namespace
}  // namespace e2e
