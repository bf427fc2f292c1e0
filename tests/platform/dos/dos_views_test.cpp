// The kept views of host directories: where inotify sees every change, a
// view follows the directory's events (our own new files join it without a
// reading; a change by anyone else is seen at once, within the same tick
// too; a removal or a name that shifts aliases has it read again); without
// inotify the stamps and the settle margin decide, as they always did. And
// what rests on them: searches, and the safe replace's new files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "skip_kind.h"
#include "temp_tree.h"

using namespace platform;

namespace {

class DosViews : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("c/ESSAY.TXT", "essay");
    tree.File("c/Long Name.txt", "long");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    DosUseDirectoryWatches(true);  // whatever a test before left
  }

  // Whether the test folder's file system is one where inotify sees every
  // change (the layer's own list).
  bool Watched() {
    struct statfs info {};
    if (statfs(tree.Path("c").c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
      case 0xEF53:
      case 0x58465342:
      case 0x9123683E:
      case 0x01021994:
      case 0xF2F52010:
      case 0x794C7630:
        return true;
      default:
        return false;
    }
  }

  // Every DOS name a search of C:\*.* shows, in order.
  std::vector<std::string> Listed() {
    return NamesThroughDos("C:\\*.*", kAttrDirectory | kAttrHidden);
  }
  bool Opens(const std::string& path) { return Opens(path.c_str()); }
  bool Opens(const char* path) {
    uint16_t handle = 0;
    if (DosOpen(path, kOpenRead, &handle) != kDosOk) return false;
    EXPECT_EQ(DosClose(handle), kDosOk);
    return true;
  }
  std::vector<std::string> OnHost() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("c")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Replace(const char* path, const std::string& bytes) {
    uint16_t handle = 0;
    ASSERT_EQ(DosCreateReplacement(path, &handle), kDosOk) << path;
    uint16_t written = 0;
    ASSERT_EQ(DosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &written),
              kDosOk);
    ASSERT_EQ(DosCommitReplacement(handle), kDosOk) << path;
  }

  TempTree tree;
  const std::string long_name = DosAliasOf("Long Name.txt");  // the fixture's long name
};

// Names that join a watched view without a reading land among its entries,
// not only at the end: every name the view held still reaches its own file.
TEST_F(DosViews, NamesThatLandInTheMiddleOfAViewMoveNoOtherName) {
  // Only lower-case names and aliases are found through the view's index.
  tree.File("c/alpha one.txt", "alpha");
  tree.File("c/notes.txt", "notes");
  tree.File("c/zeta.txt", "zeta");
  const std::string alpha = DosAliasOf("alpha one.txt");
  ASSERT_EQ(Listed(),
            (std::vector<std::string>{"ESSAY.TXT", long_name, alpha, "NOTES.TXT", "ZETA.TXT"}));
  const unsigned long long reads = DosDirectoryReads();
  // Both after "Long Name.txt" in host order, before the later names.
  tree.File("c/MIDDLE.TXT", "middle");
  tree.File("c/beta.txt", "beta");
  struct Case {
    std::string path;
    const char* content;
  } cases[] = {{"C:\\" + long_name, "long"}, {"C:\\" + alpha, "alpha"},
               {"C:\\NOTES.TXT", "notes"},   {"C:\\ZETA.TXT", "zeta"},
               {"C:\\MIDDLE.TXT", "middle"}, {"C:\\BETA.TXT", "beta"},
               {"C:\\ESSAY.TXT", "essay"}};
  for (const Case& c : cases) EXPECT_EQ(ReadThroughDos(c.path.c_str()), c.content) << c.path;
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name, "MIDDLE.TXT", alpha,
                                                "BETA.TXT", "NOTES.TXT", "ZETA.TXT"}));
  if (Watched()) {
    EXPECT_EQ(DosDirectoryReads(), reads) << "the new names joined the view";
  }
  for (const Case& c : cases) EXPECT_EQ(ReadThroughDos(c.path.c_str()), c.content) << c.path;
}

