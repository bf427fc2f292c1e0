// The run-time library's file layer: text and binary modes, create and
// truncate, append, length, and LastDosError on failure.
#include "platform/dos/crt.h"

#include <gtest/gtest.h>

#include <string>

#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

class Crt : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Dir("c");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
  }

  // Reads the whole file in the given mode, count bytes per call.
  static std::string ReadBack(const char* path, unsigned mode, unsigned count) {
    const int handle = CrtOpen(path, kCrtRead | mode);
    if (handle < 0) return "<open failed>";
    std::string text;
    char buffer[64];
    for (int got; (got = CrtRead(handle, buffer, count)) > 0;)
      text.append(buffer, static_cast<size_t>(got));
    EXPECT_EQ(CrtClose(handle), 0);
    return text;
  }

  TempTree tree;
};

TEST_F(Crt, TextModeReadsCrLfAsLfAndStopsAtCtrlZ) {
  struct Case {
    std::string stored;
    std::string text;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"a\r\n\x1A"
       "after",
       "a\n"},
      {"lone\rcr", "lone\rcr"},
      {"ends in cr\r", "ends in cr\r"},
      {"\r\r\n", "\r\n"},
      {"plain\n", "plain\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    tree.File("c/t.txt", c.stored);
    // Every chunk size, so that a CR LF split between reads is covered.
    for (unsigned count : {1u, 2u, 3u, 64u}) {
      EXPECT_EQ(ReadBack("C:\\T.TXT", kCrtText, count), c.text)
          << "stored " << testing::PrintToString(c.stored) << " read " << count << " at a time";
      EXPECT_EQ(ReadBack("C:\\T.TXT", kCrtBinary, count), c.stored)
          << testing::PrintToString(c.stored);
    }
  }
}

TEST_F(Crt, TextModeWritesLfAsCrLf) {
  int handle = CrtOpen("C:\\OUT.TXT", kCrtWrite | kCrtCreate | kCrtTruncate | kCrtText);
  ASSERT_GE(handle, 0);
  // The result counts the caller's 4 bytes, although 6 reach the file.
  EXPECT_EQ(CrtWrite(handle, "a\nb\n", 4), 4);
  EXPECT_EQ(CrtClose(handle), 0);
  EXPECT_EQ(tree.Read("c/OUT.TXT"), "a\r\nb\r\n");
  handle = CrtOpen("C:\\OUT.TXT", kCrtWrite | kCrtAppend | kCrtBinary);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(CrtWrite(handle, "c\n", 2), 2);
  // 6 bytes from the text write plus 2 from the binary one, whose LF is not expanded.
  EXPECT_EQ(CrtLength(handle), 8);
  EXPECT_EQ(CrtClose(handle), 0);
  EXPECT_EQ(tree.Read("c/OUT.TXT"), "a\r\nb\r\nc\n");
}

TEST_F(Crt, CreateTruncateKeepsTheFileAndLengthKeepsThePosition) {
  tree.File("c/dest.txt", "old content");
  const int handle =
      CrtOpen("C:\\DEST.TXT", kCrtRead | kCrtWrite | kCrtCreate | kCrtTruncate | kCrtBinary);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(CrtLength(handle), 0);
  EXPECT_EQ(CrtWrite(handle, "new", 3), 3);
  EXPECT_EQ(CrtSeek(handle, 1, kSeekSet), 1);
  EXPECT_EQ(CrtLength(handle), 3);
  char byte = 0;
  EXPECT_EQ(CrtRead(handle, &byte, 1), 1);
  EXPECT_EQ(byte, 'e');
  EXPECT_EQ(CrtClose(handle), 0);
  EXPECT_TRUE(tree.Exists("c/dest.txt"));
  EXPECT_EQ(tree.Read("c/dest.txt"), "new");
}

