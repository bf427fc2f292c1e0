// The long-name services: a file opened, made, found, renamed by its host
// name as it is, a pattern that matches host names and DOS names alike
// (letters outside ASCII as letters, not as bytes), the new names the host
// may take, and every rule of the 8.3 calls kept: no link followed for
// writing or out of the drive, the link rule, nothing above the root; a
// file's SHA-256 through Nettle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "as_user.h"
#include "dos_read.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/terminal/headless.h"
#include "private_share.h"
#include "skip_kind.h"
#include "temp_tree.h"

using namespace platform;

namespace {

constexpr const char* kWorksheet = "Worksheet 2 - Photosynthesis.docx";

class DosLongNames : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessStart({}, DriveCSettings(tree.Path("c"))); }

  // Every long name a long search finds, as "long|short".
  static std::set<std::string> Found(const std::string& pattern, uint16_t attributes = 0) {
    std::set<std::string> names;
    DosFindData data;
    uint16_t code = DosLongFindFirst(pattern.c_str(), attributes, &data);
    for (; code == kDosOk; code = DosLongFindNext(&data))
      names.insert(std::string(data.long_name) + "|" + data.short_name);
    EXPECT_TRUE(code == kDosNoMoreFiles || code == kDosFileNotFound) << pattern << ": " << code;
    return names;
  }
  static std::string ReadLong(const std::string& path) {
    return ReadThroughDos(path.c_str(), DosLongOpen);
  }
  // A whole new file by the long create: the DOS code of the create, the
  // write or the commit.
  static uint16_t WriteLong(const std::string& path, const std::string& bytes,
                            uint16_t options = 0) {
    uint16_t handle = 0;
    bool same = false;
    uint16_t code = DosLongCreateReplacement(kDosNoHandle, path.c_str(), &handle, &same, options);
    if (code != kDosOk) return code;
    uint16_t wrote = 0;
    if ((code = DosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &wrote))) {
      DosDiscardReplacement(handle);
      return code;
    }
    return DosCommitReplacement(handle);
  }

  TempTree tree;
};

