// DOS path resolution against a real host tree: 8.3 names in any case,
// aliases for host names DOS cannot hold, "." and ".." held at the root,
// and symbolic links that would lead out of a drive or under a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dos_search.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

class DosPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("c/essay.txt", "essay");
    tree.File("c/Long Name.txt", "long");
    tree.File("c/ABC.TXT", "upper abc");
    tree.File("c/abc.txt", "lower abc");
    tree.File("c/sub/inner.txt", "inner");
    tree.File("c/sub/deeper/x.txt", "deep");
    tree.File("c/Long Dir/y.txt", "in long dir");
    tree.File("c/sub/caf\xc3\xa9.txt", "accent");
    tree.File("c/sub/esc\x1b[2J.txt", "escape");
    tree.File("outside/secret.txt", "secret");
    // Link targets are relative to the folder that holds the link: ../outside from c is the
    // sibling of the drive's root, while ../essay.txt from c/sub stays on the drive.
    tree.Link("c/inlink", "sub");
    tree.Link("c/outlink", "../outside");
    tree.Link("c/outfile.txt", "../outside/secret.txt");
    tree.Link("c/sub/toessay.txt", "../essay.txt");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
  }

  // The whole content of a file opened for reading, or the DOS error.
  static uint16_t ReadAll(const char* path, std::string* content) {
    uint16_t handle = 0;
    if (uint16_t code = DosOpen(path, kOpenRead, &handle)) return code;
    char buffer[256];
    uint16_t got = 0;
    uint16_t code = DosRead(handle, buffer, sizeof buffer, &got);
    content->assign(buffer, got);
    if (const uint16_t closed = DosClose(handle); code == kDosOk) code = closed;
    return code;
  }

  TempTree tree;
};

TEST_F(DosPaths, ReadsResolveAsDosWouldSeeTheTree) {
  struct Case {
    const char* path;
    uint16_t code;
    const char* content;
  };
  const Case cases[] = {
      {"C:\\ESSAY.TXT", kDosOk, "essay"},
      {"c:\\essay.txt", kDosOk, "essay"},
      {"ESSAY.TXT", kDosOk, "essay"},
      {"\\ESSAY.TXT", kDosOk, "essay"},
      {"C:/SUB/INNER.TXT", kDosOk, "inner"},
      {"C:\\ESSAY.TXTXX", kDosOk, "essay"},          // DOS keeps the first 3 of the extension
      {"C:\\ESSAYESSAY.TXT", kDosFileNotFound, ""},  // ...and the first 8 of the name
      {"C:\\8RWAUI~1.TXT", kDosOk, "long"},          // "Long Name.txt": its alias, from its name
      {"C:\\ABC.TXT", kDosOk, "upper abc"},          // the host's exact 8.3 name wins
      {"C:\\BEAOCK~1.TXT", kDosOk, "lower abc"},     // its case twin gets an alias
      {"C:\\EC1A7S~1\\Y.TXT", kDosOk, "in long dir"},
      {"C:\\SUB\\DEEPER\\X.TXT", kDosOk, "deep"},
      {"C:\\SUB\\CAF\x90.TXT", kDosOk, "accent"},  // code page 437 É for the host's é
      {"C:\\SUB\\caf\x82.txt", kDosOk, "accent"},  // ...and é is upper-cased to it
      {"C:\\SUB\\5QA61Q~1.TXT", kDosOk, "escape"},
      {"C:\\SUB\\.\\..\\ESSAY.TXT", kDosOk, "essay"},
      {"C:\\..\\ESSAY.TXT", kDosOk, "essay"},  // ".." stops at the root
      {"C:\\SUB\\..\\..\\..\\ESSAY.TXT", kDosOk, "essay"},
      {"C:\\..\\OUTSIDE\\SECRET.TXT", kDosPathNotFound, ""},  // no way out through ".."
      {"C:\\INLINK\\INNER.TXT", kDosOk, "inner"},             // a link inside the drive is followed
      {"C:\\SUB\\TOESSAY.TXT", kDosOk, "essay"},
      {"C:\\OUTLINK\\SECRET.TXT", kDosPathNotFound, ""},  // a link out of it is not
      {"C:\\OUTFILE.TXT", kDosFileNotFound, ""},
      {"C:\\NOPE.TXT", kDosFileNotFound, ""},
      {"C:\\NODIR\\X.TXT", kDosPathNotFound, ""},
      {"C:\\ESSAY.TXT\\X.TXT", kDosPathNotFound, ""},
      {"C:\\ESSAY.TXT\\..\\ESSAY.TXT", kDosPathNotFound,
       ""},  // a file is no folder, even left by ".."
      {"C:\\NODIR\\..\\ESSAY.TXT", kDosPathNotFound, ""},
      {"C:\\SUB\\DEEPER\\..\\..\\SUB\\INNER.TXT", kDosOk, "inner"},
      {"C:\\SUB", kDosAccessDenied, ""},
      {"C:\\BAD|NAME.TXT", kDosFileNotFound, ""},
      {"Q:\\X.TXT", kDosInvalidDrive, ""},
      {"1:\\X.TXT", kDosInvalidDrive, ""},
  };
  for (const Case& c : cases) {
    std::string content;
    EXPECT_EQ(ReadAll(c.path, &content), c.code) << c.path;
    EXPECT_EQ(content, c.content) << c.path;
  }
}

