// The teacher's whole loop from the command line, in the test's process:
// a long-named worksheet handed out, changed by one student, told apart by
// status and collected by its long name; patterns with letters outside
// ASCII; deleted against never given; untouched copies not collected;
// content, not dates, deciding; a due time one minute past; marked work
// returned over nothing of the students'; the record of hand-outs read
// past a damaged line, and written by many at once without a line lost;
// and a share that is gone named as such.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "class_run.h"
#include "distribution/classroom.h"
#include "platform/terminal/headless.h"
#include "private_share.h"
#include "tools/output.h"

namespace {

namespace fs = std::filesystem;

// The spaces and the length take this name past the 8.3 form of DOS, so each test that uses it
// also checks that long names survive copying, reporting and collecting.
constexpr const char* kWorksheet = "Worksheet 2 - Photosynthesis.docx";
// Relative to the station's folder and ending in a slash, so a home's name can be appended
// directly.
constexpr const char* kHomes = "sys/CLASSES/CLASS1/";
// 2024-03-15 14:00:00 local: the due time of the tests.
constexpr const char* kDue = "2024-03-15 14:00";

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// std::tm counts years from 1900 and months from 0, hence the two subtractions. With tm_isdst at
// -1, mktime itself works out whether daylight saving applies on that date. The result is local
// time, so the clock times expected in the output hold in whatever zone the tests run.
time_t Local(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// GoogleTest builds a new fixture for each TEST_F, so no home, inbox or record of hand-outs
// carries over from one test to the next. Every test starts with the same three students and empty
// homes.
class ClassLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Adams, Grace", "ADAMSG") +
                                                    StudentLine("Baker, Tom", "BAKERT") +
                                                    StudentLine("Chen, Lily", "CHENL"));
    station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Biology^\r\n");
    // A home is named by the user id filled up with underscores to eight characters, then ".__":
    // ADAMSG takes two underscores, CHENL three. Tests must pass Home() this full form, while
    // --students takes the bare id.
    for (const char* home : {"ADAMSG__.__", "BAKERT__.__", "CHENL___.__"})
      station.MakeFolder(std::string(kHomes) + home);
    station.WriteFile(std::string("teacher/") + kWorksheet, "Photosynthesis: explain.\r\n");
    station.Start();
  }
  // The path is relative to the station's folder, as station.Read, station.WriteFile and Stamp
  // take it. Direct calls into std::filesystem need it passed through station.Host first.
  std::string Home(const std::string& home, const std::string& name) const {
    return std::string(kHomes) + home + "/" + name;
  }
  // Unlike Home(), this gives the full host path, because it is handed to the commands as an
  // argument.
  std::string Teacher(const std::string& name) const { return station.Host("teacher/" + name); }
  // Sets access and modification time alike, to the whole second. Call it after WriteFile, since
  // writing moves the modification time to the present. A failed ASSERT here leaves only this
  // helper; the calling test runs on, though it is marked as failed.
  void Stamp(const std::string& relative, time_t when) const {
    const struct timespec stamps[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, station.Host(relative).c_str(), stamps, 0), 0) << relative;
  }
  time_t ModifiedAt(const std::string& relative) const {
    struct stat info {};
    return stat(station.Host(relative).c_str(), &info) == 0 ? info.st_mtime : 0;
  }
  ClassRun HandOut(const std::string& name, const std::string& students = "ADAMSG,BAKERT,CHENL") {
    return RunClass({"handout", "CLASS1", Teacher(name), "--students", students});
  }
  classroom::Workstation station;
};