TEST_F(DosLongNames, AFileIsMadeOpenedAndFoundByItsHostName) {
  tree.Dir("c/HOME");
  ASSERT_EQ(WriteLong(std::string("C:\\HOME\\") + kWorksheet, "the worksheet"), kDosOk);
  EXPECT_EQ(tree.Read(std::string("c/HOME/") + kWorksheet), "the worksheet");
  EXPECT_EQ(ReadLong(std::string("C:\\HOME\\") + kWorksheet), "the worksheet");
  // Found with its DOS name, by which the 8.3 calls and the long ones open
  // the same file.
  const std::set<std::string> found = Found("C:\\HOME\\*.docx");
  ASSERT_EQ(found.size(), 1u);
  const std::string alias = found.begin()->substr(found.begin()->find('|') + 1);
  EXPECT_EQ(*found.begin(), std::string(kWorksheet) + "|" + alias);
  EXPECT_EQ(ReadLong("C:\\HOME\\" + alias), "the worksheet");
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen(("C:\\HOME\\" + alias).c_str(), kOpenRead, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
  // A second write replaces it whole, the name kept.
  ASSERT_EQ(WriteLong(std::string("C:\\HOME\\") + kWorksheet, "v2"), kDosOk);
  EXPECT_EQ(tree.Read(std::string("c/HOME/") + kWorksheet), "v2");
  // A DOS name as it stands finds its host file in any case; a name DOS
  // would cut is a long name of its own.
  tree.File("c/HOME/lab1.txt", "lab");
  EXPECT_EQ(ReadLong("C:\\HOME\\LAB1.TXT"), "lab");
  EXPECT_EQ(ReadLong("C:\\HOME\\lab1.txtx"), "code 2");
  // Renamed by long names, never over a file; a folder made by one.
  EXPECT_EQ(DosLongRename("C:\\HOME\\lab1.txt",
                          std::string("C:\\HOME\\" + std::string(kWorksheet)).c_str()),
            kDosAccessDenied);
  EXPECT_EQ(DosLongRename("C:\\HOME\\lab1.txt", "C:\\HOME\\Lab 1 (old).txt"), kDosOk);
  EXPECT_EQ(tree.Read("c/HOME/Lab 1 (old).txt"), "lab");
  EXPECT_EQ(DosLongMakeDirectory("C:\\HOME\\Marked work"), kDosOk);
  EXPECT_EQ(DosLongMakeDirectory("C:\\HOME\\Marked work"), kDosAccessDenied);
  EXPECT_EQ(WriteLong("C:\\HOME\\Marked work\\Quiz 2 – marked.txt", "marked"), kDosOk);
  EXPECT_EQ(tree.Read("c/HOME/Marked work/Quiz 2 – marked.txt"), "marked");
  // A new name taken meanwhile: a create of a new name only refuses it.
  EXPECT_EQ(WriteLong("C:\\HOME\\Lab 1 (old).txt", "again", kReplaceNewName), kDosFileExists);
  EXPECT_EQ(tree.Read("c/HOME/Lab 1 (old).txt"), "lab");
}

// Patterns match host names without regard to case, letters outside ASCII
// included (one "?" for an Ö, "bö*" for BÖSE.TXT), and DOS names as DOS
// matches them (the alias's extension, a DOS pattern in code page 437).
TEST_F(DosLongNames, PatternsMatchHostNamesAndDosNamesAlike) {
  const char* names[] = {"B\xC3\x96SE.TXT", "B\xC3\xB6sewicht.docx",
                         "notes.txt",       "My Notes.TXT",
                         "QUIZ2",           "quiz2.text",
                         "README",          ".hidden.txt"};
  for (const char* name : names) tree.File(std::string("c/") + name, "x");
  auto longs = [](const std::set<std::string>& found) {
    std::set<std::string> out;
    for (const std::string& entry : found) out.insert(entry.substr(0, entry.find('|')));
    return out;
  };
  const struct {
    std::string pattern;
    std::set<std::string> found;
  } cases[] = {
      {"B\xC3\x96SE.TXT", {"B\xC3\x96SE.TXT"}},
      {"b\xC3\xB6se.txt", {"B\xC3\x96SE.TXT"}},
      {"B\xC3\x96*.*", {"B\xC3\x96SE.TXT", "B\xC3\xB6sewicht.docx"}},
      {"b\xC3\xB6*.*", {"B\xC3\x96SE.TXT", "B\xC3\xB6sewicht.docx"}},
      {"B?SE.TXT", {"B\xC3\x96SE.TXT"}},
      {"*.txt", {"B\xC3\x96SE.TXT", "notes.txt", "My Notes.TXT"}},
      // Its alias has the extension TEX.
      {"*.TEX", {"quiz2.text"}},
      {"QUIZ2.*", {"QUIZ2", "quiz2.text"}},
      {"my*", {"My Notes.TXT"}},
      {"*",
       {"B\xC3\x96SE.TXT", "B\xC3\xB6sewicht.docx", "notes.txt", "My Notes.TXT", "QUIZ2",
        "quiz2.text", "README"}},
  };
  for (const auto& c : cases) EXPECT_EQ(longs(Found("C:\\" + c.pattern)), c.found) << c.pattern;
  // A host dot-file is hidden, and a folder is one: only when the search
  // asks for them, by a pattern or by its name.
  EXPECT_EQ(longs(Found("C:\\*.txt", kAttrHidden)).count(".hidden.txt"), 1u);
  EXPECT_EQ(Found("C:\\.hidden.txt").size(), 0u);
  EXPECT_EQ(Found("C:\\.hidden.txt", kAttrHidden).size(), 1u);
  tree.Dir("c/Sub folder");
  EXPECT_EQ(Found("C:\\Sub folder").size(), 0u);
  EXPECT_EQ(Found("C:\\Sub folder", kAttrDirectory).size(), 1u);
  // Each match's names are its own, a short DOS name after a long one too.
  const std::set<std::string> both = Found("C:\\*.TXT");
  EXPECT_EQ(both.count("B\xC3\x96SE.TXT|B\x99SE.TXT"), 1u);
  EXPECT_EQ(both.count("notes.txt|NOTES.TXT"), 1u) << "after My Notes.TXT's alias";
}

TEST_F(DosLongNames, ANewNameIsOneTheHostMayTake) {
  tree.Dir("c");
  const struct {
    std::string name;
    uint16_t code;
  } cases[] = {
      {"Caf\xC3\xA9 menu.txt", kDosOk},
      {"x\x1B[2J.txt", kDosInvalidName},                    // a control character
      {"bad\xFF.txt", kDosInvalidName},                     // not UTF-8
      {"x\xC2\x85y.txt", kDosInvalidName},                  // a C1 control
      {".~dos-replace.0123456789abcdef", kDosInvalidName},  // the safe replace's own
      {std::string(256, 'a'), kDosFileNotFound},            // longer than a host name can be
      {std::string(255, 'a'), kDosOk},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteLong("C:\\" + c.name, "x"), c.code) << c.name.substr(0, 40);
    EXPECT_EQ(DosLongNameAllowed(c.name.c_str()), c.code == kDosOk) << c.name.substr(0, 40);
  }
  EXPECT_FALSE(DosLongNameAllowed("."));
  EXPECT_FALSE(DosLongNameAllowed(".."));
  EXPECT_FALSE(DosLongNameAllowed("a\\b"));
  EXPECT_EQ(DosLongMakeDirectory("C:\\x\x1B[2J"), kDosAccessDenied);
  EXPECT_EQ(tree.Exists("c/x\x1B[2J"), false);
}

