// The safe replace: a new file beside the destination, hidden while it is
// written, put in place whole or removed; and the same-file question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos_search.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "skip_kind.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Gives each test a fresh host folder as drive C with the same four entries, and drives the
// replace calls against it. A test looks from two sides: Listed() shows what a DOS program would
// see, OnHost() what is really in the folder. A leftover temporary is hidden from the first and
// shows only in the second, so a check for clean removal has to use OnHost().
class DosReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("c/old.txt", "old content");
    // 0640 is not what a new file usually gets (0644 under a umask of 022), so a replacement that
    // did not take over the old file's bits would show in the overwrite test.
    chmod(tree.Path("c/old.txt").c_str(), 0640);
    tree.File("c/locked.txt", "locked");
    chmod(tree.Path("c/locked.txt").c_str(), 0444);
    tree.Dir("c/sub");
    tree.Link("c/link.txt", tree.Path("c/old.txt"));
    WorkstationSettings settings = DriveCSettings(tree.Path("c"));
    DriveSetting d;
    d.letter = 'D';
    d.host_path = tree.Path("c/sub");  // the same files under another drive
    settings.drives.push_back(d);
    // Comes last, as the drives must be complete in the settings before the start that is given
    // them.
    HeadlessStart({}, settings);
  }

  // Every name a search of any attribute shows, in order.
  std::vector<std::string> Listed() { return NamesThroughDos("C:\\*.*", 0x16); }
  // Host names in the folder.
  std::vector<std::string> OnHost(const std::string& folder = "c") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path(folder)))
      names.push_back(entry.path().filename().string());
    // The directory iterator gives no fixed order. The sort is by byte value, so expected lists
    // put upper-case host names first: NEW.TXT before link.txt.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Meant for short texts: one DosWrite with a 16-bit count, so 65,536 bytes would be asked for as
  // 0 and fail the size check. A failed ASSERT here leaves only this helper; the test that called
  // it goes on.
  void Write(uint16_t handle, const std::string& bytes) {
    uint16_t written = 0;
    ASSERT_EQ(DosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &written),
              kDosOk);
    ASSERT_EQ(written, bytes.size());
  }

  TempTree tree;
  // What Listed() gives straight after SetUp. The order counts too, since tests compare it
  // unsorted; an entry added in SetUp has to be added here and in the OnHost() lists.
  const std::vector<std::string> before_ = {"LINK.TXT", "LOCKED.TXT", "OLD.TXT", "SUB"};
};

TEST_F(DosReplace, OverwriteIsHiddenUntilWholeAndKeepsThePermissionBits) {
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\OLD.TXT", &handle), kDosOk);
  Write(handle, "new content, longer than the old");
  // While it is written: the old file as it was, the new one nowhere.
  EXPECT_EQ(tree.Read("c/old.txt"), "old content");
  EXPECT_EQ(Listed(), before_);
  // A pending replacement must not lock its destination: other readers can still open the old
  // file.
  uint16_t other = 0;
  EXPECT_EQ(DosOpen("C:\\OLD.TXT", kOpenRead, &other), kDosOk);
  EXPECT_EQ(DosClose(other), kDosOk);
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/old.txt"), "new content, longer than the old");
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("c/old.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Listed(), before_);
  EXPECT_EQ(OnHost().size(), 4u) << "no new file left beside it";
}

TEST_F(DosReplace, ANewFileAppearsOnlyOnCommit) {
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\new.txt", &handle), kDosOk);
  Write(handle, "fresh");
  EXPECT_EQ(Listed(), before_);
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  // A new file gets its host name in upper case, although the path was given in lower case; an
  // overwritten file keeps its host spelling, as old.txt does above.
  EXPECT_EQ(tree.Read("c/NEW.TXT"), "fresh");
  // A commit uses up the handle, so a second one finds nothing to commit.
  EXPECT_EQ(DosCommitReplacement(handle), kDosInvalidHandle);
}

TEST_F(DosReplace, DiscardOrAFailedCommitLeavesTheDestinationAsItWas) {
  struct Case {
    const char* label;
    const char* path;
    void (*fail)();  // null: discard instead of commit
  } cases[] = {
      {"discarded overwrite", "C:\\OLD.TXT", nullptr},
      {"discarded new file", "C:\\NEW.TXT", nullptr},
      {"rename refused", "C:\\OLD.TXT", [] { DosFailCall(0x56, 1, kDosAccessDenied); }},
      {"close failed", "C:\\NEW.TXT", [] { DosFailCall(0x3E, 1, kDosInvalidHandle); }},
  };
  // Each with an unnamed new file, and with a named temporary (a host that
  // refuses unnamed files), which must go too.
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (named ? ", named temporary" : ""));
      // Set before the create, because that is where the kind of temporary is chosen; it is set
      // anew in each round.
      DosRefuseUnnamedFiles(named);
      uint16_t handle = 0;
      ASSERT_EQ(DosCreateReplacement(c.path, &handle), kDosOk);
      Write(handle, "half");
      if (c.fail == nullptr) {
        DosDiscardReplacement(handle);
      } else {
        // The fault is armed only now, after create and write, so that it hits a call made by the
        // commit and not an earlier one.
        c.fail();
        EXPECT_NE(DosCommitReplacement(handle), kDosOk);
      }
      EXPECT_EQ(tree.Read("c/old.txt"), "old content");
      EXPECT_FALSE(tree.Exists("c/NEW.TXT"));
      EXPECT_EQ(OnHost(), (std::vector<std::string>{"link.txt", "locked.txt", "old.txt", "sub"}));
      uint16_t reused = 0;  // the handle went back to the table
      ASSERT_EQ(DosOpen("C:\\OLD.TXT", kOpenRead, &reused), kDosOk);
      // An open takes the lowest free handle, so the same number again shows that the discard or
      // failed commit released it. A leaked handle would make this one higher.
      EXPECT_EQ(reused, handle);
      EXPECT_EQ(DosClose(reused), kDosOk);
    }
  }
}

