// netshell's capture commands as the shell receives them: the request and
// reply bytes of each queue-ID and capture request, byte by byte, as the
// printer program's are checked (a queue ID travels most significant byte
// first in the buffers, and as BL, BH, CL, CH in the registers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distribution/classroom.h"
#include "platform/shell/network_shell.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace {

using platform::ShellRequestRecord;
using Bytes = std::vector<uint8_t>;

class ShellRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (bool& present : station.settings.server.printers) present = false;
    station.settings.server.printers[0] = true;
    station.settings.server.printers[2] = true;
    station.settings.server.connection_id = 3;
    station.settings.server.queues = {{0x01020304, 0x0003, "LIBRARY_LASER"},
                                      {0x04030201, 0x0003, "BACKWARDS"},
                                      {0x0A0B0C0D, 0x0003, std::string(48, 'Q')}};
    station.Start();
  }
  // A capture command, the requests it made, and what it printed.
  std::vector<ShellRequestRecord> Capture(const netshell::Words& words) {
    platform::ShellRecordRequests(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    status = netshell::CaptureCommand(words, false);
    out = testing::internal::GetCapturedStdout();
    errors = testing::internal::GetCapturedStderr();
    const std::vector<ShellRequestRecord> requests = platform::ShellRecordedRequests();
    platform::ShellRecordRequests(false);
    return requests;
  }
  // The requests of one service: AH, and the subfunction byte of a
  // buffered request (or AL, or DL for DFh).
  static std::vector<ShellRequestRecord> Of(const std::vector<ShellRequestRecord>& requests,
                                            uint8_t ah, uint8_t selector) {
    std::vector<ShellRequestRecord> chosen;
    for (const ShellRequestRecord& r : requests) {
      const bool buffered = ah == 0xE0 || ah == 0xE2 || ah == 0xE3;
      const uint8_t which = buffered     ? (r.request.size() > 2 ? r.request[2] : 0)
                            : ah == 0xDF ? r.in.dl()
                                         : r.in.al();
      if (r.in.ah() == ah && which == selector) chosen.push_back(r);
    }
    return chosen;
  }
  // The capture flags block as the shell holds it.
  static Bytes Flags() {
    Bytes block(63);
    platform::ShellRegisters regs;
    regs.ax = 0xB800;
    regs.cx = 63;
    platform::ShellInterrupt(regs, nullptr, block.data());
    return block;
  }

  classroom::Workstation station;
  int status = -1;
  std::string out;
  std::string errors;
};

// A queue named by its ID: Get Bindery Object Name carries the ID from its
// top byte down, and Set Capture Print Queue loads BX = 0201h, CX = 0403h
// for 01020304h. Named by its name: Scan Bindery Object, whose reply gives
// the ID the capture then uses. (A queue 04030201h is in the bindery too,
// so a swapped order would capture to it and not fail.)
TEST_F(ShellRequests, AQueueIdTravelsMostSignificantByteFirst) {
  for (const char* queue : {"0x01020304", "16909060", "LIBRARY_LASER"}) {
    SCOPED_TRACE(queue);
    const std::vector<ShellRequestRecord> requests = Capture({"queue", queue});
    EXPECT_EQ(status, netshell::kExitOk) << errors;
    EXPECT_EQ(out, "LPT1: captured to print queue LIBRARY_LASER (ID 01020304h)\n");
    // Get Bindery Object Name: the subfunction and the ID; the length word
    // counts them at least (the printer program's counts two bytes more,
    // cleared, and the shell reads no further than the ID).
    const std::vector<ShellRequestRecord> names = Of(requests, 0xE3, 0x36);
    ASSERT_GE(names.size(), 1u);
    for (const ShellRequestRecord& name : names) {
      ASSERT_GE(name.request.size(), 7u);
      EXPECT_EQ(Bytes(name.request.begin() + 2, name.request.begin() + 7),
                (Bytes{0x36, 0x01, 0x02, 0x03, 0x04}));
      for (size_t i = 7; i < name.request.size(); ++i) EXPECT_EQ(name.request[i], 0) << i;
      EXPECT_EQ(name.reply_room, 255);
    }
    const std::vector<ShellRequestRecord> scans = Of(requests, 0xE3, 0x37);
    if (std::string(queue) == "LIBRARY_LASER") {
      ASSERT_EQ(scans.size(), 1u);
      Bytes scan = {21, 0, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 13};
      for (char c : std::string("LIBRARY_LASER")) scan.push_back(static_cast<uint8_t>(c));
      EXPECT_EQ(scans[0].request, scan);
      EXPECT_EQ(scans[0].reply_room, 255);
      EXPECT_EQ(Bytes(scans[0].reply.begin() + 2, scans[0].reply.begin() + 6),
                (Bytes{0x01, 0x02, 0x03, 0x04}))
          << "the ID in the reply, as the shell gave it";
    } else {
      EXPECT_EQ(scans.size(), 0u) << "an ID in the bindery is not looked up by name";
    }
    const std::vector<ShellRequestRecord> sets = Of(requests, 0xB8, 0x06);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].in.bx, 0x0201);
    EXPECT_EQ(sets[0].in.cx, 0x0403);
    EXPECT_EQ(sets[0].in.dh(), 0) << "LPT1";
    EXPECT_EQ(sets[0].in.dl(), 3) << "the connection ID";
    EXPECT_EQ(sets[0].out.al(), 0);
    const Bytes flags = Flags();
    EXPECT_EQ(Bytes(flags.begin() + 57, flags.begin() + 61), (Bytes{0x01, 0x02, 0x03, 0x04}));
  }
}

