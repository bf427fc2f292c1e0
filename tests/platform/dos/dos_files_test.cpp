// File handles: seek, zero-length writes, file date and time on the host
// file, the console handles, APPEND for bare names, and the find services.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_search.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

// Each test gets a fresh host tree: folder c is drive C, and folder help is on the APPEND list.
// Tests act through the DOS calls, then read the host tree directly to see what really happened to
// the files.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each digit equals its own offset, so the text a test reads back also tells the position it
    // was read from.
    tree.File("c/data.bin", "0123456789");
    tree.File("c/.hidden", "dot file");
    tree.File("c/locked.txt", "locked");
    // The host mode is what the tests below see as the read-only attribute, and what makes
    // DosDelete refuse this file.
    chmod(tree.Path("c/locked.txt").c_str(), 0444);
    tree.File("c/sub/x.txt", "x");
    tree.File("help/prog.hlp", "help text");
    tree.File("help/sub.hlp", "not this one");
    WorkstationSettings settings = DriveCSettings(tree.Path("c"));
    settings.append.push_back(tree.Path("help"));
    // PRN's spool file lands beside the shell's state: in the tree, not in
    // the host's temporary folder, where a job never sent would stay.
    settings.server.state_path = tree.Path("shell.state");
    HeadlessStart({}, settings);
  }

  TempTree tree;
};

TEST_F(DosFiles, SeekAndZeroLengthWrite) {
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenReadWrite, &handle), kDosOk);
  uint32_t position = 0;
  ASSERT_EQ(DosSeek(handle, 0, kSeekEnd, &position), kDosOk);
  EXPECT_EQ(position, 10u);
  // From the end at 10, going back 4 gives 6. Four bytes are left, so the read of 8 below succeeds
  // with got at 4 rather than failing.
  ASSERT_EQ(DosSeek(handle, -4, kSeekCurrent, &position), kDosOk);
  EXPECT_EQ(position, 6u);
  char buffer[8] = {};
  uint16_t got = 0;
  ASSERT_EQ(DosRead(handle, buffer, 8, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "6789");
  EXPECT_EQ(DosSeek(handle, 0, 3, &position), kDosInvalidFunction);
  ASSERT_EQ(DosSeek(handle, 3, kSeekSet, &position), kDosOk);
  uint16_t written = 0;
  ASSERT_EQ(DosWrite(handle, "", 0, &written), kDosOk);  // cuts the file here
  EXPECT_EQ(DosClose(handle), kDosOk);
  // The zero-length write came at position 3, so offsets 0 to 2 remain of the ten bytes.
  EXPECT_EQ(tree.Read("c/data.bin"), "012");
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenRead, &handle), kDosOk);
  // The refusal comes from the access the handle was opened with: the same file was opened for
  // writing above.
  EXPECT_EQ(DosWrite(handle, "x", 1, &written), kDosAccessDenied);
  EXPECT_EQ(DosClose(handle), kDosOk);
}

TEST_F(DosFiles, DateAndTimeAreStampedOnTheHostFile) {
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenRead, &handle), kDosOk);
  // DOS packs hours from bit 11, minutes from bit 5 and seconds halved in the low five bits:
  // 14:35:42 is 28672 + 1120 + 21 = 29813. An even second is needed, as an odd one would not
  // survive the halving.
  const uint16_t time = (14 << 11) | (35 << 5) | (42 / 2);
  // Years count from 1980 in the top seven bits, then month and day: 15 July 1994 is 7168 + 224 +
  // 15 = 7407.
  const uint16_t date = ((1994 - 1980) << 9) | (7 << 5) | 15;
  ASSERT_EQ(DosSetFileTime(handle, time, date), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  // A new handle is opened so that the stamp has to come back from the file, not from anything
  // kept with the old handle.
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenRead, &handle), kDosOk);
  uint16_t got_time = 0;
  uint16_t got_date = 0;
  ASSERT_EQ(DosGetFileTime(handle, &got_time, &got_date), kDosOk);
  EXPECT_EQ(got_time, time);
  EXPECT_EQ(got_date, date);
  EXPECT_EQ(DosClose(handle), kDosOk);
  EXPECT_EQ(DosGetFileTime(handle, &got_time, &got_date), kDosInvalidHandle);
}

