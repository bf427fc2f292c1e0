// The DOS layer on a real network share (sshfs on a private sshd): what the
// calls return while the share works, when its server goes away in the
// middle of a write, and on a mount whose client died; which leftovers of a
// safe replace another workstation's clean-up takes; and, in a classroom
// on a network, what the calls return while a partition cuts the share off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "network_classroom.h"
#include "platform/dos/dos.h"
#include "platform/dos/fault_injection.h"
#include "platform/settings.h"
#include "platform/terminal/headless.h"
#include "private_share.h"

using namespace platform;

namespace {

// Drive N: on a mount point, and M: on a folder below it where given.
void StartOn(const std::string& mount, const std::string& folder = "") {
  WorkstationSettings settings;
  for (const auto& [letter, path] : {std::pair{'N', mount}, std::pair{'M', mount + "/" + folder}}) {
    if (letter == 'M' && folder.empty()) continue;
    DriveSetting drive;
    drive.letter = letter;
    drive.host_path = path;
    settings.drives.push_back(drive);
  }
  HeadlessStart({}, settings);
}

class DosOnAShare : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_SHARE(share);
    StartOn(share.Mount());
  }

  std::string ServedFile(const std::string& name) const {
    std::ifstream in(share.Served() + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::vector<std::string> ServedNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(share.Served()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  PrivateShare share;
};

// A replacement written while the server answers lands whole; one whose
// server is killed part way fails with an error, and the
// name it was to replace keeps its old bytes.
TEST_F(DosOnAShare, AServerLostInTheMiddleOfAReplaceLeavesTheOldFile) {
  uint16_t handle = 0;
  uint16_t written = 0;
  ASSERT_EQ(DosCreateReplacement("N:\\ESSAY.TXT", &handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "first draft", 11, &written), kDosOk);
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  EXPECT_EQ(ServedFile("ESSAY.TXT"), "first draft");

  ASSERT_EQ(DosCreateReplacement("N:\\ESSAY.TXT", &handle), kDosOk);
  const std::string block(60000, 'x');
  ASSERT_EQ(DosWrite(handle, block.data(), static_cast<uint16_t>(block.size()), &written), kDosOk);
  share.StopServer();
  uint16_t code = kDosOk;
  // Written data may sit in the client's buffers for a while: the failure
  // shows on a later write or at the commit.
  for (int i = 0; i < 2000 && code == kDosOk; ++i)
    code = DosWrite(handle, block.data(), static_cast<uint16_t>(block.size()), &written);
  if (code == kDosOk)
    code = DosCommitReplacement(handle);
  else
    DosDiscardReplacement(handle);
  EXPECT_NE(code, kDosOk);
  const std::string left = ServedFile("ESSAY.TXT");
  EXPECT_TRUE(left == "first draft") << left.size() << " bytes: " << left.substr(0, 40);
  for (const std::string& name : ServedNames())
    EXPECT_TRUE(name == "ESSAY.TXT" || name[0] == '.') << name << ": a visible leftover";
}

// A server that stops answering (nothing closed, no reset): the mount's
// keep-alives give up and the call fails, where a mount without them would
// wait for ever.
TEST_F(DosOnAShare, AServerThatStopsAnsweringIsAnErrorNotAWait) {
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("N:\\ESSAY.TXT", 0, &handle), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  share.PauseServer();
  EXPECT_NE(DosCreate("N:\\NEW.TXT", 0, &handle), kDosOk);
}

// A mount whose client is gone answers every call with ENOTCONN: the DOS
// codes name the network, not a refused access or a missing file.
TEST_F(DosOnAShare, ADeadMountIsANetworkError) {
  uint16_t handle = 0;
  ASSERT_EQ(DosCreate("N:\\ESSAY.TXT", 0, &handle), kDosOk);
  ASSERT_EQ(DosClose(handle), kDosOk);
  share.KillClient();
  ASSERT_TRUE(share.Mounted()) << "the dead mount is the case under test";
  EXPECT_EQ(DosOpen("N:\\ESSAY.TXT", kOpenRead, &handle), kDosNetworkDeviceGone);
  EXPECT_EQ(DosCreate("N:\\NEW.TXT", 0, &handle), kDosNetworkDeviceGone);
  uint8_t dta[128] = {};
  DosSetDta(dta);
  EXPECT_EQ(DosFindFirst("N:\\*.*", 0), kDosNetworkDeviceGone);
}

// A search on the share whose client dies part-way: the files it still has
// to hand out can no longer be looked at, and find-next says so with the
// network's code; it never ends as a shorter list ("no more files").
TEST_F(DosOnAShare, ASearchCutShortByADeadMountIsANetworkError) {
  // Made on the server, so that the client has looked at none of them yet
  // (it would answer from its cache for a while).
  for (int i = 0; i < 10; ++i)
    std::ofstream(share.Served() + "/FILE" + std::to_string(i) + ".TXT") << i;
  uint8_t dta[128] = {};
  DosSetDta(dta);
  ASSERT_EQ(DosFindFirst("N:\\*.*", 0), kDosOk);
  ASSERT_EQ(DosFindNext(), kDosOk);
  share.KillClient();
  ASSERT_TRUE(share.Mounted()) << "the dead mount is the case under test";
  EXPECT_EQ(DosFindNext(), kDosNetworkDeviceGone);
  EXPECT_EQ(DosFindNext(), kDosNoMoreFiles) << "the failed search is over";
}

// On a share, where a writer's lock is seen on its own workstation only, a
// temporary that names another host's writer, or no writer (an earlier
// version's forms), is a dead writer's only once it has not changed for
// longer than any writer pauses (a quarter of an hour): the next replace in
// its folder leaves the fresh ones and removes the stale ones. On sshfs the
// change time is the modification time, so the server's stamps age them.
TEST_F(DosOnAShare, AnotherWorkstationsTemporaryGoesOnlyOnceItIsStale) {
  struct Case {
    const char* name;
    bool stale;
  } cases[] = {
      {".~dos-replace.00000000000000ff.4242.12345.0123456789abcdef", false},
      {".~dos-replace.00000000000000ff.4242.12345.0123456789abcdee", true},
      {".~dos-replace.0123456789abcdef", false},
      {".~dos-replace.0123456789abcdee", true},
      {".~dos-replace.4242.1", false},
      {".~dos-replace.4242.2", true},
  };
  std::vector<std::string> fresh;
  for (const Case& c : cases) {
    const std::string path = share.Served() + "/" + c.name;
    std::ofstream(path) << "a part of a copy";
    if (!c.stale) {
      fresh.push_back(c.name);
      continue;
    }
    const time_t then = time(nullptr) - 16 * 60;
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.name;
  }
  uint16_t handle = 0;
  uint16_t written = 0;
  ASSERT_EQ(DosCreateReplacement("N:\\NEW.TXT", &handle), kDosOk);
  ASSERT_EQ(DosWrite(handle, "new", 3, &written), kDosOk);
  ASSERT_EQ(DosCommitReplacement(handle), kDosOk);
  // FUSE keeps a file removed while it was open under a hidden name of its
  // own until its close reaches sshfs: that is no leftover of the replace.
  std::vector<std::string> left;
  for (const std::string& name : ServedNames())
    if (name.rfind(".fuse_hidden", 0) != 0) left.push_back(name);
  std::sort(left.begin(), left.end());
  fresh.push_back("NEW.TXT");
  std::sort(fresh.begin(), fresh.end());
  EXPECT_EQ(left, fresh);
}

// An I/O error on the share is its server gone (55), not a disk fault: a
// host open of a file that fails so gives 55 where a local disk gives the
// general failure.
TEST_F(DosOnAShare, AnIoErrorOpeningAFileIsTheNetworksFault) {
  std::ofstream(share.Served() + "/ESSAY.TXT") << "essay";
  uint16_t handle = 0;
  DosFailHostCall(kHostFaultOpen, 1, EIO);
  EXPECT_EQ(DosOpen("N:\\ESSAY.TXT", kOpenRead, &handle), kDosNetworkDeviceGone);
}

// In a classroom on a network whose share is mounted as the settings
// document (sshfs with reconnect): while a partition cuts the workstation
// off, every call answers with an I/O error, which the DOS layer gives as
// the network's code for every kind of call, a search already under way
// included, also on a drive whose root is a folder of the share, never as a
// refused access or a general failure.
TEST(DosOnAClassroomNetwork, APartitionIsTheNetworksFaultForEveryCall) {
  NetworkClassroom::Options options;
  options.workstations = 1;
  options.print_server = false;
  options.delay_ms = 2;
  options.jitter_ms = 1;
  NetworkClassroom classroom(options);
  SKIP_WITHOUT_CLASSROOM(classroom);
  std::filesystem::create_directories(classroom.Served() + "/HOME");
  for (int i = 0; i < 10; ++i)
    std::ofstream(classroom.Served() + "/HOME/FILE" + std::to_string(i) + ".TXT") << i;
  StartOn(classroom.Mount(1), "HOME");
  uint8_t dta[128] = {};
  DosSetDta(dta);
  ASSERT_EQ(DosFindFirst("N:\\HOME\\*.*", 0), kDosOk);
  ASSERT_TRUE(classroom.Cut(1)) << classroom.SetUpLog();
  EXPECT_EQ(DosFindNext(), kDosNetworkDeviceGone) << "a search under way";
  uint16_t handle = 0;
  EXPECT_EQ(DosOpen("N:\\HOME\\FILE1.TXT", kOpenRead, &handle), kDosNetworkDeviceGone) << "an open";
  EXPECT_EQ(DosCreateReplacement("N:\\HOME\\NEW.TXT", &handle), kDosNetworkDeviceGone)
      << "a create";
  EXPECT_EQ(DosFindFirst("N:\\HOME\\*.*", 0), kDosNetworkDeviceGone) << "a new search";
  EXPECT_EQ(DosOpen("M:\\FILE2.TXT", kOpenRead, &handle), kDosNetworkDeviceGone)
      << "a drive on a folder of the share";
  ASSERT_TRUE(classroom.Heal(1));
}

}  // namespace
