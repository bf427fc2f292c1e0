// FindFirst/FindNext through the SearchRecord and LoadTextFile.
#include "toolkit/directory_search.h"

#include <gtest/gtest.h>

#include <string>

#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"
#include "toolkit/text_utils.h"

using namespace platform;

namespace {

// Each test gets a tree of its own, built before the machine starts with the folder "c" as its
// drive C. The tree is a member, so the host files stay until the test is over.
class DirectorySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("c/b.txt", "bee");
    tree.File("c/a.txt", "ay");
    // The Ctrl-Z (1Ah) ends the data in text mode, so "junk" must never show up in what
    // LoadTextFile returns.
    tree.File("c/help.hlp",
              "line one\r\nline two\r\n\x1A"
              "junk");
    tree.Dir("c/sub");
    tree.Dir("c/empty");
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
  }
  TempTree tree;
};

TEST_F(DirectorySearch, NamesComeFromTheSearchRecordAndTheCallersDtaStays) {
  uint8_t callers[DtaLayout::kBytes] = {};
  // The caller's transfer area starts as zeros and must still be zeros at the end: the search
  // writes its results to SearchRecord and puts the caller's address back after each call, the
  // failing last one included.
  DosSetDta(callers);
  std::string names;
  for (const char* name = FindFirst("C:\\*.TXT", 0); name != nullptr; name = FindNext()) {
    EXPECT_EQ(name, DtaView(SearchRecord).Name());
    EXPECT_EQ(LastDosError, 0);
    EXPECT_EQ(DosGetDta(), callers);
    names += std::string(name) + " ";
  }
  EXPECT_EQ(names, "A.TXT B.TXT ");
  EXPECT_EQ(LastDosError, kDosNoMoreFiles);
  EXPECT_EQ(DosGetDta(), callers);
  for (uint8_t byte : callers) EXPECT_EQ(byte, 0);
  // The FindNext that found nothing leaves the record of the last match in place, here the 3 bytes
  // of "bee".
  EXPECT_EQ(DtaView(SearchRecord).Size(), 3u) << "size of B.TXT";
}

TEST_F(DirectorySearch, FailuresGiveNullAndTheDosCode) {
  struct Case {
    const char* pattern;
    uint16_t code;
  };
  const Case cases[] = {
      {"C:\\EMPTY\\*.*", kDosNoMoreFiles},
      {"C:\\NONE.TXT", kDosFileNotFound},
      {"C:\\NODIR\\*.*", kDosPathNotFound},
  };
  for (const Case& c : cases) {
    // A search under way before the failing one is not carried on by
    // the FindNext after it.
    ASSERT_NE(FindFirst("C:\\*.TXT", 0), nullptr);
    // Cleared so that the code checked next can only come from the failing FindFirst.
    LastDosError = 0;
    EXPECT_EQ(FindFirst(c.pattern, 0), nullptr) << c.pattern;
    EXPECT_EQ(LastDosError, c.code) << c.pattern;
    EXPECT_EQ(FindNext(), nullptr) << "after " << c.pattern;
    EXPECT_EQ(LastDosError, kDosNoMoreFiles) << "after " << c.pattern;
  }
}

TEST_F(DirectorySearch, LoadTextFileReadsInTextModeUpToTheBuffer) {
  struct Case {
    const char* path;
    size_t size;
    std::string text;
  };
  const Case cases[] = {
      {"C:\\HELP.HLP", 2000, "line one\nline two\n"},
      {"HELP.HLP", 6, "line o"},
      {"C:\\A.TXT", 2000, "ay"},
      {"C:\\NONE.HLP", 2000, ""},
      {"C:\\SUB", 2000, ""},
  };
  for (const Case& c : cases) {
    char buffer[2000];
    const size_t stored = LoadTextFile(c.path, buffer, c.size);
    // The result is built from the returned count, since a size of 6 is filled with the 6
    // characters "line o" and leaves no room for a terminator. A missing file and a folder both
    // give 0.
    EXPECT_EQ(std::string(buffer, stored), c.text) << c.path << " into " << c.size;
  }
}

}  // namespace
