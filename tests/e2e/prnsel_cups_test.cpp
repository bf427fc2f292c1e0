// prnsel on a real terminal with the shell's CUPS print back end, against a
// private CUPS server started by the test: choosing a printer changes the
// user's default destination, and prnsel shows what is really in effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/prnsel_session.h"
#include "tests/private_cups.h"
#include "tests/skip_kind.h"

namespace e2e {
namespace {

#ifdef PRNSEL_PROGRAM

constexpr const char* kWorkstation = R"(
[dos]
append = ["help"]
[drives]
C = { path = "teacher" }
H = { volume = "SYS", path = "" }
[server]
state = "state/shell.state"
[server.volumes]
SYS = "sys"
[server.print]
backend = "cups"
local = "desk"
printers = { 0 = "laser", 2 = "colour" }
[[server.queue]]
id = 0x01020304
name = "LIBRARY_LASER"
destination = "library"
)";

class PrnselCups : public ::testing::Test {
 protected:
  void SetUp() override {
    cups = std::make_unique<PrivateCups>();
    if (!cups->running()) SKIP_SET_UP_MISSING() << "no private CUPS server: " << cups->why();
    for (const char* name : {"laser", "colour", "library", "desk"})
      ASSERT_TRUE(cups->AddPrinter(name)) << name;
    dir.WriteFile("workstation.toml", kWorkstation);
    dir.WriteFile("teacher/README.TXT", "teacher\r\n");
    dir.WriteFile("state/.keep", "");
    dir.WriteFile("sys/PUBLIC/STATIONS.TXT", "Stations\r\nLPT1=Library Laser,16909060\r\n");
    dir.WriteFile("help/PRNSEL.HLP", "$TChoose a Network Printer$T Help.$B[Esc]=Exit$B");
  }
  void TearDown() override { cups.reset(); }

  std::unique_ptr<Session> Start() { return StartPrnsel(dir, cups->ClientEnvironment()); }
#ifdef NETSHELL_PROGRAM
  // netshell on the same workstation, a client of the same print server.
  PlainRun Netshell(std::vector<std::string> arguments) {
    LaunchOptions options = ProgramOnWorkstation(dir, NETSHELL_PROGRAM, std::move(arguments));
    const std::vector<std::string> cups_environment = cups->ClientEnvironment();
    options.environment.insert(options.environment.end(), cups_environment.begin(),
                               cups_environment.end());
    return RunWithoutTerminal(options, "");
  }
#endif

  std::unique_ptr<PrivateCups> cups;
  TempDir dir;
};

TEST_F(PrnselCups, ChoosingAPrinterSetsTheDefaultDestination) {
  auto session = Start();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Using the Local Printer")) << session->Screenshot();
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session,
                           "Current Printer: Network Printer #0 Using the Network "
                           "Printer Library Laser Network Printer #0 Network Printer "
                           "#2 Use the Local Printer"))
      << session->Screenshot();
  EXPECT_EQ(cups->DefaultDestination(), "laser");

  // A print-station printer (the first line): its queue's destination.
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session,
                           "Now printing to Library Laser, serving print queue: "
                           "LIBRARY_LASER."))
      << session->Screenshot();
  session->SendKey(Key::kEnter);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Library Laser")) << session->Screenshot();
  EXPECT_EQ(cups->DefaultDestination(), "library");
  ASSERT_TRUE(cups->Run({"sh", "-c", "echo from-lp | lp"}));
  EXPECT_TRUE(cups->WaitForOutput("library", "from-lp"));

  // A server printer, then the local entry puts the local printer back.
  session->SendKey(Key::kDown);
  session->SendKey(Key::kDown);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Now printing to Network Printer #2."))
      << session->Screenshot();
  EXPECT_EQ(cups->DefaultDestination(), "colour");
  session->SendKey(Key::kEnter);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #2"))
      << session->Screenshot();
  session->SendKey(Key::kEnd);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Using the Local Printer Use the Network Printer"))
      << session->Screenshot();
  EXPECT_EQ(cups->DefaultDestination(), "desk");
  session->SendKey(Key::kEscape);
  ExpectCleanEnd(*session);

  // A change made outside prnsel shows as it is at the next start; a
  // removed destination and a stopped one are not listed.
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "library"}));
  ASSERT_TRUE(cups->Run({"lpadmin", "-x", "laser"}));
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  session = Start();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session,
                           "Current Printer: Library Laser Using the Network Printer "
                           "Library Laser Use the Local Printer"))
      << session->Screenshot();
  EXPECT_EQ(Words(session->Screen()).find("Network Printer #"), std::string::npos);
  session->SendKey(Key::kEscape);
  ExpectCleanEnd(*session);
}

