// The programs in a classroom on a network (tests/network_classroom.h): a
// server namespace with its own sshd and cupsd, workstations behind links
// with delay, partitions made with nftables. A print server cut off at
// prnsel's start and during a choice of printer; a partition in the middle
// of a hand-out, from netshell and from handout's option 1, and in the
// middle of option 2's listing; two workstations handing out to one
// student at once; a student saving while the teacher collects; a hand-out
// that overwrites racing a collect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/as_user.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/share_classroom.h"
#include "tests/network_classroom.h"

namespace e2e {
namespace {

#if defined(HANDOUT_PROGRAM) && defined(PRNSEL_PROGRAM) && defined(NETSHELL_PROGRAM)

namespace fs = std::filesystem;

// Twice the print server's bound of 5 s for one action: where a bound per
// request took three times that (prnsel's start) and more.
constexpr int kPrintAnswerDeadlineMs = 10000;

const std::vector<std::string> kHandoutArguments = {"A", "B", "CLASS1", "\\CLASSES\\CLASS1",
                                                    "T:CLASS1.STU"};

// Waits at most deadline_ms for the words on the screen.
bool WordsWithin(Session& session, const std::string& words, int deadline_ms) {
  return session.WaitForScreen(
      [&](const Snapshot& s) { return Words(s).find(words) != std::string::npos; }, deadline_ms);
}

// A file of size bytes that no shorter or longer copy of it equals.
std::string Numbered(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    char word[9];
    std::snprintf(word, sizeof word, "%08zx", i / 8);
    bytes.replace(i, std::min<size_t>(8, size - i), word, std::min<size_t>(8, size - i));
  }
  return bytes;
}

// The temporaries of a copy in a folder (on the server's side).
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".~dos-replace.", 0) == 0) found.push_back(name);
  }
  return found;
}

