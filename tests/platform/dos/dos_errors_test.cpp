// Real host conditions as the DOS codes a program receives, and the drive
// faults that DOS raises as critical errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_search.h"
#include "file_size_limit.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/dos/view_probe.h"
#include "platform/pc/interrupts.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Failures on the host, some real and some injected, are driven through the DOS calls, and the
// tests check the code that comes back and the critical errors raised on the way. SetUp mounts C
// on a prepared folder and A on one that does not exist, which acts as a drive without a diskette.
// Once a test installs RecordCritical in the critical error vector, it logs each error number and
// gives the answer the test has chosen. The handler receives nothing but that number, so the log
// and the answer are globals, which SetUp resets for each test.
std::vector<uint8_t> critical_calls;
// What RecordCritical answers next; a test sets it before the call that is to fail.
CriticalAction critical_answer = CriticalAction::kFail;
// Set only by a test whose retry needs the diskette folder made. It points into the running
// fixture, so SetUp clears it before the next test can use a tree that is gone.
TempTree* tree_for_retry = nullptr;

// Logs the number before answering, so a retried call leaves one entry for each failed attempt.
// With kRetry and no tree it goes on answering kRetry, which ends only because an injected fault
// hits a single call.
CriticalAction RecordCritical(uint8_t number) {
  critical_calls.push_back(number);
  if (critical_answer == CriticalAction::kRetry && tree_for_retry != nullptr) {
    tree_for_retry->Dir("floppy");  // the user puts the diskette in and retries
    // One retry only: if the call still failed with the folder in place, the next answer would be
    // kFail and end the loop.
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
    // The floppy folder is not made here, so A is a configured drive whose host folder is missing.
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
      {"read-only file opened to read and write", "C:\\LOCKED.TXT", kOpenReadWrite,
       kDosAccessDenied},
      {"read-only file created over", "C:\\LOCKED.TXT", 9, kDosAccessDenied},
      {"read-only file read", "C:\\LOCKED.TXT", kOpenRead, kDosOk},
      {"directory created over", "C:\\SUB", 9, kDosAccessDenied},
      {"bad access code", "C:\\ESSAY.TXT", 7, 12},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0;
    const uint16_t code =
        c.access == 9 ? DosCreate(c.path, 0, &handle) : DosOpen(c.path, c.access, &handle);
    EXPECT_EQ(code, c.code) << c.what << ": " << c.path;
    if (code == kDosOk) {
      EXPECT_EQ(DosClose(handle), kDosOk);
    }
  }
  EXPECT_EQ(tree.Read("c/locked.txt"), "locked");
  uint16_t got = 0;
  char byte = 0;
  EXPECT_EQ(DosRead(7, &byte, 1, &got), kDosInvalidHandle);
  EXPECT_EQ(DosClose(19), kDosInvalidHandle);
  EXPECT_EQ(DosClose(200), kDosInvalidHandle);
}

TEST_F(DosErrors, NoPermissionIsAccessDenied) {
  tree.File("c/private.txt", "private");
  chmod(tree.Path("c/private.txt").c_str(), 0);
  // Root reads every file whatever its mode: the host's refusal is injected.
  if (geteuid() == 0) DosFailHostCall(0x3D, 1, EACCES);
  uint16_t handle = 0;
  EXPECT_EQ(DosOpen("C:\\PRIVATE.TXT", kOpenRead, &handle), kDosAccessDenied);
}

TEST_F(DosErrors, TooManyOpenFiles) {
  // DOS's own table: 0-4 are the standard devices, 5-19 are for files.
  std::vector<uint16_t> open;
  uint16_t handle = 0;
  for (int i = 0; i < kDosMaxHandles - kDosFirstFileHandle; ++i) {
    ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk) << i;
    open.push_back(handle);
  }
  EXPECT_EQ(open.front(), kDosFirstFileHandle);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosTooManyOpenFiles);
  EXPECT_EQ(DosCreate("C:\\NEW.TXT", 0, &handle), kDosTooManyOpenFiles);
  EXPECT_FALSE(tree.Exists("c/NEW.TXT"));
  // A safe replace is refused too, and its new file (a named one, where the
  // host has no unnamed files) goes with the refusal.
  DosRefuseUnnamedFiles(true);
  EXPECT_EQ(DosCreateReplacement("C:\\NEW.TXT", &handle), kDosTooManyOpenFiles);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Path("c")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"essay.txt", "locked.txt", "sub"}));
  ASSERT_EQ(DosClose(open.back()), kDosOk);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
}

TEST_F(DosErrors, HostOutOfDescriptorsIsTooManyOpenFiles) {
  struct rlimit saved {};
  getrlimit(RLIMIT_NOFILE, &saved);
  // Leave no descriptor free for the host open of the file.
  int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  struct rlimit limit = saved;
  // dup gave the lowest free descriptor, and the limit is one above the highest number allowed. If
  // dup gave 7, then 0 to 6 are in use and a limit of 7 leaves none to hand out, while the open
  // files keep working.
  limit.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  uint16_t handle = 0;
  const uint16_t code = DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle);
  setrlimit(RLIMIT_NOFILE, &saved);  // the test framework needs descriptors too
  EXPECT_EQ(code, kDosTooManyOpenFiles);
}

