// The DOS names of host directories: which host names show as themselves,
// the aliases of the others (derived from the host name alone, the same in
// every folder and every run), case twins, hash collisions, and what a name
// once shown keeps naming.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dos_alias.h"
#include "dos_read.h"
#include "dos_search.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/dos/view_probe.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Every DOS name a search of pattern shows, directories and hidden files
// included, in find order.
std::vector<std::string> SearchAll(const std::string& pattern = "C:\\*.*") {
  return NamesThroughDos(pattern, kAttrDirectory | kAttrHidden);
}

// Host files made one after another, so that each is younger than the one
// before it (the host's clock for new files moves in ticks of a few ms).
void Later() { std::this_thread::sleep_for(std::chrono::milliseconds(12)); }

// The aliases of a directory where long names, case twins, host names that
// look like aliases, names without a stem and many names of one stem meet.
// Each alias comes from its host name alone (DosAliasOf: the rule as the
// README writes it), so it is pinned here as well: a change breaks the
// paths teachers and programs have stored.
TEST(DosAliases, ComeFromTheHostNameAlone) {
  TempTree tree;
  const char* files[] = {"ABC.TXT",
                         "abc.txt",
                         "Abc.Txt",
                         "Long Name.txt",
                         "longna~1.txt",
                         "LONGNA~3.TXT",
                         "Long Nail.txt",
                         "x.tar.gz",
                         ".hidden",
                         "a b",
                         "TOOLONGNAME",
                         "name.html",
                         "\xe6\x97\xa5\xe6\x9c\xac.txt",
                         "report number 01.doc",
                         "report number 02.doc",
                         "REPORTN~10.DOC",
                         "reportnu.doc",
                         "_~1",
                         "A.B.C.D"};
  for (const char* name : files) tree.File(std::string("c/") + name, name);
  tree.Dir("c/Sub Folder");
  tree.Dir("c/sub");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  // In find order: the host names' byte order.
  const std::vector<std::string> expected = {
      "HBTISU~1",      // .hidden
      "S4GJI4~1.D",    // A.B.C.D
      "ABC.TXT",       // spelled as DOS spells it: its own
      "QQVYJV~1.TXT",  // Abc.Txt, its case twin
      "LONGNA~3.TXT",  // a host name that looks like an alias is its own
      "03RCYC~1.TXT",  // Long Nail.txt
      "8RWAUI~1.TXT",  // Long Name.txt
      "GHH7SV~1.DOC",  // REPORTN~10.DOC: nine letters before the dot
      "6THVHC~1",      // Sub Folder
      "9L1EHA~1",      // TOOLONGNAME
      "_~1",           // its own
      "T62OME~1",      // a b
      "BEAOCK~1.TXT",  // abc.txt
      "LONGNA~1.TXT",  // longna~1.txt: its own 8.3 form
      "1Q2CJC~1.HTM",  // name.html
      "QXOH24~1.DOC",  // report number 01.doc
      "2KOXSL~1.DOC",  // report number 02.doc
      "REPORTNU.DOC",  // reportnu.doc
      "SUB",           // sub
      "83CGQR~1.GZ",   // x.tar.gz
      "ND5W3A~1.TXT",  // 日本.txt
  };
  EXPECT_EQ(SearchAll(), expected);
  EXPECT_EQ(SearchAll(), expected);  // and again: the same names in every search
  for (const char* host :
       {".hidden", "A.B.C.D", "Abc.Txt", "Long Nail.txt", "Long Name.txt", "REPORTN~10.DOC",
        "Sub Folder", "TOOLONGNAME", "a b", "abc.txt", "name.html", "report number 01.doc",
        "x.tar.gz", "\xe6\x97\xa5\xe6\x9c\xac.txt"}) {
    const std::string alias = DosAliasOf(host);
    EXPECT_NE(std::find(expected.begin(), expected.end(), alias), expected.end())
        << host << " " << alias;
    if (std::string(host) != "Sub Folder") {
      EXPECT_EQ(ReadThroughDos(("C:\\" + alias).c_str()), host) << alias;
    }
  }
  // No collision here: nothing kept beyond the twins of ABC.TXT.
  EXPECT_EQ(DosKeptNames(), 3u);
}

