// CopyFile under real and injected failures: each gives its ErrorCode, the
// destination is exactly as it was (the old file intact, or no file) and
// nothing the copy took is kept.
#include "distribution/copy_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classroom.h"
#include "distribution/messages.h"
#include "file_size_limit.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/pc/heap.h"

namespace {

// The host's side of H:\CLASSES\CLASS1\ADAMSG__.__, so that results are checked without going
// through the DOS paths under test.
constexpr const char* kDest = "sys/CLASSES/CLASS1/ADAMSG__.__";
// Two full blocks make 131068 bytes and the last holds the other 18932, so a fault can hit the
// first, a middle or a short final block.
const std::string kBig(150000, 'b');  // three blocks of 65534 bytes

class Copy : public ::testing::Test {
 protected:
  // The short "old" differs from kBig in length and content, so even a partly overwritten
  // destination shows. LOCKED.DAT has no write bit and serves the refusal cases.
  void SetUp() override {
    ws.WriteFile("teacher/BIG.DAT", kBig);
    ws.WriteFile(std::string(kDest) + "/BIG.DAT", "old");
    ws.WriteFile(std::string(kDest) + "/LOCKED.DAT", "locked");
    chmod(ws.Host(std::string(kDest) + "/LOCKED.DAT").c_str(), 0444);
    // An even second survives the two-second steps of a DOS file time; an odd one would not
    // compare equal after the copy.
    const utimbuf times{1709634030, 1709634030};
    utime(ws.Host("teacher/BIG.DAT").c_str(), &times);
    ws.Start();
  }
  std::vector<std::string> Destination() const { return ws.Files(kDest); }
  std::string Read(const std::string& relative) const { return ws.Read(relative); }
  classroom::Workstation ws;
};

TEST_F(Copy, AWholeCopyCarriesTheBytesAndTheDateAndKeepsTheBits) {
  chmod(ws.Host(std::string(kDest) + "/BIG.DAT").c_str(), 0604);
  const size_t free_before = platform::HeapFreeBytes();
  // The first copy replaces an existing file and the second creates one, which also shows that the
  // mode letter works in either case.
  ASSERT_EQ(CopyFile("C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\BIG.DAT", 'C'), 0);
  ASSERT_EQ(CopyFile("C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\NEW.DAT", 'c'), 0);
  for (const char* name : {"/BIG.DAT", "/NEW.DAT"}) {
    EXPECT_EQ(Read(std::string(kDest) + name), kBig) << name;
    struct stat info {};
    stat(ws.Host(std::string(kDest) + name).c_str(), &info);
    EXPECT_EQ(info.st_mtime, 1709634030) << name;
    // Only BIG.DAT existed before the copy, so only it has permission bits to keep.
    if (std::string(name) == "/BIG.DAT") {
      EXPECT_EQ(info.st_mode & 0777, 0604u);
    }
  }
  EXPECT_EQ(platform::HeapFreeBytes(), free_before);
  // Another mode letter appends to an existing file.
  ASSERT_EQ(CopyFile("C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\LOCKED.DAT", 'A'),
            platform::kDosAccessDenied);
  ws.WriteFile(std::string(kDest) + "/LOG.DAT", "head:");
  ASSERT_EQ(CopyFile("C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\LOG.DAT", 'A'), 0);
  EXPECT_EQ(Read(std::string(kDest) + "/LOG.DAT"), "head:" + kBig);
}

// A source and a destination of 63 characters each are copied (".\" is
// the folder itself); a character more on either side is refused.
TEST_F(Copy, PathsOfSixtyThreeCharactersAreCopied) {
  ws.WriteFile("teacher/BIG1.DAT", "sixty-three");
  ws.Start();
  // 3 + 26 * 2 + 8 = 63 characters; the destination below comes to 30 + 13 * 2 + 7 = 63.
  std::string source = "C:\\";
  for (int i = 0; i < 26; ++i) source += ".\\";
  source += "BIG1.DAT";
  std::string destination = "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\";
  for (int i = 0; i < 13; ++i) destination += ".\\";
  destination += "BIG.DAT";
  ASSERT_EQ(source.size(), 63u);
  ASSERT_EQ(destination.size(), 63u);
  EXPECT_EQ(CopyFile(source.c_str(), destination.c_str(), 'C'), 0);
  EXPECT_EQ(Read(std::string(kDest) + "/BIG.DAT"), "sixty-three");
  // The inserted ".\" still names the same file but makes the path 65 long, so length alone can
  // cause the refusal.
  EXPECT_EQ(
      CopyFile((source.substr(0, 3) + ".\\" + source.substr(3)).c_str(), destination.c_str(), 'C'),
      kErrorPathTooLong);
  EXPECT_EQ(CopyFile(source.c_str(),
                     (destination.substr(0, 3) + ".\\" + destination.substr(3)).c_str(), 'C'),
            kErrorPathTooLong);
}

TEST_F(Copy, EveryFailureLeavesTheDestinationAsItWas) {
  const std::string home = "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\";
  // 30 + 30 + 1 + 12 = 73 characters, well past the limit.
  const std::string long_path = "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\" + std::string(30, 'X') + "\\" +
                                std::string(8, 'Y') + ".DAT";
  // One failure and the code it must give. A null inject means that the paths, the files or the
  // heap cause the failure. Otherwise it arms a fault by DOS function number (0x3F reads, 0x40
  // writes, 0x57 handles date and time) and by which call is to fail, so write 3 is the last block
  // of BIG.DAT.
  struct Case {
    const char* label;
    std::string source;
    std::string destination;
    void (*inject)();
    int code;
  } cases[] = {
      {"home directory missing", "C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\NOBODY__.__\\BIG.DAT",
       nullptr, 3},
      {"read-only destination", "C:\\BIG.DAT", home + "LOCKED.DAT", nullptr, 5},
      {"source missing", "C:\\NONE.DAT", home + "BIG.DAT", nullptr, 2},
      {"the same file", "C:\\BIG.DAT", "c:\\big.dat", nullptr, kErrorSameFile},
      {"a path over 63 characters", "C:\\BIG.DAT", long_path, nullptr, kErrorPathTooLong},
      {"full disk at the first block", "C:\\BIG.DAT", home + "BIG.DAT",
       [] { platform::DosFailCall(0x40, 1, 0); }, 28},
      {"full disk at the third block", "C:\\BIG.DAT", home + "BIG.DAT",
       [] { platform::DosFailCall(0x40, 3, 0); }, 28},
      {"a write refused", "C:\\BIG.DAT", home + "BIG.DAT",
       [] { platform::DosFailCall(0x40, 2, 5); }, kErrorWriteFailed},
      {"the source cannot be read", "C:\\BIG.DAT", home + "BIG.DAT",
       [] { platform::DosFailHostCall(0x3F, 2, EIO); }, kErrorReadFailed},
      {"a read refused", "C:\\BIG.DAT", home + "BIG.DAT", [] { platform::DosFailCall(0x3F, 1, 5); },
       kErrorReadFailed},
      {"a short read", "C:\\BIG.DAT", home + "BIG.DAT", [] { platform::DosShortRead(2, 1000); },
       kErrorReadFailed},
      {"no date and time", "C:\\BIG.DAT", home + "BIG.DAT",
       [] { platform::DosFailCall(0x57, 1, 6); }, 6},
      {"no memory for the buffer", "C:\\BIG.DAT", home + "BIG.DAT", nullptr, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ws.Start();
    // Code 255 doubles as the marker of the no-memory case.
    const std::vector<void*> taken =  // the whole heap, for the no-memory case
        c.code == 255 ? classroom::TakeWholeHeap() : std::vector<void*>();
    // Measured after the heap is taken, so the comparison below holds in the no-memory case too.
    const size_t free_before = platform::HeapFreeBytes();
    if (c.inject != nullptr) c.inject();
    EXPECT_EQ(CopyFile(c.source.c_str(), c.destination.c_str(), 'C'), c.code);
    // Cleared before the checks, so that a fault still armed cannot strike the DosOpen calls
    // below.
    platform::DosClearFaults();
    // The exact list also rules out a partial or temporary file left beside the old ones.
    EXPECT_EQ(Destination(), (std::vector<std::string>{"BIG.DAT", "LOCKED.DAT"}));
    EXPECT_EQ(Read(std::string(kDest) + "/BIG.DAT"), "old");
    // This matters most for the same-file case, where opening the destination for writing could
    // empty the source.
    EXPECT_EQ(Read("teacher/BIG.DAT"), kBig);
    EXPECT_EQ(platform::HeapFreeBytes(), free_before);
    for (void* block : taken) platform::HeapFree(block);
    // Nothing was kept open: a whole table of handles is still there.
    std::vector<uint16_t> handles;
    // Opens until DOS refuses. A handle still held by the copy would lower the count, for example
    // to 14.
    for (uint16_t handle = 0; platform::DosOpen("C:\\BIG.DAT", platform::kOpenRead, &handle) == 0;)
      handles.push_back(handle);
    EXPECT_EQ(handles.size(), 15u);
    for (uint16_t handle : handles) EXPECT_EQ(platform::DosClose(handle), 0);
  }
}

TEST_F(Copy, ARealFullDiskKeepsTheOldFile) {
  // The host's file-size limit stops the write in the second block, as a
  // full disk does: 28, and the old copy as it was.
  FileSizeLimit limit(100000);
  // The first 65534 bytes fit under the limit, and the second block has room for only 34466 of its
  // 65534.
  ASSERT_TRUE(limit.set());
  const int code = CopyFile("C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\BIG.DAT", 'C');
  // Lifted before the checks, so that no later file write in this process meets the limit.
  limit.Lift();
  EXPECT_EQ(code, 28);
  EXPECT_EQ(Destination(), (std::vector<std::string>{"BIG.DAT", "LOCKED.DAT"}));
  EXPECT_EQ(Read(std::string(kDest) + "/BIG.DAT"), "old");
}

TEST_F(Copy, AFileSizeLimitIsAFullDiskNotTheEndOfTheProgram) {
  // In a process of its own, without the test's own SIG_IGN: the platform's
  // start-up must keep SIGXFSZ from ending the copy.
  const pid_t child = fork();
  if (child == 0) {
    const struct rlimit limit { 100000, RLIM_INFINITY };
    // 99 tells a limit that could not be set from the expected 28.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
    // The copy's code travels as the exit status, which carries only eight bits; 28 fits. _exit
    // also skips destructors, so the child does not tear down the fixture the parent still uses.
    _exit(CopyFile("C:\\BIG.DAT", "H:\\CLASSES\\CLASS1\\ADAMSG__.__\\BIG.DAT", 'C'));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // SIGXFSZ ends a process by default, which would make WIFEXITED false here.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 28);
  EXPECT_EQ(Destination(), (std::vector<std::string>{"BIG.DAT", "LOCKED.DAT"}));
  EXPECT_EQ(Read(std::string(kDest) + "/BIG.DAT"), "old");
}

// The probe tries 65534 and then halves it, so its answer is a size from that series rather than
// the exact free space.
TEST(LargestBlock, HalvesFrom65534) {
  classroom::Workstation ws;
  ws.Start();
  EXPECT_EQ(LargestBlock(), kLargestCopyBlock);
  std::vector<void*> taken;
  // Leave about 40000 bytes: the probe finds 32767.
  while (platform::HeapLargestBlock() > 40000) taken.push_back(platform::HeapAlloc(4096));
  // 65534 no longer fits, but its half does: the loop above takes 4096 at a time and so stops not
  // far below 40000, still above 32767.
  EXPECT_EQ(LargestBlock(), 32767u);
  // Added to the same list, so the last loop frees every block; with nothing left to find, the
  // probe gives 0.
  for (void* block : classroom::TakeWholeHeap()) taken.push_back(block);
  EXPECT_EQ(LargestBlock(), 0u);
  for (void* block : taken) platform::HeapFree(block);
}

}  // namespace
