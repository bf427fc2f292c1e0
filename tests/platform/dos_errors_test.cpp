// Real host conditions as the DOS codes a program receives, and the drive
// faults that DOS raises as critical errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/fault_injection.h"
#include "platform/headless.h"
#include "platform/interrupts.h"
#include "platform/settings.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Checks which DOS code a program gets when the host refuses something. Some conditions are real,
// made with file modes, resource limits or a missing folder; others are injected for a chosen
// call. Drive faults also pass through a critical error handler: a test installs RecordCritical,
// which logs the fault number and gives back the answer the test has chosen. The log, the answer
// and the tree pointer are globals because the handler is a plain function with no access to the
// fixture, and SetUp resets them for each test.
std::vector<uint8_t> critical_calls;
CriticalAction critical_answer = CriticalAction::kFail;
// Borrowed from the fixture, whose tree ends with the test; null means that the handler creates
// nothing.
TempTree* tree_for_retry = nullptr;

// Answers retry once at most when it has a tree to work on: it makes the missing folder and turns
// the stored answer to fail before returning. If the fault came back, the second call would end it
// instead of looping forever.
CriticalAction RecordCritical(uint8_t number) {
  critical_calls.push_back(number);
  if (critical_answer == CriticalAction::kRetry && tree_for_retry != nullptr) {
    tree_for_retry->Dir("floppy");  // the user puts the diskette in and retries
    critical_answer = CriticalAction::kFail;
    return CriticalAction::kRetry;
  }
  return critical_answer;
}

class DosErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("c/essay.txt", "essay");
    tree.File("c/locked.txt", "locked");
    chmod(tree.Path("c/locked.txt").c_str(), 0444);
    tree.Dir("c/sub");
    WorkstationSettings settings;
    // Drive A points at a folder that is not created here, which makes it a drive with no diskette
    // in it.
    for (auto [letter, folder] : {std::pair{'C', "c"}, std::pair{'A', "floppy"}}) {
      DriveSetting drive;
      drive.letter = letter;
      drive.host_path = tree.Path(folder);
      settings.drives.push_back(drive);
    }
    HeadlessStart({}, settings);
    critical_calls.clear();
    critical_answer = CriticalAction::kFail;
    tree_for_retry = nullptr;
  }

  TempTree tree;
};

// Access 9 is the table's own mark for DosCreate and never reaches DosOpen. The 7 in the last row
// does reach it, as an access code it must refuse with 12.
TEST_F(DosErrors, HostConditionsGiveTheirDosCodes) {
  struct Case {
    const char* what;
    const char* path;
    uint8_t access;  // 9: create
    uint16_t code;
  };
  const Case cases[] = {
      {"missing file", "C:\\NONE.TXT", kOpenRead, kDosFileNotFound},
      {"missing path", "C:\\NONE\\ESSAY.TXT", kOpenRead, kDosPathNotFound},
      {"create in a missing path", "C:\\NONE\\NEW.TXT", 9, kDosPathNotFound},
      {"read-only file opened to write", "C:\\LOCKED.TXT", kOpenWrite, kDosAccessDenied},
      {"read-only file opened to read and write", "C:\\LOCKED.TXT", kOpenReadWrite, kDosAccessDenied},
      {"read-only file created over", "C:\\LOCKED.TXT", 9, kDosAccessDenied},
      {"read-only file read", "C:\\LOCKED.TXT", kOpenRead, kDosOk},
      {"directory created over", "C:\\SUB", 9, kDosAccessDenied},
      {"bad access code", "C:\\ESSAY.TXT", 7, 12},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0;
    const uint16_t code = c.access == 9 ? DosCreate(c.path, 0, &handle) : DosOpen(c.path, c.access, &handle);
    EXPECT_EQ(code, c.code) << c.what << ": " << c.path;
    if (code == kDosOk) DosClose(handle);
  }
  // A refused create must not have emptied the file on its way to the refusal.
  EXPECT_EQ(tree.Read("c/locked.txt"), "locked");
  uint16_t got = 0;
  char byte = 0;
  // Every handle opened above is closed again, so 7 and 19 are free places in the table, while 200
  // is beyond its end.
  EXPECT_EQ(DosRead(7, &byte, 1, &got), kDosInvalidHandle);
  EXPECT_EQ(DosClose(19), kDosInvalidHandle);
  EXPECT_EQ(DosClose(200), kDosInvalidHandle);
}

// The file exists but has mode 0, so the answer must be a refusal and not file not found.
TEST_F(DosErrors, NoPermissionIsAccessDenied) {
  tree.File("c/private.txt", "private");
  chmod(tree.Path("c/private.txt").c_str(), 0);
  // Root reads every file whatever its mode: the host's refusal is injected.
  if (geteuid() == 0) DosFailHostCall(0x3D, 1, EACCES);
  uint16_t handle = 0;
  EXPECT_EQ(DosOpen("C:\\PRIVATE.TXT", kOpenRead, &handle), kDosAccessDenied);
}

TEST_F(DosErrors, TooManyOpenFiles) {
  // DOS's own table: handles 3-19 are for files.
  std::vector<uint16_t> open;
  uint16_t handle = 0;
  // Handles 3 to 19 make 17 opens; the one after the loop finds the table full.
  for (int i = 0; i < kDosMaxHandles - 3; ++i) {
    ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk) << i;
    open.push_back(handle);
  }
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosTooManyOpenFiles);
  EXPECT_EQ(DosCreate("C:\\NEW.TXT", 0, &handle), kDosTooManyOpenFiles);
  // The full table must stop the create before the host makes a file, or an empty NEW.TXT would
  // stay behind.
  EXPECT_FALSE(tree.Exists("c/NEW.TXT"));
  ASSERT_EQ(DosClose(open.back()), kDosOk);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
}

