// The command-line tools' copy: the rest of one open file into another, in
// the kernel or by a loop; a host file under a DOS handle; a host folder as
// a drive for the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "as_user.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/fault_injection.h"
#include "platform/terminal/headless.h"
#include "skip_kind.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Bytes that differ from one 64 kB block to the next, over several blocks.
std::string Varied(size_t bytes) {
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>((i * 7 + i / 65536) & 0xFF);
  return text;
}

TEST(DosCopyFileData, CopiesTheRestOfTheSourceAtTheDestinationsPosition) {
  TempTree tree;
  const std::string data = Varied(300000);
  tree.File("c/SOURCE.DAT", data);
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  uint16_t from = 0;
  uint16_t to = 0;
  ASSERT_EQ(DosOpen("C:\\SOURCE.DAT", kOpenRead, &from), kDosOk);
  ASSERT_EQ(DosCreateReplacement("C:\\COPY.DAT", &to), kDosOk);
  uint32_t position = 0;
  ASSERT_EQ(DosSeek(from, 1000, kSeekSet, &position), kDosOk);
  uint16_t wrote = 0;
  ASSERT_EQ(DosWrite(to, "head", 4, &wrote), kDosOk);
  uint32_t copied = 0;
  EXPECT_EQ(DosCopyFileData(from, to, &copied), kDosOk);
  EXPECT_EQ(copied, data.size() - 1000);
  // At the end of the source another call copies nothing.
  EXPECT_EQ(DosCopyFileData(from, to, &copied), kDosOk);
  EXPECT_EQ(copied, 0u);
  ASSERT_EQ(DosCommitReplacement(to), kDosOk);
  EXPECT_EQ(DosClose(from), kDosOk);
  EXPECT_EQ(tree.Read("c/COPY.DAT"), "head" + data.substr(1000));
}

TEST(DosCopyFileData, AFullDiskIsReportedAndTheReplacementLeavesNothing) {
  TempTree tree;
  tree.File("c/SOURCE.DAT", "data");
  tree.File("c/COPY.DAT", "old");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  uint16_t from = 0;
  uint16_t to = 0;
  ASSERT_EQ(DosOpen("C:\\SOURCE.DAT", kOpenRead, &from), kDosOk);
  ASSERT_EQ(DosCreateReplacement("C:\\COPY.DAT", &to), kDosOk);
  DosFailCall(0x40, 1, 0);
  uint32_t copied = 1;
  EXPECT_EQ(DosCopyFileData(from, to, &copied), 28);
  EXPECT_EQ(copied, 0u);
  DosDiscardReplacement(to);
  EXPECT_EQ(tree.Read("c/COPY.DAT"), "old");
  EXPECT_EQ(DosCopyFileData(from, 19, &copied), kDosInvalidHandle);
  EXPECT_EQ(DosClose(from), kDosOk);
}

TEST(DosCopyFileData, WhereTheKernelCannotTheLoopCopiesAndAFullDiskIsReported) {
  struct Case {
    int host_errno;  // the kernel copy's answer
    uint16_t code;
    bool whole;
  } cases[] = {
      {EXDEV, kDosOk, true},  // another file system: the loop copies
      {ENOSPC, 28, false},    // a full disk is no reason to try again
      {EROFS, 19, false},     // write protected
      // No such call: the loop from then on (so this case comes last).
      {ENOSYS, kDosOk, true},
  };
  const std::string data = Varied(200000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_errno);
    TempTree tree;
    tree.File("c/SOURCE.DAT", data);
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
    uint16_t from = 0;
    uint16_t to = 0;
    ASSERT_EQ(DosOpen("C:\\SOURCE.DAT", kOpenRead, &from), kDosOk);
    ASSERT_EQ(DosCreateReplacement("C:\\COPY.DAT", &to), kDosOk);
    DosFailHostCall(0x40, 1, c.host_errno);
    uint32_t copied = 0;
    EXPECT_EQ(DosCopyFileData(from, to, &copied), c.code);
    EXPECT_EQ(copied, c.whole ? data.size() : 0u);
    if (c.whole) {
      ASSERT_EQ(DosCommitReplacement(to), kDosOk);
      EXPECT_EQ(tree.Read("c/COPY.DAT"), data);
    } else {
      DosDiscardReplacement(to);
    }
    EXPECT_EQ(DosClose(from), kDosOk);
  }
}

