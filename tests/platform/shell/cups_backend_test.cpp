// The shell's printers, queues and capture on a real, private CUPS server.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dos/dos.h"
#include "platform/dos/printer_device.h"
#include "private_cups.h"
#include "skip_kind.h"
#include "shell_fixture.h"

namespace shell_test {
namespace {

class CupsShell : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    cups = std::make_unique<PrivateCups>();
    if (!cups->running()) SKIP_SET_UP_MISSING() << "no private CUPS server: " << cups->why();
    for (const char* name : {"laser", "colour", "library", "desk", "other"})
      ASSERT_TRUE(cups->AddPrinter(name)) << name;
    platform::PrintSetting& print = settings.server.print;
    print.backend = platform::PrintBackendKind::kCups;
    print.printer_destinations[1] = "laser";
    print.printer_destinations[3] = "colour";
    print.local_destination = "desk";
    print.queue_destinations = {{kLaserQueue, "library"}};
    Start();
  }
  void TearDown() override { cups.reset(); }

  static uint8_t PrinterStatus(uint8_t number) {
    Exchange exchange({0x06, number}, 255);
    return exchange.Call(0xE0);
  }
  static uint8_t StartCapture() { return SimpleCall(0xDF00, 0x00); }
  static uint8_t EndCapture() { return SimpleCall(0xDF00, 0x01); }
  static void SetServerPrinter(uint8_t number) {
    std::vector<uint8_t> flags = CaptureFlags(26);
    flags[3] = number;
    SetCaptureFlags(flags, 26);
  }

  std::unique_ptr<PrivateCups> cups;
};

TEST_F(CupsShell, PrintersExistWhenTheirDestinationTakesJobs) {
  EXPECT_NE(PrinterStatus(0), 0) << "no destination in the settings";
  EXPECT_EQ(PrinterStatus(1), 0);
  EXPECT_NE(PrinterStatus(2), 0);
  EXPECT_EQ(PrinterStatus(3), 0);
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  EXPECT_NE(PrinterStatus(3), 0) << "not accepting jobs";
  ASSERT_TRUE(cups->Run({"lpadmin", "-x", "laser"}));
  EXPECT_NE(PrinterStatus(1), 0) << "removed from CUPS";
}

TEST_F(CupsShell, CaptureIsTheUsersDefaultDestination) {
  EXPECT_FALSE(Captured());
  SetServerPrinter(3);
  ASSERT_EQ(StartCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "colour");
  EXPECT_TRUE(Captured());
  // lp, like every program printing through CUPS, now prints there.
  ASSERT_TRUE(cups->Run({"sh", "-c", "echo to-the-capture | lp"}));
  EXPECT_TRUE(cups->WaitForOutput("colour", "to-the-capture"));

  // A queue: its destination becomes the default, and the flags say so.
  ASSERT_EQ(EndCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "desk") << "the local printer is the default again";
  EXPECT_FALSE(Captured());
  ASSERT_EQ(SelectQueue(kLaserQueue), 0);
  ASSERT_EQ(StartCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "library");
  std::vector<uint8_t> flags = CaptureFlags();
  EXPECT_EQ(flags[55], 1);
  EXPECT_EQ(flags[57], 0x01);
  EXPECT_EQ(flags[60], 0x04);

  // A change made outside shows as it is.
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "laser"}));
  EXPECT_TRUE(Captured());
  flags = CaptureFlags();
  EXPECT_EQ(flags[3], 1);
  EXPECT_EQ(flags[55], 0);
  ASSERT_TRUE(cups->Run({"lpoptions", "-d", "other"}));
  EXPECT_FALSE(Captured()) << "a default of no printer or queue of the settings";

  // A destination that does not take jobs cannot be captured.
  ASSERT_EQ(EndCapture(), 0);
  ASSERT_TRUE(cups->Run({"cupsreject", "colour"}));
  SetServerPrinter(3);
  EXPECT_NE(StartCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "desk");
  // Without a local printer in the settings, the end removes the user's default.
  settings.server.print.local_destination.clear();
  Start();
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  ASSERT_EQ(EndCapture(), 0);
  EXPECT_EQ(cups->DefaultDestination(), "");
}

TEST_F(CupsShell, PrnOutputIsOneJobToTheCapture) {
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  uint16_t written = 0;
  ASSERT_EQ(platform::DosWrite(4, "first part, ", 12, &written), 0);
  ASSERT_EQ(platform::DosWrite(4, "second part\f", 12, &written), 0);
  EXPECT_EQ(cups->Output("laser"), "") << "nothing is sent before the capture ends";
  ASSERT_EQ(EndCapture(), 0);
  EXPECT_TRUE(cups->WaitForOutput("laser", "first part, second part\f"));
  // Not captured: the local printer.
  ASSERT_EQ(platform::DosWrite(4, "local job", 9, &written), 0);
  std::string error;
  ASSERT_TRUE(platform::PrinterDeviceFlush(&error)) << error;
  EXPECT_TRUE(cups->WaitForOutput("desk", "local job"));
}

TEST_F(CupsShell, ServerGoneIsAFailureNeverAHang) {
  SetServerPrinter(1);
  ASSERT_EQ(StartCapture(), 0);
  uint16_t written = 0;
  ASSERT_EQ(platform::DosWrite(4, "kept job", 8, &written), 0);
  cups->Stop();
  EXPECT_FALSE(Captured());
  EXPECT_NE(PrinterStatus(1), 0);
  EXPECT_NE(StartCapture(), 0);
  // The job cannot be sent: the capture stays, and the job is kept on disk.
  EXPECT_EQ(EndCapture(), platform::kShellPrintSystemFailure);
  std::string error;
  EXPECT_TRUE(platform::PrinterDeviceFlush(&error)) << "the failed job was handed back: " << error;
  const std::string message = platform::ShellLastPrintError();
  const size_t at = message.find("kept in ");
  ASSERT_NE(at, std::string::npos) << message;
  EXPECT_EQ(ReadFile(message.substr(at + 8)), "kept job");
}

}  // namespace
}  // namespace shell_test
