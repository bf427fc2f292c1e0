// PRN output on the emulated back end: one job per capture, appended to the
// file of its target in the spool folder; a job that cannot be sent is kept.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/dos/printer_device.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

class PrintSpool : public ShellFixture {
 protected:
  static void Print(const std::string& text) {
    uint16_t written = 0;
    ASSERT_EQ(platform::DosWrite(4, text.data(), static_cast<uint16_t>(text.size()), &written), 0);
    ASSERT_EQ(written, text.size());
  }
};

TEST_F(PrintSpool, EachCaptureEndSendsOneJobToItsTarget) {
  settings.server.print.spool_folder = (root / "spool").string();
  std::filesystem::create_directories(root / "spool");
  Start();
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);  // printer 1, the first that exists
  Print("job one, ");
  Print("still job one");
  EXPECT_FALSE(std::filesystem::exists(root / "spool" / "printer-1.prn"));
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_EQ(ReadFile((root / "spool" / "printer-1.prn").string()), "job one, still job one");
  // A second job to the same printer lands after the first, which stays.
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  Print("job two");
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_EQ(ReadFile((root / "spool" / "printer-1.prn").string()), "job one, still job onejob two");
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  Print("to the queue");
  ASSERT_EQ(SimpleCall(0xDF00, 0x01), 0);
  EXPECT_EQ(ReadFile((root / "spool" / "queue-01020304.prn").string()), "to the queue");
  // Not captured: the job goes to the local printer when the program ends.
  Print("local");
  std::string error;
  ASSERT_TRUE(platform::PrinterDeviceFlush(&error)) << error;
  EXPECT_EQ(ReadFile((root / "spool" / "local.prn").string()), "local");
}

TEST_F(PrintSpool, AJobThatCannotBeSentIsKeptAndTold) {
  ASSERT_EQ(SimpleCall(0xDF00, 0x00), 0);
  Print("nowhere to go");
  // No spool folder: the end of the capture cannot send it, and says so.
  EXPECT_EQ(SimpleCall(0xDF00, 0x01), platform::kShellPrintSystemFailure);
  EXPECT_TRUE(Captured());
  const std::string message = platform::ShellLastPrintError();
  const size_t at = message.find("kept in ");
  ASSERT_NE(at, std::string::npos) << message;
  EXPECT_EQ(ReadFile(message.substr(at + 8)), "nowhere to go");
  std::filesystem::remove(message.substr(at + 8));
  // At the program's end the same is told on standard error.
  Print("at exit");
  EXPECT_EXIT(platform::DosTerminate(0), ::testing::ExitedWithCode(0),
              "PRN: the print job of 7 bytes written to PRN was not sent");
}

}  // namespace
}  // namespace shell_test
