// handout's and prnsel's --help and --version: the only argument, answered
// on standard output without a screen; every other command line is the
// program's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classroom_version.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

#if defined(HANDOUT_PROGRAM) && defined(PRNSEL_PROGRAM)

struct Case {
  const char* program;
  std::vector<std::string> arguments;
  int code;
  std::string output;  // the output starts with this
};

// On a pipe: the text alone, exit status 0. With a second argument --help
// is no option: the program wants its terminal, as for any argument.
TEST(CommandLine, HelpAndVersionOnAPipe) {
  const std::string version = CLASSROOM_VERSION;
  const Case cases[] = {
      {HANDOUT_PROGRAM,
       {"--help"},
       0,
       "Usage: handout UNUSED UNUSED CLASS CLASS-DIRECTORY STUDENT-FILE\n"
       "       handout --help | --version\n"},
      {HANDOUT_PROGRAM, {"--version"}, 0, "handout " + version + "\n"},
      {PRNSEL_PROGRAM,
       {"--help"},
       0,
       "Usage: prnsel [PRINT-STATION-FILE]\n       prnsel --help | --version\n"},
      {PRNSEL_PROGRAM, {"--version"}, 0, "prnsel " + version + "\n"},
      {PRNSEL_PROGRAM, {"--help", "x"}, 2, "prnsel: standard input and output must be a terminal"},
      {HANDOUT_PROGRAM, {"--version", "B", "C", "D", "E"}, 2, "handout: standard input"},
      {PRNSEL_PROGRAM, {"-h"}, 2, "prnsel: standard input"},
  };
  for (const Case& c : cases) {
    std::string label = c.program;
    for (const std::string& word : c.arguments) label += " " + word;
    LaunchOptions options = Program(c.program, c.arguments);
    options.environment = {"-DOS_WORKSTATION"};
    const PlainRun run = RunWithoutTerminal(options, "");
    ASSERT_TRUE(run.status.finished) << label;
    EXPECT_EQ(run.status.code, c.code) << label << "\n" << run.output;
    EXPECT_EQ(run.output.substr(0, c.output.size()), c.output) << label;
    if (c.code == 0) {
      EXPECT_EQ(run.output.back(), '\n') << label;
      EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << label;
    }
  }
}

// On a terminal too the answer is the text, with no screen taken.
TEST(CommandLine, HelpOnATerminalTakesNoScreen) {
  for (const char* program : {HANDOUT_PROGRAM, PRNSEL_PROGRAM}) {
    std::string error;
    auto session = Session::Launch(Program(program, {"--help"}), &error);
    ASSERT_NE(session, nullptr) << error;
    const ExitStatus status = session->WaitExit();
    ASSERT_TRUE(status.finished) << program;
    EXPECT_EQ(status.code, 0) << program;
    EXPECT_NE(session->Transcript().find("Usage: "), std::string::npos) << program;
    EXPECT_EQ(session->Transcript().find("\x1b[?1049h"), std::string::npos)
        << program << " took the screen";
  }
}

#else
TEST(CommandLine, NotBuilt) { GTEST_SKIP() << "handout or prnsel is not built in this tree"; }
#endif

}  // namespace
}  // namespace e2e