TEST(DosHostFiles, AHostFileOpensByItsPathAndAFolderBecomesADrive) {
  TempTree tree;
  tree.File("teacher/Quiz 2.txt", "quiz");
  tree.File("teacher/lab1.txt", "lab");
  tree.Dir("c");
  tree.Dir("teacher/sub");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  uint16_t handle = 0;
  ASSERT_EQ(DosOpenHostFile(tree.Path("teacher/Quiz 2.txt").c_str(), &handle), kDosOk);
  char text[8] = {};
  uint16_t got = 0;
  EXPECT_EQ(DosRead(handle, text, sizeof text, &got), kDosOk);
  EXPECT_EQ(std::string(text, got), "quiz");
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(DosOpenHostFile(tree.Path("teacher/none").c_str(), &handle), kDosFileNotFound);
  EXPECT_EQ(DosOpenHostFile(tree.Path("teacher/sub").c_str(), &handle), kDosAccessDenied);

  char dos[13];
  ASSERT_TRUE(DosNameOfHostName("lab1.txt", dos));
  EXPECT_STREQ(dos, "LAB1.TXT");
  EXPECT_FALSE(DosNameOfHostName("Quiz 2.txt", dos));
  EXPECT_FALSE(DosNameOfHostName("essay.text", dos));

  // A folder that is missing is made only when asked; a file is no folder.
  const std::string into = tree.Path("into");
  EXPECT_EQ(DosSubstHostFolder('X', into.c_str(), false), kDosPathNotFound);
  EXPECT_FALSE(DriveExists('X'));
  EXPECT_EQ(DosSubstHostFolder('X', tree.Path("teacher/lab1.txt").c_str(), false),
            kDosPathNotFound);
  ASSERT_EQ(DosSubstHostFolder('X', into.c_str(), true), kDosOk);
  uint16_t to = 0;
  ASSERT_EQ(DosCreateReplacement("X:\\QUIZ2.TXT", &to), kDosOk);
  ASSERT_EQ(DosCommitReplacement(to), kDosOk);
  EXPECT_TRUE(std::filesystem::exists(into + "/QUIZ2.TXT"));
  DriveRemove('X');
  EXPECT_FALSE(DriveExists('X'));
}