TEST_F(DosFiles, ConsoleHandlesWriteAtTheCursor) {
  uint16_t written = 0;
  // Handles 2 and 1 share one cursor: the line end written to 2 is what puts the text written to 1
  // on row 1.
  ASSERT_EQ(DosWrite(2, "Oops\r\n", 6, &written), kDosOk);
  ASSERT_EQ(DosWrite(1, "ok", 2, &written), kDosOk);
  EXPECT_EQ(HeadlessRowText(0).substr(0, 4), "Oops");
  EXPECT_EQ(HeadlessRowText(1).substr(0, 2), "ok");
  // A key word holds the scan code in its high byte and the character in its low byte: 0x1E61 is
  // scan code 0x1E with 0x61, "a".
  HeadlessPushKey(0x1E61);  // a
  HeadlessPushKey(0x3062);  // b
  HeadlessPushKey(0x1C0D);  // Enter
  char buffer[8] = {};
  uint16_t got = 0;
  // Enter gives two bytes, CR and LF. Asking for 3 takes "ab" and the CR; the LF waits and is all
  // that the next read returns, though it asks for 8.
  ASSERT_EQ(DosRead(0, buffer, 3, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "ab\r");
  ASSERT_EQ(DosRead(0, buffer, 8, &got), kDosOk);
  EXPECT_EQ(std::string(buffer, got), "\n");
  // AUX (3) and PRN (4) take what is written and give nothing to read;
  // the screen does not show it.
  for (uint16_t device : {uint16_t{3}, uint16_t{4}}) {
    EXPECT_EQ(DosWrite(device, "xyz", 3, &written), kDosOk) << device;
    EXPECT_EQ(written, 3) << device;
    // A nonzero start value shows that the read itself sets the count to 0.
    got = 9;
    EXPECT_EQ(DosRead(device, buffer, 8, &got), kDosOk) << device;
    EXPECT_EQ(got, 0) << device;
  }
  EXPECT_EQ(HeadlessRowText(2).substr(0, 3), "   ");
}

TEST_F(DosFiles, AppendServesBareNameReadsOnly) {
  struct Case {
    const char* path;
    uint8_t access;
    uint16_t code;
  };
  // Drive C has no PROG.HLP, so a success can only come from the APPEND folder. A drive letter, a
  // leading backslash or a folder in the path rules APPEND out, and so does opening for writing.
  const Case cases[] = {
      {"PROG.HLP", kOpenRead, kDosOk},
      {"prog.hlp", kOpenRead, kDosOk},
      {"C:PROG.HLP", kOpenRead, kDosFileNotFound},
      {"\\PROG.HLP", kOpenRead, kDosFileNotFound},
      {"SUB\\PROG.HLP", kOpenRead, kDosFileNotFound},
      {"PROG.HLP", kOpenReadWrite, kDosFileNotFound},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0;
    EXPECT_EQ(DosOpen(c.path, c.access, &handle), c.code) << c.path;
    if (c.code == kDosOk) {
      EXPECT_EQ(DosClose(handle), kDosOk);
    }
  }
  EXPECT_EQ(DosFindFirst("PROG.HLP", 0), kDosFileNotFound) << "searches do not use APPEND";
}

// Every name is followed by a space, the last one too, so expected strings end in a space. The
// order of the matches is compared along with the names.
std::string Names(const std::vector<DosFound>& found) {
  std::string names;
  for (const DosFound& f : found) names += f.name + " ";
  return names;
}

TEST_F(DosFiles, FindHonoursTheAttributeMaskAndPattern) {
  struct Case {
    const char* pattern;
    uint16_t mask;
    const char* names;
  };
  // The mask adds to the result and does not filter it: plain and read-only files match even with
  // mask 0, while hidden files and folders appear only when their bit is set.
  const Case cases[] = {
      {"C:\\*.*", 0, "DATA.BIN LOCKED.TXT "},
      {"C:\\*.*", kAttrReadOnly | kAttrArchive, "DATA.BIN LOCKED.TXT "},
      {"C:\\*.*", kAttrHidden, "HBTISU~1 DATA.BIN LOCKED.TXT "},  // .hidden
      {"C:\\*.*", kAttrDirectory, "DATA.BIN LOCKED.TXT SUB "},
      {"C:\\*", kAttrDirectory, "SUB "},  // "*" is "*." to DOS: no extension
      {"C:\\D?TA.*", 0, "DATA.BIN "},
      {"C:\\*.TXT", 0, "LOCKED.TXT "},
      {"C:\\SUB\\*.*", 0, "X.TXT "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(SearchThroughDos(c.pattern, c.mask)), c.names)
        << c.pattern << " mask " << c.mask;

  const std::vector<DosFound> all = SearchThroughDos("C:\\*.*", kAttrHidden | kAttrDirectory);
  for (const DosFound& f : all) {
    // Read-only follows from the 0444 mode and hidden from the leading dot of the host name. Files
    // carry the archive bit, the folder does not.
    const uint8_t expected = f.name == "SUB"          ? kAttrDirectory
                             : f.name == "LOCKED.TXT" ? kAttrArchive | kAttrReadOnly
                             : f.name == "HBTISU~1"   ? kAttrArchive | kAttrHidden
                                                      : kAttrArchive;
    EXPECT_EQ(f.attributes, expected) << f.name;
  }
  // The three failures differ: a wildcard without a match, an exact name that is absent, and a
  // folder that is absent.
  EXPECT_EQ(DosFindFirst("C:\\*.XYZ", 0), kDosNoMoreFiles);
  EXPECT_EQ(DosFindFirst("C:\\NONE.TXT", 0), kDosFileNotFound);
  EXPECT_EQ(DosFindFirst("C:\\NODIR\\*.*", 0), kDosPathNotFound);
}

TEST_F(DosFiles, FindFillsTheDtaAsDosLaysItOut) {
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenRead, &handle), kDosOk);
  uint16_t time = 0;
  uint16_t date = 0;
  ASSERT_EQ(DosGetFileTime(handle, &time, &date), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  uint8_t dta[64];
  // The filler makes untouched bytes visible: byte 42 must have been written as 0, and byte 43
  // must still hold 0xEE.
  std::memset(dta, 0xEE, sizeof dta);
  DosSetDta(dta);
  EXPECT_EQ(DosGetDta(), dta);
  ASSERT_EQ(DosFindFirst("C:\\DATA.BIN", 0), kDosOk);
  EXPECT_EQ(dta[21], kAttrArchive);
  // Fields are little-endian, low byte first, and are put together by hand here so that the layout
  // is checked apart from DtaView.
  EXPECT_EQ(dta[22] | dta[23] << 8, time);
  EXPECT_EQ(dta[24] | dta[25] << 8, date);
  EXPECT_EQ(dta[26] | dta[27] << 8 | dta[28] << 16 | dta[29] << 24, 10);
  // The explicit length of 9 keeps the closing NUL in the comparison; without it the string would
  // end at "BIN".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta + 30), 9), std::string("DATA.BIN\0", 9));
  EXPECT_EQ(dta[42], 0);
  EXPECT_EQ(dta[43], 0xEE) << "DOS writes 43 bytes and no more";
  // The view reads the same fields.
  const DtaView found(dta);
  EXPECT_EQ(found.Attributes(), kAttrArchive);
  EXPECT_EQ(found.Time(), time);
  EXPECT_EQ(found.Date(), date);
  EXPECT_EQ(found.Size(), 10u);
  EXPECT_STREQ(found.Name(), "DATA.BIN");
  EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
}

// The size field at its edges (each of its four bytes in its place, the
// longest DOS file, a longer host file shown as the longest) and the longest
// name, which leaves only the NUL of the record's last byte.
TEST_F(DosFiles, FindFillsTheSizeAndNameFieldsToTheirEdges) {
  // Four different bytes in 0x01020304 expose any swapped pair. 5 << 30 is 0x140000000, whose low
  // 32 bits are 0x40000000, so a size merely cut to 32 bits would fail against the expected
  // 0xFFFFFFFF.
  const struct Case {
    const char* host;
    off_t length;
    const char* name;
    uint32_t size;
  } cases[] = {
      {"c/order.dat", 0x01020304, "ORDER.DAT", 0x01020304},
      {"c/longest.dat", off_t{0xFFFFFFFF}, "LONGEST.DAT", 0xFFFFFFFF},
      {"c/abcdefgh.txt", off_t{5} << 30, "ABCDEFGH.TXT", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.File(c.host, "");
    ASSERT_EQ(truncate(tree.Path(c.host).c_str(), c.length), 0);  // sparse
    uint8_t dta[DtaLayout::kBytes + 1];
    std::memset(dta, 0xEE, sizeof dta);
    DosSetDta(dta);
    ASSERT_EQ(DosFindFirst((std::string("C:\\") + c.name).c_str(), 0), kDosOk);
    // The top byte is widened to unsigned first, since 0xFF << 24 does not fit a signed int.
    EXPECT_EQ(dta[26] | dta[27] << 8 | dta[28] << 16 | static_cast<uint32_t>(dta[29]) << 24,
              c.size);
    EXPECT_EQ(DtaView(dta).Size(), c.size);
    std::string name(c.name);
    // The name field is 13 bytes, padded with NULs: ORDER.DAT leaves four of them, ABCDEFGH.TXT
    // just one.
    name.resize(13, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dta + 30), 13), name);
    EXPECT_STREQ(DtaView(dta).Name(), c.name);
    EXPECT_EQ(dta[43], 0xEE) << "DOS writes 43 bytes and no more";
    // The buffer goes out of scope at the end of this pass, so the DTA must not keep pointing at
    // it.
    DosSetDta(nullptr);
  }
}

