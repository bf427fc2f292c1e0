// A class command run in the test's own process, as `netshell class ...`
// runs it: its exit status and what it wrote on standard output and error.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tools/commands.h"

struct ClassRun {
  int status;
  std::string out;
  std::string errors;
};

inline ClassRun RunClass(const netshell::Words& words, bool json = false) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = netshell::ClassCommand(words, json, "netshell");
  return {status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}