TEST_F(DosErrors, FullDiskIsAShortWriteWithoutError) {
  FileSizeLimit limit(10);
  ASSERT_TRUE(limit.set());
  uint16_t handle = 0;
  const uint16_t create_code = DosCreate("C:\\BIG.TXT", 0, &handle);
  uint16_t written = 99;
  const uint16_t first_code = DosWrite(handle, "0123456789abcdefghij", 20, &written);
  const uint16_t first_written = written;
  const uint16_t second_code = DosWrite(handle, "x", 1, &written);
  EXPECT_EQ(DosClose(handle), kDosOk);
  limit.Lift();
  ASSERT_EQ(create_code, kDosOk);
  EXPECT_EQ(first_code, kDosOk);
  EXPECT_EQ(first_written, 10);
  EXPECT_EQ(second_code, kDosOk);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(tree.Read("c/BIG.TXT"), "0123456789");
}

TEST_F(DosErrors, InjectedFaultsFailTheNthCall) {
  uint16_t handle = 0;
  const uint32_t opens_before = DosCallCount(0x3D);
  // The count starts at this line: the first open passes, the second fails, and the third passes
  // again because a fault is used up once it strikes.
  DosFailCall(0x3D, 2, kDosAccessDenied);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosAccessDenied);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosCallCount(0x3D), opens_before + 3) << "each use counts, the failing one too";
  // The create in between is another function (3Ch), so it does not use up the fault meant for the
  // write.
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
  // A count of 0 takes back the fault still waiting for 3Eh, so the close below succeeds.
  DosFailCall(0x3E, 0, 0);  // removed again
  EXPECT_EQ(DosClose(handle), kDosOk);
}

// The host's open descriptors, to see that a close let go of its file.
size_t HostDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST_F(DosErrors, AnInjectedCloseFailureFreesTheHandleAsARealOneDoes) {
  const size_t descriptors = HostDescriptors();
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosOk);
  DosFailCall(kFaultClose, 1, kDosAccessDenied);
  EXPECT_EQ(DosClose(handle), kDosAccessDenied);
  EXPECT_EQ(HostDescriptors(), descriptors) << "the host file is closed";
  EXPECT_EQ(DosClose(handle), kDosInvalidHandle) << "the handle is free";
  uint16_t again = 0;
  ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &again), kDosOk);
  EXPECT_EQ(again, handle) << "the next open gets it";
  EXPECT_EQ(DosClose(again), kDosOk);
}

TEST_F(DosErrors, MissingDriveFolderIsNotReady) {
  uint16_t handle = 0;
  // No handler installed: the call fails with 19 + 2 and nothing is shown.
  EXPECT_EQ(DosOpen("A:\\ESSAY.TXT", kOpenRead, &handle), kDosNotReady);
  SetInterruptVector(kVectorCriticalError, InterruptVector{nullptr, RecordCritical});
  EXPECT_EQ(DosCreate("A:\\NEW.TXT", 0, &handle), kDosNotReady);
  EXPECT_EQ(DosFindFirst("A:\\*.*", 0), kDosNotReady);
  EXPECT_EQ(critical_calls, (std::vector<uint8_t>{2, 2}));
  // Retry after the folder appears: the call goes through.
  critical_answer = CriticalAction::kRetry;
  tree_for_retry = &tree;
  EXPECT_EQ(DosCreate("A:\\NEW.TXT", 0, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_TRUE(tree.Exists("floppy/NEW.TXT"));
}

TEST_F(DosErrors, ReadOnlyFileSystemIsWriteProtected) {
  SetInterruptVector(kVectorCriticalError, InterruptVector{nullptr, RecordCritical});
  uint16_t handle = 0;
  DosFailHostCall(0x3C, 1, EROFS);
  EXPECT_EQ(DosCreate("C:\\NEW.TXT", 0, &handle), kDosWriteProtected);
  DosFailHostCall(0x3D, 1, EROFS);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenWrite, &handle), kDosWriteProtected);
  ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenWrite, &handle), kDosOk);
  DosFailHostCall(0x40, 1, EROFS);
  uint16_t written = 0;
  EXPECT_EQ(DosWrite(handle, "x", 1, &written), kDosWriteProtected);
  EXPECT_EQ(critical_calls, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/essay.txt"), "essay");
}

