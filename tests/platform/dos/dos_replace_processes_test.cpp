// The safe replace between processes: a writer killed half-way leaves
// nothing that the next run keeps, a live writer's file is never taken for a
// dead one's, and a teacher who is not root overwrites a student's file
// without taking it from the student.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "as_user.h"
#include "drive_c_settings.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/terminal/headless.h"
#include "skip_kind.h"
#include "temp_tree.h"

using namespace platform;

namespace {

constexpr const char* kHidden = ".~dos-replace.";
// A staged copy's form whose inode number does not fit in 64 bits.
const std::string kTooBig = ".~dos-replace.0123456789abcdef.99999999999999999999.01234567";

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

// A writer in a process of its own with a replacement of path under way
// (bytes written, nothing committed), waiting to be killed; its process id,
// or -1.
pid_t StartWriter(const char* path, const std::string& bytes, bool named) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t writer = fork();
  if (writer == 0) {
    close(ready[0]);
    DosRefuseUnnamedFiles(named);
    uint16_t handle = 0;
    if (DosCreateReplacement(path, &handle) != kDosOk || WriteAll(handle, bytes) != kDosOk)
      _exit(1);
    const char byte = 'w';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  pollfd wait_for{ready[0], POLLIN, 0};
  char byte = 0;
  const bool started =
      writer > 0 && poll(&wait_for, 1, 60000) == 1 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (started || writer < 0) return writer;
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  return -1;
}

void StopWriter(pid_t writer) {
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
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
    const pid_t writer = StartWriter("C:\\BIG.DAT", new_half, c.named);
    ASSERT_GT(writer, 0);
    StopWriter(writer);
    // A named temporary outlives its writer; an unnamed file goes with it.
    EXPECT_EQ(Hidden().size(), c.named ? 1u : 0u);
    // Names under the prefix: one of an earlier version that has just
    // changed (it names no writer: another workstation's may be at work on
    // it), and others not ours (no hex tag, no numbers where an earlier
    // version had them, a number too big for one).
    tree.File("c/.~dos-replace.4242.1", "left by an earlier version");
    tree.File("c/.~dos-replace.notes", "an administrator's");
    tree.File("c/.~dos-replace.NOTES-FOR-ADMINS", "an administrator's");
    tree.File("c/.~dos-replace.notes.old", "an administrator's");
    tree.File("c/" + kTooBig, "planted");

    // The next run's first write in the folder.
    ASSERT_EQ(InChild([&] {
                HeadlessStart({}, settings);
                return static_cast<int>(Replace("C:\\OTHER.TXT", "other"));
              }),
              0);
    EXPECT_EQ(OnHost(),
              (std::vector<std::string>{kTooBig, ".~dos-replace.4242.1",
                                        ".~dos-replace.NOTES-FOR-ADMINS", ".~dos-replace.notes",
                                        ".~dos-replace.notes.old", "OTHER.TXT", "big.dat"}));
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

// This process's start time, as /proc gives it (field 22 of its stat).
unsigned long long StartTime() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 22; ++i) fields >> field;
  unsigned long long start = 0;
  fields >> start;
  return start;
}

