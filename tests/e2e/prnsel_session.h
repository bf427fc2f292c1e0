// prnsel started on a workstation made in a temporary folder, with its
// print-station file; a message answered; and the end every prnsel test
// expects: status 0, the terminal given back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/demo_classroom.h"
#include "tests/e2e/harness.h"

namespace e2e {

#ifdef PRNSEL_PROGRAM
inline std::unique_ptr<Session> StartPrnsel(const TempDir& dir,
                                            const std::vector<std::string>& environment = {}) {
  LaunchOptions options = ProgramOnWorkstation(dir, PRNSEL_PROGRAM, {"H:\\PUBLIC\\STATIONS.TXT"});
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  std::string error;
  auto session = Session::Launch(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}
#endif

// Answers the message on the screen and waits until it has gone.
inline bool CloseMessage(Session& session) {
  session.SendKey(Key::kEnter);
  return WaitForWords(session, "[Any key]", false);
}

inline void ExpectCleanEnd(Session& session) {
  const ExitStatus status = session.WaitExit();
  EXPECT_TRUE(status.finished);
  EXPECT_FALSE(status.signalled);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(session.Screen().alternate_screen) << session.Screenshot();
}

}  // namespace e2e
