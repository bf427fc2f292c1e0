// The link rule with real numeric users: nothing is read on a student's
// behalf through a link they could plant (a symbolic link to another
// user's file or folder, a hard link to a file that is not theirs), no
// write in place goes to a file with a second link, and a folder whose mode
// forbids writing takes nothing, from root either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "as_user.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/terminal/headless.h"
#include "skip_kind.h"
#include "temp_tree.h"

using namespace platform;

namespace {

constexpr uid_t kStudent1 = 5101;
constexpr uid_t kStudent2 = 5102;
constexpr gid_t kClass = 5100;
constexpr uid_t kTeacher = 5103;

class DosLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << CLASSROOM_SKIP_MACHINE_PREFIX "root, to give files to students";
    chmod(tree.root().c_str(), 0755);
    tree.File("c/S1/MINE.TXT", "student 1's own");
    tree.File("c/S2/ESSAY.TXT", "student 2's essay");
    tree.File("c/SECRET.TXT", "root's secret");
    Own("c/S1", kStudent1, 0770);
    // Both files may be read and written by the class's group, the
    // teacher's: what keeps the teacher from reading one for another
    // student is the link rule alone.
    Own("c/S1/MINE.TXT", kStudent1, 0660);
    Own("c/S2", kStudent2, 0770);
    Own("c/S2/ESSAY.TXT", kStudent2, 0660);
    chmod(tree.Path("c/SECRET.TXT").c_str(), 0600);
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
  }
  void Own(const std::string& relative, uid_t uid, mode_t mode) const {
    ASSERT_EQ(lchown(tree.Path(relative).c_str(), uid, kClass), 0) << relative;
    if (mode != 0) {
      ASSERT_EQ(chmod(tree.Path(relative).c_str(), mode), 0) << relative;
    }
  }
  // A symbolic link planted by uid.
  void Plant(const std::string& relative, const std::string& target, uid_t uid) const {
    tree.Link(relative, target);
    Own(relative, uid, 0);
  }
  // A DOS read of the whole file: its content, or "refused N" ("read code
  // N" for a read or close that failed).
  static std::string Read(const char* path) {
    uint16_t handle = 0;
    if (const uint16_t code = DosOpen(path, kOpenRead, &handle))
      return "refused " + std::to_string(code);
    char buffer[256];
    uint16_t got = 0;
    uint16_t code = DosRead(handle, buffer, sizeof buffer, &got);
    if (const uint16_t closed = DosClose(handle); code == kDosOk) code = closed;
    return code == kDosOk ? std::string(buffer, got) : "read code " + std::to_string(code);
  }
  // The teacher (not root) replaces a file whole: the DOS code of the
  // commit, 98 when the create failed, 99 when the write did.
  static int TeacherReplaces(const char* path) {
    return as_user::AsUser(kTeacher, kClass, {}, [path] {
      uint16_t to = 0;
      uint16_t wrote = 0;
      if (DosCreateReplacement(path, &to) != kDosOk) return 98;
      if (DosWrite(to, "the teacher's", 13, &wrote) != kDosOk || wrote != 13) {
        DosDiscardReplacement(to);
        return 99;
      }
      return static_cast<int>(DosCommitReplacement(to));
    });
  }
  TempTree tree;
};