TEST_F(DosErrors, HostIoErrorIsAGeneralFailure) {
  // A disk the host cannot read or write (EIO) reaches the program as DOS
  // does an unformatted diskette: critical error 12, code 31.
  SetInterruptVector(kVectorCriticalError, InterruptVector{nullptr, RecordCritical});
  uint16_t handle = 0;
  DosFailHostCall(0x3D, 1, EIO);
  EXPECT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenRead, &handle), kDosGeneralFailure);
  ASSERT_EQ(DosOpen("C:\\ESSAY.TXT", kOpenReadWrite, &handle), kDosOk);
  char buffer[8];
  uint16_t count = 0;
  DosFailHostCall(0x3F, 1, EIO);
  EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &count), kDosGeneralFailure);
  DosFailHostCall(0x40, 1, EIO);
  EXPECT_EQ(DosWrite(handle, "x", 1, &count), kDosGeneralFailure);
  EXPECT_EQ(critical_calls, (std::vector<uint8_t>{12, 12, 12}));
  // The handler's Retry tries the host again, which now succeeds.
  critical_answer = CriticalAction::kRetry;
  DosFailHostCall(0x3F, 1, EIO);
  EXPECT_EQ(DosRead(handle, buffer, sizeof buffer, &count), kDosOk);
  EXPECT_EQ(std::string(buffer, count), "essay");
  EXPECT_EQ(DosClose(handle), kDosOk);
}

TEST_F(DosErrors, ExistingFilesOnAReadOnlyFileSystemAreWriteProtected) {
  // On a read-only file system the host's write-permission probe (43h) says
  // EROFS before any write is tried; the file itself is not read-only.
  SetInterruptVector(kVectorCriticalError, InterruptVector{nullptr, RecordCritical});
  struct Case {
    const char* what;
    uint8_t host_function;  // the host call that meets EROFS after the probe
    uint16_t (*call)();
  };
  const Case cases[] = {
      {"create over an existing file", 0x3C,
       [] {
         uint16_t h = 0;
         const uint16_t c = DosCreate("C:\\ESSAY.TXT", 0, &h);
         if (c == 0) {
           EXPECT_EQ(DosClose(h), kDosOk);
         }
         return c;
       }},
      {"open an existing file to write", 0x3D,
       [] {
         uint16_t h = 0;
         const uint16_t c = DosOpen("C:\\ESSAY.TXT", kOpenWrite, &h);
         if (c == 0) {
           EXPECT_EQ(DosClose(h), kDosOk);
         }
         return c;
       }},
  };
  for (const Case& c : cases) {
    critical_calls.clear();
    DosFailHostCall(0x43, 1, EROFS);
    DosFailHostCall(c.host_function, 1, EROFS);
    EXPECT_EQ(c.call(), kDosWriteProtected) << c.what;
    EXPECT_EQ(critical_calls, (std::vector<uint8_t>{0})) << c.what;
    DosClearFaults();
    tree.File("c/essay.txt", "essay");
  }
  DosFailHostCall(0x43, 1, EROFS);
  ASSERT_EQ(DosFindFirst("C:\\ESSAY.TXT", 0), kDosOk);
  EXPECT_EQ(DtaView(DosGetDta()).Attributes() & kAttrReadOnly, 0);
}

}  // namespace

namespace {

// Every DOS name a search of pattern shows, and the code it ended with.
std::vector<std::string> SearchUntilTheEnd(const char* pattern, uint16_t* last) {
  return NamesThroughDos(pattern, 0, last);
}

// A folder read cut short by the network (a mount whose server went away
// part-way through the listing) is an error with the network's code, never
// a shorter list: the search fails, a lookup that reads the folder fails,
// and a search whose files can no longer be looked at ends with that error
// instead of "no more files".
TEST_F(DosErrors, AListingCutShortByTheNetworkIsAnErrorNotAShorterList) {
  for (int i = 0; i < 20; ++i)
    tree.File("c/many/Long name number " + std::to_string(i) + ".txt", "x");
  uint16_t last = 0;
  ASSERT_EQ(SearchUntilTheEnd("C:\\MANY\\*.*", &last).size(), 20u);
  ASSERT_EQ(last, kDosNoMoreFiles);
  DosUseDirectoryWatches(true);  // the views forgotten: every folder read again
  for (const int host_errno : {ENOTCONN, ECONNRESET, ETIMEDOUT}) {
    SCOPED_TRACE(host_errno);
    DosFailHostCall(kHostFaultListEntry, 7, host_errno);
    EXPECT_TRUE(SearchUntilTheEnd("C:\\MANY\\*.*", &last).empty());
    EXPECT_EQ(last, kDosNetworkDeviceGone);
    // An alias is found by reading the folder: the same error.
    DosFailHostCall(kHostFaultListEntry, 7, host_errno);
    uint16_t handle = 0;
    EXPECT_EQ(DosOpen("C:\\MANY\\ABCDEF~1.TXT", kOpenRead, &handle), kDosNetworkDeviceGone);
    DosFailHostCall(kHostFaultListEntry, 0, 0);
  }
  // The files looked at one by one as the search hands them out: the third
  // cannot be, and the search ends with the network's code after two.
  DosFailHostCall(kHostFaultDescribe, 3, ENOTCONN);
  EXPECT_EQ(SearchUntilTheEnd("C:\\MANY\\*.*", &last).size(), 2u);
  EXPECT_EQ(last, kDosNetworkDeviceGone);
  // A file removed meanwhile is passed over, as before.
  DosFailHostCall(kHostFaultDescribe, 3, ENOENT);
  EXPECT_EQ(SearchUntilTheEnd("C:\\MANY\\*.*", &last).size(), 19u);
  EXPECT_EQ(last, kDosNoMoreFiles);
  DosClearFaults();
}

}  // namespace
