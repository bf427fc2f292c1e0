// The class commands in a school of many users, with real numeric users in
// forked children: collect and status keep to the link rule and name what
// they refuse, collected work stays private and is never written through a
// link, a copy is whole or refused (its size before its bytes, a file that
// changed while it was copied), a hand-out belongs to its student, a home
// its student made read-only is respected by root, homes are given to the
// students' accounts and the check says whether each can write, and CSV
// cells never become formulas.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "as_user.h"
#include "class_run.h"
#include "distribution/classroom.h"
#include "platform/dos/fault_injection.h"
#include "skip_kind.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

constexpr uid_t kAdams = 5501;
constexpr uid_t kBaker = 5502;
constexpr gid_t kClass = 5500;  // the teacher's group
constexpr uid_t kTeacher = 5503;

constexpr const char* kAdamsHome = "sys/CLASSES/CLASS1/ADAMSG__.__";
constexpr const char* kBakerHome = "sys/CLASSES/CLASS1/BAKERT__.__";

using Outcome = ClassRun;

Outcome Class(const netshell::Words& words) { return RunClass(words); }

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ClassAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << CLASSROOM_SKIP_MACHINE_PREFIX "root, to give homes to students";
    chmod(station.Host("").c_str(), 0755);
    station.WriteFile("sys/CLASSES/CLASS1.STU",
                      StudentLine("Adams, Grace", "ADAMSG") + StudentLine("Baker, Tom", "BAKERT"));
    station.WriteFile("sys/CLASSES/CLASS1.ITM", "CLASS1:Grade 8^\r\n");
    station.WriteFile(std::string(kAdamsHome) + "/WORK.TXT", "Adams's work");
    station.WriteFile(std::string(kBakerHome) + "/ESSAY.TXT", "Baker's essay");
    Own(kAdamsHome, kAdams, 02770);
    Own(std::string(kAdamsHome) + "/WORK.TXT", kAdams, 0600);
    Own(kBakerHome, kBaker, 02770);
    Own(std::string(kBakerHome) + "/ESSAY.TXT", kBaker, 0600);
    station.Start();
  }
  void Own(const std::string& relative, uid_t uid, mode_t mode) const {
    ASSERT_EQ(lchown(station.Host(relative).c_str(), uid, kClass), 0) << relative;
    if (mode != 0) {
      ASSERT_EQ(chmod(station.Host(relative).c_str(), mode), 0) << relative;
    }
  }
  mode_t Mode(const std::string& relative) const {
    struct stat info {};
    lstat(station.Host(relative).c_str(), &info);
    return info.st_mode & 07777;
  }
  classroom::Workstation station;
};

TEST_F(ClassAccounts, CollectAndStatusTakeNothingThroughALinkAndKeepTheWorkPrivate) {
  // Adams links to Baker's essay, and hard-links root's secret.
  std::filesystem::create_symlink("../BAKERT__.__/ESSAY.TXT",
                                  station.Host(std::string(kAdamsHome) + "/ESSAY.TXT"));
  Own(std::string(kAdamsHome) + "/ESSAY.TXT", kAdams, 0);
  station.WriteFile("teacher/SECRET.TXT", "root's secret");
  chmod(station.Host("teacher/SECRET.TXT").c_str(), 0600);
  ASSERT_EQ(link(station.Host("teacher/SECRET.TXT").c_str(),
                 station.Host(std::string(kAdamsHome) + "/SHADOW.TXT").c_str()),
            0);
  // And a link where Baker's collected work would go.
  station.MakeFolder("inbox");
  std::filesystem::create_symlink(station.Host(kBakerHome), station.Host("inbox/BAKERT"));
  const Outcome collect = Class({"collect", "CLASS1", "*.TXT", "--into", station.Host("inbox")});
  EXPECT_EQ(collect.status, netshell::kExitRefused) << collect.errors;
  EXPECT_TRUE(
      Holds(collect.out, "failed ESSAY.TXT: is a link to another user's file; not collected"))
      << collect.out;
  EXPECT_TRUE(
      Holds(collect.out, "failed SHADOW.TXT: is a link to another user's file; not collected"))
      << collect.out;
  EXPECT_TRUE(Holds(collect.out, "BAKERT (Baker, Tom): failed, cannot use the folder '" +
                                     station.Host("inbox/BAKERT") + "': it is a symbolic link"))
      << collect.out;
  EXPECT_EQ(station.Files("inbox/ADAMSG"), std::vector<std::string>{"WORK.TXT"});
  EXPECT_EQ(Mode("inbox/ADAMSG"), 0700u);
  EXPECT_EQ(Mode("inbox/ADAMSG/WORK.TXT"), 0600u);
  EXPECT_EQ(station.Files(kBakerHome), std::vector<std::string>{"ESSAY.TXT"});

  // Status does not show Baker's essay as Adams's hand-in.
  station.WriteFile("teacher/ESSAY.TXT", "Baker's essay");
  const Outcome status =
      Class({"status", "CLASS1", station.Host("teacher/ESSAY.TXT"), "--students", "ADAMSG"});
  EXPECT_TRUE(Holds(status.out, "ESSAY.TXT     a link to another user's file")) << status.out;
}