#ifdef NETSHELL_PROGRAM
// netshell's capture commands reach CUPS through the same shell services.
TEST_F(PrnselCups, NetshellCapturesThroughTheSameBackEnd) {
  PlainRun run = Netshell({"capture", "printer", "2"});
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(cups->DefaultDestination(), "colour");
  run = Netshell({"capture", "queue", "LIBRARY_LASER"});
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(cups->DefaultDestination(), "library");
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "laser"}));
  run = Netshell({"capture"});
  EXPECT_NE(run.output.find("captured to server printer 0"), std::string::npos) << run.output;
  run = Netshell({"capture", "end"});
  EXPECT_EQ(run.status.code, 0) << run.output;
  EXPECT_EQ(cups->DefaultDestination(), "desk");
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  run = Netshell({"capture", "printer", "2"});
  EXPECT_NE(run.status.code, 0);
  EXPECT_NE(run.output.find("server printer 2: no such printer"), std::string::npos) << run.output;
}
#endif

// prnsel's end when the capture cannot be read: the message names the print
// server, a key ends the program (status 1), the terminal is given back.
void ExpectPrintServerMessage(Session& session, const std::string& server, const char* reason) {
  ASSERT_TRUE(WaitForWords(session, "printer state cannot be read")) << session.Screenshot();
  const std::string words = Words(session.Screen());
  EXPECT_NE(words.find(server), std::string::npos) << words;
  EXPECT_NE(words.find(reason), std::string::npos) << words;
  EXPECT_EQ(words.find("Using the Local Printer"), std::string::npos) << words;
  EXPECT_EQ(words.find("state file"), std::string::npos) << words;
  session.SendKey(Key::kEscape);
  const ExitStatus status = session.WaitExit();
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.code, 1);
  EXPECT_FALSE(session.Screen().alternate_screen) << session.Screenshot();
}

TEST_F(PrnselCups, TheServerGoingAwayGivesTheProgramsMessages) {
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "library"}));
  auto session = Start();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Library Laser")) << session->Screenshot();
  cups->Stop();
  session->SendKey(Key::kF10);  // Library Laser again: the capture cannot start
  ASSERT_TRUE(WaitForWords(*session, "Error using Network Printer [Any key]=Continue"))
      << session->Screenshot();
  session->SendKey(Key::kEnter);
  // What is captured cannot be told any more: never shown as local.
  ExpectPrintServerMessage(*session, cups->Socket(), "cannot be reached");
}

// A server that accepts and never answers: prnsel says so and Esc ends it;
// once the server runs again, the next start works.
TEST_F(PrnselCups, APausedServerIsNamedAndTheNextStartWorks) {
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "colour"}));
  cups->Pause();
  auto session = Start();
  ASSERT_NE(session, nullptr);
  // While the request waits, the screen says so.
  ASSERT_TRUE(WaitForWords(*session, "Please Wait ...")) << session->Screenshot();
  ExpectPrintServerMessage(*session, cups->Socket(), "did not answer");
  cups->Resume();
  session = Start();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #2"))
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectCleanEnd(*session);
}

// Esc while "Please Wait ..." shows gives the wait for a server that does
// not answer up at once: at the start, the message names the wait given
// up (where the bound would say "did not answer"); during a choice of
// printer, the choice fails as the program's own error, the capture is
// what it was, and the next key asks the server again.
TEST_F(PrnselCups, EscGivesTheWaitUpAndKeepsTheCapture) {
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "colour"}));
  cups->Pause();
  auto session = Start();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Please Wait ...")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectPrintServerMessage(*session, "the wait for the print server " + cups->Socket(),
                           "was given up");
  cups->Resume();

  session = Start();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #2"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  cups->Pause();
  session->SendKey(Key::kF10);  // Library Laser, the first line
  ASSERT_TRUE(WaitForWords(*session, "Please Wait ...")) << session->Screenshot();
  session->SendKey(Key::kEscape);
  ASSERT_TRUE(WaitForWords(*session, "Error using Network Printer [Any key]=Continue"))
      << session->Screenshot();
  cups->Resume();
  EXPECT_EQ(cups->DefaultDestination(), "colour");
  ASSERT_TRUE(CloseMessage(*session)) << session->Screenshot();
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #2"))
      << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  ExpectCleanEnd(*session);
  EXPECT_EQ(cups->DefaultDestination(), "colour");
}