TEST_F(ClassLoop, ALongNamedWorksheetHandedOutChangedByOneStudentToldApartAndCollected) {
  const ClassRun handed = HandOut(kWorksheet);
  // An ASSERT, because none of the later steps would mean anything without the three copies in
  // place.
  ASSERT_EQ(handed.status, netshell::kExitOk) << handed.out << handed.errors;
  EXPECT_TRUE(Holds(handed.out, std::string(kWorksheet) + ": 3 copied, 0 skipped, 0 failed"))
      << handed.out;
  for (const char* home : {"ADAMSG__.__", "BAKERT__.__", "CHENL___.__"})
    EXPECT_EQ(station.Read(Home(home, kWorksheet)), "Photosynthesis: explain.\r\n") << home;
  // Only Baker's copy gets other bytes; the other two stay exactly as handed out and must be told
  // apart from his below.
  station.WriteFile(Home("BAKERT__.__", kWorksheet), "Photosynthesis: light makes sugar.\r\n");

  const ClassRun status = RunClass({"status", "CLASS1", Teacher(kWorksheet)});
  // The spacing is part of the check: names are padded, so the file name starts in the same column
  // in every row. The line break right after "untouched" shows that such a row ends there, while a
  // changed row goes on with its date and size.
  EXPECT_TRUE(Holds(status.out, "ADAMSG      Adams, Grace               " +
                                    std::string(kWorksheet) + "  untouched\n"))
      << status.out;
  EXPECT_TRUE(Holds(status.out, "BAKERT      Baker, Tom                 " +
                                    std::string(kWorksheet) + "  changed  "))
      << status.out;
  EXPECT_TRUE(Holds(status.out, "1 changed, 2 untouched, 0 deleted, 0 never given.\n"))
      << status.out;

  const ClassRun collect =
      RunClass({"collect", "CLASS1", "*.docx", "--into", station.Host("inbox")});
  EXPECT_EQ(collect.status, netshell::kExitOk) << collect.out << collect.errors;
  // Collected files land in a folder named by the bare user id, not by the padded name of the
  // home.
  EXPECT_EQ(station.Read("inbox/BAKERT/" + std::string(kWorksheet)),
            "Photosynthesis: light makes sugar.\r\n");
  // A student with nothing to collect gets no empty folder either.
  EXPECT_FALSE(fs::exists(station.Host("inbox/ADAMSG")));
  EXPECT_TRUE(Holds(collect.out,
                    "ADAMSG (Adams, Grace): nothing new; untouched since handed out, "
                    "not collected: " +
                        std::string(kWorksheet)))
      << collect.out;
  // Adams and Chen are counted twice on purpose: their two files as untouched, and they themselves
  // among the students who handed in nothing.
  EXPECT_TRUE(Holds(collect.out, "1 file copied into '" + station.Host("inbox") +
                                     "' from 1 student; 2 untouched, not collected; 2 handed in "
                                     "nothing: ADAMSG CHENL.\n"))
      << collect.out;
  // --include-untouched takes them too.
  const ClassRun all = RunClass(
      {"collect", "CLASS1", "*.docx", "--into", station.Host("all"), "--include-untouched"});
  // This run collects into a folder of its own, so Baker's copy already in the inbox has no
  // bearing on it.
  EXPECT_EQ(station.Files("all"), (std::vector<std::string>{"ADAMSG", "BAKERT", "CHENL"}));
  EXPECT_EQ(station.Read("all/ADAMSG/" + std::string(kWorksheet)), "Photosynthesis: explain.\r\n");
}

// A pattern with a letter outside ASCII finds the file as the host spells
// it, whatever the case of either; overlapping patterns name it once.
TEST_F(ClassLoop, PatternsWithLettersOutsideAsciiAndOverlappingPatterns) {
  // The bytes C3 96 and C3 B6 are the capital and small o with umlaut in UTF-8. A hex escape
  // swallows all hex digits that follow it, so in such a literal the next character must not be
  // 0-9 or A-F; the S here ends it properly.
  station.WriteFile(Home("ADAMSG__.__", "B\xC3\x96SE.TXT"), "Adams's villain");
  station.WriteFile(Home("BAKERT__.__", "b\xC3\xB6se geister.txt"), "Baker's ghosts");
  // The first set spells the name out, the second uses a wildcard after the letter, and the third
  // matches Adams's file with all three of its patterns. In B?SE.TXT the question mark stands for
  // one letter that takes two bytes.
  for (const std::vector<std::string>& patterns :
       {std::vector<std::string>{"B\xC3\x96SE.TXT"}, std::vector<std::string>{"B\xC3\x96*.*"},
        std::vector<std::string>{"b\xC3\xB6*.txt", "*.TXT", "B?SE.TXT"}}) {
    SCOPED_TRACE(patterns[0]);
    // Without this the second round would find the first round's copies in place, keep them, and
    // list nothing as copied.
    fs::remove_all(station.Host("inbox"));
    netshell::Words words = {"collect", "CLASS1"};
    words.insert(words.end(), patterns.begin(), patterns.end());
    words.insert(words.end(), {"--into", station.Host("inbox")});
    const ClassRun json = RunClass(words, true);
    EXPECT_EQ(json.status, netshell::kExitOk) << json.out << json.errors;
    EXPECT_EQ(station.Read("inbox/ADAMSG/B\xC3\x96SE.TXT"), "Adams's villain");
    // The bracket straight after the name proves that the file is listed once, also in the round
    // where three patterns match it.
    EXPECT_TRUE(Holds(json.out, "\"copied\": [\"B\xC3\x96SE.TXT\"]")) << json.out;
    if (patterns.size() > 1) {
      EXPECT_TRUE(Holds(json.out, "\"copied\": [\"b\xC3\xB6se geister.txt\"]")) << json.out;
    }
  }
}

