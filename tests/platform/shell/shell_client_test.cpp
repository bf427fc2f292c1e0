// The shell's client as the shell receives its requests: for each call the
// registers, the request bytes its length word counts and the room the
// reply is given, and what the call reads back from the answer.
#include "platform/shell/shell_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using platform::ShellRequestRecord;
using Bytes = std::vector<uint8_t>;
using shell_test::kLaserQueue;
using shell_test::kLongName;
using shell_test::kLongNameQueue;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class ShellClient : public shell_test::ShellFixture {
 protected:
  // The requests one call made.
  static std::vector<ShellRequestRecord> Recorded(const std::function<void()>& call) {
    platform::ShellRecordRequests(true);
    call();
    std::vector<ShellRequestRecord> requests = platform::ShellRecordedRequests();
    platform::ShellRecordRequests(false);
    return requests;
  }
  // Buffers full of a value no request or reply leaves behind.
  static platform::ShellBufferSpace Dirty() {
    platform::ShellBufferSpace space;
    std::memset(space.request, 0xEE, sizeof space.request);
    std::memset(space.reply, 0xEE, sizeof space.reply);
    return space;
  }
};

// One request a call makes: its registers in, the request buffer as far as
// its length word counts, the reply's room and what the shell answered in
// it, and the completion code.
struct Sent {
  uint16_t ax, bx, cx, dx;
  Bytes request;
  uint16_t reply_room;
  uint16_t reply_length;  // as the shell sets the reply's length word
  uint8_t code;
};
struct Request {
  const char* label;
  Sent sent;
  std::function<uint8_t(platform::ShellBuffers)> call;
};

TEST_F(ShellClient, EachRequestAsTheShellReceivesIt) {
  using platform::ShellBuffers;
  const std::string home = "SYS:CLASSES\\CLASS1\\SMITH___.__";
  const Bytes allocate = Join(
      {static_cast<uint8_t>(4 + home.size()), 0, 0x12, 0, 'S', static_cast<uint8_t>(home.size())},
      Text(home));
  const Bytes scan = Join({15, 0, 0x37, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x03, 7}, Text("*_LASER"));
  // What the calls read back, copied out of the replies (which the next
  // request clears).
  std::string path;
  std::string name;
  uint8_t handle = 0;
  bool captured = true;
  platform::ServerVersion server;
  platform::BinderyObject object;
  uint8_t status = 0xEE;
  const Request requests[] = {
      {"Get Directory Handle of H:",
       {0xE900, 0, 0, 7, {}, 0, 0, 8},
       [](ShellBuffers) { return platform::ShellGetDirectoryHandle(7); }},
      {"Get Directory Path",
       {0xE200, 0, 0, 0, {2, 0, 0x01, 20}, 255, 12, 0},
       [&](ShellBuffers b) {
         std::string_view reply;
         const uint8_t code = platform::ShellGetDirectoryPath(b, 20, &reply);
         path = reply;
         return code;
       }},
      {"Allocate Permanent Directory Handle",
       {0xE200, 0, 0, 0, allocate, 10, 2, 0},
       [&](ShellBuffers b) {
         return platform::ShellAllocatePermanentHandle(b, 'S', home, &handle);
       }},
      {"Deallocate Directory Handle",
       {0xE200, 0, 0, 0, {2, 0, 0x14, 32}, 0, 0, 0},
       [&](ShellBuffers b) { return platform::ShellDeallocateHandle(b, handle); }},
      {"Get Default Connection ID",
       {0xF002, 0, 0, 0, {}, 0, 0, 1},
       [](ShellBuffers) { return platform::ShellGetDefaultConnection(); }},
      {"Get LPT Capture Status",
       {0xF003, 0, 0, 0, {}, 0, 0, 0},
       [&](ShellBuffers) { return platform::ShellGetCaptureStatus(&captured); }},
      {"Set Capture Print Queue",
       {0xB806, 0x0201, 0x0403, 0x0101, {}, 0, 0, 0},
       [](ShellBuffers) { return platform::ShellSetCapturePrintQueue(1, 1, kLaserQueue); }},
      {"Start LPT Capture",
       {0xDF00, 0, 0, 0x00, {}, 0, 0, 0},
       [](ShellBuffers) { return platform::ShellStartCapture(); }},
      {"End LPT Capture",
       {0xDF00, 0, 0, 0x01, {}, 0, 0, 0},
       [](ShellBuffers) { return platform::ShellEndCapture(); }},
      {"Get Printer Status of a printer the server lacks",
       {0xE000, 0, 0, 0, {2, 0, 0x06, 2}, 255, 255, platform::kShellNoSuchPrinter},
       [](ShellBuffers b) { return platform::ShellGetPrinterStatus(b, 2); }},
      {"Get File Server Information",
       {0xE300, 0, 0, 0, {1, 0, 0x11}, 255, 128, 0},
       [&](ShellBuffers b) { return platform::ShellGetServerInformation(b, &server); }},
      {"Get Bindery Object Name",
       {0xE300, 0, 0, 0, {7, 0, 0x36, 0x01, 0x02, 0x03, 0x04, 0, 0}, 255, 54, 0},
       [&](ShellBuffers b) {
         const uint8_t code = platform::ShellGetBinderyObjectName(b, kLaserQueue, &object);
         name = object.name;
         return code;
       }},
      {"Scan Bindery Object",
       {0xE300, 0, 0, 0, scan, 255, 57, 0},
       [&](ShellBuffers b) {
         object = {};
         const uint8_t code =
             platform::ShellScanBinderyObject(b, 0xFFFFFFFFu, 0x0003, "*_LASER", &object);
         name += "," + std::string(object.name);
         return code;
       }},
      {"Read Queue Current Status",
       {0xE300, 0, 0, 0, {5, 0, 0x66, 0x01, 0x02, 0x03, 0x04}, 255, 7, 0},
       [&](ShellBuffers b) { return platform::ShellReadQueueStatus(b, kLaserQueue, &status); }},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.label);
    platform::ShellBufferSpace space = Dirty();
    uint8_t code = 0xEE;
    const std::vector<ShellRequestRecord> made = Recorded([&] { code = r.call(space); });
    EXPECT_EQ(code, r.sent.code);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].in.ax, r.sent.ax);
    EXPECT_EQ(made[0].in.bx, r.sent.bx);
    EXPECT_EQ(made[0].in.cx, r.sent.cx);
    EXPECT_EQ(made[0].in.dx, r.sent.dx);
    EXPECT_EQ(made[0].request, r.sent.request);
    if (r.sent.request.empty()) continue;
    EXPECT_EQ(made[0].reply_room, r.sent.reply_room);
    EXPECT_EQ(platform::LengthWord(space.reply), r.sent.reply_length);
    // Both buffers were cleared whole: nothing of the earlier bytes stays
    // past what the request counts or the reply holds.
    for (size_t i = r.sent.request.size(); i < sizeof space.request; ++i)
      ASSERT_EQ(space.request[i], 0) << "request byte " << i;
    for (size_t i = 2u + platform::LengthWord(space.reply); i < sizeof space.reply; ++i)
      ASSERT_EQ(space.reply[i], 0) << "reply byte " << i;
  }
  // What each call read back from the answers.
  EXPECT_EQ(path, "SYS:CLASSES");
  EXPECT_EQ(handle, 32);
  EXPECT_FALSE(captured);
  EXPECT_EQ(server.version, 3);
  EXPECT_EQ(server.subversion, 11);
  EXPECT_EQ(object.id, kLaserQueue);
  EXPECT_EQ(object.type, 0x0003);
  EXPECT_EQ(name, "LIBRARY_LASER,LIBRARY_LASER");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shell_test::CaptureFlags()[21], 1) << "the LPT device of Set Capture Print Queue";
}