TEST_F(DosPaths, APathHoldsAtMost63CharactersAfterTheDrive) {
  std::string host = "c";
  std::string dos = "C:";
  for (int depth = 0; depth < 7; ++depth) {
    host += "/DIR4567" + std::to_string(depth);
    dos += "\\DIR4567" + std::to_string(depth);
  }
  tree.File(host + "/A.TXT", "a");  // "\DIR45670...\A.TXT": 6 + 63 characters
  tree.File(host.substr(0, host.size() - 9) + "/A.TXT", "b");
  std::string content;
  EXPECT_EQ(ReadAll((dos.substr(0, dos.size() - 9) + "\\A.TXT").c_str(), &content), kDosOk);
  EXPECT_EQ(content, "b");
  EXPECT_EQ(ReadAll((dos + "\\A.TXT").c_str(), &content), kDosPathNotFound) << dos;
}

TEST_F(DosPaths, WritesFollowNoSymbolicLink) {
  struct Case {
    const char* path;
    bool create;
  };
  const Case cases[] = {
      {"C:\\SUB\\TOESSAY.TXT", false},    {"C:\\SUB\\TOESSAY.TXT", true},
      {"C:\\INLINK\\INNER.TXT", false},   {"C:\\INLINK\\NEW.TXT", true},
      {"C:\\OUTLINK\\SECRET.TXT", false}, {"C:\\OUTLINK\\NEW.TXT", true},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0;
    const uint16_t code =
        c.create ? DosCreate(c.path, 0, &handle) : DosOpen(c.path, kOpenWrite, &handle);
    EXPECT_EQ(code, kDosAccessDenied) << c.path << (c.create ? " create" : " open");
  }
  EXPECT_EQ(tree.Read("c/essay.txt"), "essay");
  EXPECT_EQ(tree.Read("outside/secret.txt"), "secret");
  EXPECT_FALSE(tree.Exists("c/sub/NEW.TXT"));
}

