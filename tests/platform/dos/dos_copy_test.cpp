// The command-line tools' copy: the rest of one open file into another, in
// the kernel or by a loop; a host file under a DOS handle; a host folder as
// a drive for the run.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/fault_injection.h"
#include "platform/terminal/headless.h"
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
  DosClose(from);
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
  DosClose(from);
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
    DosClose(from);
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
  DosClose(handle);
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

}  // namespace