// The same long name gets the same alias in every folder, whatever its
// neighbours, and in every run; a lookup without a listing gives it too.
TEST(DosAliases, TheSameLongNameHasOneAliasInEveryFolderAndEveryRun) {
  TempTree tree;
  const std::string name = "My Long Report 2.docx";
  tree.File("c/one/" + name, "one");
  for (int i = 0; i < 30; ++i)
    tree.File("c/two/My Long Report " + std::to_string(10 + i) + ".docx", "x");
  tree.File("c/two/My Long Reading.docx", "reading");
  tree.File("c/two/" + name, "two");
  tree.File("c/three/my long report 2.docx", "lower");
  tree.File("c/three/" + name, "three");
  tree.File("c/three/MYLONG~1.DOC", "what the old alias was");
  const std::string alias = DosAliasOf(name);
  EXPECT_EQ(alias, "JQSD0X~1.DOC");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "first run" : "second run");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    // Found by a lookup first, then listed.
    EXPECT_EQ(ReadThroughDos(("C:\\ONE\\" + alias).c_str()), "one");
    EXPECT_EQ(ReadThroughDos(("C:\\TWO\\" + alias).c_str()), "two");
    EXPECT_EQ(ReadThroughDos(("C:\\THREE\\" + alias).c_str()), "three");
    for (const char* folder : {"ONE", "TWO", "THREE"}) {
      const std::vector<std::string> names = SearchAll(std::string("C:\\") + folder + "\\*.*");
      EXPECT_NE(std::find(names.begin(), names.end(), alias), names.end()) << folder;
    }
  }
  EXPECT_EQ(ReadThroughDos(("C:\\THREE\\" + DosAliasOf("my long report 2.docx")).c_str()), "lower");
  EXPECT_EQ(ReadThroughDos("C:\\THREE\\MYLONG~1.DOC"), "what the old alias was");
}

// The teacher's "My Long Report 2.docx" and Adams's "My Long Reading.docx"
// had one alias each in their folders (MYLONG~1.DOC). Now they have two, so
// a copy of the teacher's alias into Adams's home makes a new file there
// and leaves his document as it was.
TEST(DosAliases, TwoLongNamesThatSharedAnAliasNoLonger) {
  TempTree tree;
  tree.File("c/teacher/My Long Report 2.docx", "the teacher's report");
  tree.File("c/adams/My Long Reading.docx", "Adams's reading");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const std::vector<std::string> teacher = SearchAll("C:\\TEACHER\\*.*");
  const std::vector<std::string> adams = SearchAll("C:\\ADAMS\\*.*");
  ASSERT_EQ(teacher.size(), 1u);
  ASSERT_EQ(adams.size(), 1u);
  EXPECT_NE(teacher[0], adams[0]);
  uint16_t handle = 0;
  const std::string into = "C:\\ADAMS\\" + teacher[0];
  ASSERT_EQ(DosOpen(into.c_str(), kOpenRead, &handle), kDosFileNotFound)
      << "not taken in Adams's home";
  ASSERT_EQ(DosCreateReplacement(into.c_str(), &handle), kDosOk);
  uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "the teacher's report", 20, &written), kDosOk);
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/adams/My Long Reading.docx"), "Adams's reading");
  EXPECT_EQ(tree.Read("c/adams/" + teacher[0]), "the teacher's report");
  EXPECT_EQ(ReadThroughDos(("C:\\ADAMS\\" + adams[0]).c_str()), "Adams's reading");
}