TEST_F(DosPaths, ALinkSwappedAfterTheCheckLeadsNowhereOutside) {
  // A student owns c/home: it flips between a real folder and a link out of
  // the drive while we read through links that point into it. Whatever the
  // moment of the swap, nothing outside the drive is ever read.
  tree.File("c/home/desk/x.txt", "inside");
  tree.File("outside/desk/x.txt", "outside");
  tree.Link("c/swap", "../outside");
  tree.Link("c/todir", "home/desk");
  tree.Link("c/tofile.txt", "home/desk/x.txt");
  std::atomic<bool> stop{false};
  std::thread student([&] {
    const std::string a = tree.Path("c/home");
    const std::string b = tree.Path("c/swap");
    while (!stop) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  std::string leaked;
  for (int attempt = 0; attempt < 4000 && leaked.empty(); ++attempt) {
    for (const char* path : {"C:\\TODIR\\X.TXT", "C:\\TOFILE.TXT"}) {
      std::string content;
      if (ReadAll(path, &content) == kDosOk && content != "inside") leaked = path;
    }
    // A search shows the size of what the link leads to: 6 bytes inside.
    if (DosFindFirst("C:\\TOFILE.TXT", 0) == kDosOk && DtaView(DosGetDta()).Size() != 6)
      leaked = "find C:\\TOFILE.TXT";
  }
  stop = true;
  student.join();
  EXPECT_EQ(leaked, "") << "read outside the drive through a swapped link";
}

TEST_F(DosPaths, CreateMakesUpperCaseNamesAndTruncatesInPlace) {
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("C:\\SUB\\new.txt", 0, &handle), kDosOk);
  uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "hello", 5, &written), kDosOk);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(DosClose(handle), kDosOk);
  // The new name was given in lower case and is stored in upper case, inside the existing host
  // folder that keeps its lower-case name.
  EXPECT_EQ(tree.Read("c/sub/NEW.TXT"), "hello");

  // An existing host file keeps its own name when DOS creates over it.
  ASSERT_EQ(DosCreate("C:\\ESSAY.TXT", 0, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_TRUE(tree.Exists("c/essay.txt"));
  EXPECT_FALSE(tree.Exists("c/ESSAY.TXT"));
  EXPECT_EQ(tree.Read("c/essay.txt"), "");
}

TEST_F(DosPaths, CurrentDirectoryPerDrive) {
  char directory[kDosPathBytes];
  ASSERT_EQ(DosGetCurrentDirectory(0, directory), kDosOk);
  EXPECT_STREQ(directory, "");
  ASSERT_EQ(DosSetCurrentDirectory("EC1A7S~1"), kDosOk);  // "Long Dir"
  ASSERT_EQ(DosGetCurrentDirectory(3, directory), kDosOk);
  EXPECT_STREQ(directory, "EC1A7S~1");
  std::string content;
  EXPECT_EQ(ReadAll("Y.TXT", &content), kDosOk);
  EXPECT_EQ(ReadAll("..\\ESSAY.TXT", &content), kDosOk);
  ASSERT_EQ(DosSetCurrentDirectory("\\SUB\\DEEPER"), kDosOk);
  ASSERT_EQ(DosGetCurrentDirectory(0, directory), kDosOk);
  EXPECT_STREQ(directory, "SUB\\DEEPER");
  EXPECT_EQ(DosSetCurrentDirectory("C:\\NODIR"), kDosPathNotFound);
  EXPECT_EQ(DosGetCurrentDirectory(17, directory), kDosInvalidDrive);
  EXPECT_EQ(DosGetCurrentDrive(), 2);
}

TEST_F(DosPaths, AliasesAreTheSameInEverySearch) {
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (std::vector<std::string>* names : {&first, &second}) *names = NamesThroughDos("C:\\*.*", 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first,
            (std::vector<std::string>{"ABC.TXT", "8RWAUI~1.TXT", "BEAOCK~1.TXT", "ESSAY.TXT"}));
}

TEST(DosStartDirectory, TheHostWorkingDirectoryInsideADriveIsTheCurrentOne) {
  // The process's working directory given back at the end: the folders the
  // test moves into go with the tree.
  struct WorkingDirectoryKept {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ~WorkingDirectoryKept() {
      EXPECT_EQ(fchdir(fd), 0) << "the working directory the test started in";
      close(fd);
    }
  } kept;
  TempTree tree;
  tree.File("c/Long Dir/sub/y.txt", "y");
  tree.Dir("elsewhere");
  WorkstationSettings settings;
  DriveSetting c;
  c.letter = 'C';
  c.host_path = tree.Path("c");
  DriveSetting d = c;
  d.letter = 'D';
  d.host_path = tree.Path("elsewhere");
  settings.drives = {d, c};
  settings.current_drive = 'D';
  settings.follow_host_directory = true;
  ASSERT_EQ(chdir(tree.Path("c/Long Dir/sub").c_str()), 0);
  HeadlessStart({}, settings);
  EXPECT_EQ(DosGetCurrentDrive(), 2);
  char directory[kDosPathBytes];
  ASSERT_EQ(DosGetCurrentDirectory(0, directory), kDosOk);
  EXPECT_STREQ(directory, "EC1A7S~1\\SUB");  // "Long Dir"

  ASSERT_EQ(chdir(tree.root().c_str()), 0);  // outside every drive: [current] applies
  HeadlessStart({}, settings);
  EXPECT_EQ(DosGetCurrentDrive(), 3);
}

TEST(DosNetworkDrives, MappedDriveStartsInItsPathAndGoesAway) {
  TempTree tree;
  tree.File("sys/Classes/Class1/smith___.__/essay.txt", "smith");
  WorkstationSettings settings;
  settings.server.volumes.emplace_back("SYS", tree.Path("sys"));
  DriveSetting h;
  h.letter = 'H';
  h.network = true;
  h.volume = "SYS";
  settings.drives.push_back(h);
  settings.current_drive = 'H';
  HeadlessStart({}, settings);

  EXPECT_FALSE(DriveExists('S'));
  EXPECT_FALSE(DriveMapNetwork('S', "SYS", "CLASSES\\NOCLASS"));
  EXPECT_FALSE(DriveMapNetwork('S', "VOL1", "CLASSES"));
  ASSERT_TRUE(DriveMapNetwork('S', "SYS", "CLASSES\\CLASS1\\SMITH___.__"));
  EXPECT_TRUE(DriveExists('S'));
  char directory[kDosPathBytes];
  ASSERT_EQ(DosGetCurrentDirectory(19, directory), kDosOk);
  EXPECT_STREQ(directory, "CLASSES\\CLASS1\\SMITH___.__");
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("S:ESSAY.TXT", kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(DosOpen("H:\\CLASSES\\CLASS1\\SMITH___.__\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  DriveRemove('S');
  EXPECT_FALSE(DriveExists('S'));
  EXPECT_EQ(DosOpen("S:ESSAY.TXT", kOpenRead, &handle), kDosInvalidDrive);
}

}  // namespace
