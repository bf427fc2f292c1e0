// The DOS names of a host directory: which host names show as themselves,
// and the NAME~N.EXT aliases of the others, which stored paths depend on.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_read.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/view_probe.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Every DOS name a search of C:\*.* shows, directories included, in order.
std::vector<std::string> SearchAll() {
  std::vector<std::string> names;
  uint8_t dta[43];
  DosSetDta(dta);
  for (uint16_t code = DosFindFirst("C:\\*.*", kAttrDirectory | kAttrHidden); code == kDosOk;
       code = DosFindNext())
    names.push_back(reinterpret_cast<const char*>(dta + 30));
  return names;
}

// A directory where aliases collide with each other, with exact host names
// that look like aliases, with case twins, and with more than nine long
// names of one stem (the tenth alias is one letter shorter). These are the
// aliases the layer has always given; a change here breaks stored paths.
TEST(DosAliases, ATrickyDirectoryKeepsItsAliases) {
  TempTree tree;
  const char* files[] = {"ABC.TXT",
                         "abc.txt",
                         "Abc.Txt",
                         "Long Name.txt",
                         "longna~1.txt",
                         "LONGNA~3.TXT",
                         "Long Nail.txt",
                         "Long Navy.txt",
                         "x.tar.gz",
                         ".hidden",
                         "a b",
                         "a+b.c",
                         "TOOLONGNAME",
                         "name.html",
                         "\xe6\x97\xa5\xe6\x9c\xac.txt",
                         "report number 01.doc",
                         "report number 02.doc",
                         "report number 03.doc",
                         "report number 04.doc",
                         "report number 05.doc",
                         "report number 06.doc",
                         "report number 07.doc",
                         "report number 08.doc",
                         "report number 09.doc",
                         "report number 10.doc",
                         "report number 11.doc",
                         "REPORTN~10.DOC",
                         "reportnu.doc",
                         "_~1",
                         "+",
                         "..x",
                         "A.B.C.D"};
  for (const char* name : files) tree.File(std::string("c/") + name, name);
  tree.Dir("c/Sub Folder");
  tree.Dir("c/sub");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const std::vector<std::string> expected = {
      "_~2",          "X~1",          "HIDDEN~1",     "ABC~1.D",      "ABC.TXT",
      "ABC~1.TXT",    "LONGNA~3.TXT", "LONGNA~2.TXT", "LONGNA~4.TXT", "LONGNA~5.TXT",
      "REPORT~1.DOC", "SUBFOL~1",     "TOOLON~1",     "_~1",          "AB~1",
      "A_B~1.C",      "ABC~2.TXT",    "LONGNA~1.TXT", "NAME~1.HTM",   "REPORT~2.DOC",
      "REPORT~3.DOC", "REPORT~4.DOC", "REPORT~5.DOC", "REPORT~6.DOC", "REPORT~7.DOC",
      "REPORT~8.DOC", "REPORT~9.DOC", "REPOR~10.DOC", "REPOR~11.DOC", "REPOR~12.DOC",
      "REPORTNU.DOC", "SUB",          "XTAR~1.GZ",    "______~1.TXT"};
  EXPECT_EQ(SearchAll(), expected);
  EXPECT_EQ(SearchAll(), expected);  // and again: the same names in every search
}