// The answers the calls take apart: the path of a handle, the name of an
// object cut to 47 characters, and nothing at all from a refusal.
TEST_F(ShellClient, WhatTheCallsReadFromTheReplies) {
  platform::ShellBufferSpace space;
  std::string_view path = "stale";
  ASSERT_EQ(platform::ShellGetDirectoryPath(space, 20, &path), 0);  // T:
  EXPECT_EQ(path, "SYS:CLASSES");
  EXPECT_EQ(platform::ShellGetDirectoryPath(space, 99, &path), platform::kShellBadHandle);
  EXPECT_EQ(path, "");

  platform::BinderyObject object;
  ASSERT_EQ(platform::ShellGetBinderyObjectName(space, kLongNameQueue, &object), 0);
  EXPECT_EQ(object.name, kLongName.substr(0, 47));
  ASSERT_EQ(platform::ShellScanBinderyObject(space, 0xFFFFFFFFu, 0xFFFF, "Q*", &object), 0);
  EXPECT_EQ(object.id, kLongNameQueue);
  EXPECT_EQ(object.name, kLongName.substr(0, 47));
  object = {};
  EXPECT_EQ(platform::ShellGetBinderyObjectName(space, 0x0A0B0C0E, &object),
            platform::kShellNoSuchObject);
  EXPECT_EQ(object.name, "");
  EXPECT_EQ(object.id, 0u);

  // The replies' fields where the shell's table puts them: the server's
  // versions, connections (250 supported, 1 in use) and volumes, and an
  // existing printer's status with its number as the target.
  platform::ServerVersion server{7, 7};
  ASSERT_EQ(platform::ShellGetServerInformation(space, &server), 0);
  EXPECT_EQ(platform::LengthWord(space.reply), 128);
  EXPECT_EQ(Bytes(space.reply + 2, space.reply + 12), Join(Text("CLASSROOM"), {0}));
  EXPECT_EQ(Bytes(space.reply + 50, space.reply + 58), (Bytes{3, 11, 0, 250, 0, 1, 0, 1}));
  ASSERT_EQ(platform::ShellGetPrinterStatus(space, 3), 0);
  EXPECT_EQ(Bytes(space.reply, space.reply + 6), (Bytes{4, 0, 0, 0, 0, 3}));
  server = {7, 7};
  platform::ShellFailService(0xE3, 0x11, platform::kShellStateFailure);
  EXPECT_EQ(platform::ShellGetServerInformation(space, &server), platform::kShellStateFailure);
  EXPECT_EQ(server.version, 7);
}