// Long names whose hashes collide (all of them, forced) are told apart by
// numbers: the first to come has 1, each later one the lowest free number,
// and each keeps its number for the run, also once its file is gone, so a
// gone name stays "file not found" and comes back to its own file. Found the
// same by a lookup that reads no listing. A new run numbers afresh. Watched
// (inotify) and unwatched alike.
TEST(DosAliases, AHashCollisionIsNumberedAndKeptForTheRun) {
  for (const bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "watched" : "unwatched");
    TempTree tree;
    DosCollideAliases(true);
    const std::string stem = DosAliasOf("").substr(0, 6);  // what every name's hash is now
    auto alias = [&](int number, const char* ext) {
      return stem + "~" + std::to_string(number) + "." + ext;
    };
    tree.File("c/report alpha.txt", "alpha");
    Later();
    tree.File("c/report beta.txt", "beta");
    tree.File("c/report gamma.doc", "gamma");  // another extension: another key
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    DosCollideAliases(true);
    DosUseDirectoryWatches(watches);
    // Looked up before any listing: numbered by age, as a listing numbers.
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(2, "TXT")).c_str()), "beta");
    EXPECT_EQ(SearchAll(),
              (std::vector<std::string>{alias(1, "TXT"), alias(2, "TXT"), alias(1, "DOC")}));
    Later();
    tree.File("c/report aardvark.txt", "aardvark");  // sorts first, came last
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(1, "TXT")).c_str()), "alpha");
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(2, "TXT")).c_str()), "beta");
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(3, "TXT")).c_str()), "aardvark");
    ASSERT_EQ(unlink(tree.Path("c/report alpha.txt").c_str()), 0);
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(1, "TXT")).c_str()), "code 2");
    Later();
    tree.File("c/report again.txt", "again");  // takes no number that was given
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(1, "TXT")).c_str()), "code 2");
    EXPECT_EQ(SearchAll(), (std::vector<std::string>{alias(3, "TXT"), alias(4, "TXT"),
                                                     alias(2, "TXT"), alias(1, "DOC")}));
    DosUseDirectoryWatches(!watches);  // the views go; the numbers stay
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(4, "TXT")).c_str()), "again");
    tree.File("c/report alpha.txt", "alpha again");  // its host name back: its number back
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(1, "TXT")).c_str()), "alpha again");
    EXPECT_GE(DosKeptNames(), 4u);
    // A new run: numbered afresh, oldest first (beta, aardvark, again, alpha).
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    DosCollideAliases(true);
    EXPECT_EQ(DosKeptNames(), 0u);
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(1, "TXT")).c_str()), "beta");
    EXPECT_EQ(ReadThroughDos(("C:\\" + alias(4, "TXT")).c_str()), "alpha again");
    DosCollideAliases(false);
  }
  DosUseDirectoryWatches(true);
}

// Host names at the edges of 8.3, and the capitals of code page 437: each
// shows under the DOS name of its row (its own upper-case form, or an
// alias) and is opened by that name. A name spelled as DOS spells it keeps
// it beside its case twins; of twins without one, the first to come.
TEST(DosNames, TheEdgesOf83AndTheCapitals) {
  struct Row {
    const char* folder;
    const char* host;
    std::string dos;  // empty: its alias
  };
  const std::vector<Row> rows = {
      {"EDGES", "ABCDEFGH.TXT", "ABCDEFGH.TXT"},  // 8 letters of stem
      {"EDGES", "abcdefgi.txt", "ABCDEFGI.TXT"},  // the same, in lower case
      {"EDGES", "ABCDEFGHI.TXT", ""},             // 9 letters
      {"EDGES", "THREE.EXT", "THREE.EXT"},        // 3 of extension
      {"EDGES", "FOUR.EXTS", ""},                 // 4
      {"EDGES", "NOEXT", "NOEXT"},                // no extension
      {"EDGES", "noext2", "NOEXT2"},
      {"EDGES", "E", "E"},
      {"EDGES", "ESSAY~1.TXT", "ESSAY~1.TXT"},  // a tilde of its own
      {"EDGES", ".LEADING", ""},                // a leading dot (hidden)
      {"EDGES", "..TWO", ""},
      {"EDGES", "TRAILING.", ""},  // a trailing dot
      {"EDGES", "A.B.C", ""},      // two dots
      {"EDGES", "SP ACE.TXT", ""},
      {"EDGES", "PLUS+.TXT", ""},         // a character DOS refuses
      {"TWINS", "TWIN.TXT", "TWIN.TXT"},  // spelled as DOS spells it: its own
      {"TWINS", "twin.txt", ""},          // its case twins: aliases
      {"TWINS", "Twin.Txt", ""},
      {"TWINS", "\xc3\x89T\xc3\x89.TXT", "\x90T\x90.TXT"},  // ÉTÉ.TXT
      {"TWINS", "\xc3\xa9t\xc3\xa9.txt", ""},               // été.txt
      {"OLDER", "pair.txt", "PAIR.TXT"},  // no spelling as DOS spells it: the first to come
      {"OLDER", "Pair.txt", ""},
      // Each accented letter of code page 437 that has a capital, and that
      // capital: both show as the capital.
      {"SMALL", "a\xc3\xbc.txt", "A\x9a.TXT"},  // ü Ü
      {"SMALL", "b\xc3\xa9.txt", "B\x90.TXT"},  // é É
      {"SMALL", "c\xc3\xa4.txt", "C\x8e.TXT"},  // ä Ä
      {"SMALL", "d\xc3\xa5.txt", "D\x8f.TXT"},  // å Å
      {"SMALL", "e\xc3\xa7.txt", "E\x80.TXT"},  // ç Ç
      {"SMALL", "f\xc3\xa6.txt", "F\x92.TXT"},  // æ Æ
      {"SMALL", "g\xc3\xb6.txt", "G\x99.TXT"},  // ö Ö
      {"SMALL", "h\xc3\xb1.txt", "H\xa5.TXT"},  // ñ Ñ
      {"SMALL", "i\xc3\xa1.txt", "I\xa0.TXT"},  // á has no capital: itself
      {"SMALL", "j\xe2\x82\xac.txt", ""},       // € is no character of code page 437
      {"CAPITAL", "A\xc3\x9c.TXT", "A\x9a.TXT"},
      {"CAPITAL", "B\xc3\x89.TXT", "B\x90.TXT"},
      {"CAPITAL", "C\xc3\x84.TXT", "C\x8e.TXT"},
      {"CAPITAL", "D\xc3\x85.TXT", "D\x8f.TXT"},
      {"CAPITAL", "E\xc3\x87.TXT", "E\x80.TXT"},
      {"CAPITAL", "F\xc3\x86.TXT", "F\x92.TXT"},
      {"CAPITAL", "G\xc3\x96.TXT", "G\x99.TXT"},
      {"CAPITAL", "H\xc3\x91.TXT", "H\xa5.TXT"},
  };
  TempTree tree;
  for (const Row& row : rows) {
    tree.File(std::string("c/") + row.folder + "/" + row.host, row.host);
    if (std::string(row.host) == "pair.txt") Later();
  }
  for (const bool listed_first : {false, true}) {
    SCOPED_TRACE(listed_first ? "after a listing" : "looked up without a listing");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    for (const Row& row : rows) {
      const std::string dos = row.dos.empty() ? DosAliasOf(row.host) : row.dos;
      const std::string folder = std::string("C:\\") + row.folder + "\\";
      if (listed_first) {
        const std::vector<std::string> names = SearchAll(folder + "*.*");
        EXPECT_NE(std::find(names.begin(), names.end(), dos), names.end())
            << row.host << " as " << dos;
      }
      EXPECT_EQ(ReadThroughDos((folder + dos).c_str()), row.host) << row.host << " as " << dos;
    }
  }
  // An own form is found in any case DOS is given it.
  EXPECT_EQ(ReadThroughDos("C:\\SMALL\\a\x81.txt"), "a\xc3\xbc.txt");
  EXPECT_EQ(ReadThroughDos("C:\\EDGES\\abcdefgi.TXT"), "abcdefgi.txt");
}