// Waits until a file in the folder (the server's side) has grown past
// bytes: a copy into it is under way.
bool CopyUnderWay(const std::string& folder, uintmax_t bytes) {
  for (int i = 0; i < 30000; ++i) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      std::error_code size_error;
      if (entry.file_size(size_error) > bytes && !size_error) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Version k of a file of size bytes: lines that name k and their offset,
// so that no part or mix of versions equals a whole one.
std::string Version(int k, size_t size) {
  std::string bytes;
  bytes.reserve(size + 16);
  char line[17];
  for (size_t at = 0; bytes.size() < size; at += 16) {
    std::snprintf(line, sizeof line, "%05d:%09zx\n", k, at);
    bytes += line;
  }
  bytes.resize(size);
  return bytes;
}

// A student's essay, version k: each one longer than the one before, by a
// length that is no multiple of a block.
std::string Essay(int k) { return Version(k, 200000 + 37 * static_cast<size_t>(k)); }
bool WholeEssay(const std::string& bytes) {
  return bytes.size() >= 5 && bytes == Essay(std::atoi(bytes.substr(0, 5).c_str()));
}

// A student (a numeric user and group, no account) saving the essay in a
// loop over the share from a student's workstation (its mount): versions
// 1, 2, ... in turn, in place (cut and written) and written to a temporary
// renamed over it, as editors save, until Stop.
class SavingStudent {
 public:
  static constexpr uid_t kUid = 4261;
  static constexpr gid_t kGid = 4260;

  explicit SavingStudent(const std::string& folder) {
    if (pipe2(stop_, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(stop_[1]);
      _exit(as_user::Become(kUid, kGid) ? Save(folder) : kNotTheStudent);
    }
    close(stop_[0]);
  }
  ~SavingStudent() { Stop(); }
  SavingStudent(const SavingStudent&) = delete;
  SavingStudent& operator=(const SavingStudent&) = delete;

  // Ends the loop after the save under way: how many saves it made (at
  // most kMostCounted), kSaveFailed or kNotTheStudent; -1 without a loop.
  int Stop() {
    if (pid_ <= 0) return -1;
    close(stop_[1]);
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static constexpr int kMostCounted = 90;
  static constexpr int kSaveFailed = 100;
  static constexpr int kNotTheStudent = 101;

 private:
  int Save(const std::string& folder) const {
    const std::string essay = folder + "/ESSAY.TXT";
    const std::string temporary = folder + "/.essay.tmp";
    for (int k = 1;; ++k) {
      pollfd stop{stop_[0], POLLIN, 0};
      if (poll(&stop, 1, 0) != 0) return std::min(k - 1, kMostCounted);
      const std::string bytes = Essay(k);
      const bool in_place = k % 2 == 1;
      const int fd =
          open((in_place ? essay : temporary).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) return kSaveFailed;
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return kSaveFailed;
        done += static_cast<size_t>(put);
      }
      if (close(fd) != 0 || (!in_place && rename(temporary.c_str(), essay.c_str()) != 0))
        return kSaveFailed;
    }
  }

  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
};

// Waits until the process has the folder open (a listing of it is under
// way); false after about 20 s.
bool FolderOpenIn(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 10000; ++i) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      std::error_code link_error;
      if (fs::read_symlink(entry.path(), link_error) == folder) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// What a partition in the middle of a hand-out leaves in the homes: the
// file whole under its name or no file there, never a part.
void ExpectWholeOrAbsent(const std::string& home, const std::string& name,
                         const std::string& bytes) {
  SCOPED_TRACE(home);
  const std::string path = home + "/" + name;
  if (fs::exists(path)) {
    EXPECT_TRUE(ReadFile(path) == bytes) << path << ": a part of the file";
  }
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(home, error)) {
    const std::string shown = entry.path().filename().string();
    EXPECT_TRUE(shown == name || shown[0] == '.') << shown << ": a visible part of a copy";
  }
}

// A classroom of two workstations, each a teacher's: its own settings,
// teacher's folder and shell state on its own disk, SYS: on its mount of
// the server's share, printing through the server's cupsd; a class of two
// whose home directories are on the server.
class ClassroomOnANetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_CLASSROOM(classroom);
    for (int ws = 1; ws <= classroom.workstations(); ++ws) {
      const std::string local = classroom.Local(ws);
      WriteFile(local + "/workstation.toml",
                "[drives]\nC = { path = \"teacher\" }\nH = { volume = \"SYS\", path = \"\" }\n"
                "T = { volume = \"SYS\", path = \"CLASSES\" }\n[server]\n"
                "state = \"state/shell.toml\"\n[server.volumes]\nSYS = \"" +
                    classroom.Mount(ws) +
                    "\"\n[server.print]\nbackend = \"cups\"\nlocal = \"desk\"\n"
                    "printers = { 0 = \"laser\", 2 = \"colour\" }\n");
      fs::create_directories(local + "/teacher");
      fs::create_directories(local + "/state");
    }
    WriteShareClass(classroom.Served());
  }

  std::string Teacher(int ws, const std::string& name) const {
    return classroom.Local(ws) + "/teacher/" + name;
  }
  std::string Home(const std::string& home) const {
    return classroom.Served() + "/" + kShareClass + home;
  }

  // A program of workstation ws, in its teacher's folder, its traffic and
  // its printing going from that workstation; with own_machine, its
  // processes are as another machine's too (NetworkClassroom::OwnMachine).
  LaunchOptions OnWorkstation(int ws, const std::string& program,
                              const std::vector<std::string>& arguments, bool own_machine = false) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (own_machine) command = NetworkClassroom::OwnMachine(command);
    command = classroom.OnWorkstation(ws, command);
    LaunchOptions options =
        Program(command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
    options.environment = {"DOS_WORKSTATION=" + classroom.Local(ws) + "/workstation.toml"};
    if (classroom.running()) {
      for (const std::string& variable : classroom.cups().ClientEnvironment())
        options.environment.push_back(variable);
      options.environment.push_back("CUPS_SERVER=" + classroom.PrintServer());
    }
    options.working_directory = classroom.Local(ws) + "/teacher";
    return options;
  }
  // netshell's class collect of Adams's file name, on workstation ws, into
  // the folder into (over the copy collected before): its report says the
  // file was copied, or refused as changed while it was copied, nothing
  // else. The copy collected there then, or nothing.
  std::optional<std::string> CollectFromAdams(int ws, const std::string& name,
                                              const std::string& into) {
    const PlainRun run =
        RunWithoutTerminal(OnWorkstation(ws, NETSHELL_PROGRAM,
                                         {"class", "collect", "CLASS1", name, "--into", into,
                                          "--existing", "overwrite", "--students", "ADAMSG"}),
                           "", 60000);
    EXPECT_TRUE(run.status.finished);
    if (run.status.code != 0) {
      EXPECT_NE(run.output.find("failed " + name + ": the file changed while it was copied"),
                std::string::npos)
          << run.output;
    }
    const std::string collected = into + "/ADAMSG/" + name;
    if (fs::exists(collected)) return ReadFile(collected);
    EXPECT_NE(run.status.code, 0) << run.output;
    return std::nullopt;
  }

  std::unique_ptr<Session> Launch(int ws, const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::string error;
    auto session = Session::Launch(OnWorkstation(ws, program, arguments), &error);
    EXPECT_NE(session, nullptr) << error;
    return session;
  }

  // Short delays keep the copies short: 10 +- 3 ms each way, 8 MB/s.
  static NetworkClassroom::Options Links() {
    NetworkClassroom::Options options;
    options.delay_ms = 10;
    options.jitter_ms = 3;
    options.bytes_per_second = 8 << 20;
    return options;
  }
  NetworkClassroom classroom{Links()};
};