// Where the writers' locks are not seen (sshfs keeps an flock on the one
// client that took it), a temporary's name tells: a live writer of this
// host keeps its file (also when the name is only this host's and a live
// process's id and start time), and once its process is gone the next run
// leaves nothing of it, nor of a name whose process id another process has
// since; another host's file that has just changed stays.
TEST_F(DosReplaceProcesses, WhereLocksAreNotSeenTheWritersProcessTellsWhetherItIsAlive) {
  tree.File("c/big.dat", "old");
  const std::string other_host =
      std::string(kHidden) + "00000000000000ff.4242.12345.0123456789abcdef";
  tree.File("c/" + other_host, "another workstation's, being written");
  const pid_t writer = StartWriter("C:\\BIG.DAT", std::string(1 << 20, 'n'), true);
  ASSERT_GT(writer, 0);
  std::vector<std::string> writers = Hidden();
  writers.erase(std::remove(writers.begin(), writers.end(), other_host), writers.end());
  ASSERT_EQ(writers.size(), 1u);
  // This host as the writer's name gives it; this test's process is alive.
  const std::string host = writers[0].substr(std::string(kHidden).size(), 16);
  const std::string ours = std::string(kHidden) + host + "." + std::to_string(getpid()) + ".";
  const std::string alive = ours + std::to_string(StartTime()) + ".00000000000000aa";
  const std::string reused = ours + std::to_string(StartTime() + 1) + ".00000000000000bb";
  tree.File("c/" + alive, "this test's");
  tree.File("c/" + reused, "a process that had this test's id before");
  auto next_run = [&](const char* path) {
    return InChild([&] {
      HeadlessStart({}, settings);
      DosRefuseUnnamedFiles(true);
      DosLocksUnseen(true);
      return static_cast<int>(Replace(path, "next"));
    });
  };
  EXPECT_EQ(next_run("C:\\OTHER.TXT"), 0);
  std::vector<std::string> live = {alive, other_host, writers[0]};
  std::sort(live.begin(), live.end());
  EXPECT_EQ(Hidden(), live);
  StopWriter(writer);
  EXPECT_EQ(next_run("C:\\THIRD.TXT"), 0);
  live.erase(std::remove(live.begin(), live.end(), writers[0]), live.end());
  EXPECT_EQ(Hidden(), live);
  EXPECT_EQ(tree.Read("c/big.dat"), "old");
}

// A file that a writer of this run leaves behind (its removal failed, as on
// a share gone meanwhile), and a clean-up that could not finish (its reading
// of the folder was cut, or its removal failed, whether it read the folder
// itself or through the lookup of a new name), have the next replace in
// that folder, in the same run, clear it; a replacement of this run still
// open keeps its own.
TEST_F(DosReplaceProcesses, WhatARunLeavesBehindGoesWithItsNextReplaceThere) {
  DosRefuseUnnamedFiles(true);
  ASSERT_EQ(Replace("C:\\A.TXT", "first"), kDosOk);  // the folder's clean-up done
  uint16_t handle = 0;
  ASSERT_EQ(DosCreateReplacement("C:\\B.TXT", &handle), kDosOk);
  ASSERT_EQ(WriteAll(handle, "cut off"), kDosOk);
  DosFailHostCall(kHostFaultDelete, 1, EIO);
  DosDiscardReplacement(handle);
  const std::vector<std::string> left = Hidden();
  ASSERT_EQ(left.size(), 1u) << "the discard could not remove it";
  struct Step {
    const char* what;
    uint8_t fault;     // the host call that fails in this replace's clean-up
    const char* path;  // found without a reading, or a new name
    bool new_run;      // a start before it: the new name's lookup reads the folder
  } steps[] = {
      {"its reading cut", kHostFaultListEntry, "C:\\A.TXT", false},
      {"its removal failed", kHostFaultDelete, "C:\\A.TXT", false},
      {"its removal failed, from the lookup's reading", kHostFaultDelete, "C:\\C.TXT", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.new_run) {
      HeadlessStart({}, settings);
      DosRefuseUnnamedFiles(true);
    }
    DosFailHostCall(step.fault, 1, EIO);
    EXPECT_EQ(Replace(step.path, step.what), kDosOk);
    EXPECT_EQ(Hidden(), left);
    DosFailHostCall(step.fault, 0, 0);
  }
  // A replacement still open when the folder is cleared again (its own
  // clean-up could not remove the leftover either) keeps its file.
  uint16_t open = 0;
  DosFailHostCall(kHostFaultDelete, 1, EIO);
  ASSERT_EQ(DosCreateReplacement("C:\\D.TXT", &open), kDosOk);
  ASSERT_EQ(WriteAll(open, "still being written"), kDosOk);
  const std::vector<std::string> live = Hidden();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(Replace("C:\\A.TXT", "last"), kDosOk);
  std::vector<std::string> kept;
  std::set_difference(live.begin(), live.end(), left.begin(), left.end(), std::back_inserter(kept));
  EXPECT_EQ(Hidden(), kept) << "the leftover gone, the open replacement's file kept";
  ASSERT_EQ(DosCommitReplacement(open), kDosOk);
  EXPECT_EQ(OnHost(), (std::vector<std::string>{"A.TXT", "C.TXT", "D.TXT"}));
  EXPECT_EQ(tree.Read("c/A.TXT"), "last");
}

