#include "printer/print_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "distribution/classroom.h"
#include "platform/shell/network_shell.h"

namespace {

class PrintRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& present : ws.settings.server.printers) present = false;
    ws.settings.server.printers[1] = true;
    ws.settings.server.printers[2] = true;
    ws.settings.server.queues = {{0x01020304, 0x0003, "LIBRARY_LASER"},
                                 {0x0A0B0C0D, 0x0003, std::string(48, 'Q')}};
    ws.Start();
  }
  static void SetFlags(const uint8_t* block) {
    platform::ShellRegisters regs;
    regs.ax = 0xB801;
    regs.cx = 63;
    uint8_t copy[63];
    std::memcpy(copy, block, 63);
    platform::ShellInterrupt(regs, nullptr, copy);
  }
  static std::string Flags() {
    uint8_t block[63] = {};
    platform::ShellRegisters regs;
    regs.ax = 0xB800;
    regs.cx = 63;
    platform::ShellInterrupt(regs, nullptr, block);
    return std::string(reinterpret_cast<char*>(block), 63);
  }
  classroom::Workstation ws;
};

TEST_F(PrintRequests, QueueIdTravelsMostSignificantByteFirst) {
  char name[48];
  ASSERT_TRUE(GetObjectName(0x01020304, name));
  EXPECT_STREQ(name, "LIBRARY_LASER");
  // Length word 7, subfunction 36h, then the ID from its top byte down; the
  // rest of the 257 bytes cleared, the reply's room 255.
  const uint8_t want[] = {7, 0, 0x36, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(std::memcmp(RequestBuffer, want, sizeof want), 0);
  for (int i = sizeof want; i < kRequestBufferBytes; ++i) ASSERT_EQ(RequestBuffer[i], 0) << i;

  // Set Capture Print Queue: BL, BH, CL, CH from the most significant byte.
  // A swapped order would name another queue, which the bindery refuses.
  ASSERT_TRUE(SelectCaptureQueue(0x01020304));
  const std::string flags = Flags();
  EXPECT_EQ(flags.substr(57, 4), "\x01\x02\x03\x04");
  EXPECT_EQ(flags[55], 1);
  EXPECT_EQ(GetCaptureQueueId(), 0x01020304u);
  EXPECT_EQ(GetCaptureQueueFlag(), 1);
  EXPECT_FALSE(SelectCaptureQueue(0x04030201));
  platform::ShellRegisters regs;
  regs.set_queue_id(0x01020304);
  EXPECT_EQ(regs.bx, 0x0201);
  EXPECT_EQ(regs.cx, 0x0403);
}

TEST_F(PrintRequests, SetCapturePrinterChangesOnlyByteThree) {
  uint8_t pattern[63];
  for (int i = 0; i < 63; ++i) pattern[i] = static_cast<uint8_t>(0x40 + i);
  SetFlags(pattern);
  SetCapturePrinter(2);
  const std::string after = Flags();
  for (int i = 0; i < 63; ++i) {
    const uint8_t want = i == 3 ? 2 : pattern[i];
    EXPECT_EQ(static_cast<uint8_t>(after[i]), want) << "byte " << i;
  }
  EXPECT_EQ(GetCaptureServerPrinter(), 2);
  EXPECT_EQ(GetCaptureLptDevice(), 0x40 + 21);
}

TEST_F(PrintRequests, FullLengthNameIsCutAndUnknownObjectsFail) {
  char name[48];
  ASSERT_TRUE(GetObjectName(0x0A0B0C0D, name));
  EXPECT_EQ(std::string(name), std::string(47, 'Q'));
  std::strcpy(name, "kept");
  EXPECT_FALSE(GetObjectName(0x0A0B0C0E, name));
  EXPECT_STREQ(name, "kept");
}

TEST_F(PrintRequests, ServerAndPrinterRequests) {
  const ServerInfo info = GetServerInfo();
  EXPECT_TRUE(info.ok);
  EXPECT_EQ(info.version, 3);
  EXPECT_EQ(info.subversion, 11);
  EXPECT_EQ(RequestBuffer[0], 1);
  EXPECT_EQ(RequestBuffer[2], 0x11);
  EXPECT_FALSE(GetPrinterStatus(0));
  EXPECT_TRUE(GetPrinterStatus(1));
  const uint8_t want[] = {2, 0, 0x06, 1};
  EXPECT_EQ(std::memcmp(RequestBuffer, want, sizeof want), 0);
  EXPECT_EQ(GetDefaultConnection(), 1);
}

TEST_F(PrintRequests, CaptureSwitchesAndRefusals) {
  EXPECT_FALSE(GetCaptureStatus());
  SetCapturePrinter(0);  // a printer the server does not have
  EXPECT_FALSE(StartCapture());
  SetCapturePrinter(1);
  EXPECT_TRUE(StartCapture());
  EXPECT_TRUE(GetCaptureStatus());
  EXPECT_TRUE(EndCapture());
  EXPECT_FALSE(GetCaptureStatus());
  // A shell that refuses: the failure comes back as it is.
  platform::ShellFailService(0xDF, 0x01, 0xFF);
  EXPECT_TRUE(StartCapture());
  EXPECT_FALSE(EndCapture());
  platform::ShellFailService(0xE3, 0x11, 0xFF);
  EXPECT_FALSE(GetServerInfo().ok);
}

TEST_F(PrintRequests, NoStaleFlagsAfterAGetThatGivesNothing) {
  ASSERT_TRUE(SelectCaptureQueue(0x01020304));
  EXPECT_EQ(GetCaptureQueueFlag(), 1);
  // The shell answers without filling the block: nothing of the last Get
  // is read again, and SetCapturePrinter writes nothing back (zeros in
  // place of the flags it could not read would take the LPT port and the
  // settings with them). A refused Set is a failure too.
  const std::string before = Flags();
  platform::ShellFailService(0xB8, 0x00, 0xFF);
  EXPECT_EQ(GetCaptureQueueFlag(), 0);
  EXPECT_EQ(GetCaptureQueueId(), 0u);
  EXPECT_FALSE(SetCapturePrinter(2));
  platform::ShellClearFaults();
  EXPECT_EQ(Flags(), before);
  platform::ShellFailService(0xB8, 0x01, 0xFF);
  EXPECT_FALSE(SetCapturePrinter(2));
  platform::ShellClearFaults();
  EXPECT_EQ(Flags(), before);
  EXPECT_TRUE(SetCapturePrinter(2));
  EXPECT_EQ(Flags()[3], 2);
}

// How much of the capture flags each operation asks for, and the order of
// the requests SelectCaptureQueue makes: the LPT device, the connection,
// then the queue.
TEST_F(PrintRequests, CaptureFlagsAskedForAndTheQueueSelectedInOrder) {
  struct Case {
    const char* operation;
    std::function<void()> call;
    std::vector<std::pair<uint16_t, uint16_t>> requests;  // AX, CX
  } cases[] = {
      {"GetCaptureServerPrinter", [] { GetCaptureServerPrinter(); }, {{0xB800, 4}}},
      {"GetCaptureQueueId", [] { GetCaptureQueueId(); }, {{0xB800, 63}}},
      {"GetCaptureQueueFlag", [] { GetCaptureQueueFlag(); }, {{0xB800, 63}}},
      {"GetCaptureLptDevice", [] { GetCaptureLptDevice(); }, {{0xB800, 26}}},
      {"SetCapturePrinter", [] { SetCapturePrinter(2); }, {{0xB800, 26}, {0xB801, 26}}},
      {"SelectCaptureQueue",
       [] { SelectCaptureQueue(0x01020304); },
       {{0xB800, 26}, {0xF002, 0}, {0xB806, 0x0403}}},
  };
  for (const Case& c : cases) {
    platform::ShellRecordRequests(true);
    c.call();
    std::vector<std::pair<uint16_t, uint16_t>> made;
    for (const platform::ShellRequestRecord& r : platform::ShellRecordedRequests())
      made.emplace_back(r.in.ax, r.in.cx);
    platform::ShellRecordRequests(false);
    EXPECT_EQ(made, c.requests) << c.operation;
  }
}

}  // namespace