// The rules of the 8.3 calls hold for long names: ".." stays in the drive,
// a write follows no link, a link out of the drive leads nowhere.
TEST_F(DosLongNames, TheDriveAndItsLinksKeepTheirRules) {
  tree.File("outside/secret.txt", "outside");
  tree.File("c/HOME/mine.txt", "mine");
  tree.Link("c/HOME/out.txt", "../../outside/secret.txt");
  tree.Link("c/HOME/also mine.txt", "mine.txt");
  EXPECT_EQ(ReadLong("C:\\..\\..\\outside\\secret.txt"), "code 3");
  EXPECT_EQ(ReadLong("C:\\HOME\\out.txt"), "code 2");
  EXPECT_EQ(ReadLong("C:\\HOME\\also mine.txt"), "mine");
  EXPECT_EQ(WriteLong("C:\\HOME\\also mine.txt", "written through"), kDosAccessDenied);
  EXPECT_EQ(tree.Read("c/HOME/mine.txt"), "mine");
  uint16_t handle = 0;
  EXPECT_EQ(DosLongOpen("C:\\HOME\\also mine.txt", kOpenWrite, &handle), kDosAccessDenied);
  tree.Link("c/LINKED", "HOME");
  EXPECT_EQ(WriteLong("C:\\LINKED\\new.txt", "through a folder link"), kDosAccessDenied);
  EXPECT_EQ(tree.Exists("c/HOME/new.txt"), false);
}

TEST_F(DosLongNames, TheLinkRuleHoldsForLongNames) {
  if (geteuid() != 0) GTEST_SKIP() << CLASSROOM_SKIP_MACHINE_PREFIX "root, to give files to users";
  chmod(tree.root().c_str(), 0755);
  tree.File("c/S2/Essay final.docx", "student 2's essay");
  tree.Dir("c/S1");
  ASSERT_EQ(chown(tree.Path("c/S2/Essay final.docx").c_str(), 5202, 5200), 0);
  tree.Link("c/S1/Essay final.docx", "../S2/Essay final.docx");
  ASSERT_EQ(lchown(tree.Path("c/S1/Essay final.docx").c_str(), 5201, 5200), 0);
  ASSERT_EQ(chown(tree.Path("c/S1").c_str(), 5201, 5200), 0);
  EXPECT_EQ(ReadLong("C:\\S1\\Essay final.docx"), "code 65");
  // A search still names it.
  EXPECT_EQ(Found("C:\\S1\\*.docx").size(), 1u);
}