// DOS names are code page 437: a host (UTF-8) name whose code page 437 form
// is 8.3 shows as that form and is found by it in either case; one with a
// character code page 437 lacks keeps an alias. A name DOS creates gets its
// UTF-8 form on the host.
TEST(DosNames, HostNamesInUtf8ShowAndAreFoundInCodePage437) {
  TempTree tree;
  tree.File("c/M\xc3\x9cLLER__.__/essay.txt", "upper");
  tree.File("c/m\xc3\xbcller.txt", "lower");
  tree.File("c/M\xc3\x9cLLER.TXT", "twin");
  tree.File("c/\xe2\x82\xacuro.txt", "euro");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  EXPECT_EQ(SearchAll(), (std::vector<std::string>{"M\x9aLLER.TXT", "M\x9aLLER__.__",
                                                   "M__LLE~1.TXT", "___URO~1.TXT"}));
  uint16_t handle = 0;
  char buffer[16] = {};
  uint16_t got = 0;
  struct Case {
    const char* path;
    const char* content;
  };
  for (const Case& c : {Case{"C:\\M\x9aLLER__.__\\ESSAY.TXT", "upper"},
                        Case{"C:\\m\x81ller__.__\\essay.txt", "upper"},
                        Case{"C:\\M\x9aLLER.TXT", "twin"}, Case{"C:\\M__LLE~1.TXT", "lower"}}) {
    ASSERT_EQ(DosOpen(c.path, kOpenRead, &handle), kDosOk) << c.path;
    ASSERT_EQ(DosRead(handle, buffer, sizeof buffer - 1, &got), kDosOk);
    EXPECT_EQ(std::string(buffer, got), c.content) << c.path;
    DosClose(handle);
  }
  ASSERT_EQ(DosCreate("C:\\\x9a"
                      "BUNG.TXT",
                      0, &handle),
            kDosOk);
  DosClose(handle);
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
    DosClose(handle);
    tree.File("c/b.txt", "b");
    ASSERT_EQ(DosOpen("C:\\B.TXT", kOpenRead, &handle), kDosOk) << round;
    DosClose(handle);
    ASSERT_EQ(unlink(host.c_str()), 0);
  }
  // A long name that appears gets its alias at once, and loses it when gone.
  tree.File("c/Long Name.txt", "long");
  ASSERT_EQ(DosOpen("C:\\LONGNA~1.TXT", kOpenRead, &handle), kDosOk);
  DosClose(handle);
  ASSERT_EQ(rename(tree.Path("c/Long Name.txt").c_str(), tree.Path("c/Other Name.txt").c_str()), 0);
  EXPECT_EQ(DosOpen("C:\\LONGNA~1.TXT", kOpenRead, &handle), kDosFileNotFound);
  EXPECT_EQ(DosOpen("C:\\OTHERN~1.TXT", kOpenRead, &handle), kDosOk);
}

// A name once shown keeps its file while neighbours come and go: a new
// name that sorts before it, a removed one before it, a case twin that
// sorts first. A name whose file went is "file not found", never another
// file's, until its own host name comes back. The same with inotify and
// without (where each change has the folder read again), and in a process
// forked after the listing.
TEST(DosNames, NamesHoldStillWhileNeighboursComeAndGo) {
  for (const bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "watched" : "unwatched");
    TempTree tree;
    tree.File("c/report_alpha.txt", "alpha");
    tree.File("c/report_beta.txt", "beta");
    tree.File("c/notes.txt", "notes");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    DosUseDirectoryWatches(watches);
    ASSERT_EQ(SearchAll(), (std::vector<std::string>{"NOTES.TXT", "REPORT~1.TXT", "REPORT~2.TXT"}));
    tree.File("c/report_aardvark.txt", "aardvark");
    tree.File("c/NOTes.txt", "twin");
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~1.TXT"), "alpha");
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~2.TXT"), "beta");
    EXPECT_EQ(ReadThroughDos("C:\\NOTES.TXT"), "notes");
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~3.TXT"), "aardvark");
    EXPECT_EQ(ReadThroughDos("C:\\NOTES~1.TXT"), "twin");
    // In a child forked now, the same names, also after another change.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tree.File("c/report_aaa.txt", "aaa");
      const bool same = ReadThroughDos("C:\\REPORT~1.TXT") == "alpha" &&
                        ReadThroughDos("C:\\REPORT~4.TXT") == "aaa";
      unlink(tree.Path("c/report_aaa.txt").c_str());
      _exit(same ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0) << "the child saw other names";
    ASSERT_EQ(unlink(tree.Path("c/report_alpha.txt").c_str()), 0);
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~1.TXT"), "code 2");
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~2.TXT"), "beta");
    tree.File("c/report_again.txt", "again");  // takes no number that was shown
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~1.TXT"), "code 2");
    EXPECT_EQ(SearchAll(), (std::vector<std::string>{"NOTES~1.TXT", "NOTES.TXT", "REPORT~3.TXT",
                                                     "REPORT~4.TXT", "REPORT~2.TXT"}));
    tree.File("c/report_alpha.txt", "alpha again");  // its own host name back: its own alias
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~1.TXT"), "alpha again");
    // The own form of a name that went is free for its next spelling; a
    // name DOS creates over a gone alias is that file's.
    ASSERT_EQ(unlink(tree.Path("c/notes.txt").c_str()), 0);
    ASSERT_EQ(unlink(tree.Path("c/report_beta.txt").c_str()), 0);
    tree.File("c/Notes.txt", "other notes");
    uint16_t handle = 0;
    ASSERT_EQ(DosCreate("C:\\REPORT~2.TXT", 0, &handle), kDosOk);
    uint16_t written = 0;
    ASSERT_EQ(DosWrite(handle, "made", 4, &written), kDosOk);
    DosClose(handle);
    EXPECT_EQ(ReadThroughDos("C:\\NOTES.TXT"), "other notes");
    EXPECT_EQ(ReadThroughDos("C:\\REPORT~2.TXT"), "made");
  }
  DosUseDirectoryWatches(true);
}

}  // namespace