// A teacher who is not root: an unused user ID in the student's group.
constexpr uid_t kStudent = 4242;
constexpr gid_t kClassGroup = 4243;
constexpr gid_t kTeacherGroup = 4244;
constexpr uid_t kTeacher = 4245;

bool BecomeTeacher() { return as_user::Become(kTeacher, kTeacherGroup, {kClassGroup}); }

// As the teacher, in a run of its own: a replace of path by bytes whose
// write in place is cut off after its first block (a disk error; a power
// cut leaves the same). The commit's code.
int TeachersCutOffWrite(const char* path, const std::string& bytes) {
  return InChild([&] {
    if (!BecomeTeacher()) return 99;
    uint16_t handle = 0;
    if (DosCreateReplacement(path, &handle) != kDosOk || WriteAll(handle, bytes) != kDosOk)
      return 98;
    DosFailHostCall(0x40, 2, EIO);  // the second block written in place
    return static_cast<int>(DosCommitReplacement(handle));
  });
}

// As the teacher, in a new run: a whole replace of path by bytes; its code.
int TeachersNextRun(const WorkstationSettings& settings, const char* path,
                    const std::string& bytes) {
  return InChild([&] {
    if (!BecomeTeacher()) return 99;
    HeadlessStart({}, settings);
    return static_cast<int>(Replace(path, bytes));
  });
}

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
              return BecomeTeacher()
                         ? static_cast<int>(Replace("C:\\ESSAY.TXT", "the teacher's notes"))
                         : 99;
            }),
            0);
  expect_students("the teacher's notes");
  EXPECT_EQ(OnHost(), std::vector<std::string>{"essay.txt"});

  // The in-place write fails half-way (a disk error; a power cut leaves
  // the same): the whole new version stays staged beside it, and the next
  // run's first write in the folder finishes it.
  std::string marked(300000, 'm');
  for (size_t i = 0; i < marked.size(); i += 1000)
    marked[i] = static_cast<char>('0' + i / 1000 % 10);
  EXPECT_EQ(TeachersCutOffWrite("C:\\ESSAY.TXT", marked), kDosGeneralFailure);
  EXPECT_NE(tree.Read("c/essay.txt"), marked);
  EXPECT_EQ(Hidden().size(), 1u) << "the staged whole copy";
  EXPECT_EQ(TeachersNextRun(settings, "C:\\NOTES.TXT", "next"), 0);
  expect_students(marked);
  EXPECT_EQ(OnHost(), (std::vector<std::string>{"NOTES.TXT", "essay.txt"}));
}

}  // namespace

// A write in place over a file whose write in place before was cut off
// finishes that one's staged copy first, also when nothing before its
// commit read the folder (the name spelled as DOS spells it, a host with
// unnamed files): the later content is what stays, never the earlier one
// written over it afterwards.
TEST_F(DosReplaceProcesses, AWriteInPlaceFinishesTheStagedCopyBeforeItFirst) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to make the student's file";
  chmod(tree.root().c_str(), 0755);
  chmod(tree.Path("c").c_str(), 0777);
  tree.File("c/ESSAY.TXT", std::string(200000, 's'));
  ASSERT_EQ(chown(tree.Path("c/ESSAY.TXT").c_str(), kStudent, kClassGroup), 0);
  ASSERT_EQ(chmod(tree.Path("c/ESSAY.TXT").c_str(), 0664), 0);
  const std::string first(300000, 'f');
  const std::string second = "the teacher's second version";
  EXPECT_EQ(TeachersCutOffWrite("C:\\ESSAY.TXT", first), kDosGeneralFailure);
  ASSERT_EQ(Hidden().size(), 1u) << "the staged whole copy";
  EXPECT_EQ(TeachersNextRun(settings, "C:\\ESSAY.TXT", second), 0);
  EXPECT_EQ(TeachersNextRun(settings, "C:\\NOTES.TXT", "next"), 0);
  EXPECT_EQ(tree.Read("c/ESSAY.TXT"), second);
  EXPECT_EQ(Hidden(), std::vector<std::string>{});
}