// Without inotify, a listing in the same tick as a change cannot tell it
// from the stamps: a name that needs the view, made just after a listing,
// is found by the next lookup all the same.
TEST_F(DosViews, WithoutInotifyANameMadeInTheTickOfTheListingIsFound) {
  DosUseDirectoryWatches(false);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    ASSERT_FALSE(Listed().empty());
    // Made at once after the listing, mostly within the same tick of the
    // clock: the folder's stamps may not have moved.
    const std::string number = std::to_string(letter - 'A');
    tree.File("c/fresh" + number + ".txt", number);
    tree.File(std::string("c/Fresh ") + letter + " Name.txt", std::string(1, letter));
    EXPECT_EQ(ReadThroughDos(("C:\\FRESH" + number + ".TXT").c_str()), number);
    EXPECT_EQ(
        ReadThroughDos(("C:\\" + DosAliasOf(std::string("Fresh ") + letter + " Name.txt")).c_str()),
        std::string(1, letter));
  }
  DosUseDirectoryWatches(true);
}

TEST_F(DosViews, OurOwnNewFilesJoinTheViewWithoutAReading) {
  if (!Watched()) SKIP_MACHINE_LACKS() << "no file system here where inotify sees every change";
  ASSERT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name}));
  const unsigned long long reads = DosDirectoryReads();
  std::vector<std::string> expected = {"ESSAY.TXT", long_name};
  for (int i = 0; i < 20; ++i) {
    const std::string path = "C:\\NEW" + std::to_string(10 + i) + ".TXT";
    Replace(path.c_str(), "new");
    expected.push_back(path.substr(3));
    // Lookups that need the view, at once (within the same tick).
    EXPECT_FALSE(Opens("C:\\MISSING.TXT"));
    EXPECT_TRUE(Opens("C:\\" + long_name));
  }
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("C:\\plain.txt", 0, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  expected.push_back("PLAIN.TXT");
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(DosDirectoryReads(), reads) << "no new file had the folder read again";
  // What a reading afresh gives is the same.
  DosUseDirectoryWatches(false);
  EXPECT_EQ(Listed(), expected);
  EXPECT_GT(DosDirectoryReads(), reads);
}

// A long name that appears joins a watched view under its alias, without
// a reading: the alias comes from the name alone and moves no other
// entry's name. A case twin of a name the view shows has it read again.
TEST_F(DosViews, ALongNameThatAppearsJoinsTheViewUnderItsAlias) {
  if (!Watched()) SKIP_MACHINE_LACKS() << "no file system here where inotify sees every change";
  ASSERT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name}));
  const unsigned long long reads = DosDirectoryReads();
  const std::string fresh = DosAliasOf("A New Long Name.txt");
  tree.File("c/A New Long Name.txt", "new");
  EXPECT_EQ(ReadThroughDos(("C:\\" + fresh).c_str()), "new");
  EXPECT_EQ(Listed(), (std::vector<std::string>{fresh, "ESSAY.TXT", long_name}));
  EXPECT_EQ(DosDirectoryReads(), reads) << "the new long name joined the view";
  tree.File("c/essay.txt", "twin");
  EXPECT_EQ(ReadThroughDos("C:\\ESSAY.TXT"), "essay");
  EXPECT_EQ(ReadThroughDos(("C:\\" + DosAliasOf("essay.txt")).c_str()), "twin");
  EXPECT_GT(DosDirectoryReads(), reads);
}