TEST_F(DosReplace, RefusesWhatCreateRefusesBeforeWritingAnything) {
  struct Case {
    const char* path;
    uint16_t code;
  } cases[] = {
      {"C:\\LOCKED.TXT", kDosAccessDenied},     {"C:\\SUB", kDosAccessDenied},
      {"C:\\LINK.TXT", kDosAccessDenied},  // a write follows no link
      {"C:\\NOWHERE\\X.TXT", kDosPathNotFound}, {"C:\\", kDosAccessDenied},
      {"Q:\\X.TXT", kDosInvalidDrive},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0;
    EXPECT_EQ(DosCreateReplacement(c.path, &handle), c.code) << c.path;
  }
  // A refusal must come before any temporary is made: the folder still holds just the four entries
  // of SetUp.
  EXPECT_EQ(OnHost(), (std::vector<std::string>{"link.txt", "locked.txt", "old.txt", "sub"}));
  EXPECT_EQ(tree.Read("c/locked.txt"), "locked");
}

TEST_F(DosReplace, ALeftoverOfAKilledRunShowsNowhere) {
  tree.File("c/.~dos-replace.4242.1", "half a file");
  tree.File("c/LONG NAME.TXT", "aliased");
  // Hidden from every search, and the alias of the one long name is its ~1.
  std::vector<std::string> listed = Listed();
  // Sorted because the expected list is in byte order, where the alias, starting with a digit,
  // comes first.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"7O07JF~1.TXT", "LINK.TXT", "LOCKED.TXT", "OLD.TXT", "SUB"}));
  uint16_t handle = 0;
  // The first eight characters of the leftover's name in upper case: cutting the name to DOS
  // length must not open it either.
  EXPECT_EQ(DosOpen("C:\\.~DOS-RE", kOpenRead, &handle), kDosFileNotFound);
}

TEST_F(DosReplace, SameFileIsTheSameHostFileUnderAnyName) {
  tree.File("c/sub/inner.txt", "inner");
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("C:\\SUB\\INNER.TXT", kOpenRead, &handle), kDosOk);
  EXPECT_TRUE(DosSameFile(handle, "C:\\SUB\\INNER.TXT"));
  // Drive D is rooted at c/sub, so this is the same host file by another drive, in lower case.
  EXPECT_TRUE(DosSameFile(handle, "d:\\inner.txt"));
  EXPECT_TRUE(DosSameFile(handle, "C:\\SUB\\..\\SUB\\INNER.TXT"));
  EXPECT_FALSE(DosSameFile(handle, "C:\\OLD.TXT"));
  // A path that leads to no file answers false, as does the missing folder below; there is no
  // error code to check.
  EXPECT_FALSE(DosSameFile(handle, "C:\\MISSING.TXT"));
  EXPECT_FALSE(DosSameFile(handle, "C:\\NOWHERE\\INNER.TXT"));
  EXPECT_FALSE(DosSameFile(0, "C:\\OLD.TXT"));
  EXPECT_EQ(DosClose(handle), kDosOk);
}