// The print server's port cut off from the teacher's workstation: prnsel's
// start says within the bound that the printer state cannot be read,
// naming the server; with the port open again it starts, and a choice of
// printer made while the port is cut fails within the bound with the
// program's own error, the capture left where it was.
TEST_F(ClassroomOnANetwork, APrintServerCutOffAnswersWithinTheBoundAndKeepsTheCapture) {
  for (const char* name : {"laser", "colour", "desk"})
    ASSERT_TRUE(classroom.cups().AddPrinter(name)) << name;
  ASSERT_TRUE(classroom.cups().Run({"lpoptions", "-d", "colour"}));

  ASSERT_TRUE(classroom.Cut(1, NetworkClassroom::Traffic::kPrint)) << classroom.SetUpLog();
  auto session = Launch(1, PRNSEL_PROGRAM, {});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WordsWithin(*session, "The printer state cannot be read", kPrintAnswerDeadlineMs))
      << session->Screenshot();
  EXPECT_NE(Words(session->Screen()).find("the print server " + classroom.PrintServer()),
            std::string::npos)
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  EXPECT_EQ(session->WaitExit().code, 1);

  ASSERT_TRUE(classroom.Heal(1));
  session = Launch(1, PRNSEL_PROGRAM, {});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #2"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  ASSERT_TRUE(classroom.Cut(1, NetworkClassroom::Traffic::kPrint));
  session->SendKey(Key::kF10);  // Network Printer #0, the first line
  ASSERT_TRUE(WordsWithin(*session, "Error using Network Printer [Any key]=Continue",
                          kPrintAnswerDeadlineMs))
      << session->Screenshot();
  ASSERT_TRUE(classroom.Heal(1));
  EXPECT_EQ(classroom.cups().DefaultDestination(), "colour") << "the capture as it was";
}

constexpr size_t kBigFileBytes = 8u << 20;

