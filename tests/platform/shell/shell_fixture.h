// A classroom file server in a temporary folder, and the shell requests the
// programs make, built byte by byte as they build them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/shell/network_shell.h"
#include "platform/terminal/headless.h"
#include "temp_tree.h"

namespace shell_test {

using platform::ShellInterrupt;
using platform::ShellRegisters;

// Four different bytes, so a swapped order shows: high byte first, the id travels as 01 02 03 04
// in a request and as BX 0x0201, CX 0x0403 in registers.
inline constexpr uint32_t kLaserQueue = 0x01020304;
inline constexpr uint32_t kLongNameQueue = 0x0A0B0C0D;
inline const std::string kLongName(48, 'Q');  // the full 48 bytes, no NUL

// Gives each test its own folder tree, settings and started shell. A test that edits settings
// afterwards must call Start() again for the change to reach the shell.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tree.root().empty());
    root = tree.root();
    const std::filesystem::path sys = root / "server" / "sys";
    std::filesystem::create_directories(sys / "CLASSES" / "CLASS1" / "SMITH___.__");
    std::filesystem::create_directories(sys / "CLASSES" / "CLASS1" / "Jones");
    std::filesystem::create_directories(root / "outside");
    std::filesystem::create_directories(root / "state");
    std::ofstream(sys / "CLASSES" / "NOTES.TXT") << "notes";
    // A folder inside the volume that really leads out of it, for the tests that such a path gives
    // no drive.
    std::filesystem::create_directory_symlink(root / "outside", sys / "CLASSES" / "OUT");

    settings.server.volumes = {{"SYS", sys.string()}};
    // Only printers 1 and 3 exist, which leaves 2 as the number a test can use for a missing
    // printer.
    for (bool& present : settings.server.printers) present = false;
    settings.server.printers[1] = true;
    settings.server.printers[3] = true;
    settings.server.queues = {{kLaserQueue, 0x0003, "LIBRARY_LASER"},
                              {kLongNameQueue, 0x0003, kLongName}};
    settings.server.connection_id = 1;
    settings.server.name = "CLASSROOM";
    settings.server.version = 3;
    settings.server.subversion = 11;
    // Only the folder is made above, not the file, so the first Start() finds no stored state.
    settings.server.state_path = StatePath();
    platform::DriveSetting h;
    h.letter = 'H';
    h.network = true;
    h.volume = "SYS";
    // T: shares H:'s volume but starts in CLASSES, so its directory path reads back as
    // SYS:CLASSES.
    platform::DriveSetting t = h;
    t.letter = 'T';
    t.volume_path = "CLASSES";
    settings.drives = {h, t};
    Start();
  }
  // Called again within a test, it stands for the next run of a program: what was stored at
  // StatePath() is read anew.
  void Start() { platform::HeadlessStart({}, settings); }
  std::string StatePath() const { return (root / "state" / "shell.state").string(); }

  TempTree tree;
  std::filesystem::path root;  // tree.root()
  platform::WorkstationSettings settings;
};

// One buffered request: data after the length word, and the room the caller
// gives the reply. Bytes past the room are filled with a guard value that
// must survive the call.
struct Exchange {
  uint8_t request[1100] = {};
  uint8_t reply[300] = {};
  uint16_t room = 255;

  // An override puts a length word in the request that disagrees with the data. 0xFFFF means no
  // override, so that length itself cannot be sent.
  Exchange(const std::vector<uint8_t>& data, uint16_t reply_room,
           uint16_t length_word_override = 0xFFFF)
      : room(reply_room) {
    const auto length =
        length_word_override == 0xFFFF ? static_cast<uint16_t>(data.size()) : length_word_override;
    request[0] = static_cast<uint8_t>(length & 0xFF);
    request[1] = static_cast<uint8_t>(length >> 8);
    std::memcpy(request + 2, data.data(), std::min(data.size(), sizeof request - 2));
    // The order matters: the guard covers the whole reply first, then the room is cleared and the
    // length word written over it. With a room of 10, bytes 2-11 are zero and 12-299 keep 0xA5.
    // The room may be at most 298.
    std::memset(reply, 0xA5, sizeof reply);
    std::memset(reply + 2, 0, room);
    reply[0] = static_cast<uint8_t>(room & 0xFF);
    reply[1] = static_cast<uint8_t>(room >> 8);
  }
  bool GuardIntact() const {
    for (size_t i = 2u + room; i < sizeof reply; ++i)
      if (reply[i] != 0xA5) return false;
    return true;
  }
  // The service number goes in AH with AL zero, so 0xE2 is sent as AX 0xE200. The reply is not set
  // up again between calls; use a new Exchange for each request.
  uint8_t Call(uint8_t ah) {
    ShellRegisters regs;
    regs.ax = static_cast<uint16_t>(ah << 8);
    ShellInterrupt(regs, request, reply);
    return regs.al();
  }
};