TEST_F(DosReplace, WithoutUnnamedFilesANameTakenBeforeTheCommitIsNeverWrittenOver) {
  DosRefuseUnnamedFiles(true);
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\NEW.TXT", &handle), kDosOk);
  Write(handle, "the copy");
  // The name was free at the create, so the commit may only add a file, not replace one. Had the
  // name existed at the create, as OLD.TXT does in other tests, overwriting it would be the
  // purpose.
  tree.File("c/NEW.TXT", "someone else's");  // lands while the copy is written
  EXPECT_EQ(DosCommitReplacement(handle), kDosAccessDenied);
  EXPECT_EQ(tree.Read("c/NEW.TXT"), "someone else's");
  EXPECT_EQ(OnHost(),
            (std::vector<std::string>{"NEW.TXT", "link.txt", "locked.txt", "old.txt", "sub"}));
}

TEST_F(DosReplace, ATemporaryNameThatIsTakenIsRetriedWithAnother) {
  // Needed for the retry to happen at all: an unnamed file has no name that could be taken.
  DosRefuseUnnamedFiles(true);
  DosFailHostCall(0x3C, 1, EEXIST);  // the host says the first name tried exists
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\OLD.TXT", &handle), kDosOk);
  Write(handle, "new");
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/old.txt"), "new");
  EXPECT_EQ(OnHost(), (std::vector<std::string>{"link.txt", "locked.txt", "old.txt", "sub"}));
}

TEST_F(DosReplace, FilesOnTwoDevicesAreNeverOneFileWhateverTheirInodeNumbers) {
  char pattern[] = "/dev/shm/replacetestXXXXXX";
  struct stat here {};
  struct stat there {};
  // The order matters: mkdtemp fills in the real name in pattern, which stat then reads. With both
  // folders on one device the test could prove nothing, so it is skipped.
  if (mkdtemp(pattern) == nullptr || stat(pattern, &there) != 0 ||
      stat(tree.Path("c").c_str(), &here) != 0 || here.st_dev == there.st_dev) {
    SKIP_MACHINE_LACKS() << "no second file system to try";
  }
  const std::string other = pattern;
  // Removes the second folder on every way out from here, also when an ASSERT ends the test early.
  struct Removed {
    std::string path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{other};
  { std::ofstream(other + "/old.txt") << "old content"; }
  WorkstationSettings settings = DriveCSettings(tree.Path("c"));
  DriveSetting e;
  e.letter = 'E';
  e.host_path = other;
  settings.drives.push_back(e);
  HeadlessStart({}, settings);
  DosFakeInodeNumbers(true);  // as if both files had the same number
  uint16_t source = 0;
  ASSERT_EQ(DosOpen("E:\\OLD.TXT", kOpenRead, &source), kDosOk);
  uint16_t same_device = 0;
  ASSERT_EQ(DosOpen("C:\\OLD.TXT", kOpenRead, &same_device), kDosOk);
  // Checks the hook itself: two different files on C must now count as one. Without this, the
  // EXPECT_FALSE below would also pass with the hook not working.
  ASSERT_TRUE(DosSameFile(same_device, "C:\\LOCKED.TXT"))
      << "the hook makes one device's files one";
  EXPECT_EQ(DosClose(same_device), kDosOk);
  EXPECT_FALSE(DosSameFile(source, "C:\\OLD.TXT"));
  // Starts as true so that the false expected below must have been written by the call.
  bool same = true;
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacementUnlessSame(source, "C:\\OLD.TXT", &handle, &same), kDosOk);
  EXPECT_FALSE(same);
  // The files differ, so the call did open a replacement; it has to be given up, which leaves C:'s
  // file alone.
  DosDiscardReplacement(handle);
  EXPECT_EQ(DosClose(source), kDosOk);
}

}  // namespace
