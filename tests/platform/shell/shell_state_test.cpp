// The shell's state between runs and between programs running at once: the
// state file, its lock, and what a damaged file does.
#include "platform/shell/shell_state.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "as_user.h"
#include "platform/dos/drives.h"
#include "shell_fixture.h"
#include "skip_kind.h"
#include "state_lock_holder.h"

using namespace shell_test;

namespace {

// Runs body in a child process; its result becomes the exit status.
pid_t Spawn(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  return pid;
}

bool ChildSucceeded(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class ShellStateFile : public ShellFixture {};

TEST_F(ShellStateFile, WhatOneRunSetsIsWhatTheNextFinds) {
  const pid_t child = Spawn([] {
    return SelectQueue(kLaserQueue, 1) == 0 && SimpleCall(0xDF00, 0x00) == 0 &&
           MapDrive('S', "SYS:CLASSES\\CLASS1\\SMITH___.__") == 0;
  });
  ASSERT_TRUE(ChildSucceeded(child));

  Start();  // a new run on the same workstation
  EXPECT_EQ(platform::ShellLastStateStatus(), platform::ShellStateStatus::kOk);
  EXPECT_TRUE(Captured());
  const std::vector<uint8_t> flags = CaptureFlags(63);
  EXPECT_EQ(flags[21], 1);
  EXPECT_EQ(std::vector<uint8_t>(flags.begin() + 57, flags.begin() + 61),
            (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04}));
  EXPECT_TRUE(platform::DriveExists('S')) << "the stored mapping is a drive again";
  std::string path;
  ASSERT_EQ(DirectoryPath(DriveHandle('S'), &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1\\SMITH___.__");

  ASSERT_EQ(Deallocate(DriveHandle('S')), 0);
  Start();
  EXPECT_FALSE(platform::DriveExists('S'));
  EXPECT_EQ(DriveHandle('S'), 0);
}

TEST_F(ShellStateFile, ProgramsAtOnceLoseNoUpdateAndNeverSeeAPartialFile) {
  constexpr int kRounds = 150;
  const platform::ShellState defaults = platform::DefaultShellState(settings.server);
  const std::string path = StatePath();
  // Bytes 61-62 of the flags serve as a counter that each writer increments.
  const auto writer = [&] {
    for (int i = 0; i < kRounds; ++i) {
      std::string message;
      const auto status = platform::UpdateShellState(
          path, defaults,
          [](platform::ShellState& state) {
            auto& flags = state.capture_flags;
            const int count = flags[61] * 256 + flags[62] + 1;
            flags[61] = static_cast<uint8_t>(count >> 8);
            flags[62] = static_cast<uint8_t>(count & 0xFF);
            state.captured = !state.captured;
            return true;
          },
          &message);
      if (status != platform::ShellStateStatus::kOk && status != platform::ShellStateStatus::kFresh)
        return false;
    }
    return true;
  };
  const auto reader = [&] {
    for (int i = 0; i < kRounds; ++i) {
      platform::ShellState state;
      std::string message;
      const auto status = platform::LoadShellState(path, defaults, &state, &message);
      if (status != platform::ShellStateStatus::kOk && status != platform::ShellStateStatus::kFresh)
        return false;
    }
    return true;
  };
  // Two programs mapping drives through the shell at the same time.
  const auto mapper = [](char first) {
    for (char letter = first; letter < first + 8; ++letter)
      if (MapDrive(letter, "SYS:CLASSES") != 0) return false;
    return true;
  };
  const pid_t children[] = {Spawn(writer), Spawn(writer), Spawn(reader),
                            Spawn([&] { return mapper('A'); }), Spawn([&] { return mapper('J'); })};
  for (pid_t child : children) EXPECT_TRUE(ChildSucceeded(child));

  platform::ShellState state;
  std::string message;
  ASSERT_EQ(platform::LoadShellState(path, defaults, &state, &message),
            platform::ShellStateStatus::kOk)
      << message;
  EXPECT_EQ(state.capture_flags[61] * 256 + state.capture_flags[62], 2 * kRounds);
  EXPECT_FALSE(state.captured) << "an even number of toggles";
  std::string letters;
  for (const auto& handle : state.handles) letters += handle.letter;
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters, "ABCDEFGHJKLMNOPQ");
}

TEST_F(ShellStateFile, DamagedFileIsReportedAndLeftAsItIs) {
  const std::string flags(126, '0');
  const struct {
    const char* what;
    std::string text;
    const char* message_part;
  } cases[] = {
      {"not a state file", "hello world\n", "line 1"},
      {"empty", "", "empty"},
      {"binary", std::string("\0\xff\x01shell", 8), "line 1"},
      {"bad captured", "shell-state 1\ncaptured maybe\ncapture-flags " + flags + "\nend\n",
       "line 2"},
      {"short flags", "shell-state 1\ncaptured no\ncapture-flags 0011\nend\n", "63 bytes"},
      {"non-hex flags",
       "shell-state 1\ncaptured no\ncapture-flags " + std::string(125, '0') + "G\nend\n", "line 3"},
      {"cut short", "shell-state 1\ncaptured yes\ncapture-flags " + flags + "\n",
       "incomplete: no \"end\" line"},  // only what is missing
      {"no captured line", "shell-state 1\ncapture-flags " + flags + "\nend\n",
       "incomplete: no \"captured\" line"},
      {"no flags line", "shell-state 1\ncaptured yes\nend\n",
       "incomplete: no \"capture-flags\" line"},
      {"twice the same handle",
       "shell-state 1\ncaptured no\ncapture-flags " + flags +
           "\nhandle 40 S SYS:CLASSES\nhandle 40 R SYS:CLASSES\nend\n",
       "line 5"},
      {"path climbing out",
       "shell-state 1\ncaptured no\ncapture-flags " + flags +
           "\nhandle 40 S SYS:CLASSES\\..\nend\n",
       "line 4"},
      {"handle out of range",
       "shell-state 1\ncaptured no\ncapture-flags " + flags + "\nhandle 7 S SYS:\nend\n", "line 4"},
      {"text after end", "shell-state 1\ncaptured no\ncapture-flags " + flags + "\nend\nmore\n",
       "line 5"},
  };
  for (const auto& c : cases) {
    { std::ofstream(StatePath(), std::ios::binary | std::ios::trunc) << c.text; }
    Start();
    std::string message;
    EXPECT_EQ(platform::ShellLastStateStatus(&message), platform::ShellStateStatus::kDamaged)
        << c.what;
    EXPECT_NE(message.find(StatePath()), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(Captured()) << c.what;
    EXPECT_EQ(SimpleCall(0xDF00, 0x00), platform::kShellStateFailure) << c.what;
    EXPECT_EQ(MapDrive('S', "SYS:CLASSES"), platform::kShellStateFailure) << c.what;
    EXPECT_FALSE(platform::DriveExists('S')) << c.what;
    EXPECT_NE(DriveHandle('H'), 0) << c.what << ": the settings' drives stay";
    EXPECT_EQ(ReadFile(StatePath()), c.text) << c.what << ": the shell rewrote a damaged file";
  }
}

// A stored mapping is made a drive again only where the DOS layer would
// make one: a path through a symbolic link out of the volume, or to a file,
// gives no drive, whatever the state file says.
TEST_F(ShellStateFile, StoredPathsLeadNowhereOutsideTheVolume) {
  const std::string flags(126, '0');
  const char* const paths[] = {"SYS:CLASSES\\OUT", "SYS:CLASSES\\NOTES.TXT",
                               "SYS:CLASSES\\MISSING"};
  for (const char* path : paths) {
    {
      std::ofstream(StatePath(), std::ios::binary | std::ios::trunc)
          << "shell-state 1\ncaptured no\ncapture-flags " << flags << "\nhandle 40 S " << path
          << "\nend\n";
    }
    Start();
    EXPECT_EQ(platform::ShellLastStateStatus(), platform::ShellStateStatus::kOk) << path;
    EXPECT_FALSE(platform::DriveExists('S')) << path;
    // Nor can a new mapping be made relative to it.
    Exchange allocate(AllocateRequest('R', ".", 40), 10);
    EXPECT_NE(allocate.Call(0xE2), 0) << path;
    EXPECT_FALSE(platform::DriveExists('R')) << path;
  }
}

// Something other than a file where the state file should be is reported
// like a damaged file, at once: a FIFO must not block the program.
TEST_F(ShellStateFile, StatePathThatIsNoFileIsReportedWithoutWaiting) {
  alarm(20);  // a blocked read ends the test instead of hanging it
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(StatePath());
    c.make(StatePath());
    Start();
    std::string message;
    EXPECT_EQ(platform::ShellLastStateStatus(&message), platform::ShellStateStatus::kDamaged)
        << c.what;
    EXPECT_NE(message.find(StatePath()), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(SimpleCall(0xDF00, 0x00), platform::kShellStateFailure) << c.what;
    EXPECT_EQ(MapDrive('S', "SYS:CLASSES"), platform::kShellStateFailure) << c.what;
  }
  alarm(0);
}

// The state decides where the teacher's print output goes and what S: is:
// once the shell has written it, no other user may change it.
TEST_F(ShellStateFile, WrittenStateIsNotWritableByOthers) {
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  ASSERT_EQ(chmod(StatePath().c_str(), 0666), 0);
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  for (const std::string& path : {StatePath(), StatePath() + ".lock"}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0022, 0u) << path << std::oct << " mode " << info.st_mode;
  }
}

// The teacher's state changed by another user (root: an administrator's
// netshell map) stays the teacher's: its owner, group and mode, and those
// of a state and lock made anew in the teacher's state folder; the
// teacher's own programs still change it after.
TEST_F(ShellStateFile, AChangeByRootLeavesTheStateItsOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "root, to be the other user";
  constexpr uid_t kTeacher = 5601;
  constexpr gid_t kTeachers = 5600;
  chmod(root.c_str(), 0755);
  ASSERT_EQ(chown(StatePath().substr(0, StatePath().rfind('/')).c_str(), kTeacher, kTeachers), 0);
  const auto as_teacher = [&] {
    return as_user::AsUser(kTeacher, kTeachers, {},
                           [] { return SimpleCall(0xDF00, 0x00) == 0 ? 0 : 1; });
  };
  const auto owners = [&](const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
           std::to_string(info.st_mode & 07777);
  };
  const std::string teachers = std::to_string(kTeacher) + ":" + std::to_string(kTeachers);
  // Made by the teacher, then changed by root.
  ASSERT_EQ(as_teacher(), 0);
  ASSERT_EQ(chmod(StatePath().c_str(), 0640), 0);
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_EQ(owners(StatePath()), teachers + " " + std::to_string(0640));
  EXPECT_EQ(as_teacher(), 0) << "the teacher's change after root's";
  // Made anew by root in the teacher's folder.
  std::filesystem::remove(StatePath());
  std::filesystem::remove(StatePath() + ".lock");
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_EQ(owners(StatePath()).substr(0, teachers.size()), teachers);
  EXPECT_EQ(owners(StatePath() + ".lock").substr(0, teachers.size()), teachers);
  EXPECT_EQ(as_teacher(), 0);
}

// A state the user cannot read, or whose lock they cannot take, is named
// (netshell check), never passed over.
TEST_F(ShellStateFile, AStateThatCannotBeReadOrLockedIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "root, to make a state another user cannot read";
  chmod(root.c_str(), 0755);
  chmod(StatePath().substr(0, StatePath().rfind('/')).c_str(), 0777);
  std::string problem;
  EXPECT_TRUE(platform::ShellStateUsable(&problem))
      << "a missing state is a fresh shell: " << problem;
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  EXPECT_TRUE(platform::ShellStateUsable(&problem)) << problem;
  const struct {
    mode_t state, lock;
    std::string named;
  } cases[] = {
      {0600, 0666, StatePath() + ": cannot read"},
      {0644, 0644, StatePath() + ".lock cannot be opened for writing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    chmod(StatePath().c_str(), c.state);
    chmod((StatePath() + ".lock").c_str(), c.lock);
    EXPECT_EQ(as_user::AsUser(5602, 5602, {},
                              [&] {
                                std::string said;
                                return !platform::ShellStateUsable(&said) &&
                                               said.find(c.named) != std::string::npos
                                           ? 0
                                           : 1;
                              }),
              0);
  }
}

// A writer killed between its temporary file and the rename leaves
// "shell.state.~shell-tmp.XXXXXX" behind; the next writer, holding the lock,
// removes it. Every other file of the folder stays, an administrator's copy
// of the state above all.
TEST_F(ShellStateFile, TemporaryFilesOfAKilledWriterAreRemoved) {
  const std::string stale = StatePath() + ".~shell-tmp.Ab3xY9";
  const std::string others[] = {StatePath() + ".keep",
                                StatePath() + ".backup",
                                StatePath() + ".abcdefg",
                                StatePath() + ".Ab3xY9",
                                StatePath() + ".~shell-tmp.Ab3xY!",
                                StatePath() + "xAb3xY9",
                                StatePath() + ".~shell-tmp.Ab3xY9Z",
                                StatePath() + ".~shell-tmp.Ab3"};
  { std::ofstream(stale) << "half a state"; }
  for (const std::string& other : others) std::ofstream(other) << "other";
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the stale temporary file stayed";
  for (const std::string& other : others) EXPECT_EQ(access(other.c_str(), F_OK), 0) << other;
  EXPECT_EQ(platform::ShellLastStateStatus(), platform::ShellStateStatus::kOk);
}

// Run as root, the clean-up still removes only this user's temporaries: a
// file of another user under the same kind of name stays.
TEST_F(ShellStateFile, TheCleanUpAsRootLeavesAnotherUsersFileAlone) {
  if (geteuid() != 0) SKIP_MACHINE_LACKS() << "root, to give the file another owner";
  const std::string theirs = StatePath() + ".~shell-tmp.Zq7Lm2";
  { std::ofstream(theirs) << "another user's"; }
  ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  EXPECT_EQ(ReadFile(theirs), "another user's");
}

// A mapping the DOS layer refuses after the shell stored it (a folder name
// that is no 8.3 name) is taken back: the state file keeps the drive's old
// mapping, for this run and the next.
TEST_F(ShellStateFile, ARefusedRemapKeepsTheOldMapping) {
  std::filesystem::create_directories(root / "server" / "sys" / "CLASSES" / "LONGFOLDERNAME");
  ASSERT_EQ(MapDrive('S', "SYS:CLASSES\\CLASS1\\SMITH___.__"), 0);
  const uint8_t handle = DriveHandle('S');
  EXPECT_EQ(MapDrive('S', "SYS:CLASSES\\LONGFOLDERNAME"), platform::kShellInvalidPath);
  for (const char* run : {"this run", "the next run"}) {
    SCOPED_TRACE(run);
    EXPECT_EQ(DriveHandle('S'), handle);
    std::string path;
    ASSERT_EQ(DirectoryPath(DriveHandle('S'), &path), 0);
    EXPECT_EQ(path, "SYS:CLASSES\\CLASS1\\SMITH___.__");
    EXPECT_TRUE(platform::DriveExists('S'));
    Start();
  }
}

// An editor on Windows saves the file with CR LF line ends: the same state.
TEST_F(ShellStateFile, StateSavedWithCrLfReadsTheSame) {
  ASSERT_EQ(SelectQueue(kLaserQueue, 1), 0);
  ASSERT_EQ(MapDrive('S', "SYS:CLASSES\\CLASS1"), 0);
  std::string text = ReadFile(StatePath());
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.replace(at, 1, "\r\n");
  { std::ofstream(StatePath(), std::ios::binary | std::ios::trunc) << text; }
  Start();
  EXPECT_EQ(platform::ShellLastStateStatus(), platform::ShellStateStatus::kOk);
  EXPECT_EQ(CaptureFlags(63)[57], 0x01);
  std::string path;
  ASSERT_EQ(DirectoryPath(DriveHandle('S'), &path), 0);
  EXPECT_EQ(path, "SYS:CLASSES\\CLASS1");
}

TEST_F(ShellStateFile, MissingFileIsAFreshShellAndFormatReadsBack) {
  Start();
  EXPECT_EQ(platform::ShellLastStateStatus(), platform::ShellStateStatus::kFresh);
  EXPECT_FALSE(Captured());
  EXPECT_EQ(CaptureFlags(4)[3], 1);

  platform::ShellState state = platform::DefaultShellState(settings.server);
  state.captured = true;
  state.capture_flags[57] = 0xAB;
  state.handles.push_back({40, 'S', "SYS", "CLASSES\\CLASS1"});
  state.handles.push_back({41, 'R', "SYS", ""});
  platform::ShellState back;
  std::string error;
  ASSERT_TRUE(platform::ParseShellState(platform::FormatShellState(state), &back, &error)) << error;
  EXPECT_TRUE(back.captured);
  EXPECT_EQ(back.capture_flags, state.capture_flags);
  ASSERT_EQ(back.handles.size(), 2u);
  EXPECT_EQ(back.handles[0].volume_path, "CLASSES\\CLASS1");
  EXPECT_EQ(back.handles[1].volume_path, "");
}

// A workstation's first change makes the state folder, parents and all; a
// folder that cannot be made is named in the shell's message, and the
// check says so before anything is tried.
TEST_F(ShellStateFile, MissingStateFolderIsMadeAtTheFirstChange) {
  settings.server.state_path = (root / "new" / "state" / "shell.state").string();
  Start();
  std::string problem;
  EXPECT_TRUE(platform::ShellStateWritable(&problem)) << problem;
  ASSERT_EQ(MapDrive('S', "SYS:CLASSES"), 0);
  EXPECT_EQ(platform::ShellLastStateStatus(), platform::ShellStateStatus::kOk);
  Start();
  EXPECT_TRUE(platform::DriveExists('S')) << "the mapping reached the new state file";

  std::ofstream(root / "a-file") << "in the way";
  const std::string blocked = (root / "a-file" / "state").string();
  settings.server.state_path = blocked + "/shell.state";
  Start();
  EXPECT_FALSE(platform::ShellStateWritable(&problem));
  EXPECT_NE(problem.find("folder " + blocked + " cannot be made"), std::string::npos) << problem;
  EXPECT_EQ(MapDrive('S', "SYS:CLASSES"), platform::kShellStateFailure);
  std::string message;
  EXPECT_EQ(platform::ShellLastStateStatus(&message), platform::ShellStateStatus::kUnavailable);
  EXPECT_NE(message.find("folder " + blocked + " cannot be made"), std::string::npos) << message;
}

// Neither the lock file nor the state file is opened through a symbolic
// link: a link planted there is refused and nothing is made where it leads.
TEST_F(ShellStateFile, LinkAtTheLockOrStatePlaceIsRefused) {
  for (const std::string suffix : {".lock", ""}) {
    std::filesystem::remove_all(root / "state");
    std::filesystem::create_directories(root / "state");
    const std::filesystem::path target = root / "outside" / "planted";
    std::filesystem::create_symlink(target, StatePath() + suffix);
    Start();
    EXPECT_EQ(MapDrive('S', "SYS:CLASSES"), platform::kShellStateFailure) << suffix;
    std::string message;
    platform::ShellLastStateStatus(&message);
    EXPECT_NE(message.find("symbolic link"), std::string::npos) << suffix << ": " << message;
    EXPECT_FALSE(std::filesystem::exists(target)) << suffix << ": made through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(StatePath() + suffix)) << suffix;
  }
}

int wait_notices_up = 0;
int wait_notices_down = 0;
void CountWaitNotice(bool waiting) { ++(waiting ? wait_notices_up : wait_notices_down); }

// Another program holds the lock (for half a minute): a change gives up
// after a few seconds with the shell's refusal, the notice brackets the
// wait, the change right after it fails without waiting again, and once the
// lock is free changes go through.
TEST_F(ShellStateFile, LockHeldElsewhereGivesUpWithTheRefusal) {
  StateLockHolder holder(StatePath());
  ASSERT_TRUE(holder.holding());
  wait_notices_up = wait_notices_down = 0;
  platform::SetShellWaitNotice(CountWaitNotice);
  const uint8_t code = MapDrive('S', "SYS:CLASSES");
  std::string message;
  platform::ShellLastStateStatus(&message);
  // The change right after it (one action of a program) does not wait again.
  const uint8_t next_code = MapDrive('R', "SYS:CLASSES");
  platform::SetShellWaitNotice(nullptr);
  EXPECT_TRUE(holder.StillHolding()) << "the change only ended when the lock was let go";
  holder.Release();

  EXPECT_EQ(code, platform::kShellStateFailure);
  EXPECT_EQ(next_code, platform::kShellStateFailure);
  EXPECT_NE(message.find("another program holds its lock"), std::string::npos) << message;
  EXPECT_EQ(wait_notices_up, 1);
  EXPECT_EQ(wait_notices_down, 1);
  EXPECT_FALSE(platform::DriveExists('S'));
  EXPECT_EQ(MapDrive('S', "SYS:CLASSES"), 0) << "the lock is free again";
}

}  // namespace