TEST_F(DosViews, ChangesByAnotherProcessWithinTheSameTickAreSeen) {
  ASSERT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name}));
  // Another process makes a name that needs an alias.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(tree.Path("c/Another One.txt").c_str(), O_CREAT | O_WRONLY, 0644);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
  const std::string another = DosAliasOf("Another One.txt");
  EXPECT_TRUE(Opens("C:\\" + another));
  // Another descriptor removes one: gone at once, and the view read again.
  unsigned long long reads = DosDirectoryReads();
  ASSERT_EQ(unlink(tree.Path("c/Long Name.txt").c_str()), 0);
  EXPECT_FALSE(Opens("C:\\" + long_name));
  EXPECT_EQ(Listed(), (std::vector<std::string>{another, "ESSAY.TXT"}));
  EXPECT_GT(DosDirectoryReads(), reads);
  // A case twin takes an alias: read again, the alias at once.
  reads = DosDirectoryReads();
  tree.File("c/essay.txt", "twin");
  EXPECT_EQ(Listed(), (std::vector<std::string>{another, "ESSAY.TXT", DosAliasOf("essay.txt")}));
  EXPECT_GT(DosDirectoryReads(), reads);
  // A hidden name (a safe replace's leftover) changes nothing.
  tree.File("c/.~dos-replace.4242.1", "half");
  EXPECT_EQ(Listed(), (std::vector<std::string>{another, "ESSAY.TXT", DosAliasOf("essay.txt")}));
}

TEST_F(DosViews, AnOverflowingEventQueueForgetsTheViews) {
  if (!Watched()) SKIP_MACHINE_LACKS() << "no file system here where inotify sees every change";
  long limit = 0;
  if (FILE* file = fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (fscanf(file, "%ld", &limit) != 1) limit = 0;
    fclose(file);
  }
  if (limit <= 0 || limit > 40000) SKIP_MACHINE_LACKS() << "an inotify event queue of " << limit;
  ASSERT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name}));
  // Hidden names change no view, but fill the queue; the name after them
  // has no event of its own.
  for (long i = 0; i <= limit; ++i) {
    const int fd = open(tree.Path("c/.~dos-replace.1." + std::to_string(i)).c_str(),
                        O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  tree.File("c/Late Name.txt", "late");
  EXPECT_TRUE(Opens("C:\\" + DosAliasOf("Late Name.txt")));
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"ESSAY.TXT", DosAliasOf("Late Name.txt"), long_name}));
}

TEST_F(DosViews, WithoutInotifyTheStampsAndTheMarginDecide) {
  DosUseDirectoryWatches(false);
  tree.File("c/Fresh Name.txt", "fresh");
  // Changed a moment ago: every use reads the folder, and sees each change.
  unsigned long long reads = DosDirectoryReads();
  EXPECT_TRUE(Opens("C:\\" + DosAliasOf("Fresh Name.txt")));
  EXPECT_TRUE(Opens("C:\\" + long_name));
  EXPECT_GE(DosDirectoryReads(), reads + 1);
  tree.File("c/Second Name.txt", "second");
  EXPECT_TRUE(Opens("C:\\" + DosAliasOf("Second Name.txt")));
  ASSERT_EQ(unlink(tree.Path("c/Fresh Name.txt").c_str()), 0);
  EXPECT_FALSE(Opens("C:\\" + DosAliasOf("Fresh Name.txt")));
  // Settled (older than the margin): kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_TRUE(Opens("C:\\" + long_name));
  reads = DosDirectoryReads();
  EXPECT_TRUE(Opens("C:\\" + DosAliasOf("Second Name.txt")));
  EXPECT_FALSE(Opens("C:\\" + DosAliasOf("Fresh Name.txt")));
  EXPECT_EQ(DosDirectoryReads(), reads);
}

TEST_F(DosViews, ASearchGoesOnOverTheNamesItStartedWith) {
  uint8_t dta[DtaLayout::kBytes];
  const DtaView found(dta);
  DosSetDta(dta);
  ASSERT_EQ(DosFindFirst("C:\\*.*", 0), kDosOk);
  EXPECT_STREQ(found.Name(), "ESSAY.TXT");
  // A file made meanwhile is not in this search (its view is copied, not
  // changed under it), but in the next.
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("C:\\MADE.TXT", 0, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  ASSERT_EQ(DosFindNext(), kDosOk);
  EXPECT_EQ(found.Name(), long_name);
  EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name, "MADE.TXT"}));
  // A name removed meanwhile is passed over, as DOS passes over a deleted entry.
  DosSetDta(dta);
  ASSERT_EQ(DosFindFirst("C:\\*.*", 0), kDosOk);
  ASSERT_EQ(unlink(tree.Path("c/Long Name.txt").c_str()), 0);
  ASSERT_EQ(DosFindNext(), kDosOk);
  EXPECT_STREQ(found.Name(), "MADE.TXT");
  EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
}