// The print server reached over IPP on TCP: a choice in prnsel is where a
// plain lp on that server prints.
TEST_F(PrnselCups, AChoiceOverTcpIsWhereLpPrints) {
  std::vector<std::string> environment = cups->ClientEnvironment();
  environment.push_back("CUPS_SERVER=" + cups->TcpAddress());
  auto session = StartPrnsel(dir, environment);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Using the Local Printer")) << session->Screenshot();
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #0"))
      << session->Screenshot();
  session->SendKey(Key::kDown);
  session->SendKey(Key::kDown);
  session->SendKey(Key::kF10);
  ASSERT_TRUE(WaitForWords(*session, "Now printing to Network Printer #2."))
      << session->Screenshot();
  // The list throws keys typed ahead of it away: Esc once it is back.
  ASSERT_TRUE(CloseMessage(*session)) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  session->SendKey(Key::kEscape);
  ExpectCleanEnd(*session);
  ASSERT_TRUE(cups->Run(
      {"env", "CUPS_SERVER=" + cups->TcpAddress(), "sh", "-c", "echo over-the-network | lp"}));
  EXPECT_TRUE(cups->WaitForOutput("colour", "over-the-network"));
}

#ifdef NETSHELL_PROGRAM
// netshell for the administrator on a real server: the printers and queues
// with their destinations' states, a check that names what cannot print,
// and a server that does not answer or has gone, named as such.
TEST_F(PrnselCups, NetshellPrintersCheckAndAServerThatFails) {
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  ASSERT_TRUE(cups->Run({"lpadmin", "-x", "library"}));
  PlainRun run = Netshell({"capture", "printer", "0"});
  EXPECT_NE(run.output.find("captured to server printer 0 (CUPS destination laser)"),
            std::string::npos)
      << run.output;
  // A capture to a queue whose destination is gone is refused with the
  // reason, and the capture stays where it was.
  run = Netshell({"capture", "queue", "LIBRARY_LASER"});
  EXPECT_EQ(run.status.code, 1) << run.output;
  EXPECT_NE(run.output.find("CUPS destination \"library\" does not exist"), std::string::npos)
      << run.output;
  EXPECT_EQ(cups->DefaultDestination(), "laser");
  run = Netshell({"printers"});
  EXPECT_EQ(run.status.code, 0) << run.output;
  for (const char* want :
       {"Printer 0: CUPS destination laser: accepting jobs, enabled (the user's default)",
        "Printer 2: CUPS destination colour: not accepting jobs",
        "Queue LIBRARY_LASER (01020304h): CUPS destination library: does not exist",
        "Local printer: CUPS destination desk: accepting jobs", "lp prints to: laser"})
    EXPECT_NE(run.output.find(want), std::string::npos) << want << "\n" << run.output;
  run = Netshell({"--json", "printers"});
  EXPECT_NE(run.output.find("{\"kind\": \"printer\", \"number\": 2, \"destination\": \"colour\", "
                            "\"exists\": true, \"accepting\": false, \"enabled\": true, "
                            "\"default\": false}"),
            std::string::npos)
      << run.output;
  run = Netshell({"check"});
  EXPECT_EQ(run.status.code, 1) << run.output;
  EXPECT_NE(run.output.find("problem: Printer 2: CUPS destination colour: not accepting jobs"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("problem: Queue LIBRARY_LASER"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Printer 0"), std::string::npos) << run.output;

  for (const char* reason : {"did not answer", "cannot be reached"}) {
    if (std::string(reason) == "did not answer")
      cups->Pause();
    else
      cups->Stop();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"capture"}, {"printers"}, {"capture", "printer", "2"}}) {
      run = Netshell(command);
      EXPECT_EQ(run.status.code, 1) << command[0] << ": " << run.output;
      EXPECT_NE(run.output.find("the print server " + cups->Socket() + " " + reason),
                std::string::npos)
          << command[0] << ": " << run.output;
      EXPECT_EQ(run.output.find("state"), std::string::npos) << command[0] << ": " << run.output;
    }
  }
}
#endif

#endif

}  // namespace
}  // namespace e2e
