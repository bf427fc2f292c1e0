// The programs in a classroom on a network (tests/network_classroom.h): a
// server namespace with its own sshd and cupsd, workstations behind links
// with delay, partitions made with nftables. A print server cut off at
// prnsel's start and during a choice of printer; a partition in the middle
// of a hand-out, from netshell and from handout's option 1; two
// workstations handing out to one student at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Waits at most deadline_ms for the words on the screen.
bool WordsWithin(Session& session, const std::string& words, int deadline_ms) {
  return session.WaitForScreen(
      [&](const Snapshot& s) { return Words(s).find(words) != std::string::npos; }, deadline_ms);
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
  // its printing going from that workstation.
  LaunchOptions OnWorkstation(int ws, const std::string& program,
                              const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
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
  std::unique_ptr<Session> Launch(int ws, const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::string error;
    auto session = Session::Launch(OnWorkstation(ws, program, arguments), &error);
    EXPECT_NE(session, nullptr) << error;
    return session;
  }

  NetworkClassroom classroom;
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
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #2")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  ASSERT_TRUE(classroom.Cut(1, NetworkClassroom::Traffic::kPrint));
  session->SendKey(Key::kF10);  // Network Printer #0, the first line
  ASSERT_TRUE(WordsWithin(*session, "Error using Network Printer [Any key]=Continue",
                          kPrintAnswerDeadlineMs))
      << session->Screenshot();
  ASSERT_TRUE(classroom.Heal(1));
  EXPECT_EQ(classroom.cups().DefaultDestination(), "colour") << "the capture as it was";
}

#endif

}  // namespace
}  // namespace e2e