TEST_F(DosLinks, NothingIsReadThroughALinkOnAnotherUsersBehalf) {
  Plant("c/S1/ESSAY.TXT", "../S2/ESSAY.TXT", kStudent1);  // to another student's file
  Plant("c/S1/OWN.TXT", "MINE.TXT", kStudent1);           // to their own
  Plant("c/S1/SHARED.TXT", "../S2/ESSAY.TXT", 0);         // one root made
  Plant("c/S1/OTHER", "../S2", kStudent1);                // to another student's folder
  ASSERT_EQ(link(tree.Path("c/SECRET.TXT").c_str(), tree.Path("c/S1/SHADOW.TXT").c_str()), 0);
  ASSERT_EQ(link(tree.Path("c/S1/MINE.TXT").c_str(), tree.Path("c/S1/MINE2.TXT").c_str()), 0);
  const struct {
    const char* path;
    std::string read;
  } cases[] = {
      {"C:\\S1\\ESSAY.TXT", "refused 65"},
      {"C:\\S1\\OTHER\\ESSAY.TXT", "refused 65"},
      {"C:\\S1\\SHADOW.TXT", "refused 65"},  // a hard link to a file not the folder owner's
      {"C:\\S1\\OWN.TXT", "student 1's own"},
      {"C:\\S1\\MINE2.TXT", "student 1's own"},  // their own file's second name
      {"C:\\S1\\SHARED.TXT", "student 2's essay"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.path), c.read) << c.path;
  // The same for a teacher who is not root, whose own link is followed.
  Plant("c/S1/NOTES.TXT", "MINE.TXT", kTeacher);
  EXPECT_EQ(as_user::AsUser(kTeacher, kClass, {},
                            [] {
                              return Read("C:\\S1\\NOTES.TXT") == "student 1's own" &&
                                             Read("C:\\S1\\ESSAY.TXT") == "refused 65"
                                         ? 0
                                         : 1;
                            }),
            0);
  // A search still shows the refused names, so that a report can name them;
  // a folder reached through a refused link cannot be searched.
  ASSERT_EQ(DosFindFirst("C:\\S1\\ESSAY.TXT", 0), kDosOk);
  EXPECT_EQ(DosFindFirst("C:\\S1\\OTHER\\*.*", 0), kDosLinkRefused);
}

TEST_F(DosLinks, AWriteInPlaceNeverGoesToAFileWithASecondLink) {
  ASSERT_EQ(link(tree.Path("c/S2/ESSAY.TXT").c_str(), tree.Path("c/S1/TWIN.TXT").c_str()), 0);
  uint16_t handle = 0;
  EXPECT_EQ(DosOpen("C:\\S1\\TWIN.TXT", kOpenWrite, &handle), kDosAccessDenied);
  EXPECT_EQ(DosOpen("C:\\S1\\TWIN.TXT", kOpenReadWrite, &handle), kDosAccessDenied);
  EXPECT_EQ(DosCreate("C:\\S1\\TWIN.TXT", 0, &handle), kDosAccessDenied);
  // A teacher who is not root overwrites in place what is not theirs: never
  // a file with a second name, which would change student 2's essay.
  chmod(tree.Path("c/S1").c_str(), 0777);
  EXPECT_EQ(TeacherReplaces("C:\\S1\\TWIN.TXT"), kDosAccessDenied);
  EXPECT_EQ(tree.Read("c/S2/ESSAY.TXT"), "student 2's essay");
  // A file with one name is still written in place: it stays the student's.
  EXPECT_EQ(TeacherReplaces("C:\\S1\\MINE.TXT"), 0);
  EXPECT_EQ(tree.Read("c/S1/MINE.TXT"), "the teacher's");
}

TEST_F(DosLinks, AFolderWhoseModeForbidsWritingTakesNothingFromRootEither) {
  chmod(tree.Path("c/S1").c_str(), 0550);
  uint16_t handle = 0;
  EXPECT_EQ(DosCreateReplacement("C:\\S1\\NEW.TXT", &handle), kDosAccessDenied);
  EXPECT_EQ(DosCreateReplacement("C:\\S1\\MINE.TXT", &handle), kDosAccessDenied);
  EXPECT_EQ(DosCreate("C:\\S1\\NEW.TXT", 0, &handle), kDosAccessDenied);
  EXPECT_EQ(DosMakeDirectory("C:\\S1\\SUB"), kDosAccessDenied);
  EXPECT_EQ(DosDelete("C:\\S1\\MINE.TXT"), kDosAccessDenied);
  EXPECT_EQ(DosRename("C:\\S1\\MINE.TXT", "C:\\S1\\MOVED.TXT"), kDosAccessDenied);
  EXPECT_EQ(DosRename("C:\\SECRET.TXT", "C:\\S1\\SECRET.TXT"), kDosAccessDenied);
  EXPECT_EQ(tree.Read("c/S1/MINE.TXT"), "student 1's own");
  // One write bit is enough for its owner; root writes there.
  chmod(tree.Path("c/S1").c_str(), 0750);
  ASSERT_EQ(DosCreate("C:\\S1\\NEW.TXT", 0, &handle), kDosOk);
  EXPECT_EQ(DosClose(handle), kDosOk);
}

}  // namespace