// Function 0x12, source handle, drive letter, path length, path: "SYS:CLASSES" for S gives 12 00
// 53 0B and 11 characters, 15 bytes in all. The length has one byte, so a path may have at most
// 255 characters.
inline std::vector<uint8_t> AllocateRequest(char letter, const std::string& path,
                                            uint8_t source_handle = 0) {
  std::string bytes = {'\x12', static_cast<char>(source_handle), letter,
                       static_cast<char>(path.size())};
  bytes += path;
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Returns the completion code only; the new handle in the reply is dropped, and DriveHandle()
// fetches it.
inline uint8_t MapDrive(char letter, const std::string& path) {
  Exchange exchange(AllocateRequest(letter, path), 10);
  return exchange.Call(0xE2);
}

// Takes a capital letter, since the drive is counted from A = 0: 'H' gives 7. A drive without a
// handle gives 0.
inline uint8_t DriveHandle(char letter) {
  ShellRegisters regs;
  regs.ax = 0xE900;
  regs.dx = static_cast<uint16_t>(letter - 'A');
  ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

// Get Directory Path: the completion code, and the path when it is 0.
inline uint8_t DirectoryPath(uint8_t handle, std::string* path) {
  Exchange exchange({0x01, handle}, 255);
  const uint8_t code = exchange.Call(0xE2);
  // The reply's data starts with the path's length at byte 2 and its text at byte 3. On a refusal
  // *path keeps its old value.
  if (code == 0) path->assign(reinterpret_cast<const char*>(exchange.reply + 3), exchange.reply[2]);
  return code;
}

inline uint8_t Deallocate(uint8_t handle) {
  Exchange exchange({0x14, handle}, 0);
  return exchange.Call(0xE2);
}

inline uint8_t SimpleCall(uint16_t ax, uint16_t dx = 0) {
  ShellRegisters regs;
  regs.ax = ax;
  regs.dx = dx;
  ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

inline bool Captured() {
  ShellRegisters regs;
  regs.ax = 0xF003;
  ShellInterrupt(regs, nullptr, nullptr);
  return regs.ah() == 0xFF;
}

// Bytes past count stay zero, as the block is cleared first. count must not exceed the block's 63
// bytes.
inline std::vector<uint8_t> CaptureFlags(uint16_t count = 63) {
  std::vector<uint8_t> block(63, 0);
  ShellRegisters regs;
  regs.ax = 0xB800;
  regs.cx = count;
  ShellInterrupt(regs, nullptr, block.data());
  return block;
}

// The flags go in the reply argument, the same one CaptureFlags() reads them from; block must hold
// at least count bytes.
inline void SetCaptureFlags(std::vector<uint8_t> block, uint16_t count) {
  ShellRegisters regs;
  regs.ax = 0xB801;
  regs.cx = count;
  ShellInterrupt(regs, nullptr, block.data());
}

// Set Capture Print Queue the way the printer program loads the registers.
inline uint8_t SelectQueue(uint32_t id, uint8_t lpt = 0, uint8_t connection = 1) {
  ShellRegisters regs;
  regs.ax = 0xB806;
  regs.set_dh(lpt);
  regs.set_dl(connection);
  regs.set_queue_id(id);
  ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

// Read as binary, so CR LF and NUL bytes survive for exact comparison. A file that cannot be
// opened gives the same empty string as an empty one.
inline std::string ReadFile(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

}  // namespace shell_test