// In a process-id namespace whose /proc is its parent's (a container that
// mounts none of its own), the ids /proc shows are not its processes': a
// live writer there is never judged by them, and keeps its file.
TEST_F(DosReplaceProcesses, WhereProcShowsOtherProcessesALiveWriterKeepsItsFile) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, for a process-id namespace";
  tree.File("c/big.dat", "old");
  constexpr int kNoNamespace = 97;
  const int result = InChild([&] {
    if (unshare(CLONE_NEWPID) != 0) return kNoNamespace;
    // The first child is the namespace's process 1, the writer its second.
    return InChild([&] {
      const pid_t writer = StartWriter("C:\\BIG.DAT", std::string(1 << 16, 'n'), true);
      if (writer <= 0) return 98;
      const std::vector<std::string> live = Hidden();
      HeadlessStart({}, settings);
      DosRefuseUnnamedFiles(true);
      DosLocksUnseen(true);
      const uint16_t code = Replace("C:\\OTHER.TXT", "next");
      const bool kept = live.size() == 1 && Hidden() == live;
      StopWriter(writer);
      return code != kDosOk ? 96 : kept ? 0 : 1;
    });
  });
  if (result == kNoNamespace) SKIP_MACHINE_LACKS() << "a process-id namespace";
  EXPECT_EQ(result, 0);
}