// netshell's hand-out to the class cut by a partition: it ends with an
// error that names the failure, no student has a part of the file; once
// the network heals, the share comes back by itself and a second run
// copies the file whole to every student and leaves no temporary behind.
TEST_F(ClassroomOnANetwork, APartitionDuringNetshellsHandOutAndTheRunAfterIt) {
  const std::string bytes = Numbered(kBigFileBytes);
  WriteFile(Teacher(1, "BIG.DAT"), bytes);
  const LaunchOptions handout =
      OnWorkstation(1, NETSHELL_PROGRAM, {"class", "handout", "CLASS1", "BIG.DAT"});
  PlainRun first;
  std::thread running([&] { first = RunWithoutTerminal(handout, "", 120000); });
  const bool under_way = CopyUnderWay(Home(kShareHomes[0]), 1u << 20);
  const bool cut = classroom.Cut(1);
  running.join();
  ASSERT_TRUE(cut) << classroom.SetUpLog();
  ASSERT_TRUE(classroom.Heal(1));
  ASSERT_TRUE(under_way) << first.output;
  EXPECT_TRUE(first.status.finished);
  EXPECT_EQ(first.status.code, 1) << first.output;
  EXPECT_NE(first.output.find("failed   ADAMSG (Adams, Grace): cannot write"), std::string::npos)
      << first.output;
  for (const char* home : kShareHomes) ExpectWholeOrAbsent(Home(home), "BIG.DAT", bytes);

  ASSERT_TRUE(classroom.WaitForShare(1)) << classroom.MountLog(1);
  const PlainRun second = RunWithoutTerminal(
      OnWorkstation(1, NETSHELL_PROGRAM,
                    {"class", "handout", "CLASS1", "BIG.DAT", "--existing", "overwrite"}),
      "", 120000);
  EXPECT_EQ(second.status.code, 0) << second.output;
  for (const char* home : kShareHomes) {
    SCOPED_TRACE(home);
    EXPECT_TRUE(ReadFile(Home(home) + "/BIG.DAT") == bytes);
    EXPECT_EQ(Leftovers(Home(home)), std::vector<std::string>{});
  }
}

// handout's option 1 cut by a partition: its error for a write that
// failed, no student has a part of the file, the program answers keys;
// once the network heals, the same run hands the file out again, whole,
// and no temporary is left behind.
TEST_F(ClassroomOnANetwork, APartitionDuringHandoutsOptionOneAndTheRunAfterIt) {
  const std::string bytes = Numbered(kBigFileBytes);
  WriteFile(Teacher(1, "BIG.DAT"), bytes);
  auto session = Launch(1, HANDOUT_PROGRAM, kHandoutArguments);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Press [F10] to choose an option.")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  HandOutToEveryone(*session, "BIG.DAT");
  const bool under_way = CopyUnderWay(Home(kShareHomes[0]), 1u << 20);
  ASSERT_TRUE(classroom.Cut(1));
  ASSERT_TRUE(under_way) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session,
                           "An error occurred while writing the destination file. Unable to "
                           "continue. Press [Esc] to continue."))
      << session->Screenshot();
  ASSERT_TRUE(classroom.Heal(1));
  for (const char* home : kShareHomes) ExpectWholeOrAbsent(Home(home), "BIG.DAT", bytes);

  ASSERT_TRUE(classroom.WaitForShare(1)) << classroom.MountLog(1);
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "[F7]=Unmark All [F10]=Continue [Ins]=Mark [Esc]=Exit"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kF10);  // both students are still marked
  for (const char* student : {"student:Adams,", "student:Baker,"}) {
    SCOPED_TRACE(student);
    ASSERT_TRUE(session->WaitForScreen([&](const Snapshot& s) { return s.Contains(student); }))
        << session->Screenshot();
    ASSERT_TRUE(WaitForTextToComeAndGo(*session, "File(s) copied")) << session->Screenshot();
  }
  for (const char* home : kShareHomes) {
    SCOPED_TRACE(home);
    EXPECT_TRUE(ReadFile(Home(home) + "/BIG.DAT") == bytes);
  }
  ASSERT_TRUE(session->WaitQuiet(300));
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Distribute Files - Select Files")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  LeaveToTheMenuAndEnd(*session);
  // The temporary of the copy the partition cut could not be removed while
  // the share was gone: the next copy into that folder, in the same run,
  // removed it.
  for (const char* home : kShareHomes)
    EXPECT_EQ(Leftovers(Home(home)), std::vector<std::string>{}) << home;
}