TEST_F(Crt, FailuresSetLastDosError) {
  tree.File("c/data.txt", "data");
  struct Case {
    const char* what;
    const char* path;
    unsigned flags;
    uint16_t code;
  };
  const Case cases[] = {
      {"missing file", "C:\\NONE.TXT", kCrtRead, kDosFileNotFound},
      {"missing path", "C:\\NONE\\X.TXT", kCrtWrite | kCrtCreate, kDosPathNotFound},
      {"bad drive", "Z:\\X.TXT", kCrtRead, kDosInvalidDrive},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a code left by the one before cannot satisfy the check.
    LastDosError = 0;
    EXPECT_EQ(CrtOpen(c.path, c.flags), -1) << c.what;
    EXPECT_EQ(LastDosError, c.code) << c.what;
  }
  LastDosError = 0;
  char buffer[4];
  EXPECT_EQ(CrtRead(12, buffer, 4), -1);
  EXPECT_EQ(LastDosError, kDosInvalidHandle);
  const int handle = CrtOpen("C:\\DATA.TXT", kCrtRead);
  ASSERT_GE(handle, 0);
  DosFailCall(0x3F, 1, kDosAccessDenied);
  EXPECT_EQ(CrtRead(handle, buffer, 4), -1);
  EXPECT_EQ(LastDosError, kDosAccessDenied);
  // CrtLength finds the length by seeking, so a failed DOS seek (42h) is its failure too.
  DosFailCall(0x42, 1, kDosInvalidHandle);
  EXPECT_EQ(CrtLength(handle), -1);
  EXPECT_EQ(LastDosError, kDosInvalidHandle);
  DosFailCall(0x3E, 1, kDosInvalidHandle);
  EXPECT_EQ(CrtClose(handle), -1);
}

// A text read that reads past what it gives steps back: after a lone CR
// whose next byte has no room, and after CR LF pairs made room that a chunk
// read whole then overfills. When the step back fails, the read fails
// rather than give data with bytes left out after it, and so does every
// read until a seek places the file again.
TEST_F(Crt, ATextReadWhoseStepBackFailsFailsUntilASeek) {
  struct Case {
    const char* what;
    std::string stored;
    unsigned count;
    std::string first;  // what the first read gives when the seek works
  };
  const Case cases[] = {
      {"a lone CR, then no room", "a\rbc", 2, "a\r"},
      {"CR LF pairs, then a chunk too many", "\r\n\r\n\rxyz", 5, "\n\n\rxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.File("c/t.txt", c.stored);
    const int handle = CrtOpen("C:\\T.TXT", kCrtRead | kCrtText);
    ASSERT_GE(handle, 0);
    char buffer[16];
    ASSERT_EQ(CrtRead(handle, buffer, c.count), static_cast<int>(c.first.size()));
    EXPECT_EQ(std::string(buffer, c.first.size()), c.first);
    ASSERT_EQ(CrtSeek(handle, 0, kSeekSet), 0);
    DosFailCall(kFaultSeek, 1, kDosAccessDenied);
    LastDosError = 0;
    EXPECT_EQ(CrtRead(handle, buffer, c.count), -1);
    EXPECT_EQ(LastDosError, kDosAccessDenied);
    LastDosError = 0;
    EXPECT_EQ(CrtRead(handle, buffer, sizeof buffer), -1) << "the place is lost";
    EXPECT_EQ(LastDosError, kDosAccessDenied);
    ASSERT_EQ(CrtSeek(handle, 0, kSeekSet), 0);
    std::string text;
    for (int got; (got = CrtRead(handle, buffer, c.count)) > 0;)
      text.append(buffer, static_cast<size_t>(got));
    EXPECT_EQ(text, ReadBack("C:\\T.TXT", kCrtText, 64)) << "a seek places it again";
    EXPECT_EQ(CrtClose(handle), 0);
  }
}

TEST_F(Crt, ShortWriteOnAFullDiskCountsWholeBytes) {
  const int handle = CrtOpen("C:\\OUT.TXT", kCrtWrite | kCrtCreate | kCrtTruncate | kCrtText);
  ASSERT_GE(handle, 0);
  DosFailCall(0x40, 1, 0);
  LastDosError = 0;
  EXPECT_EQ(CrtWrite(handle, "abc\n", 4), 0);
  EXPECT_EQ(LastDosError, 0);
  EXPECT_EQ(CrtClose(handle), 0);
}

}  // namespace
