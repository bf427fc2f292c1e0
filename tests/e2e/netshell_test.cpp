// netshell on a workstation made in a temporary folder: each command in
// turn, its output, its exit status, and what the next command finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

#ifdef NETSHELL_PROGRAM

constexpr const char* kWorkstation =
    "[drives]\nC = { path = \"teacher\" }\nH = { volume = \"SYS\", path = \"\" }\n"
    "T = { volume = \"SYS\", path = \"CLASSES\" }\n"
    "[server]\nprinters = [0, 2]\nstate = \"state/shell.state\"\n"
    "[server.volumes]\nSYS = \"sys\"\n"
    "[[server.queue]]\nid = 0x01020304\nname = \"LIBRARY_LASER\"\n"
    "[[server.queue]]\nid = 0x01020305\nname = \"ART_ROOM_COLOUR\"\n";

PlainRun Run(const TempDir& dir, std::vector<std::string> arguments) {
  LaunchOptions options = Program(NETSHELL_PROGRAM, std::move(arguments));
  options.environment = {"DOS_WORKSTATION=" + dir.Path() + "/workstation.toml"};
  return RunWithoutTerminal(options, "");
}

void MakeWorkstation(const TempDir& dir) {
  dir.WriteFile("workstation.toml", kWorkstation);
  dir.WriteFile("teacher/.keep", "");
  dir.WriteFile("sys/CLASSES/CLASS1/SMITH___.__/.keep", "");
  dir.WriteFile("state/.keep", "");
}

struct Step {
  std::vector<std::string> arguments;
  int code;
  std::string shown;      // the output holds this
  std::string not_shown = {};  // and not this (when given)
};

void RunSteps(const TempDir& dir, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    std::string label = "netshell";
    for (const std::string& word : step.arguments) label += " " + word;
    const PlainRun run = Run(dir, step.arguments);
    ASSERT_TRUE(run.status.finished) << label;
    EXPECT_EQ(run.status.code, step.code) << label << "\n" << run.output;
    EXPECT_NE(run.output.find(step.shown), std::string::npos) << label << "\n" << run.output;
    if (!step.not_shown.empty()) {
      EXPECT_EQ(run.output.find(step.not_shown), std::string::npos) << label << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find('\x1B'), std::string::npos) << label << ": a raw control byte";
  }
}

TEST(Netshell, DriveMappings) {
  TempDir dir;
  MakeWorkstation(dir);
  RunSteps(dir, {
      {{}, 0, "Drive H: = SYS:  (network, handle 8)\n", "Drive S:"},
      {{"map"}, 0, "Drive T: = SYS:CLASSES  (network, handle 20)\n"},
      {{"map"}, 0, "Drive C: = " + dir.Path() + "/teacher  (local folder)\n"},
      {{"map", "s", "sys:classes\\class1\\smith___.__"}, 0,
       "Drive S: = SYS:CLASSES\\CLASS1\\SMITH___.__  (network, handle 32)\n"},
      {{"--json", "map"}, 0,
       "{\"drive\": \"S:\", \"kind\": \"network\", \"path\": \"SYS:CLASSES\\\\CLASS1\\\\SMITH___.__\", "
       "\"handle\": 32}"},
      // Mapped again, the letter keeps its handle and takes the new path.
      {{"map", "S:", "SYS:CLASSES"}, 0, "Drive S: = SYS:CLASSES  (network, handle 32)\n"},
      {{"map", "S:", "SYS:CLASSES\\NOSUCH"}, 1,
       "netshell: the shell refused to map drive S: to 'SYS:CLASSES\\NOSUCH': invalid path"},
      {{"map", "S:", "SYS:\x1B[2J"}, 1, "'SYS:\\x1B[2J'"},
      {{"map", "S:", "CLASSES"}, 2, "the path must name its volume"},
      {{"map", "1:", "SYS:"}, 2, "not a drive letter: '1:'"},
      {{"map", "S:"}, 2, "map takes a drive letter and a volume path"},
      {{"map"}, 0, "Drive S: = SYS:CLASSES  (network, handle 32)\n"},
      {{"map", "del", "S:"}, 0, "Drive S: is removed.\n"},
      {{"map", "del", "S:"}, 1, "netshell: drive S: is not mapped"},
      {{"map"}, 0, "Drive H:", "Drive S:"},
      {{"frob"}, 2, "unknown command 'frob'\nTry 'netshell --help'."},
      {{"--help"}, 0, "Usage: netshell [--json] [COMMAND ...]"},
  });
}

TEST(Netshell, Capture) {
  TempDir dir;
  MakeWorkstation(dir);
  RunSteps(dir, {
      {{"capture"}, 0, "LPT1: not captured\n"},
      {{"capture", "printer", "2"}, 0, "LPT1: captured to server printer 2\n"},
      {{"capture", "printer", "1"}, 1, "netshell: server printer 1: no such printer"},
      {{"capture"}, 0, "LPT1: captured to server printer 2\n"},
      {{"capture", "printer", "7"}, 2, "a file-server printer is a number 0-4"},
      {{"capture", "queue", "art_room_colour"}, 0,
       "LPT1: captured to print queue ART_ROOM_COLOUR (ID 01020305h)\n"},
      {{"capture", "queue", "0x01020304"}, 0, "print queue LIBRARY_LASER (ID 01020304h)"},
      {{"capture", "queue", "16909061"}, 0, "print queue ART_ROOM_COLOUR"},
      {{"--json", "capture", "queue", "01020304h"}, 0,
       "{\"capture\": {\"captured\": true, \"lpt\": \"LPT1\", \"target\": \"queue\", \"queue\": "
       "{\"id\": \"01020304\", \"name\": \"LIBRARY_LASER\"}}}\n"},
      {{"capture", "queue", "NOPE*"}, 1, "no print queue has the ID or name 'NOPE*'"},
      // From a queue back to a printer: the queue goes with the old capture.
      {{"capture", "printer", "0"}, 0, "LPT1: captured to server printer 0\n"},
      {{"--json"}, 0, "\"capture\": {\"captured\": true, \"lpt\": \"LPT1\", \"target\": "
                      "\"printer\", \"printer\": 0}}"},
      {{"capture", "end"}, 0, "LPT1: not captured\n"},
      {{"capture", "start"}, 2, "capture takes 'printer N', 'queue ID-OR-NAME' or 'end'"},
  });
}

TEST(Netshell, DamagedStateAndSettings) {
  TempDir dir;
  MakeWorkstation(dir);
  dir.WriteFile("state/shell.state", "shell-state 1\ncaptured maybe\n");
  RunSteps(dir, {
      {{"capture"}, 1, "the shell's state cannot be read or written"},
      {{"capture", "printer", "0"}, 1, "netshell: the shell refused to end the capture"},
      {{"map", "S:", "SYS:CLASSES"}, 1, "the shell's state cannot be read or written"},
  });
  EXPECT_EQ(dir.ReadFile("state/shell.state"), "shell-state 1\ncaptured maybe\n")
      << "a damaged state file is never rewritten";
  dir.WriteFile("workstation.toml", "[drives]\nC = 5\n");
  RunSteps(dir, {{{"map"}, 2, "netshell: "}});
}

#else
TEST(Netshell, NotBuilt) { GTEST_SKIP() << "netshell is not built in this tree"; }
#endif

}  // namespace
}  // namespace e2e
