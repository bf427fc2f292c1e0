// netshell check --stations: a print-station file that cannot be read to
// its end, measured or closed is a problem of its own, not a check of the
// part that was read.
// netshell check: a shell state the user cannot read is named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "as_user.h"
#include "distribution/classroom.h"
#include "platform/dos/fault_injection.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

TEST(StationCheckCommand, AReadThatFailsIsAProblemNotAShorterFile) {
  classroom::Workstation station;
  station.settings.server.queues.push_back({0x01020304, 0x0003, "LIBRARY"});
  // Many good entries, so the file takes more than one read, then one bad
  // line that only the last read reaches.
  std::string file = "Stations\r\n";
  while (file.size() < 100000) file += "LPT1=Library,16909060\r\n";
  file += "LPT2 Library\r\n";
  station.WriteFile("sys/PUBLIC/BIG.TXT", file);
  station.Start();
  const netshell::Words words = {"--stations", "H:\\PUBLIC\\BIG.TXT"};

  testing::internal::CaptureStdout();
  EXPECT_EQ(netshell::CheckCommand(words, false), netshell::kExitRefused);
  const std::string whole = testing::internal::GetCapturedStdout();
  EXPECT_NE(whole.find("no \"=\" directly after the port"), std::string::npos) << whole;

  platform::DosFailCall(platform::kFaultRead, 2, 5);
  testing::internal::CaptureStdout();
  const int status = netshell::CheckCommand(words, false);
  const std::string cut = testing::internal::GetCapturedStdout();
  platform::DosClearFaults();
  EXPECT_EQ(status, netshell::kExitRefused) << cut;
  EXPECT_NE(cut.find("cannot be read: access denied"), std::string::npos) << cut;
  // Nothing is said of lines of a file that was not read whole.
  EXPECT_EQ(cut.find(" line "), std::string::npos) << cut;
}

// A length that cannot be taken and a close that fails are problems of
// their own (prnsel lists no printer of such a file), never "no problems".
TEST(StationCheckCommand, ALengthOrACloseThatFailsIsAProblem) {
  classroom::Workstation station;
  station.WriteFile("sys/PUBLIC/GOOD.TXT", "Stations\r\nLPT1=Library,16909060\r\n");
  station.Start();
  struct Case {
    uint8_t function;
    const char* problem;
  } cases[] = {
      {platform::kFaultSeek, "cannot be measured: access denied"},
      {platform::kFaultClose, "cannot be closed: access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    platform::DosFailCall(c.function, 1, 5);
    testing::internal::CaptureStdout();
    const int status = netshell::CheckCommand({"--stations", "H:\\PUBLIC\\GOOD.TXT"}, false);
    const std::string out = testing::internal::GetCapturedStdout();
    platform::DosClearFaults();
    EXPECT_EQ(status, netshell::kExitRefused) << out;
    EXPECT_NE(out.find(c.problem), std::string::npos) << out;
  }
}

// Root's netshell map made the teacher's state root's own (before the
// state kept its owner): the teacher's check names it, instead of "no
// problems found" while every change fails.
TEST(StationCheckCommand, AStateTheTeacherCannotReadIsAProblem) {
  if (geteuid() != 0) GTEST_SKIP() << "root, to make a state another user cannot read";
  classroom::Workstation station;
  chmod(station.Host("").c_str(), 0777);
  station.WriteFile("state.toml", "shell-state 1\ncaptured no\n");
  chmod(station.Host("state.toml").c_str(), 0600);
  station.Start();
  EXPECT_EQ(as_user::AsUser(5701, 5701, {},
                            [&] {
                              testing::internal::CaptureStdout();
                              const int status = netshell::CheckCommand({}, false);
                              const std::string out = testing::internal::GetCapturedStdout();
                              return status == netshell::kExitRefused &&
                                             out.find("problem: network shell state file " +
                                                      station.Host("state.toml") +
                                                      ": cannot read") != std::string::npos
                                         ? 0
                                         : 1;
                            }),
            0);
}

}  // namespace