TEST_F(ClassAccounts, ACopyIsWholeOrRefused) {
  // A 1 TB file, nearly all hole, and a file whose length the mount's
  // cache gives stale.
  const int fd =
      open(station.Host(std::string(kAdamsHome) + "/HUGE.DAT").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0);
  close(fd);
  Own(std::string(kAdamsHome) + "/HUGE.DAT", kAdams, 0600);
  const Outcome huge = Class({"collect", "CLASS1", "HUGE.DAT", "--into", station.Host("inbox")});
  EXPECT_EQ(huge.status, netshell::kExitRefused);
  EXPECT_TRUE(Holds(huge.out,
                    "failed HUGE.DAT: 1099511627776 bytes (1.1 TB), more than a DOS "
                    "file can hold (4 GiB - 1); nothing was written"))
      << huge.out;
  EXPECT_EQ(station.Files("inbox/ADAMSG"), std::vector<std::string>{});

  platform::DosStaleLength(1, 4);  // the look before the copy's first byte
  const Outcome stale = Class({"collect", "CLASS1", "WORK.TXT", "--into", station.Host("inbox")});
  platform::DosClearFaults();
  EXPECT_EQ(stale.status, netshell::kExitRefused);
  EXPECT_TRUE(Holds(stale.out, "failed WORK.TXT: the file changed while it was copied"))
      << stale.out;
  EXPECT_TRUE(Holds(stale.out, "0 files copied")) << stale.out;
  EXPECT_EQ(station.Files("inbox/ADAMSG"), std::vector<std::string>{});
}