// A sparse source: its holes stay holes in the copy, which reads the same.
TEST(DosCopyFileData, TheHolesOfASparseSourceStayHoles) {
  TempTree tree;
  tree.Dir("c");
  const std::string path = tree.Path("c/SPARSE.DAT");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  constexpr off_t kLength = off_t{16} << 20;
  ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
  ASSERT_EQ(pwrite(fd, "middle", 6, kLength / 2), 6);
  ASSERT_EQ(ftruncate(fd, kLength), 0);  // and a hole at the end
  close(fd);
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  uint16_t from = 0;
  uint16_t to = 0;
  ASSERT_EQ(DosOpen("C:\\SPARSE.DAT", kOpenRead, &from), kDosOk);
  ASSERT_EQ(DosCreateReplacement("C:\\COPY.DAT", &to), kDosOk);
  uint32_t copied = 0;
  ASSERT_EQ(DosCopyFileData(from, to, &copied), kDosOk);
  EXPECT_EQ(copied, static_cast<uint32_t>(kLength));
  ASSERT_EQ(DosCommitReplacement(to), kDosOk);
  EXPECT_EQ(DosClose(from), kDosOk);
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("c/COPY.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kLength);
  EXPECT_LT(info.st_blocks * 512, off_t{1} << 20) << "the holes were written as zeros";
  EXPECT_EQ(tree.Read("c/COPY.DAT"), tree.Read("c/SPARSE.DAT"));
}

// Size before bytes: a source that no DOS file or no free space can hold
// is refused before anything is made beside the destination.
TEST(DosCopyFits, ASourceTooLargeIsRefusedBeforeAnythingIsWritten) {
  TempTree tree;
  tree.Dir("c/dest");
  const int fd = open(tree.Path("c/HUGE.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0);  // 1 TB, nearly all hole
  close(fd);
  tree.File("c/SMALL.DAT", std::string(3 << 20, 's'));
  // A folder with 1 MB free and one with 16 GB: file systems of those
  // sizes, mounted where only a child of ours (its own mount namespace)
  // sees them.
  const std::string small = tree.Path("c/small");
  const std::string roomy = tree.Path("c/roomy");
  tree.Dir("c/small");
  tree.Dir("c/roomy");
  // 5 GiB: room enough, too long for DOS; 4 GiB - 1: the longest DOS file.
  for (const auto& [name, length] :
       {std::pair{"c/FIVE.DAT", off_t{5} << 30}, std::pair{"c/LONGEST.DAT", off_t{0xFFFFFFFF}}}) {
    const int sparse = open(tree.Path(name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(ftruncate(sparse, length), 0);
    close(sparse);
  }
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const auto refused = [&](const char* source, const char* path, uint64_t* bytes, uint64_t* free) {
    uint16_t from = 0;
    uint16_t to = 0;
    bool same = false;
    if (DosOpen(source, kOpenRead, &from) != kDosOk) return -1;
    const int code = DosCreateReplacementUnlessSame(from, path, &to, &same);
    if (code == kDosOk) DosDiscardReplacement(to);
    const int fits = DosCopyFits(from, path, bytes, free);
    EXPECT_EQ(DosClose(from), kDosOk);
    return code == fits ? code : -2;
  };
  uint64_t bytes = 0;
  uint64_t free = 0;
  EXPECT_EQ(refused("C:\\HUGE.DAT", "C:\\DEST\\HUGE.DAT", &bytes, &free), 28);
  EXPECT_EQ(bytes, uint64_t{1} << 40);
  EXPECT_TRUE(std::filesystem::is_empty(tree.Path("c/dest")));
  EXPECT_EQ(refused("C:\\SMALL.DAT", "C:\\DEST\\SMALL.DAT", &bytes, &free), 0);
  if (geteuid() != 0) return;
  const int child = as_user::InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0 ||
        mount("tmpfs", roomy.c_str(), "tmpfs", 0, "size=16g") != 0)
      return 77;
    uint64_t in_bytes = 0;
    uint64_t in_free = 0;
    if (refused("C:\\SMALL.DAT", "C:\\SMALL\\SMALL.DAT", &in_bytes, &in_free) != 28 ||
        in_bytes != (3u << 20) || in_free > (1u << 20) || !std::filesystem::is_empty(small))
      return 1;
    if (refused("C:\\FIVE.DAT", "C:\\ROOMY\\FIVE.DAT", &in_bytes, &in_free) != 28 ||
        in_bytes != (uint64_t{5} << 30) || in_free < in_bytes || !std::filesystem::is_empty(roomy))
      return 2;
    if (refused("C:\\LONGEST.DAT", "C:\\ROOMY\\LONGEST.DAT", &in_bytes, &in_free) != 0) return 3;
    return 0;
  });
  if (child == 77)
    GTEST_SKIP() << CLASSROOM_SKIP_MACHINE_PREFIX "a mount namespace for a small file system";
  EXPECT_EQ(child, 0);
}

// A copy is whole or refused: the look after the last byte must find what
// the look before the first one found, and as many bytes as were read.
TEST(DosUnchangedSince, AFileThatChangedOrWhoseLengthWasStaleIsNoWholeCopy) {
  TempTree tree;
  tree.File("c/WORK.TXT", "version one");
  HeadlessStart({}, DriveCSettings(tree.Path("c")));
  const struct {
    const char* label;
    std::function<void()> meanwhile;
    uint64_t read;
    bool whole;
  } cases[] = {
      {"unchanged", [] {}, 11, true},
      {"cut short", [] {}, 5, false},
      {"grown", [&] { tree.File("c/WORK.TXT", "version one, and more"); }, 11, false},
      {"saved again, same length",
       [&] {
         struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         utimensat(AT_FDCWD, tree.Path("c/WORK.TXT").c_str(), later, 0);
       },
       11, false},
      {"the first look's length stale", [] { DosStaleLength(1, 4); }, 11, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    tree.File("c/WORK.TXT", "version one");
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen("C:\\WORK.TXT", kOpenRead, &handle), kDosOk);
    if (std::string(c.label).find("stale") != std::string::npos) c.meanwhile();
    DosFileLook before;
    ASSERT_EQ(DosLookAtFile(handle, &before), kDosOk);
    if (std::string(c.label).find("stale") == std::string::npos) c.meanwhile();
    EXPECT_EQ(DosUnchangedSince(handle, before, c.read), c.whole);
    EXPECT_EQ(DosClose(handle), kDosOk);
    DosClearFaults();
  }
}

}  // namespace
