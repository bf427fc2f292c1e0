// Whose a copy is, with real numeric users: a file handed out into a home
// belongs to its student (as root, and as a teacher who is not root), a
// copy of a student's work is no more readable than its source, a
// collection's folder for a student is private and never a link, and the
// check of whether an account may write a home answers as the host does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

constexpr uid_t kStudent = 5201;
constexpr gid_t kClass = 5200;  // the teacher's group, the homes' group
constexpr uid_t kTeacher = 5203;
constexpr gid_t kTeacherOwn = 5204;
constexpr uid_t kStranger = 5205;

class DosOwners : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << CLASSROOM_SKIP_MACHINE_PREFIX "root, to give files to students";
    chmod(tree.root().c_str(), 0755);
    tree.File("c/QUIZ.TXT", "the quiz");
    tree.Dir("c/HOME");
    ASSERT_EQ(chown(tree.Path("c/HOME").c_str(), kStudent, kClass), 0);
    ASSERT_EQ(chmod(tree.Path("c/HOME").c_str(), 02770), 0);
    HeadlessStart({}, DriveCSettings(tree.Path("c")));
  }
  // Copies C:\QUIZ.TXT to path as a copy with these options does.
  static int Copy(const char* path, uint16_t options) {
    uint16_t from = 0;
    uint16_t to = 0;
    bool same = false;
    uint32_t copied = 0;
    if (DosOpen("C:\\QUIZ.TXT", kOpenRead, &from) != kDosOk) return 97;
    uint16_t code = DosCreateReplacementUnlessSame(from, path, &to, &same, options);
    if (code == kDosOk) code = DosCopyFileData(from, to, &copied);
    if (code == kDosOk) code = DosCommitReplacement(to);
    if (const uint16_t closed = DosClose(from); code == kDosOk) code = closed;
    return code;
  }
  struct stat Info(const std::string& relative) const {
    struct stat info {};
    stat(tree.Path(relative).c_str(), &info);
    return info;
  }
  TempTree tree;
};

TEST_F(DosOwners, AHandedOutCopyCanBeSavedInPlaceByItsStudent) {
  const struct {
    const char* label;
    bool as_root;
    bool acls;         // the host takes ACLs
    bool default_acl;  // the home gives the teacher a default ACL entry
  } cases[] = {
      {"root", true, true, false},
      {"a teacher's own account", false, true, false},
      {"a teacher's own account, the home's default ACL naming the teacher", false, true, true},
      {"a teacher's own account, no ACLs: the setgid home's group", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    unlink(tree.Path("c/HOME/QUIZ.TXT").c_str());
    acl_delete_def_file(tree.Path("c/HOME").c_str());
    if (c.default_acl) {
      acl_t inherited = acl_from_text("u::rwx,u:5203:rwx,g::rwx,m::rwx,o::---");
      ASSERT_NE(inherited, nullptr);
      ASSERT_EQ(acl_set_file(tree.Path("c/HOME").c_str(), ACL_TYPE_DEFAULT, inherited), 0);
      acl_free(inherited);
    }
    const auto hand_out = [&] {
      DosRefuseAcls(!c.acls);
      return Copy("C:\\HOME\\QUIZ.TXT", kReplaceForFolderOwner);
    };
    ASSERT_EQ(c.as_root ? as_user::InChild(hand_out)
                        : as_user::AsUser(kTeacher, kTeacherOwn, {kClass}, hand_out),
              0);
    const struct stat info = Info("c/HOME/QUIZ.TXT");
    EXPECT_EQ(info.st_uid, c.as_root ? kStudent : kTeacher);
    EXPECT_EQ(info.st_gid, kClass);
    // The student opens it for writing in place, as an editor saves.
    // (Without ACLs the home's group is what lets them: a student in it.)
    const std::string path = tree.Path("c/HOME/QUIZ.TXT");
    const std::vector<gid_t> student_groups =
        c.acls ? std::vector<gid_t>{} : std::vector<gid_t>{kClass};
    EXPECT_EQ(as_user::AsUser(kStudent, kStudent, student_groups,
                              [&] {
                                const int fd = open(path.c_str(), O_WRONLY);
                                return fd >= 0 && write(fd, "mine", 4) == 4 && close(fd) == 0 ? 0
                                                                                              : 1;
                              }),
              0);
    // Nobody else got anything: the home's group reads what the umask lets it.
    EXPECT_EQ(info.st_mode & 0002, 0u);
  }
}

TEST_F(DosOwners, ACollectedCopyIsNoMoreReadableThanItsSource) {
  const struct {
    mode_t source;
    mode_t umask_bits;
    bool overwrite_wider;  // a copy collected before, readable by all
    mode_t copy;
  } cases[] = {
      {0600, 022, false, 0600},
      {0600, 022, true, 0600},
      {0644, 022, false, 0644},
      {0644, 077, false, 0600},
      {0664, 022, true, 0644},
      {0400, 022, false, 0600},  // the teacher may still replace it next time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " umask " + std::to_string(c.umask_bits) +
                 (c.overwrite_wider ? " over a wider copy" : ""));
    unlink(tree.Path("c/INBOX/QUIZ.TXT").c_str());
    if (c.overwrite_wider) {
      tree.File("c/INBOX/QUIZ.TXT", "collected before");
      chmod(tree.Path("c/INBOX/QUIZ.TXT").c_str(), 0666);
    }
    chmod(tree.Path("c/QUIZ.TXT").c_str(), c.source);
    const mode_t before = umask(c.umask_bits);
    tree.Dir("c/INBOX");
    ASSERT_EQ(Copy("C:\\INBOX\\QUIZ.TXT", kReplacePrivate), 0);
    umask(before);
    EXPECT_EQ(Info("c/INBOX/QUIZ.TXT").st_mode & 0777, c.copy);
    EXPECT_EQ(tree.Read("c/INBOX/QUIZ.TXT"), "the quiz");
  }
}