TEST_F(ClassLoop, DeletedIsToldFromNeverGiven) {
  station.WriteFile("teacher/QUIZ2.TXT", "Quiz 2");
  ASSERT_EQ(HandOut("QUIZ2.TXT", "ADAMSG,BAKERT").status, netshell::kExitOk);
  // Now neither Adams nor Chen has the file in the home. Only the record of the hand-out, which
  // names Adams but not Chen, can tell the two cases apart.
  fs::remove(station.Host(Home("ADAMSG__.__", "QUIZ2.TXT")));
  const ClassRun status = RunClass({"status", "CLASS1", Teacher("QUIZ2.TXT"), "--csv"});
  // The name is quoted because it holds a comma. With no file there, date and size stay empty but
  // keep their commas, so the columns still line up.
  EXPECT_TRUE(Holds(status.out, "ADAMSG,\"Adams, Grace\",QUIZ2.TXT,deleted,,\r\n")) << status.out;
  EXPECT_TRUE(Holds(status.out, "BAKERT,\"Baker, Tom\",QUIZ2.TXT,untouched,")) << status.out;
  EXPECT_TRUE(Holds(status.out, "CHENL,\"Chen, Lily\",QUIZ2.TXT,missing,,\r\n")) << status.out;
  const ClassRun table = RunClass({"status", "CLASS1", Teacher("QUIZ2.TXT")});
  // The table says "never given" for the state that the CSV calls "missing".
  EXPECT_TRUE(Holds(table.out, "0 changed, 1 untouched, 1 deleted, 1 never given.\n")) << table.out;
}