TEST_F(DosLongNames, AFilesSha256IsNettlesAndLeavesItsPosition) {
  tree.File("c/ABC.TXT", "abc");
  tree.File("c/EMPTY.TXT", "");
  const struct {
    const char* path;
    const char* sha256;
  } cases[] = {
      {"C:\\ABC.TXT", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"C:\\EMPTY.TXT", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const auto& c : cases) {
    uint16_t handle = 0;
    ASSERT_EQ(DosOpen(c.path, kOpenRead, &handle), kDosOk);
    uint32_t position = 0;
    ASSERT_EQ(DosSeek(handle, 1, kSeekSet, &position), kDosOk);
    uint8_t digest[32];
    uint64_t bytes = 99;
    ASSERT_EQ(DosFileSha256(handle, digest, &bytes), kDosOk);
    std::string hex;
    for (uint8_t b : digest) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    EXPECT_EQ(hex, c.sha256) << c.path;
    EXPECT_EQ(bytes, std::string(c.path) == "C:\\ABC.TXT" ? 3u : 0u);
    ASSERT_EQ(DosSeek(handle, 0, kSeekCurrent, &position), kDosOk);
    EXPECT_EQ(position, 1u) << "the position stays";
    EXPECT_EQ(DosClose(handle), kDosOk);
  }
  // A read that fails is the hash's failure.
  uint16_t handle = 0;
  ASSERT_EQ(DosOpen("C:\\ABC.TXT", kOpenRead, &handle), kDosOk);
  DosFailHostCall(kHostFaultRead, 1, EIO);
  uint8_t digest[32];
  uint64_t bytes = 0;
  EXPECT_EQ(DosFileSha256(handle, digest, &bytes), 19 + 12);
  DosClearFaults();
  EXPECT_EQ(DosClose(handle), kDosOk);
}

// On a network share an I/O error is the share gone (what sshfs with
// reconnect answers once its server has gone): 55 for an open and a hash,
// as for a listing; on a local disk the general failure it always was.
TEST(DosLongNamesOnAShare, AnIoErrorOfANetworkShareIsTheShareGone) {
  PrivateShare share;
  SKIP_WITHOUT_SHARE(share);
  TempTree local;
  local.File("LOCAL.TXT", "local");
  WorkstationSettings settings = DriveCSettings(local.root());
  DriveSetting drive;
  drive.letter = 'N';
  drive.host_path = share.Mount();
  settings.drives.push_back(drive);
  HeadlessStart({}, settings);
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("N:\\ESSAY.TXT", 0, &handle), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  const struct {
    const char* path;
    uint16_t code;
  } cases[] = {{"N:\\ESSAY.TXT", kDosNetworkDeviceGone}, {"C:\\LOCAL.TXT", 19 + 12}};
  for (const auto& c : cases) {
    DosFailHostCall(kHostFaultOpen, 1, EIO);
    EXPECT_EQ(DosLongOpen(c.path, kOpenRead, &handle), c.code) << c.path;
    DosClearFaults();
    ASSERT_EQ(DosLongOpen(c.path, kOpenRead, &handle), kDosOk) << c.path;
    DosFailHostCall(kHostFaultRead, 1, EIO);
    uint8_t digest[32];
    uint64_t bytes = 0;
    EXPECT_EQ(DosFileSha256(handle, digest, &bytes), c.code) << c.path;
    DosClearFaults();
    EXPECT_EQ(DosClose(handle), kDosOk);
  }
}

}  // namespace