TEST_F(DosOwners, AStudentsFolderInACollectionIsPrivateAndNeverALink) {
  tree.Dir("inbox/WIDE");
  chmod(tree.Path("inbox/WIDE").c_str(), 0755);
  tree.Link("inbox/LINKED", tree.Path("c/HOME"));
  const std::string inbox = tree.Path("inbox");
  EXPECT_EQ(DosSubstPrivateFolder('X', inbox.c_str(), "LINKED", true), kDosLinkRefused);
  EXPECT_FALSE(DriveExists('X'));
  EXPECT_EQ(DosSubstPrivateFolder('X', inbox.c_str(), "MISSING", false), kDosPathNotFound);
  tree.File("inbox/FILE", "in the way");
  EXPECT_EQ(DosSubstPrivateFolder('X', inbox.c_str(), "FILE", true), kDosPathNotFound);
  for (const char* name : {"NEW", "WIDE"}) {
    ASSERT_EQ(DosSubstPrivateFolder('X', inbox.c_str(), name, true), kDosOk) << name;
    EXPECT_EQ(Info(std::string("inbox/") + name).st_mode & 07777, 0700u) << name;
    ASSERT_EQ(Copy("X:\\QUIZ.TXT", kReplacePrivate), 0) << name;
    EXPECT_EQ(tree.Read(std::string("inbox/") + name + "/QUIZ.TXT"), "the quiz");
    DriveRemove('X');
  }
}

TEST_F(DosOwners, WhetherAnAccountMayWriteAFolderIsTheHostsAnswer) {
  // A folder for a named user (the stranger), one for a named group (the class).
  for (const auto& [folder, text] :
       {std::pair{"c/ACL", "u::rwx,u:5205:rwx,g::---,m::rwx,o::---"},
        std::pair{"c/GROUPS", "u::rwx,g::---,g:5200:rwx,m::rwx,o::---"}}) {
    tree.Dir(folder);
    acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file(tree.Path(folder).c_str(), ACL_TYPE_ACCESS, acl), 0);
    acl_free(acl);
  }
  const struct {
    const char* folder;
    mode_t mode;  // 0: as it is
    uid_t uid;
    std::vector<uint32_t> groups;
  } cases[] = {
      {"C:\\HOME", 0, kStudent, {kStudent}},     {"C:\\HOME", 0, kTeacher, {kTeacherOwn, kClass}},
      {"C:\\HOME", 0, kStranger, {kStranger}},   {"C:\\HOME", 02550, kStudent, {kStudent}},
      {"C:\\HOME", 02570, kTeacher, {kClass}},   {"C:\\ACL", 0, kStranger, {kStranger}},
      {"C:\\ACL", 0, kTeacher, {kClass}},        {"C:\\GROUPS", 0, kTeacher, {kClass}},
      {"C:\\GROUPS", 0, kStranger, {kStranger}}, {"C:\\HOME", 02777, kStranger, {kStranger}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " uid " + std::to_string(c.uid));
    if (c.mode != 0) chmod(tree.Path("c/HOME").c_str(), c.mode);
    bool can = false;
    ASSERT_EQ(DosAccountCanWrite(c.folder, c.uid, c.groups.data(), c.groups.size(), &can), kDosOk);
    const std::string host = tree.Path("c/" + std::string(c.folder).substr(3));
    const int truth = as_user::AsUser(c.uid, c.groups[0], c.groups, [&] {
      return access(host.c_str(), W_OK | X_OK) == 0 ? 1 : 0;
    });
    EXPECT_EQ(can, truth == 1);
    chmod(tree.Path("c/HOME").c_str(), 02770);
  }
}

}  // namespace