// Collect and status decide by content, never by date and length: the
// same bytes saved again are untouched; the same length and date with
// other bytes, and bytes appended, are changed.
TEST_F(ClassLoop, ContentDecidesNeverDateAndLength) {
  station.WriteFile("teacher/LAB1.TXT", "0123456789");
  const time_t handed_at = Local(2024, 3, 15, 9, 0, 0);
  Stamp("teacher/LAB1.TXT", handed_at);
  ASSERT_EQ(HandOut("LAB1.TXT").status, netshell::kExitOk);
  // ADAMSG saves the same bytes later; BAKERT writes other bytes of the
  // same length under the same date; CHENL appends.
  station.WriteFile(Home("ADAMSG__.__", "LAB1.TXT"), "0123456789");
  Stamp(Home("ADAMSG__.__", "LAB1.TXT"), handed_at + 3600);
  // Ten bytes, as in the teacher's file, and stamped below with the time that file had. A
  // comparison by length and date would call this copy untouched.
  station.WriteFile(Home("BAKERT__.__", "LAB1.TXT"), "ABCDEFGHIJ");
  Stamp(Home("BAKERT__.__", "LAB1.TXT"), handed_at);
  station.WriteFile(Home("CHENL___.__", "LAB1.TXT"), "0123456789 and my answer");
  const ClassRun status = RunClass({"status", "CLASS1", Teacher("LAB1.TXT"), "--csv"});
  EXPECT_TRUE(Holds(status.out, "ADAMSG,\"Adams, Grace\",LAB1.TXT,untouched,")) << status.out;
  // The row shows the very date and size of the sheet handed out, and still the state is changed.
  EXPECT_TRUE(Holds(status.out, "BAKERT,\"Baker, Tom\",LAB1.TXT,changed,2024-03-15 09:00:00,10"))
      << status.out;
  EXPECT_TRUE(Holds(status.out, "CHENL,\"Chen, Lily\",LAB1.TXT,changed,")) << status.out;
  const ClassRun first = RunClass({"collect", "CLASS1", "*.TXT", "--into", station.Host("inbox")});
  EXPECT_EQ(station.Files("inbox"), (std::vector<std::string>{"BAKERT", "CHENL"})) << first.out;
  // A collected copy stands or falls by its bytes too: other bytes of the
  // same length and date are a newer version, the same bytes re-dated are
  // what was collected.
  station.WriteFile(Home("BAKERT__.__", "LAB1.TXT"), "KLMNOPQRST");
  Stamp(Home("BAKERT__.__", "LAB1.TXT"), handed_at);
  Stamp(Home("CHENL___.__", "LAB1.TXT"), handed_at + 7200);
  const ClassRun second = RunClass({"collect", "CLASS1", "*.TXT", "--into", station.Host("inbox")});
  EXPECT_TRUE(Holds(second.out,
                    "BAKERT (Baker, Tom): nothing new; newer version not taken "
                    "(--update takes it): LAB1.TXT"))
      << second.out;
  EXPECT_TRUE(Holds(second.out,
                    "CHENL (Chen, Lily): nothing new; kept the copy already "
                    "collected of LAB1.TXT"))
      << second.out;
  // Reporting a newer version is all that happens without --update; the copy from the first
  // collection stays as it was.
  EXPECT_EQ(station.Read("inbox/BAKERT/LAB1.TXT"), "ABCDEFGHIJ");
}

TEST_F(ClassLoop, ADueTimeMarksWhatCameOneMinuteLate) {
  station.WriteFile("teacher/ESSAY.TXT", "Write an essay.");
  ASSERT_EQ(HandOut("ESSAY.TXT").status, netshell::kExitOk);
  station.WriteFile(Home("ADAMSG__.__", "ESSAY.TXT"), "Adams's essay");
  // One minute past the due time of 14:00, and Baker's below one minute before it. Both essays are
  // 13 bytes long, so the two rows differ in their time and in nothing else that could explain
  // "late". Chen leaves the sheet untouched and is not counted as late.
  Stamp(Home("ADAMSG__.__", "ESSAY.TXT"), Local(2024, 3, 15, 14, 1, 0));
  station.WriteFile(Home("BAKERT__.__", "ESSAY.TXT"), "Baker's essay");
  Stamp(Home("BAKERT__.__", "ESSAY.TXT"), Local(2024, 3, 15, 13, 59, 0));
  const ClassRun status = RunClass({"status", "CLASS1", Teacher("ESSAY.TXT"), "--due", kDue});
  EXPECT_TRUE(Holds(status.out, "changed  2024-03-15 14:01:00, 13 bytes, late by 1 min\n"))
      << status.out;
  EXPECT_TRUE(Holds(status.out, "changed  2024-03-15 13:59:00, 13 bytes, on time\n")) << status.out;
  EXPECT_TRUE(Holds(status.out, "2 changed (1 late), 1 untouched, 0 deleted, 0 never given.\n"))
      << status.out;
  const ClassRun csv = RunClass({"status", "CLASS1", Teacher("ESSAY.TXT"), "--due", kDue, "--csv"});
  EXPECT_TRUE(Holds(csv.out, "user_id,name,file,state,date,size,late_by\r\n")) << csv.out;
  EXPECT_TRUE(Holds(csv.out, ",changed,2024-03-15 14:01:00,13,1 min\r\n")) << csv.out;
  const ClassRun collect =
      RunClass({"collect", "CLASS1", "ESSAY.TXT", "--into", station.Host("inbox"), "--due", kDue});
  // Being late adds a note but does not keep the file from being collected. Baker's line ends
  // right after the file name, so work on time carries no note.
  EXPECT_TRUE(Holds(collect.out, "ADAMSG (Adams, Grace): ESSAY.TXT (late by 1 min)\n"))
      << collect.out;
  EXPECT_TRUE(Holds(collect.out, "BAKERT (Baker, Tom): ESSAY.TXT\n")) << collect.out;
  // The next run must copy the file anew; with the inbox still there it would find it collected
  // already.
  fs::remove_all(station.Host("inbox"));
  const ClassRun json = RunClass(
      {"collect", "CLASS1", "ESSAY.TXT", "--into", station.Host("inbox"), "--due", kDue}, true);
  EXPECT_TRUE(Holds(json.out,
                    "\"late\": [{\"file\": \"ESSAY.TXT\", \"late_by\": \"1 min\", "
                    "\"late_by_seconds\": 60}]"))
      << json.out;
  // 2024 is a leap year, but February still ends on the 29th. A date that does not exist must be
  // refused as a usage error, not rolled over to 1 March as mktime would do.
  EXPECT_EQ(RunClass({"status", "CLASS1", Teacher("ESSAY.TXT"), "--due", "2024-02-30"}).status,
            netshell::kExitUsage);
}

