// The safe replace between processes: a writer killed half-way leaves
// nothing that the next run keeps, a live writer's file is never taken for a
// dead one's, and a teacher who is not root overwrites a student's file
// without taking it from the student.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "skip_kind.h"
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "as_user.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

using namespace platform;

namespace {

constexpr const char* kHidden = ".~dos-replace.";

using as_user::InChild;

// Writes bytes through a DOS handle, in blocks a DOS write can take; the
// DOS code of the first failure.
uint16_t WriteAll(uint16_t handle, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, 32768));
    uint16_t written = 0;
    const uint16_t code = DosWrite(handle, bytes.data() + done, count, &written);
    if (code != kDosOk) return code;
    if (written == 0) return 28;
    done += written;
  }
  return kDosOk;
}

// A whole replace of path: create, write, commit.
uint16_t Replace(const char* path, const std::string& bytes) {
  uint16_t handle = 0;
  uint16_t code = DosCreateReplacement(path, &handle);
  if (code != kDosOk) return code;
  if ((code = WriteAll(handle, bytes)) != kDosOk) {
    DosDiscardReplacement(handle);
    return code;
  }
  return DosCommitReplacement(handle);
}

class DosReplaceProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Dir("c");
    settings = DriveCSettings(tree.Path("c"));
    HeadlessStart({}, settings);
  }
  std::vector<std::string> OnHost() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("c")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Hidden() const {
    std::vector<std::string> names = OnHost();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind(kHidden, 0) != 0; }),
                names.end());
    return names;
  }

  TempTree tree;
  WorkstationSettings settings;
};

TEST_F(DosReplaceProcesses, AWriterKilledHalfWayLeavesNothingThatTheNextRunKeeps) {
  const std::string old_content(4 << 20, 'o');
  const std::string new_half(2 << 20, 'n');
  struct Case {
    const char* label;
    bool named;  // the host refuses unnamed files: the temporary has a name from the start
  } cases[] = {{"unnamed new file", false}, {"named temporary", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(tree.Path("c"));
    tree.File("c/big.dat", old_content);
    HeadlessStart({}, settings);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      close(ready[0]);
      DosRefuseUnnamedFiles(c.named);
      uint16_t handle = 0;
      if (DosCreateReplacement("C:\\BIG.DAT", &handle) != kDosOk || WriteAll(handle, new_half) != kDosOk)
        _exit(1);
      const char byte = 'w';
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    pollfd wait_for{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&wait_for, 1, 60000), 1);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    // A named temporary outlives its writer; an unnamed file goes with it.
    EXPECT_EQ(Hidden().size(), c.named ? 1u : 0u);
    // Names under the prefix: one an earlier version left, one not ours.
    tree.File("c/.~dos-replace.4242.1", "left by an earlier version");
    tree.File("c/.~dos-replace.notes", "an administrator's");

    // The next run's first write in the folder.
    ASSERT_EQ(InChild([&] {
                HeadlessStart({}, settings);
                return static_cast<int>(Replace("C:\\OTHER.TXT", "other"));
              }),
              0);
    EXPECT_EQ(OnHost(), (std::vector<std::string>{".~dos-replace.notes", "OTHER.TXT", "big.dat"}));
    EXPECT_EQ(tree.Read("c/big.dat"), old_content);
  }
}

TEST_F(DosReplaceProcesses, ALiveWritersTemporaryIsNeverTakenForADeadOnes) {
  tree.File("c/old.txt", "old");
  DosRefuseUnnamedFiles(true);
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\OLD.TXT", &handle), kDosOk);
  ASSERT_EQ(WriteAll(handle, "the first writer's"), kDosOk);
  const std::vector<std::string> live = Hidden();
  ASSERT_EQ(live.size(), 1u);
  // A second writer in the same folder, in a run of its own.
  EXPECT_EQ(InChild([&] {
              HeadlessStart({}, settings);
              DosRefuseUnnamedFiles(true);
              return static_cast<int>(Replace("C:\\NEW.TXT", "the second writer's"));
            }),
            0);
  EXPECT_EQ(Hidden(), live);
  EXPECT_EQ(tree.Read("c/NEW.TXT"), "the second writer's");
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(tree.Read("c/old.txt"), "the first writer's");
  EXPECT_EQ(OnHost(), (std::vector<std::string>{"NEW.TXT", "old.txt"}));
}

// A teacher who is not root: an unused user ID in the student's group.
constexpr uid_t kStudent = 4242;
constexpr gid_t kClassGroup = 4243;
constexpr gid_t kTeacherGroup = 4244;
constexpr uid_t kTeacher = 4245;

bool BecomeTeacher() { return as_user::Become(kTeacher, kTeacherGroup, {kClassGroup}); }

TEST_F(DosReplaceProcesses, ATeacherWhoIsNotRootLeavesTheFileTheStudents) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to make the student's file";
  chmod(tree.root().c_str(), 0755);
  chmod(tree.Path("c").c_str(), 0777);  // both may write the folder
  tree.File("c/essay.txt", "the student's essay");
  ASSERT_EQ(chown(tree.Path("c/essay.txt").c_str(), kStudent, kClassGroup), 0);
  ASSERT_EQ(chmod(tree.Path("c/essay.txt").c_str(), 0664), 0);
  auto expect_students = [&](const std::string& content) {
    struct stat info {};
    ASSERT_EQ(stat(tree.Path("c/essay.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kStudent);
    EXPECT_EQ(info.st_gid, kClassGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(tree.Read("c/essay.txt"), content);
  };

  EXPECT_EQ(InChild([] {
              return BecomeTeacher() ? static_cast<int>(Replace("C:\\ESSAY.TXT", "the teacher's notes")) : 99;
            }),
            0);
  expect_students("the teacher's notes");
  EXPECT_EQ(OnHost(), std::vector<std::string>{"essay.txt"});

  // The in-place write fails half-way (a disk error; a power cut leaves
  // the same): the whole new version stays staged beside it, and the next
  // run's first write in the folder finishes it.
  std::string marked(300000, 'm');
  for (size_t i = 0; i < marked.size(); i += 1000) marked[i] = static_cast<char>('0' + i / 1000 % 10);
  EXPECT_EQ(InChild([&] {
              if (!BecomeTeacher()) return 99;
              uint16_t handle = 0;
              if (DosCreateReplacement("C:\\ESSAY.TXT", &handle) != kDosOk ||
                  WriteAll(handle, marked) != kDosOk)
                return 98;
              DosFailHostCall(0x40, 2, EIO);  // the second block written in place
              return static_cast<int>(DosCommitReplacement(handle));
            }),
            kDosGeneralFailure);
  EXPECT_NE(tree.Read("c/essay.txt"), marked);
  EXPECT_EQ(Hidden().size(), 1u) << "the staged whole copy";
  EXPECT_EQ(InChild([&] {
              if (!BecomeTeacher()) return 99;
              HeadlessStart({}, settings);
              return static_cast<int>(Replace("C:\\NOTES.TXT", "next"));
            }),
            0);
  expect_students(marked);
  EXPECT_EQ(OnHost(), (std::vector<std::string>{"NOTES.TXT", "essay.txt"}));
}

}  // namespace