// An ID of a bindery object that is no print queue (a user) names no
// queue: it is refused before the capture is touched.
TEST_F(ShellRequests, AnIdOfAnObjectThatIsNoQueueIsRefused) {
  station.settings.server.queues.push_back({0x05060708, 0x0001, "SMITH"});
  station.Start();
  const std::vector<ShellRequestRecord> requests = Capture({"queue", "0x05060708"});
  EXPECT_EQ(status, netshell::kExitRefused);
  EXPECT_NE(errors.find("no print queue has the ID or name '0x05060708'"), std::string::npos)
      << errors;
  EXPECT_EQ(Of(requests, 0xDF, 0x01).size(), 0u) << "the capture is not ended";
  EXPECT_EQ(Of(requests, 0xB8, 0x06).size(), 0u);
}

// A name that fills the reply's 48 bytes without a NUL is read as its
// first 47 characters.
TEST_F(ShellRequests, AFullLengthQueueNameIsCutTo47Characters) {
  const std::vector<ShellRequestRecord> requests = Capture({"queue", "0A0B0C0Dh"});
  EXPECT_EQ(status, netshell::kExitOk) << errors;
  const std::vector<ShellRequestRecord> names = Of(requests, 0xE3, 0x36);
  ASSERT_GE(names.size(), 1u);
  ASSERT_GE(names.back().reply.size(), 56u);
  EXPECT_EQ(Bytes(names.back().reply.begin() + 8, names.back().reply.begin() + 56), Bytes(48, 'Q'));
  EXPECT_EQ(out, "LPT1: captured to print queue " + std::string(47, 'Q') + " (ID 0A0B0C0Dh)\n");
}

// capture printer N: Get Printer Status for N, then the 26 bytes of the
// capture flags written back with byte 3 alone changed; start and end of
// the capture by DL.
TEST_F(ShellRequests, APrinterCaptureChangesByteThreeOfTheFlagsAlone) {
  // Flags that hold something in every byte, so that any other byte
  // changed would show.
  Bytes pattern(63);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0x40 + i);
  pattern[21] = 0;  // LPT1
  pattern[55] = 0;  // no queue
  {
    platform::ShellRegisters regs;
    regs.ax = 0xB801;
    regs.cx = 63;
    platform::ShellInterrupt(regs, nullptr, pattern.data());
  }
  const std::vector<ShellRequestRecord> requests = Capture({"printer", "2"});
  EXPECT_EQ(status, netshell::kExitOk) << errors;
  EXPECT_EQ(out, "LPT1: captured to server printer 2\n");
  const std::vector<ShellRequestRecord> printer = Of(requests, 0xE0, 0x06);
  ASSERT_EQ(printer.size(), 1u);
  EXPECT_EQ(printer[0].request, (Bytes{2, 0, 0x06, 2}));
  EXPECT_EQ(printer[0].reply_room, 255);
  const std::vector<ShellRequestRecord> sets = Of(requests, 0xB8, 0x01);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].in.cx, 26);
  Bytes expected(pattern.begin(), pattern.begin() + 26);
  expected[3] = 2;
  EXPECT_EQ(sets[0].request, expected);
  Bytes after = pattern;
  after[3] = 2;
  EXPECT_EQ(Flags(), after);
  EXPECT_EQ(Of(requests, 0xDF, 0x00).size(), 1u) << "the capture started";
  for (const ShellRequestRecord& end : Of(requests, 0xDF, 0x01)) EXPECT_EQ(end.in.ax, 0xDF00);

  const std::vector<ShellRequestRecord> ended = Capture({"end"});
  EXPECT_EQ(out, "LPT1: not captured\n");
  const std::vector<ShellRequestRecord> ends = Of(ended, 0xDF, 0x01);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].in.ax, 0xDF00);
  EXPECT_EQ(Of(ended, 0xDF, 0x00).size(), 0u);
}

}  // namespace