TEST_F(DosFiles, TwoDtasCarryTheirOwnSearches) {
  uint8_t first[43];
  uint8_t second[43];
  DosSetDta(first);
  ASSERT_EQ(DosFindFirst("C:\\*.*", 0), kDosOk);
  DosSetDta(second);
  ASSERT_EQ(DosFindFirst("C:\\SUB\\*.*", 0), kDosOk);
  // The current DTA decides which search goes on. The first resumes after DATA.BIN, undisturbed by
  // the search in SUB; the second had X.TXT as its single match and is at its end.
  DosSetDta(first);
  ASSERT_EQ(DosFindNext(), kDosOk);
  EXPECT_STREQ(DtaView(first).Name(), "LOCKED.TXT");
  DosSetDta(second);
  EXPECT_EQ(DosFindNext(), kDosNoMoreFiles);
}

}  // namespace

namespace {

TEST_F(DosFiles, DeleteAndRenameStayOnTheDriveAndNeverReplace) {
  tree.File("c/old.txt", "old");
  struct Case {
    const char* from;
    const char* to;  // null: delete
    uint16_t code;
  };
  // The rows run in order and build on each other: the first moves OLD.TXT to SUB\NEW.TXT, the
  // refused renames must leave it there, and the last row deletes it.
  const Case cases[] = {
      {"C:\\OLD.TXT", "C:\\SUB\\NEW.TXT", kDosOk},
      {"C:\\SUB\\NEW.TXT", "C:\\DATA.BIN", kDosAccessDenied},  // the new name exists
      {"C:\\NONE.TXT", "C:\\X.TXT", kDosFileNotFound},
      {"C:\\SUB\\NEW.TXT", "C:\\NODIR\\X.TXT", kDosPathNotFound},
      {"C:\\SUB\\NEW.TXT", "A:\\X.TXT", kDosInvalidDrive},
      {"C:\\LOCKED.TXT", nullptr, kDosAccessDenied},
      {"C:\\SUB", nullptr, kDosAccessDenied},
      {"C:\\NONE.TXT", nullptr, kDosFileNotFound},
      {"C:\\SUB\\NEW.TXT", nullptr, kDosOk},
  };
  for (const Case& c : cases) {
    const uint16_t code = c.to != nullptr ? DosRename(c.from, c.to) : DosDelete(c.from);
    EXPECT_EQ(code, c.code) << c.from << " -> " << (c.to != nullptr ? c.to : "(delete)");
  }
  EXPECT_FALSE(tree.Exists("c/old.txt"));
  EXPECT_FALSE(tree.Exists("c/sub/NEW.TXT"));
  // The refused rename onto DATA.BIN must not have changed its content.
  EXPECT_EQ(tree.Read("c/data.bin"), "0123456789");
  EXPECT_TRUE(tree.Exists("c/locked.txt"));
}

}  // namespace

namespace {

TEST_F(DosFiles, MakeDirectoryRefusesATakenNameAndAMissingParent) {
  EXPECT_EQ(DosMakeDirectory("C:\\SUB\\SMITH___.__"), kDosOk);
  EXPECT_TRUE(std::filesystem::is_directory(tree.Path("c/sub/SMITH___.__")));
  // Names are compared without regard to case, so the lower-case spelling meets the folder just
  // made. A file takes a name just as a folder does, as DATA.BIN shows next.
  EXPECT_EQ(DosMakeDirectory("C:\\SUB\\smith___.__"), kDosAccessDenied) << "the name is taken";
  EXPECT_EQ(DosMakeDirectory("C:\\DATA.BIN"), kDosAccessDenied);
  EXPECT_EQ(DosMakeDirectory("C:\\NODIR\\X"), kDosPathNotFound);
}

}  // namespace