// Two workstations hand out to one student at once over the share, each
// overwriting the student's older copy: teacher A's big copy is under way
// when teacher B, on a machine of its own (its locks and processes unseen
// by A's), overwrites the same file with another version. B's clean-up
// leaves A's temporary, which changes as A writes it; both runs succeed,
// one after the other; the student has one of the two versions whole, and
// no temporary is left.
TEST_F(ClassroomOnANetwork, TwoWorkstationsHandOutToOneStudentAtOnce) {
  const std::string big = Numbered(3 * kBigFileBytes);
  const std::string small = "teacher B's version\r\n";
  WriteFile(Teacher(1, "SHARED.DAT"), big);
  WriteFile(Teacher(2, "SHARED.DAT"), small);
  WriteFile(Home(kShareHomes[0]) + "/SHARED.DAT", "the student's older copy\r\n");
  const std::vector<std::string> command = {"class",      "handout",   "CLASS1",     "SHARED.DAT",
                                            "--existing", "overwrite", "--students", "ADAMSG"};
  PlainRun a;
  std::thread teacher_a(
      [&] { a = RunWithoutTerminal(OnWorkstation(1, NETSHELL_PROGRAM, command), "", 120000); });
  const bool under_way = CopyUnderWay(Home(kShareHomes[0]), 1u << 20);
  const PlainRun b =
      RunWithoutTerminal(OnWorkstation(2, NETSHELL_PROGRAM, command, true), "", 120000);
  teacher_a.join();
  ASSERT_TRUE(under_way) << a.output;
  EXPECT_EQ(b.status.code, 0) << b.output;
  EXPECT_EQ(a.status.code, 0) << a.output;
  const std::string handed = ReadFile(Home(kShareHomes[0]) + "/SHARED.DAT");
  EXPECT_TRUE(handed == big || handed == small) << handed.size() << " bytes";
  EXPECT_EQ(Leftovers(Home(kShareHomes[0])), std::vector<std::string>{});
}

// A student saves the essay in a loop over the share (from workstation 2)
// while the teacher (on workstation 1) collects it, with netshell's class
// collect and then with handout's option 2: every copy that arrives is a
// whole version the student saved, and a copy that could not be is refused
// as a file that changed while it was copied, nothing else.
TEST_F(ClassroomOnANetwork, AStudentSavingWhileTheTeacherCollects) {
  WriteFile(Home(kShareHomes[0]) + "/ESSAY.TXT", Essay(0));
  SavingStudent student(classroom.Mount(2) + "/" + kShareClass + kShareHomes[0]);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("netshell, round " + std::to_string(round));
    const std::optional<std::string> collected =
        CollectFromAdams(1, "ESSAY.TXT", classroom.Local(1) + "/collected");
    if (collected) {
      EXPECT_TRUE(WholeEssay(*collected)) << collected->size() << " bytes";
    }
  }

  // Option 2, Adams's essay into the teacher's folder, a few times over.
  auto session = Launch(1, HANDOUT_PROGRAM, kHandoutArguments);
  ASSERT_NE(session, nullptr);
  CollectFromTheMenu(*session);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("option 2, round " + std::to_string(round));
    ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Students"))
        << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    session->SendKey(Key::kF10);
    ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Files"))
        << session->Screenshot();
    ASSERT_TRUE(WaitForWords(*session, "ESSAY.TXT")) << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    session->SendKey(Key::kInsert);
    ASSERT_TRUE(session->WaitQuiet());
    CollectIntoTheDestinationOffered(*session);
    ASSERT_TRUE(session->WaitForScreen([](const Snapshot& screen) {
      return screen.Contains("already exists.") || screen.Contains("Copying file");
    })) << session->Screenshot();
    if (session->Screen().Contains("already exists.")) {
      ASSERT_TRUE(session->WaitQuiet());
      session->SendKey(Key::kF10);  // overwrite the copy of the round before
    }
    ASSERT_TRUE(WaitForTextToComeAndGo(*session, "Copying file")) << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet(300));
    const std::string words = Words(session->Screen());
    if (words.find("Unable to continue.") != std::string::npos) {
      EXPECT_NE(words.find("An error occurred while reading the file being copied."),
                std::string::npos)
          << session->Screenshot();
      session->SendKey(Key::kEscape);
    }
    if (fs::exists(Teacher(1, "ESSAY.TXT"))) {
      EXPECT_TRUE(WholeEssay(ReadFile(Teacher(1, "ESSAY.TXT")))) << session->Screenshot();
    }
    ASSERT_TRUE(WaitForWords(*session, "Copy Student Files - Select Files"))
        << session->Screenshot();
    ASSERT_TRUE(session->WaitQuiet());
    session->SendKey(Key::kEscape);
  }
  LeaveTheStudentsAndEnd(*session);
  const int saves = student.Stop();
  EXPECT_GE(saves, 1) << "the student's loop ended so";
  EXPECT_LE(saves, SavingStudent::kMostCounted) << "the student's loop ended so";
}