TEST_F(DosViews, ANewFileHasNoNameOnTheHostUntilItIsWhole) {
  const int probe = open(tree.Path("c").c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0)
    SKIP_MACHINE_LACKS() << "no unnamed files on this file system: a hidden name instead";
  close(probe);
  const std::vector<std::string> before = OnHost();
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\FRESH.TXT", &handle), kDosOk);
  uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "fresh", 5, &written), kDosOk);
  EXPECT_EQ(OnHost(), before) << "nothing to leave behind if the run is killed now";
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/FRESH.TXT"), "fresh");
  // A name taken while the copy was written is kept, and the copy refused.
  ASSERT_EQ(DosCreateReplacement("C:\\RACE.TXT", &handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "ours", 4, &written), kDosOk);
  tree.File("c/RACE.TXT", "theirs");
  EXPECT_EQ(DosCommitReplacement(handle), kDosAccessDenied);
  EXPECT_EQ(tree.Read("c/RACE.TXT"), "theirs");
  std::vector<std::string> after = before;
  after.push_back("FRESH.TXT");
  after.push_back("RACE.TXT");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(OnHost(), after);
}

TEST_F(DosViews, WhereUnnamedFilesAreRefusedANewFileHasAHiddenName) {
  const std::vector<std::string> before = OnHost();
  DosFailHostCall(0x3C, 1, EOPNOTSUPP);  // the host's answer where O_TMPFILE is not known
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\FRESH.TXT", &handle), kDosOk);
  uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "fresh", 5, &written), kDosOk);
  const std::vector<std::string> during = OnHost();
  ASSERT_EQ(during.size(), before.size() + 1);
  bool hidden = false;
  for (const std::string& name : during) hidden = hidden || name.rfind(".~dos-replace.", 0) == 0;
  EXPECT_TRUE(hidden);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", long_name}));
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/FRESH.TXT"), "fresh");
  std::vector<std::string> after = before;
  after.push_back("FRESH.TXT");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(OnHost(), after);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ESSAY.TXT", "FRESH.TXT", long_name}));
}

TEST_F(DosViews, CreateReplacementUnlessSameAnswersAsSameFileThenCreate) {
  tree.Dir("c/sub");
  tree.Link("c/sub/up", tree.Path("c"));
  uint16_t source = 0;
  ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &source), kDosOk);
  const std::vector<std::string> before = OnHost();
  struct Case {
    const char* path;
    bool same;
    uint16_t code;
  } cases[] = {
      {"C:\\ESSAY.TXT", true, kDosOk},
      {"c:\\essay.txt", true, kDosOk},
      {"C:\\SUB\\..\\ESSAY.TXT", true, kDosOk},
      {"C:\\SUB\\UP\\ESSAY.TXT", true, kDosOk},  // a link on the way: read, it is the same
      {"C:\\SUB\\UP\\OTHER.TXT", false, kDosAccessDenied},  // a write follows no link
      {"C:\\NOWHERE\\ESSAY.TXT", false, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0xFFFF;
    bool same = !c.same;
    EXPECT_EQ(DosCreateReplacementUnlessSame(source, c.path, &handle, &same), c.code) << c.path;
    EXPECT_EQ(same, c.same) << c.path;
    EXPECT_EQ(same, DosSameFile(source, c.path)) << c.path;
    EXPECT_EQ(handle, 0xFFFF) << c.path;
  }
  EXPECT_EQ(OnHost(), before);
  uint16_t handle = 0;
  bool same = true;
  ASSERT_EQ(DosCreateReplacementUnlessSame(source, "C:\\COPY.TXT", &handle, &same), kDosOk);
  EXPECT_FALSE(same);
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_TRUE(tree.Exists("c/COPY.TXT"));
  EXPECT_EQ(DosClose(source), kDosOk);
}

}  // namespace