TEST_F(DosErrors, HostOutOfDescriptorsIsTooManyOpenFiles) {
  struct rlimit saved {};
  getrlimit(RLIMIT_NOFILE, &saved);
  // Leave no descriptor free for the host open of the file.
  int lowest = dup(0);
  // dup returns the lowest free descriptor. If that is 5, then 0 to 4 are in use, and a limit of 5
  // allows only numbers below 5, so the next host open must fail. DOS's own table still has room,
  // so the code expected below comes from the host's limit.
  ASSERT_GE(lowest, 0);
  close(lowest);
  struct rlimit limit = saved;
  limit.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  uint16_t handle = 0;
  const uint16_t code = DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle);
  setrlimit(RLIMIT_NOFILE, &saved);  // the test framework needs descriptors too
  EXPECT_EQ(code, kDosTooManyOpenFiles);
}

TEST_F(DosErrors, FullDiskIsAShortWriteWithoutError) {
  // Writing past the file size limit raises this signal, which ends the process by default;
  // ignored, it leaves the write to fail with an error.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("C:\\BIG.TXT", 0, &handle), kDosOk);
  // Starts at a value that neither write may report, so a count left unset would be noticed.
  uint16_t written = 99;
  EXPECT_EQ(DosWrite(handle, "0123456789abcdefghij", 20, &written), kDosOk);
  // Of the 20 bytes asked for, the 10 below the limit are stored. The next write starts at the
  // limit and stores none, still with kDosOk, so only the count tells a program that the disk is
  // full.
  EXPECT_EQ(written, 10);
  EXPECT_EQ(DosWrite(handle, "x", 1, &written), kDosOk);
  EXPECT_EQ(written, 0);
  DosClose(handle);
  EXPECT_EQ(tree.Read("c/BIG.TXT"), "0123456789");
}

TEST_F(DosErrors, InjectedFaultsFailTheNthCall) {
  uint16_t handle = 0;
  // The count is 2, so the first open passes and the second fails. The third passes again because
  // the fault is used up.
  DosFailCall(0x3D, 2, kDosAccessDenied);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosAccessDenied);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
  DosFailCall(0x40, 1, 0);  // a full disk: nothing stored, no error
  ASSERT_EQ(DosCreate("C:\\NEW.TXT", 0, &handle), kDosOk);
  uint16_t written = 99;
  EXPECT_EQ(DosWrite(handle, "abc", 3, &written), kDosOk);
  EXPECT_EQ(written, 0);
  DosFailCall(0x3F, 1, 5);
  char buffer[4];
  uint16_t got = 0;
  EXPECT_EQ(DosRead(handle, buffer, 4, &got), kDosAccessDenied);
  DosFailCall(0x3E, 1, 6);
  // A count of 0 takes back the fault set just before, so the close succeeds.
  DosFailCall(0x3E, 0, 0);  // removed again
  EXPECT_EQ(DosClose(handle), kDosOk);
}

TEST_F(DosErrors, MissingDriveFolderIsNotReady) {
  uint16_t handle = 0;
  // No handler installed: the call fails with 19 + 2 and nothing is shown.
  EXPECT_EQ(DosOpen("A:\\ESSAY.TXT", kOpenRead, &handle), kDosNotReady);
  SetInterruptVector(kVectorCriticalError, InterruptVector{nullptr, RecordCritical});
  EXPECT_EQ(DosCreate("A:\\NEW.TXT", 0, &handle), kDosNotReady);
  EXPECT_EQ(DosFindFirst("A:\\*.*", 0), kDosNotReady);
  // Two faults of number 2, one for the create and one for the search: the fail answer ended each
  // after a single call. The open before the handler was installed left no entry.
  EXPECT_EQ(critical_calls, (std::vector<uint8_t>{2, 2}));
  // Retry after the folder appears: the call goes through.
  critical_answer = CriticalAction::kRetry;
  // With the tree set, the handler makes the folder during this create, and the second attempt
  // finds the drive ready.
  tree_for_retry = &tree;
  EXPECT_EQ(DosCreate("A:\\NEW.TXT", 0, &handle), kDosOk);
  DosClose(handle);
  EXPECT_TRUE(tree.Exists("floppy/NEW.TXT"));
}

TEST_F(DosErrors, ReadOnlyFileSystemIsWriteProtected) {
  SetInterruptVector(kVectorCriticalError, InterruptVector{nullptr, RecordCritical});
  uint16_t handle = 0;
  // The host's read-only error is injected, so the test needs no file system mounted that way.
  DosFailHostCall(0x3C, 1, EROFS);
  EXPECT_EQ(DosCreate("C:\\NEW.TXT", 0, &handle), kDosWriteProtected);
  DosFailHostCall(0x3D, 1, EROFS);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenWrite, &handle), kDosWriteProtected);
  // The injected refusal served one call only, so the same open now succeeds and gives the write
  // below a valid handle.
  ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenWrite, &handle), kDosOk);
  DosFailHostCall(0x40, 1, EROFS);
  uint16_t written = 0;
  EXPECT_EQ(DosWrite(handle, "x", 1, &written), kDosWriteProtected);
  // The create, the open and the write each raised fault number 0, whose code follows the same
  // rule of 19 plus the number.
  EXPECT_EQ(critical_calls, (std::vector<uint8_t>{0, 0, 0}));
  DosClose(handle);
  EXPECT_EQ(tree.Read("c/essay.txt"), "essay");
}

}  // namespace