TEST_F(ClassLoop, ReturnedWorkNeverGoesOverAStudentsFile) {
  station.WriteFile("marked/ADAMSG/QUIZ2.TXT", "Adams: B+, see notes");
  // This has the name that the backup of Adams's own file will take in the home. If it were
  // returned too, the two would collide.
  station.WriteFile("marked/ADAMSG/QUIZ2.TXT.~1~", "an earlier collection");
  station.WriteFile("marked/BAKERT/QUIZ2.TXT", "Baker: A");
  station.WriteFile(Home("ADAMSG__.__", "QUIZ2.TXT"), "Adams's own, edited since");
  // The same bytes as Baker's marked file, so there is nothing to return and no backup to make.
  station.WriteFile(Home("BAKERT__.__", "QUIZ2.TXT"), "Baker: A");
  // Lists every path under sys, with the content of each file; a folder is listed with no content,
  // so a newly made one shows too. The record of hand-outs lies under sys as well, which means a
  // dry run may not add a line there either.
  const auto tree_before = [&] {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(station.Host("sys")))
      all.push_back(entry.path().string() + "=" +
                    (entry.is_directory()
                         ? ""
                         : station.Read(fs::relative(entry.path(), station.Host("")).string())));
    return all;
  };
  const std::vector<std::string> before = tree_before();
  const ClassRun dry = RunClass({"return", "CLASS1", station.Host("marked"), "--dry-run"});
  EXPECT_TRUE(Holds(dry.out,
                    "ADAMSG (Adams, Grace): QUIZ2.TXT: returned, theirs would be kept "
                    "as QUIZ2.TXT.~1~"))
      << dry.out;
  EXPECT_EQ(tree_before(), before);

  // With "skip" the student's file wins and the marked one stays behind. This must run before the
  // plain return below, which moves Adams's file aside.
  const ClassRun skip =
      RunClass({"return", "CLASS1", station.Host("marked"), "--existing", "skip"});
  EXPECT_TRUE(Holds(skip.out,
                    "ADAMSG (Adams, Grace): nothing returned; skipped, the student has "
                    "a file of that name"))
      << skip.out;
  EXPECT_EQ(station.Read(Home("ADAMSG__.__", "QUIZ2.TXT")), "Adams's own, edited since");

  // Without --existing the marked file takes the name, and the student's own is kept beside it
  // under a numbered one.
  const ClassRun returned = RunClass({"return", "CLASS1", station.Host("marked")});
  EXPECT_EQ(returned.status, netshell::kExitOk) << returned.out << returned.errors;
  EXPECT_TRUE(Holds(returned.out,
                    "ADAMSG (Adams, Grace): QUIZ2.TXT: returned, theirs kept as "
                    "QUIZ2.TXT.~1~"))
      << returned.out;
  EXPECT_TRUE(
      Holds(returned.out, "BAKERT (Baker, Tom): nothing returned; there already: QUIZ2.TXT"))
      << returned.out;
  EXPECT_TRUE(Holds(returned.out,
                    "1 file returned to 1 student; 0 skipped; 1 with nothing to "
                    "return.\n"))
      << returned.out;
  EXPECT_EQ(station.Read(Home("ADAMSG__.__", "QUIZ2.TXT")), "Adams: B+, see notes");
  // The student's own text, not "an earlier collection", which shows where this backup came from.
  EXPECT_EQ(station.Read(Home("ADAMSG__.__", "QUIZ2.TXT.~1~")), "Adams's own, edited since");
  EXPECT_EQ(station.Files(std::string(kHomes) + "ADAMSG__.__"),
            (std::vector<std::string>{"QUIZ2.TXT", "QUIZ2.TXT.~1~"}))
      << "the teacher's numbered backups stay with the teacher";
  // Into a subfolder, made for the purpose; returned work is untouched
  // there for status and never collected back.
  const ClassRun into =
      RunClass({"return", "CLASS1", station.Host("marked"), "--into", "Marked work"});
  EXPECT_EQ(station.Read(Home("BAKERT__.__", "Marked work/QUIZ2.TXT")), "Baker: A") << into.out;
  // No handout ran in this test, yet Adams's file counts as untouched since handed out: a return
  // is recorded as well, and the file in the home still holds the returned bytes.
  const ClassRun collect =
      RunClass({"collect", "CLASS1", "QUIZ2.TXT", "--into", station.Host("inbox")});
  EXPECT_TRUE(Holds(collect.out,
                    "ADAMSG (Adams, Grace): nothing new; untouched since handed out, "
                    "not collected: QUIZ2.TXT"))
      << collect.out;
  // Such a folder would lie outside the student's home, so it is refused as a usage error.
  EXPECT_EQ(RunClass({"return", "CLASS1", station.Host("marked"), "--into", "..\\x"}).status,
            netshell::kExitUsage);
}

