// The network shell's services on arbitrary registers and request bytes. The
// request is copied into a heap block of exactly the size its length word
// claims (or the bytes given, when fewer), and the reply into a block of
// exactly the room its length word gives, so the address sanitizer catches
// any read or write past either buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/pc/machine_parts.h"
#include "platform/shell/network_shell.h"

namespace {

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

const platform::WorkstationSettings& FuzzSettings() {
  static const platform::WorkstationSettings settings = [] {
    platform::WorkstationSettings s;
    s.server.volumes = {{"SYS", "."}};  // the working folder; only read
    s.server.queues = {{0x01020304, 0x0003, "LIBRARY_LASER"}, {7, 0x0003, std::string(48, 'Q')}};
    platform::DriveSetting h;
    h.letter = 'H';
    h.network = true;
    h.volume = "SYS";
    s.drives = {h};
    return s;  // no state file: the state stays in memory
  }();
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Registers (8 bytes), reply room (2 bytes), then the request buffer.
  if (size < 12) return 0;
  platform::ShellReset(FuzzSettings());
  platform::ShellRegisters regs;
  regs.ax = Word(data);
  regs.bx = Word(data + 2);
  regs.cx = Word(data + 4);
  regs.dx = Word(data + 6);
  const uint16_t room = static_cast<uint16_t>(Word(data + 8) % 600);
  const uint8_t* request_bytes = data + 10;
  const size_t request_size = size - 10;

  // The caller's request holds its length word and as many bytes as it
  // says; the bytes past what the input gives are zero.
  const size_t claimed = 2u + Word(request_bytes);
  std::vector<uint8_t> request(claimed, 0);
  std::memcpy(request.data(), request_bytes, request_size < claimed ? request_size : claimed);

  // The B800h/B801h block is 63 bytes long, whatever CX asks for.
  const bool flags_block = regs.ax == 0xB800 || regs.ax == 0xB801;
  std::vector<uint8_t> reply(flags_block ? 63 : 2u + room, 0);
  if (!flags_block) {
    reply[0] = static_cast<uint8_t>(room & 0xFF);
    reply[1] = static_cast<uint8_t>(room >> 8);
  }
  platform::ShellInterrupt(regs, request.data(), reply.data());
  return 0;
}
