// prnsel on a real terminal, on a copy of the demo classroom: a whole round
// over two runs, and a shell that refuses to start the capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/prnsel_session.h"

namespace e2e {
namespace {

#ifdef PRNSEL_PROGRAM

TEST(Prnsel, ARoundOverTwoRuns) {
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  {
    auto session = StartPrnsel(dir);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(WaitForWords(*session,
                             "Choose a Network Printer Using the Local Printer "
                             "Use the Network Printer"))
        << session->Screenshot();
    session->SendKey(Key::kF10);
    ASSERT_TRUE(WaitForWords(*session,
                             "Current Printer: Network Printer #0 Using the Network "
                             "Printer Art Room Colour Library Laser Network Printer #0 "
                             "Network Printer #2 Use the Local Printer"))
        << session->Screenshot();
    session->SendKey(Key::kDown);
    session->SendKey(Key::kF10);
    ASSERT_TRUE(WaitForWords(*session,
                             "Now printing to Library Laser, serving print queue: "
                             "LIBRARY_LASER. [Any key]=Continue"))
        << session->Screenshot();
    session->SendKey(Key::kEnter);
    ASSERT_TRUE(WaitForWords(*session, "Current Printer: Library Laser")) << session->Screenshot();
    session->SendKey(Key::kEscape);
    ExpectCleanEnd(*session);
  }
  {
    // The next run finds the capture as the first one left it.
    auto session = StartPrnsel(dir);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(WaitForWords(*session, "Current Printer: Library Laser Using the Network Printer"))
        << session->Screenshot();
    session->SendKey(Key::kEnd);
    session->SendKey(Key::kF10);
    ASSERT_TRUE(WaitForWords(*session, "Using the Local Printer Use the Network Printer"))
        << session->Screenshot();
    session->SendKey(Key::kEscape);
    ExpectCleanEnd(*session);
  }
}

// The capture flags name file-server printer 1, which this server lacks (it
// was removed since it was chosen): "Use the Network Printer" starts the
// capture on the first file-server printer listed instead of failing at
// every try.
TEST(Prnsel, ACaptureOnAPrinterThatIsGoneStartsOnTheFirstListed) {
  TempDir dir;
  CopyDemoClassroom(dir, PROJECT_SOURCE);
  std::string flags(126, '0');
  flags.replace(4, 6, "080101");  // tab size 8, printer 1, one copy
  dir.WriteFile("state/shell.state",
                "shell-state 1\ncaptured no\ncapture-flags " + flags + "\nend\n");
  auto session = StartPrnsel(dir);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForWords(*session, "Use the Network Printer")) << session->Screenshot();
  session->SendKey(Key::kF10);
  EXPECT_TRUE(WaitForWords(*session, "Current Printer: Network Printer #0"))
      << session->Screenshot();
  session->SendKey(Key::kEscape);
  ExpectCleanEnd(*session);
}

#endif

}  // namespace
}  // namespace e2e