// The in-place write of a teacher who is not root: the new content whole
// and nothing of the old beyond it, the student's owner, group and bits
// kept; and a name that another file was renamed onto since the replace
// began is refused, that file left as it is.
TEST_F(DosReplaceProcesses, ATeacherWhoIsNotRootWritesInPlaceOnlyOverTheFileHeMeant) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to make the student's file";
  chmod(tree.root().c_str(), 0755);
  chmod(tree.Path("c").c_str(), 0777);
  const std::string essay = "the student's essay, fifty-three bytes long, 1 2 3 4.";
  ASSERT_EQ(essay.size(), 53u);
  struct Case {
    const char* label;
    std::string written;  // what the teacher's replace writes
    bool renamed_onto;    // the student moves draft.txt onto essay.txt meanwhile
    uint16_t code;        // of the commit
    std::string left;     // essay.txt afterwards
  } cases[] = {
      {"a shorter file over a longer one", "ten bytes.", false, kDosOk, "ten bytes."},
      {"a name renamed onto meanwhile", "ten bytes.", true, kDosAccessDenied, "the draft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(tree.Path("c"));
    tree.File("c/essay.txt", essay);
    tree.File("c/draft.txt", "the draft");
    chmod(tree.Path("c").c_str(), 0777);
    for (const char* name : {"c/essay.txt", "c/draft.txt"}) {
      ASSERT_EQ(chown(tree.Path(name).c_str(), kStudent, kClassGroup), 0);
      ASSERT_EQ(chmod(tree.Path(name).c_str(), 0664), 0);
    }
    HeadlessStart({}, settings);
    EXPECT_EQ(InChild([&] {
                if (!BecomeTeacher()) return 99;
                uint16_t handle = 0;
                if (DosCreateReplacement("C:\\ESSAY.TXT", &handle) != kDosOk ||
                    WriteAll(handle, c.written) != kDosOk)
                  return 98;
                if (c.renamed_onto &&
                    rename(tree.Path("c/draft.txt").c_str(), tree.Path("c/essay.txt").c_str()) != 0)
                  return 97;
                return static_cast<int>(DosCommitReplacement(handle));
              }),
              c.code);
    EXPECT_EQ(tree.Read("c/essay.txt"), c.left);
    struct stat info {};
    ASSERT_EQ(stat(tree.Path("c/essay.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, static_cast<off_t>(c.left.size()));
    EXPECT_EQ(info.st_uid, kStudent);
    EXPECT_EQ(info.st_gid, kClassGroup);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(Hidden(), std::vector<std::string>{}) << "no staged copy left";
  }
}

// A staged whole copy is the only whole version of the new content: it
// stays, and nothing is written, when the next writer cannot write its file
// (the student took the write bit away) or the name now names another file
// (the student saved a new one under it).
TEST_F(DosReplaceProcesses, AStagedCopyWhoseFileCannotBeWrittenStays) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to make the student's file";
  struct Case {
    const char* label;
    bool saved_anew;  // else: made read-only
  } cases[] = {{"its file read-only", false}, {"another file under its name", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(tree.Path("c"));
    tree.File("c/essay.txt", std::string(200000, 's'));
    chmod(tree.root().c_str(), 0755);
    chmod(tree.Path("c").c_str(), 0777);
    ASSERT_EQ(chown(tree.Path("c/essay.txt").c_str(), kStudent, kClassGroup), 0);
    ASSERT_EQ(chmod(tree.Path("c/essay.txt").c_str(), 0664), 0);
    HeadlessStart({}, settings);
    EXPECT_EQ(TeachersCutOffWrite("C:\\ESSAY.TXT", std::string(300000, 't')), kDosGeneralFailure);
    const std::vector<std::string> staged = Hidden();
    ASSERT_EQ(staged.size(), 1u);
    if (c.saved_anew) {
      tree.File("c/new.txt", "saved anew");
      ASSERT_EQ(chown(tree.Path("c/new.txt").c_str(), kStudent, kClassGroup), 0);
      ASSERT_EQ(chmod(tree.Path("c/new.txt").c_str(), 0664), 0);
      ASSERT_EQ(rename(tree.Path("c/new.txt").c_str(), tree.Path("c/essay.txt").c_str()), 0);
    } else {
      ASSERT_EQ(chmod(tree.Path("c/essay.txt").c_str(), 0444), 0);
    }
    const std::string before = tree.Read("c/essay.txt");
    EXPECT_EQ(TeachersNextRun(settings, "C:\\NOTES.TXT", "next"), 0);
    EXPECT_EQ(Hidden(), staged);
    EXPECT_EQ(tree.Read("c/essay.txt"), before);
    EXPECT_EQ(tree.Read("c/NOTES.TXT"), "next");
  }
}

// A teacher's own file whose group is a class's he is not in: the host
// refuses that group to his new file, so the copy is written in place,
// keeping the group, and with the date the copy was given.
TEST_F(DosReplaceProcesses, AFileOfTheTeachersInAGroupHeIsNotInKeepsGroupAndDate) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to give the file its group";
  constexpr gid_t kOtherClass = 4246;
  chmod(tree.root().c_str(), 0755);
  chmod(tree.Path("c").c_str(), 0777);
  tree.File("c/sheet.txt", "the old sheet, longer than the new");
  ASSERT_EQ(chown(tree.Path("c/sheet.txt").c_str(), kTeacher, kOtherClass), 0);
  ASSERT_EQ(chmod(tree.Path("c/sheet.txt").c_str(), 0640), 0);
  // 2023-11-17 13:46:58 in DOS words (two-second units).
  const uint16_t date = static_cast<uint16_t>((2023 - 1980) << 9 | 11 << 5 | 17);
  const uint16_t time = static_cast<uint16_t>(13 << 11 | 46 << 5 | 29);
  EXPECT_EQ(InChild([&] {
              if (!BecomeTeacher()) return 99;
              uint16_t handle = 0;
              if (DosCreateReplacement("C:\\SHEET.TXT", &handle) != kDosOk ||
                  WriteAll(handle, "the new sheet") != kDosOk ||
                  DosSetFileTime(handle, time, date) != kDosOk)
                return 98;
              return static_cast<int>(DosCommitReplacement(handle));
            }),
            0);
  EXPECT_EQ(tree.Read("c/sheet.txt"), "the new sheet");
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("c/sheet.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kTeacher);
  EXPECT_EQ(info.st_gid, kOtherClass);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ((std::vector<int>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec}),
            (std::vector<int>{2023, 11, 17, 13, 46, 58}));
  EXPECT_EQ(Hidden(), std::vector<std::string>{});
}

// Root replacing a file of its own whose group is a class's: the new file
// is made in root's group and given the old one's, with its bits.
TEST_F(DosReplaceProcesses, ARootWriterKeepsTheGroupOfAFileItOwns) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to give the file a group";
  tree.File("c/sheet.txt", "the old sheet");
  ASSERT_EQ(chown(tree.Path("c/sheet.txt").c_str(), 0, kClassGroup), 0);
  ASSERT_EQ(chmod(tree.Path("c/sheet.txt").c_str(), 0640), 0);
  ASSERT_NE(getegid(), kClassGroup);
  ASSERT_EQ(Replace("C:\\SHEET.TXT", "the new sheet, longer"), kDosOk);
  struct stat info {};
  ASSERT_EQ(stat(tree.Path("c/sheet.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, kClassGroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(tree.Read("c/sheet.txt"), "the new sheet, longer");
  EXPECT_EQ(OnHost(), std::vector<std::string>{"sheet.txt"});
}