// A damaged line of the record is named and passed over, the rest still
// counts, and the file is never rewritten.
TEST_F(ClassLoop, ADamagedLineOfTheRecordIsNamedAndPassedOver) {
  station.WriteFile("teacher/QUIZ2.TXT", "Quiz 2");
  ASSERT_EQ(HandOut("QUIZ2.TXT", "ADAMSG").status, netshell::kExitOk);
  const std::vector<std::string> files = station.Files("sys/CLASSES/CLASS1/.handouts");
  // One run leaves one file in the record, and its name is needed below to damage it.
  ASSERT_EQ(files.size(), 1u);
  const std::string record = "sys/CLASSES/CLASS1/.handouts/" + files[0];
  const std::string torn =
      "{\"when\": \"2024-03-15 14:00:00\", \"kind\": \"hando\n" + station.Read(record) + "[1, 2]\n";
  station.WriteFile(record, torn);
  fs::remove(station.Host(Home("ADAMSG__.__", "QUIZ2.TXT")));
  const ClassRun status = RunClass({"status", "CLASS1", Teacher("QUIZ2.TXT")});
  EXPECT_EQ(status.status, netshell::kExitOk);
  EXPECT_TRUE(Holds(status.errors, files[0] + "', line 1: not a JSON object (passed over)"))
      << status.errors;
  EXPECT_TRUE(Holds(status.errors, files[0] + "', line 3: not a JSON object (passed over)"))
      << status.errors;
  EXPECT_TRUE(Holds(status.out, "QUIZ2.TXT     deleted\n")) << status.out;
  EXPECT_EQ(station.Read(record), torn);
}