// A teacher hands out new versions of a big file with --existing overwrite
// (workstation 1) while another collects it from the same student
// (workstation 2): each file collected is a version handed out, whole, or
// refused; never the first part of one (a length the mount had cached).
TEST_F(ClassroomOnANetwork, AnOverwritingHandOutRacingACollect) {
  const std::string versions[] = {Version(0, 3u << 20), Version(1, 4u << 20),
                                  Version(2, (3u << 20) + 4321)};
  WriteFile(Home(kShareHomes[0]) + "/BIG.DAT", versions[0]);
  PlainRun handed[4];
  std::thread teacher_a([&] {
    for (int round = 0; round < 4; ++round) {
      WriteFile(Teacher(1, "BIG.DAT"), versions[1 + round % 2]);
      handed[round] =
          RunWithoutTerminal(OnWorkstation(1, NETSHELL_PROGRAM,
                                           {"class", "handout", "CLASS1", "BIG.DAT", "--existing",
                                            "overwrite", "--students", "ADAMSG"}),
                             "", 60000);
    }
  });
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("collect, round " + std::to_string(round));
    const std::optional<std::string> collected =
        CollectFromAdams(2, "BIG.DAT", classroom.Local(2) + "/collected");
    if (!collected) continue;
    EXPECT_TRUE(std::find(std::begin(versions), std::end(versions), *collected) !=
                std::end(versions))
        << collected->size() << " bytes, beginning " << collected->substr(0, 16);
  }
  teacher_a.join();
  for (const PlainRun& run : handed) EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_TRUE(ReadFile(Home(kShareHomes[0]) + "/BIG.DAT") == versions[2]);
  EXPECT_EQ(Leftovers(Home(kShareHomes[0])), std::vector<std::string>{});
}

// A partition while option 2 lists a student's home of 3,012 files: the
// listing is an error that names the network (the student's folder is
// there), never a shorter list taken for the folder; the program goes on
// answering keys.
TEST_F(ClassroomOnANetwork, APartitionDuringOptionTwosListingIsAnErrorNotAShorterList) {
  const std::string home = Home(kShareHomes[0]);
  for (int i = 1; i <= 3012; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/F%04d.TXT", i);
    WriteFile(home + name, "x");
  }
  auto session = Launch(1, HANDOUT_PROGRAM, kHandoutArguments);
  ASSERT_NE(session, nullptr);
  CollectFromTheMenu(*session);
  session->SendKey(Key::kF10);  // Adams
  const bool listing =
      FolderOpenIn(session->Pid(), classroom.Mount(1) + "/" + kShareClass + kShareHomes[0]);
  const bool cut = classroom.Cut(1);
  ASSERT_TRUE(listing) << session->Screenshot();
  ASSERT_TRUE(cut) << classroom.SetUpLog();
  ASSERT_TRUE(WaitForWords(*session, "The file server of the network drive cannot be reached."))
      << session->Screenshot();
  const Snapshot shown = session->Screen();
  EXPECT_TRUE(shown.Contains("Copy Student Files - Select Students")) << session->Screenshot();
  EXPECT_FALSE(shown.Contains("F0001.TXT")) << session->Screenshot();
  ASSERT_TRUE(classroom.Heal(1));
  session->SendKey(Key::kEscape);
  LeaveTheStudentsAndEnd(*session);
}

#endif

}  // namespace
}  // namespace e2e