// The capture flags: a Get clears the block first, so a refused one reads
// zeros and never the bytes of an earlier answer; the server printer is
// changed alone in the 26 bytes written back, and never written back from
// flags the shell did not give.
TEST_F(ShellClient, CaptureFlagsAndTheServerPrinter) {
  platform::CaptureFlagsBlock pattern{};
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0x40 + i);
  ASSERT_EQ(platform::ShellSetCaptureFlags(pattern, 63), 0);
  platform::CaptureFlagsBlock block{};
  ASSERT_EQ(platform::ShellGetCaptureFlags(&block, 63), 0);
  EXPECT_EQ(block, pattern);
  EXPECT_EQ(block.server_printer(), 0x43);
  EXPECT_EQ(block.lpt_device(), 0x40 + 21);
  EXPECT_EQ(block.queue_flag(), 0x40 + 55);
  EXPECT_EQ(block.queue_id(), 0x797A7B7Cu);
  ASSERT_EQ(platform::ShellGetCaptureFlags(&block, 4), 0);
  EXPECT_EQ(block[3], 0x43);
  EXPECT_EQ(block[4], 0) << "only the bytes asked for";

  const std::vector<ShellRequestRecord> made =
      Recorded([] { EXPECT_EQ(platform::ShellSetCaptureServerPrinter(3), 0); });
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].in.ax, 0xB800);
  EXPECT_EQ(made[0].in.cx, 26);
  EXPECT_EQ(made[1].in.ax, 0xB801);
  EXPECT_EQ(made[1].in.cx, 26);
  Bytes written(pattern.begin(), pattern.begin() + 26);
  written[3] = 3;
  EXPECT_EQ(made[1].request, written);

  block.fill(0xEE);
  platform::ShellFailService(0xB8, 0x00, platform::kShellStateFailure);
  EXPECT_EQ(platform::ShellGetCaptureFlags(&block, 63), platform::kShellStateFailure);
  EXPECT_EQ(block, platform::CaptureFlagsBlock{}) << "nothing stale";
  const std::vector<ShellRequestRecord> refused = Recorded(
      [] { EXPECT_EQ(platform::ShellSetCaptureServerPrinter(1), platform::kShellStateFailure); });
  EXPECT_EQ(refused.size(), 1u) << "no flags written back that the shell did not give";
  platform::ShellClearFaults();
  platform::ShellFailService(0xB8, 0x01, platform::kShellBadRequest);
  EXPECT_EQ(platform::ShellSetCaptureServerPrinter(1), platform::kShellBadRequest);
  platform::ShellClearFaults();
  ASSERT_EQ(platform::ShellGetCaptureFlags(&block, 63), 0);
  EXPECT_EQ(block[3], 3) << "the refusals changed nothing";

  block.set_queue_id(0x01020304);
  EXPECT_EQ(Bytes(block.begin() + 57, block.begin() + 61), (Bytes{1, 2, 3, 4}));
}

// What no request can carry is refused before anything is sent: a path
// longer than the request buffer holds after its fields, a search name
// that is empty or longer than the name field.
TEST_F(ShellClient, WhatNoRequestCanCarryIsNeverSent) {
  platform::ShellBufferSpace space;
  uint8_t handle = 7;
  const std::string fits = "SYS:" + std::string(251 - 4, 'A');
  std::vector<ShellRequestRecord> made = Recorded([&] {
    EXPECT_EQ(platform::ShellAllocatePermanentHandle(space, 'S', fits, &handle),
              platform::kShellInvalidPath);
  });
  ASSERT_EQ(made.size(), 1u) << "251 characters fit";
  EXPECT_EQ(made[0].request.size(), 2u + 4 + 251);
  EXPECT_EQ(handle, 0);
  made = Recorded([&] {
    EXPECT_EQ(platform::ShellAllocatePermanentHandle(space, 'S', fits + "A", &handle),
              platform::kShellInvalidPath);
  });
  EXPECT_TRUE(made.empty());
  platform::BinderyObject object;
  made = Recorded([&] {
    EXPECT_EQ(platform::ShellScanBinderyObject(space, 0xFFFFFFFFu, 0xFFFF, "", &object),
              platform::kShellBadRequest);
    EXPECT_EQ(
        platform::ShellScanBinderyObject(space, 0xFFFFFFFFu, 0xFFFF, std::string(49, 'Q'), &object),
        platform::kShellBadRequest);
    EXPECT_EQ(platform::ShellScanBinderyObject(space, 0xFFFFFFFFu, 0xFFFF, kLongName, &object), 0);
  });
  EXPECT_EQ(made.size(), 1u) << "48 characters fit";
  EXPECT_EQ(object.id, kLongNameQueue);
}

}  // namespace