// Many writers at once, as workstations of one share: every run's lines
// are there, whole, and none is lost, also when two runs would take one
// name (the same file in the same second).
TEST_F(ClassLoop, RunsAtOnceLoseNoLineOfTheRecord) {
  station.WriteFile("teacher/QUIZ2.TXT", "Quiz 2");
  // The homes hold it already, so the runs' copies replace one another's.
  ASSERT_EQ(HandOut("QUIZ2.TXT").status, netshell::kExitOk);
  constexpr int kRuns = 6;
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      // The command runs in a real process of its own, as on another workstation. _exit then ends
      // the child at once, without running the test's destructors or flushing output buffered by
      // the parent a second time.
      const int status = netshell::ClassCommand(
          {"handout", "CLASS1", Teacher("QUIZ2.TXT"), "--existing", "overwrite", "--quiet"}, false,
          "netshell");
      _exit(status);
    }
    children.push_back(child);
  }
  // The record may only be read once every child has ended. WIFEXITED also catches a child ended
  // by a signal, whose exit status would mean nothing.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> files = station.Files("sys/CLASSES/CLASS1/.handouts");
  // Six runs and the first hand-out make seven files: each run writes its own, even when several
  // start within the same second.
  EXPECT_EQ(files.size(), static_cast<size_t>(kRuns + 1));
  size_t lines = 0;
  for (const std::string& file : files) {
    std::ifstream in(station.Host("sys/CLASSES/CLASS1/.handouts/" + file));
    // A line cut short or mixed with another would miss the opening or the closing brace. An empty
    // line fails the first test, so back() is never called on it.
    for (std::string line; std::getline(in, line); ++lines)
      EXPECT_TRUE(line.rfind("{\"when\": ", 0) == 0 && line.back() == '}') << file << ": " << line;
  }
  // One line per run, not per student: seven lines, although each run served three homes.
  EXPECT_EQ(lines, static_cast<size_t>(kRuns + 1));
  const ClassRun status = RunClass({"status", "CLASS1", Teacher("QUIZ2.TXT")});
  // Reading the whole record back brings no complaint, so none of the seven lines was passed over.
  EXPECT_TRUE(status.errors.empty()) << status.errors;
  EXPECT_TRUE(Holds(status.out, "0 changed, 3 untouched")) << status.out;
}

// More files than DOS has handles (15 for files): every command opens each
// file once and closes it, so none runs out.
TEST_F(ClassLoop, MoreFilesThanHandlesLeaveNoFileOpen) {
  constexpr int kFiles = 24;
  std::vector<std::string> teacher_files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "Sheet " + std::to_string(i) + ".txt";
    station.WriteFile("teacher/" + name, "sheet " + std::to_string(i));
    // Marked work for Adams under the same 24 names, so that the return at the end also has more
    // files than handles.
    station.WriteFile("marked/ADAMSG/" + name, "marked " + std::to_string(i));
    teacher_files.push_back(Teacher(name));
  }
  netshell::Words handout = {"handout", "CLASS1"};
  handout.insert(handout.end(), teacher_files.begin(), teacher_files.end());
  const ClassRun handed = RunClass(handout);
  EXPECT_EQ(handed.status, netshell::kExitOk) << handed.out << handed.errors;
  station.WriteFile(Home("BAKERT__.__", "Sheet 0.txt"), "Baker's answer");
  netshell::Words status = {"status", "CLASS1"};
  status.insert(status.end(), teacher_files.begin(), teacher_files.end());
  const ClassRun told = RunClass(status);
  // 24 sheets for three students make 72 copies; Baker changed one, which leaves 71.
  EXPECT_TRUE(Holds(told.out, "1 changed, 71 untouched, 0 deleted, 0 never given.")) << told.out;
  const ClassRun collect = RunClass(
      {"collect", "CLASS1", "*.txt", "--into", station.Host("inbox"), "--include-untouched"});
  EXPECT_EQ(collect.status, netshell::kExitOk) << collect.out << collect.errors;
  EXPECT_EQ(station.Files("inbox/CHENL").size(), static_cast<size_t>(kFiles));
  const ClassRun returned = RunClass({"return", "CLASS1", station.Host("marked")});
  EXPECT_EQ(returned.status, netshell::kExitOk) << returned.out << returned.errors;
  // The last sheet of the 24, numbered from 0. It holds the marked text, so the return got to the
  // end and replaced the copy handed out.
  EXPECT_EQ(station.Read(Home("ADAMSG__.__", "Sheet 23.txt")), "marked 23");
}