// In a folder large enough that trying a name's spellings costs less than
// reading the folder, a host name spelled with small accented letters is
// found by its capitals' name as in a small folder.
TEST(DosNames, ASmallAccentedNameInALargeFolderIsFoundByItsSpellings) {
  TempTree tree;
  for (int i = 0; i < 2000; ++i) tree.File("c/BIG/FILL" + std::to_string(i) + ".DAT", "");
  tree.File("c/BIG/c\xc3\xa4.txt", "c-umlaut");
  tree.File("c/BIG/\xc3\xb1.a", "n-tilde");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const unsigned long long reads = DosDirectoryReads();
  EXPECT_EQ(ReadThroughDos("C:\\BIG\\C\x8e.TXT"), "c-umlaut");
  EXPECT_EQ(ReadThroughDos("C:\\BIG\\\xa5.A"), "n-tilde");
  EXPECT_EQ(DosDirectoryReads(), reads) << "found by their spellings, the folder not read";
}

// DOS names are code page 437: a host (UTF-8) name whose code page 437 form
// is 8.3 shows as that form and is found by it in either case; one with a
// character code page 437 lacks gets an alias. A name DOS creates gets its
// UTF-8 form on the host.
TEST(DosNames, HostNamesInUtf8ShowAndAreFoundInCodePage437) {
  TempTree tree;
  tree.File("c/M\xc3\x9cLLER__.__/essay.txt", "upper");
  tree.File("c/m\xc3\xbcller.txt", "lower");
  tree.File("c/M\xc3\x9cLLER.TXT", "twin");
  tree.File("c/\xe2\x82\xacuro.txt", "euro");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const std::string lower = DosAliasOf("m\xc3\xbcller.txt");
  EXPECT_EQ(SearchAll(), (std::vector<std::string>{"M\x9aLLER.TXT", "M\x9aLLER__.__", lower,
                                                   DosAliasOf("\xe2\x82\xacuro.txt")}));
  uint16_t handle = 0;
  char buffer[16] = {};
  uint16_t got = 0;
  struct Case {
    std::string path;
    const char* content;
  };
  for (const Case& c : {Case{"C:\\M\x9aLLER__.__\\ESSAY.TXT", "upper"},
                        Case{"C:\\m\x81ller__.__\\essay.txt", "upper"},
                        Case{"C:\\M\x9aLLER.TXT", "twin"}, Case{"C:\\" + lower, "lower"}}) {
    ASSERT_EQ(DosOpen(c.path.c_str(), kOpenRead, &handle), kDosOk) << c.path;
    ASSERT_EQ(DosRead(handle, buffer, sizeof buffer - 1, &got), kDosOk);
    EXPECT_EQ(std::string(buffer, got), c.content) << c.path;
    EXPECT_EQ(DosClose(handle), kDosOk);
  }
  ASSERT_EQ(DosCreate("C:\\\x9a"
                      "BUNG.TXT",
                      0, &handle),
            kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_TRUE(
      tree.Exists("c/\xc3\x9c"
                  "BUNG.TXT"));
}

// The kept view of a directory never hides what the host has now: names
// that come and go between lookups are found or missed at once, and a name
// kept by the view but removed meanwhile is not opened.
TEST(DosNames, LookupsSeeEveryChangeOfTheDirectory) {
  TempTree tree;
  tree.File("c/a.txt", "a");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  uint16_t handle = 0;
  for (int round = 0; round < 50; ++round) {
    const std::string host = tree.Path("c/b.txt");
    ASSERT_EQ(DosOpen("C:\\B.TXT", kOpenRead, &handle), kDosFileNotFound) << round;
    ASSERT_EQ(DosOpen("C:\\A.TXT", kOpenRead, &handle), kDosOk);
    EXPECT_EQ(DosClose(handle), kDosOk);
    tree.File("c/b.txt", "b");
    ASSERT_EQ(DosOpen("C:\\B.TXT", kOpenRead, &handle), kDosOk) << round;
    EXPECT_EQ(DosClose(handle), kDosOk);
    ASSERT_EQ(unlink(host.c_str()), 0);
  }
  // A long name that appears gets its alias at once, and loses it when gone.
  tree.File("c/Long Name.txt", "long");
  ASSERT_EQ(DosOpen(("C:\\" + DosAliasOf("Long Name.txt")).c_str(), kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  ASSERT_EQ(rename(tree.Path("c/Long Name.txt").c_str(), tree.Path("c/Other Name.txt").c_str()), 0);
  EXPECT_EQ(DosOpen(("C:\\" + DosAliasOf("Long Name.txt")).c_str(), kOpenRead, &handle),
            kDosFileNotFound);
  EXPECT_EQ(DosOpen(("C:\\" + DosAliasOf("Other Name.txt")).c_str(), kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
}

// A name once shown keeps its file while neighbours come and go: a new
// name that sorts before it, a removed one, a case twin that sorts first.
// A name whose file went is "file not found", never another file's, until
// its own host name comes back. The same with inotify and without (where
// each change has the folder read again), and in a process forked after
// the listing.
TEST(DosNames, NamesHoldStillWhileNeighboursComeAndGo) {
  for (const bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "watched" : "unwatched");
    TempTree tree;
    tree.File("c/report_alpha.txt", "alpha");
    tree.File("c/report_beta.txt", "beta");
    tree.File("c/notes.txt", "notes");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    DosUseDirectoryWatches(watches);
    const std::string alpha = "C:\\" + DosAliasOf("report_alpha.txt");
    const std::string beta = "C:\\" + DosAliasOf("report_beta.txt");
    ASSERT_EQ(SearchAll(),
              (std::vector<std::string>{"NOTES.TXT", alpha.substr(3), beta.substr(3)}));
    Later();
    tree.File("c/report_aardvark.txt", "aardvark");
    tree.File("c/NOTes.txt", "twin");
    EXPECT_EQ(ReadThroughDos(alpha.c_str()), "alpha");
    EXPECT_EQ(ReadThroughDos(beta.c_str()), "beta");
    EXPECT_EQ(ReadThroughDos("C:\\NOTES.TXT"), "notes");
    EXPECT_EQ(ReadThroughDos(("C:\\" + DosAliasOf("report_aardvark.txt")).c_str()), "aardvark");
    EXPECT_EQ(ReadThroughDos(("C:\\" + DosAliasOf("NOTes.txt")).c_str()), "twin");
    // In a child forked now, the same names, also after another change.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tree.File("c/report_aaa.txt", "aaa");
      const bool same = ReadThroughDos(alpha.c_str()) == "alpha" &&
                        ReadThroughDos("C:\\NOTES.TXT") == "notes" &&
                        ReadThroughDos(("C:\\" + DosAliasOf("report_aaa.txt")).c_str()) == "aaa";
      unlink(tree.Path("c/report_aaa.txt").c_str());
      _exit(same ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0) << "the child saw other names";
    ASSERT_EQ(unlink(tree.Path("c/report_alpha.txt").c_str()), 0);
    EXPECT_EQ(ReadThroughDos(alpha.c_str()), "code 2");
    EXPECT_EQ(ReadThroughDos(beta.c_str()), "beta");
    tree.File("c/report_again.txt", "again");  // takes no name that was shown
    EXPECT_EQ(ReadThroughDos(alpha.c_str()), "code 2");
    EXPECT_EQ(SearchAll(),
              (std::vector<std::string>{DosAliasOf("NOTes.txt"), "NOTES.TXT",
                                        DosAliasOf("report_aardvark.txt"),
                                        DosAliasOf("report_again.txt"), beta.substr(3)}));
    tree.File("c/report_alpha.txt", "alpha again");  // its own host name back: its own alias
    EXPECT_EQ(ReadThroughDos(alpha.c_str()), "alpha again");
    // The own form of a name that went is free for its next spelling (the
    // twin shown under its alias keeps that); a name DOS creates over a
    // gone alias is that file's.
    ASSERT_EQ(unlink(tree.Path("c/notes.txt").c_str()), 0);
    ASSERT_EQ(unlink(tree.Path("c/report_beta.txt").c_str()), 0);
    tree.File("c/Notes.txt", "other notes");
    uint16_t handle = 0;
    ASSERT_EQ(DosCreate(beta.c_str(), 0, &handle), kDosOk);
    uint16_t written = 0;
    ASSERT_EQ(DosWrite(handle, "made", 4, &written), kDosOk);
    EXPECT_EQ(DosClose(handle), kDosOk);
    EXPECT_EQ(ReadThroughDos("C:\\NOTES.TXT"), "other notes");
    EXPECT_EQ(ReadThroughDos(("C:\\" + DosAliasOf("NOTes.txt")).c_str()), "twin");
    EXPECT_EQ(ReadThroughDos(beta.c_str()), "made");
  }
  DosUseDirectoryWatches(true);
}

// What the layer keeps for the run is what collisions need, never the
// names it has seen: folders of long names listed and looked into keep
// nothing, and a name without "~" is found free without reading the folder
// where trying its spellings costs less.
TEST(DosNames, NothingIsKeptOfTheNamesSeen) {
  TempTree tree;
  for (int folder = 0; folder < 20; ++folder)
    for (int i = 0; i < 100; ++i)
      tree.File(
          "c/F" + std::to_string(folder) + "/Long document number " + std::to_string(i) + ".docx",
          "x");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  for (int folder = 0; folder < 20; ++folder) {
    const std::string path = "C:\\F" + std::to_string(folder) + "\\";
    EXPECT_EQ(SearchAll(path + "*.*").size(), 100u);
    EXPECT_EQ(ReadThroughDos((path + DosAliasOf("Long document number 7.docx")).c_str()), "x");
    EXPECT_EQ(ReadThroughDos((path + "ONE.DAT").c_str()), "code 2");
  }
  EXPECT_EQ(DosKeptNames(), 0u);
  // Is ONE.DAT taken in a folder of 2,000 long names? Its 64 spellings are
  // tried where the host answers each at once (a local file system), and
  // the folder is not read.
  for (int i = 0; i < 2000; ++i)
    tree.File("c/BIG/Long document number " + std::to_string(i) + ".docx", "");
  tree.File("c/BIG/one.dat", "lower");
  struct statfs info {};
  ASSERT_EQ(statfs(tree.Path("c/BIG").c_str(), &info), 0);
  const bool local = info.f_type == 0xEF53 || info.f_type == 0x58465342 ||
                     info.f_type == 0x9123683E || info.f_type == 0x01021994 ||
                     info.f_type == 0xF2F52010;
  const unsigned long long reads = DosDirectoryReads();
  EXPECT_EQ(ReadThroughDos("C:\\BIG\\TWO.DAT"), "code 2");
  EXPECT_EQ(ReadThroughDos("C:\\BIG\\ONE.DAT"), "lower");
  if (local) {
    EXPECT_EQ(DosDirectoryReads(), reads);
  }
}

}  // namespace