TEST_F(ClassAccounts, AHandOutIsTheStudentsAndARootRunRespectsAReadOnlyHome) {
  station.WriteFile("teacher/LAB1.TXT", "the lab");
  // A teacher's own account, in the homes' group, whose class directory
  // takes the record of hand-outs.
  Own("sys/CLASSES/CLASS1", kTeacher, 02775);
  const std::string lab = station.Host("teacher/LAB1.TXT");
  EXPECT_EQ(as_user::AsUser(kTeacher, kTeacher, {kClass},
                            [&] {
                              return Class({"handout", "CLASS1", lab}).status;
                            }),
            0);
  for (const auto& [home, student] :
       {std::pair{kAdamsHome, kAdams}, std::pair{kBakerHome, kBaker}}) {
    const std::string copy = station.Host(std::string(home) + "/LAB1.TXT");
    EXPECT_EQ(as_user::AsUser(student, student, {},
                              [&] {
                                const int out = open(copy.c_str(), O_WRONLY);
                                return out >= 0 && write(out, "mine", 4) == 4 ? 0 : 1;
                              }),
              0)
        << home;
  }
  // Root, and Baker's home made read-only by Baker.
  chmod(station.Host(kBakerHome).c_str(), 0550);
  station.WriteFile("teacher/LAB2.TXT", "the second lab");
  const Outcome root = Class({"handout", "CLASS1", station.Host("teacher/LAB2.TXT")});
  EXPECT_EQ(root.status, netshell::kExitRefused);
  EXPECT_TRUE(Holds(root.out, "LAB2.TXT: 1 copied, 0 skipped, 1 failed")) << root.out;
  EXPECT_TRUE(Holds(root.out, "failed   BAKERT (Baker, Tom): cannot write")) << root.out;
  struct stat info {};
  ASSERT_EQ(stat(station.Host(std::string(kAdamsHome) + "/LAB2.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kAdams);
  EXPECT_EQ(info.st_gid, kClass);
  EXPECT_EQ(station.Files(kBakerHome), (std::vector<std::string>{"ESSAY.TXT", "LAB1.TXT"}));
}

// The record of hand-outs belongs to the class directory's owner and
// group, and no student writes it; marked work returned, and the folder
// made for it, are the student's, from root and from the teacher's own
// account alike.
TEST_F(ClassAccounts, TheRecordIsTheTeachersAndReturnedWorkTheStudents) {
  Own("sys/CLASSES/CLASS1", kTeacher, 02775);
  station.WriteFile("teacher/LAB1.TXT", "the lab");
  ASSERT_EQ(Class({"handout", "CLASS1", station.Host("teacher/LAB1.TXT")}).status, 0);
  const std::string folder = "sys/CLASSES/CLASS1/.handouts";
  const std::vector<std::string> records = station.Files(folder);
  ASSERT_EQ(records.size(), 1u);
  const std::string record = folder + "/" + records[0];
  struct stat info {};
  ASSERT_EQ(stat(station.Host(folder).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kTeacher);
  EXPECT_EQ(info.st_gid, kClass);
  EXPECT_EQ(info.st_mode & 0002, 0u);
  ASSERT_EQ(stat(station.Host(record).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kTeacher);
  EXPECT_EQ(info.st_mode & 0022, 0u);
  const std::string record_path = station.Host(record);
  const std::string folder_path = station.Host(folder);
  EXPECT_NE(as_user::AsUser(kAdams, kAdams, {},
                            [&] {
                              const bool written = open(record_path.c_str(), O_WRONLY) >= 0;
                              const bool made = open((folder_path + "/x.jsonl").c_str(),
                                                     O_WRONLY | O_CREAT, 0644) >= 0;
                              return written || made ? 0 : 1;
                            }),
            0)
      << "a student writes the record";

  station.WriteFile("marked/ADAMSG/WORK.TXT", "Adams: well done");
  const Outcome root = Class({"return", "CLASS1", station.Host("marked"), "--into", "Marked"});
  EXPECT_EQ(root.status, 0) << root.out << root.errors;
  for (const char* made : {"/Marked", "/Marked/WORK.TXT"}) {
    ASSERT_EQ(stat(station.Host(std::string(kAdamsHome) + made).c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_uid, kAdams) << made;
  }
  // The teacher's own account: the folder it makes carries the student's
  // entry, for the file returned and for what the student puts there.
  const std::string marked = station.Host("marked");
  EXPECT_EQ(
      as_user::AsUser(kTeacher, kTeacher, {kClass},
                      [&] {
                        return Class({"return", "CLASS1", marked, "--into", "Marked 2"}).status;
                      }),
      0);
  const std::string second = station.Host(std::string(kAdamsHome) + "/Marked 2");
  EXPECT_EQ(as_user::AsUser(kAdams, kAdams, {},
                            [&] {
                              const int out = open((second + "/WORK.TXT").c_str(), O_WRONLY);
                              const int made =
                                  open((second + "/MINE.TXT").c_str(), O_WRONLY | O_CREAT, 0600);
                              return out >= 0 && write(out, "mine", 4) == 4 && made >= 0 ? 0 : 1;
                            }),
            0);
}

// Accounts the machine has already (Debian's base-passwd gives every
// system daemon and nobody), so that no account is ever added for a test.
TEST_F(ClassAccounts, HomesAreGivenToTheStudentsAccountsAndTheCheckSaysWhoCanWrite) {
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Daemon, Dan", "DAEMON") +
                                                  StudentLine("Nobody, Ned", "NOBODY") +
                                                  StudentLine("Ghost, Gus", "GHOSTQZX"));
  ASSERT_EQ(chown(station.Host("sys/CLASSES/CLASS1").c_str(), 0, kClass), 0);
  EXPECT_EQ(as_user::AsUser(kTeacher, kTeacher, {kClass},
                            [] {
                              return Class({"homes", "CLASS1", "--owners"}).status;
                            }),
            netshell::kExitRefused)
      << "only root gives homes away";
  const Outcome homes = Class({"homes", "CLASS1", "--owners"});
  EXPECT_EQ(homes.status, netshell::kExitRefused) << homes.errors;
  EXPECT_TRUE(Holds(homes.out, "DAEMON__.__  made, given to 'daemon'")) << homes.out;
  EXPECT_TRUE(Holds(homes.out, "NOBODY__.__  made, given to 'nobody'")) << homes.out;
  EXPECT_TRUE(Holds(homes.out, "GHOSTQZX.__  made; not given: no account 'ghostqzx'")) << homes.out;
  EXPECT_TRUE(Holds(homes.errors, "1 home directory is missing or not given")) << homes.errors;
  struct stat info {};
  ASSERT_EQ(stat(station.Host("sys/CLASSES/CLASS1/DAEMON__.__").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1u);  // daemon
  EXPECT_EQ(info.st_gid, kClass);
  EXPECT_EQ(info.st_mode & 07777, 02770u);

  chmod(station.Host("sys/CLASSES/CLASS1/NOBODY__.__").c_str(), 02550);
  const Outcome check = Class({"check", "CLASS1"});
  EXPECT_TRUE(
      Holds(check.out, "account: DAEMON: 'daemon' can write 'H:\\CLASSES\\CLASS1\\DAEMON__.__'"))
      << check.out;
  EXPECT_TRUE(Holds(check.out, "account: NOBODY: 'nobody' cannot write")) << check.out;
  EXPECT_TRUE(Holds(check.out, "account: GHOSTQZX: no account 'ghostqzx'")) << check.out;
  EXPECT_TRUE(Holds(check.out,
                    "problem: student 2 (Nobody, Ned): the account 'nobody' cannot "
                    "write the home"))
      << check.out;
}

// A home that is a link to a folder is found, but whether its account may
// write there cannot be told: the check says so, not "cannot write".
TEST_F(ClassAccounts, TheCheckNamesAHomeItCannotLookAt) {
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("Daemon, Dan", "DAEMON"));
  station.MakeFolder("sys/CLASSES/CLASS1/ELSEWHERE");
  ASSERT_EQ(symlink("ELSEWHERE", station.Host("sys/CLASSES/CLASS1/DAEMON__.__").c_str()), 0);
  const Outcome check = Class({"check", "CLASS1"});
  EXPECT_TRUE(Holds(check.out,
                    "problem: student 1 (Daemon, Dan): the home directory "
                    "'H:\\CLASSES\\CLASS1\\DAEMON__.__' cannot be looked at: access "
                    "denied"))
      << check.out;
  EXPECT_FALSE(Holds(check.out, "cannot write")) << check.out;
  EXPECT_TRUE(Holds(check.out, "account: DAEMON: 'daemon' (no home to write)")) << check.out;
}

TEST_F(ClassAccounts, StatusAsCsvWritesNoFormula) {
  station.WriteFile("sys/CLASSES/CLASS1.STU", StudentLine("=cmd|' /C calc'!A0", "@SUM(A1)") +
                                                  StudentLine("+Plus, Pat", "-X"));
  station.WriteFile("teacher/LAB1.TXT", "lab");
  const Outcome csv = Class({"status", "CLASS1", station.Host("teacher/LAB1.TXT"), "--csv"});
  EXPECT_TRUE(Holds(csv.out, "'@SUM(A1),'=cmd|' /C calc'!A0,LAB1.TXT,no home directory"))
      << csv.out;
  EXPECT_TRUE(Holds(csv.out, "'-X,\"'+Plus, Pat\",LAB1.TXT")) << csv.out;
  const std::string json =
      RunClass({"status", "CLASS1", station.Host("teacher/LAB1.TXT")}, true).out;
  EXPECT_TRUE(Holds(json, "\"user_id\": \"@SUM(A1)\", \"name\": \"=cmd|' /C calc'!A0\"")) << json;
}

}  // namespace