// What is returned into a subfolder is recorded there: the home's own file
// of that name was never handed out.
TEST_F(ClassLoop, AReturnIntoASubfolderIsRecordedThere) {
  station.WriteFile("marked/ADAMSG/QUIZ2.TXT", "Adams: B+");
  station.WriteFile("teacher/QUIZ2.TXT", "Quiz 2");
  ASSERT_EQ(RunClass({"return", "CLASS1", station.Host("marked"), "--into", "Marked"}).status,
            netshell::kExitOk);
  const ClassRun status =
      RunClass({"status", "CLASS1", Teacher("QUIZ2.TXT"), "--students", "ADAMSG"});
  // The return went to Marked/QUIZ2.TXT. Had it been recorded under the bare name, the home's lack
  // of a QUIZ2.TXT would be told as deleted.
  EXPECT_TRUE(Holds(status.out, "QUIZ2.TXT     missing\n")) << status.out;
  // Again into the folder there now; a file where it should be is named.
  station.WriteFile("marked/CHENL/QUIZ2.TXT", "Chen: A");
  // A plain file with the name of the folder that the return wants to make. Chen's return must
  // fail and leave this file as it is, while Adams is still dealt with.
  station.WriteFile(Home("CHENL___.__", "Marked"), "not a folder");
  const ClassRun again = RunClass({"return", "CLASS1", station.Host("marked"), "--into", "Marked"});
  EXPECT_TRUE(Holds(again.out, "ADAMSG (Adams, Grace): nothing returned; there already: QUIZ2.TXT"))
      << again.out;
  EXPECT_TRUE(Holds(again.out,
                    "CHENL (Chen, Lily): failed, cannot make the folder 'Marked' in the "
                    "home: a file is in the way"))
      << again.out;
  EXPECT_EQ(station.Read(Home("CHENL___.__", "Marked")), "not a folder");
}

// A share that is gone: every message names it, and the summaries count
// what was copied.
TEST(ClassLoopOnAShare, AShareThatIsGoneIsNamedAsSuch) {
  PrivateShare share;
  SKIP_WITHOUT_SHARE(share);
  classroom::Workstation station;
  // The list of students lies on the teacher's own drive, passed below as C:\\CLASS1.STU, so it
  // can still be read when the share is gone and the messages can name the students.
  station.WriteFile("teacher/CLASS1.STU",
                    StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
  station.WriteFile("teacher/BIG3.BIN", "big");
  // The homes are made on the served side; the station reaches them only through the mount, set
  // below as its one volume, SYS.
  for (const char* home : {"ADAMSG__.__", "BAKERT__.__"})
    fs::create_directories(share.Served() + "/CLASSES/CLASS1/" + home);
  std::ofstream(share.Served() + "/CLASSES/CLASS1/ADAMSG__.__/ESSAY.TXT") << "essay";
  station.settings.server.volumes.clear();
  station.settings.server.volumes.push_back({"SYS", share.Mount()});
  station.Start();
  const std::vector<std::string> options = {"--class-dir", "\\CLASSES\\CLASS1", "--student-file",
                                            "C:\\CLASS1.STU"};
  // Takes the words by value, so each call adds the two options to its own copy.
  auto run = [&](netshell::Words words) {
    words.insert(words.end(), options.begin(), options.end());
    return RunClass(words);
  };
  // Seen once while the share works, then the client dies.
  ASSERT_EQ(run({"status", "CLASS1", station.Host("teacher/BIG3.BIN")}).status, netshell::kExitOk);
  share.KillClient();
  const std::string gone = "the share SYS at '" + share.Mount() + "' cannot be reached";
  const ClassRun handout = run({"handout", "CLASS1", station.Host("teacher/BIG3.BIN")});
  EXPECT_EQ(handout.status, netshell::kExitRefused);
  EXPECT_TRUE(Holds(handout.out, "failed   ADAMSG (Adams, Grace): " + gone)) << handout.out;
  // A home that cannot be reached must not be reported as a student who has none.
  EXPECT_FALSE(Holds(handout.out, "no home directory")) << handout.out;
  const ClassRun status = run({"status", "CLASS1", station.Host("teacher/BIG3.BIN")});
  EXPECT_TRUE(Holds(status.out, "BIG3.BIN      " + gone)) << status.out;
  const ClassRun collect = run({"collect", "CLASS1", "*.TXT", "--into", station.Host("inbox")});
  EXPECT_EQ(collect.status, netshell::kExitRefused);
  EXPECT_TRUE(Holds(collect.out, "ADAMSG (Adams, Grace): failed, " + gone)) << collect.out;
  // The summary still appears after the failures, and it counts what was really copied.
  EXPECT_TRUE(Holds(collect.out, "0 files copied into")) << collect.out;
  EXPECT_FALSE(Holds(collect.out, "handed in;")) << collect.out;
}

}  // namespace
