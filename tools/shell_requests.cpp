/*
 * Sends requests to the network shell through ShellInterrupt and brings back the answers. Short
 * requests travel in the registers alone; those that carry names, paths or IDs are put together
 * byte by byte in a Buffers object, whose Call adds the length and sends it; the capture flags use
 * a block of their own. Nothing is kept here between calls: drive mappings and capture settings
 * live behind the interrupt. Buffered replies are read only after a success code, and
 * CompletionText turns codes into messages.
 */
#include "tools/shell_requests.h"

#include <cstring>

#include "platform/shell/network_shell.h"

namespace netshell {
namespace {

constexpr uint16_t kReplyRoom = 255;  // every buffered reply gets this much room
using platform::kCaptureLptDevice;
using platform::kCaptureServerPrinter;
constexpr uint16_t kSetPrinterBytes = 26;
constexpr uint16_t kPrintQueueType = 0x0003;

// A request and its reply: 2 + 255 bytes each, cleared, the reply's length
// word claiming its room.
struct Buffers {
  uint8_t request[2 + kReplyRoom] = {};
  uint8_t reply[2 + kReplyRoom] = {};
  uint16_t used = 0;  // request bytes after the length word

  Buffers() {
    reply[0] = static_cast<uint8_t>(kReplyRoom & 0xFF);
    reply[1] = static_cast<uint8_t>(kReplyRoom >> 8);
  }
  // Bytes beyond the 255 of room are dropped silently and used stops there; MapDrive compares used
  // with the expected count to notice it.
  void Put(uint8_t byte) {
    if (used < kReplyRoom) request[2 + used++] = byte;
  }
  void PutBigEndian32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) Put(static_cast<uint8_t>(value >> shift));
  }
  // The length word is written here because used is final only now. It goes low byte first, unlike
  // the IDs of PutBigEndian32. used is not reset, so a Buffers object serves one request.
  uint8_t Call(uint8_t ah) {
    request[0] = static_cast<uint8_t>(used & 0xFF);
    request[1] = static_cast<uint8_t>(used >> 8);
    platform::ShellRegisters regs;
    regs.ax = static_cast<uint16_t>(ah << 8);
    platform::ShellInterrupt(regs, request, reply);
    return regs.al();
  }
  uint16_t ReplyLength() const { return static_cast<uint16_t>(reply[0] | (reply[1] << 8)); }
  // at counts from the start of the buffer, length word included, so the first data byte is at 2.
  uint32_t ReplyBigEndian32(size_t at) const {
    return (uint32_t{reply[at]} << 24) | (uint32_t{reply[at + 1]} << 16) |
           (uint32_t{reply[at + 2]} << 8) | reply[at + 3];
  }
  // A NUL-padded name of the reply, at most max_chars taken.
  std::string ReplyName(size_t at, size_t max_chars) const {
    std::string name;
    for (size_t i = 0; i < max_chars && at + i < sizeof reply && reply[at + i] != 0; ++i)
      name += static_cast<char>(reply[at + i]);
    return name;
  }
};

// For requests without buffers. out receives all registers after the call, for answers outside al,
// such as the one CaptureStatus finds in ah.
uint8_t SimpleCall(uint16_t ax, uint16_t dx, platform::ShellRegisters* out = nullptr) {
  platform::ShellRegisters regs;
  regs.ax = ax;
  regs.dx = dx;
  platform::ShellInterrupt(regs, nullptr, nullptr);
  if (out != nullptr) *out = regs;
  return regs.al();
}

uint8_t GetFlags(uint8_t* block, uint16_t count) {
  platform::ShellRegisters regs;
  regs.ax = 0xB800;
  regs.cx = count;
  platform::ShellInterrupt(regs, nullptr, block);
  return regs.al();
}

}  // namespace

uint8_t DriveHandle(char letter) {
  if (letter < 'A' || letter > 'Z') return 0;
  // For this request al is the handle itself and no completion code. The drive goes in as a
  // number: A is 0, C is 2.
  return SimpleCall(0xE900, static_cast<uint16_t>(letter - 'A'));
}

uint8_t HandlePath(uint8_t handle, std::string* path) {
  Buffers buffers;
  buffers.Put(0x01);
  buffers.Put(handle);
  const uint8_t code = buffers.Call(0xE2);
  path->clear();
  if (code != platform::kShellOk) return code;
  // Never more than the reply holds after the length byte.
  size_t length = buffers.reply[2];
  if (length > kReplyRoom - 1u) length = kReplyRoom - 1u;
  path->assign(reinterpret_cast<const char*>(buffers.reply + 3), length);
  return code;
}

uint8_t MapDrive(char letter, const std::string& path, uint8_t* handle) {
  *handle = 0;
  if (path.size() > platform::kMaxShellPathChars) return platform::kShellInvalidPath;
  Buffers buffers;
  buffers.Put(0x12);
  buffers.Put(0);  // no source handle: the path names its volume
  buffers.Put(static_cast<uint8_t>(letter));
  buffers.Put(static_cast<uint8_t>(path.size()));
  for (char c : path) buffers.Put(static_cast<uint8_t>(c));
  // Four bytes stand before the path, so one of 10 characters must give 14. A smaller count means
  // that Put dropped the end, and a shortened path could name another directory.
  if (buffers.used != 4 + path.size()) return platform::kShellInvalidPath;
  const uint8_t code = buffers.Call(0xE2);
  if (code == platform::kShellOk) *handle = buffers.reply[2];
  return code;
}

uint8_t UnmapDrive(uint8_t handle) {
  Buffers buffers;
  buffers.Put(0x14);
  buffers.Put(handle);
  return buffers.Call(0xE2);
}

uint8_t CaptureStatus(bool* captured) {
  platform::ShellRegisters regs;
  const uint8_t code = SimpleCall(0xF003, 0, &regs);
  *captured = regs.ah() == 0xFF;
  return code;
}

uint8_t CaptureFlags(uint8_t* block63) { return GetFlags(block63, kLptCaptureFlagsBytes); }

uint8_t SetCapturePrinter(uint8_t printer) {
  // The flags are read, changed in one byte and written back at the same length, so the other
  // settings in those 26 bytes stay as they were. If reading fails nothing is written, as the
  // zeroed block would wipe them.
  uint8_t block[kSetPrinterBytes] = {};
  const uint8_t code = GetFlags(block, kSetPrinterBytes);
  if (code != platform::kShellOk) return code;
  block[kCaptureServerPrinter] = printer;
  platform::ShellRegisters regs;
  regs.ax = 0xB801;
  regs.cx = kSetPrinterBytes;
  platform::ShellInterrupt(regs, nullptr, block);
  return regs.al();
}

uint8_t SetCaptureQueue(uint32_t queue_id) {
  uint8_t block[kLptCaptureFlagsBytes] = {};
  // Read only for the LPT device, which goes into dh, with the answer to F002h in dl. That answer
  // is a connection number and no completion code, so it is not compared with kShellOk.
  const uint8_t code = GetFlags(block, kLptCaptureFlagsBytes);
  if (code != platform::kShellOk) return code;
  const uint8_t connection = SimpleCall(0xF002, 0);
  platform::ShellRegisters regs;
  regs.ax = 0xB806;
  regs.set_dh(block[kCaptureLptDevice]);
  regs.set_dl(connection);
  regs.set_queue_id(queue_id);
  platform::ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

uint8_t StartCapture() { return SimpleCall(0xDF00, 0x0000); }
uint8_t EndCapture() { return SimpleCall(0xDF00, 0x0001); }

uint8_t PrinterStatus(uint8_t printer) {
  Buffers buffers;
  buffers.Put(0x06);
  buffers.Put(printer);
  return buffers.Call(0xE0);
}

uint8_t ObjectName(uint32_t id, std::string* name, uint16_t* type) {
  Buffers buffers;
  buffers.Put(0x36);
  buffers.PutBigEndian32(id);
  const uint8_t code = buffers.Call(0xE3);
  name->clear();
  *type = 0;
  // Both results were cleared above, so a failure leaves no old values behind. In the reply the
  // type stands at 6 and 7, high byte first, so 00 03 is 3, and the name starts at 8.
  if (code != platform::kShellOk) return code;
  *type = static_cast<uint16_t>((buffers.reply[6] << 8) | buffers.reply[7]);
  *name = buffers.ReplyName(8, 47);
  return code;
}

uint8_t FindQueueByName(const std::string& name, uint32_t* id, std::string* found_name) {
  *id = 0;
  found_name->clear();
  // Turned down without asking the shell: * and ? would make the scan a pattern search, which
  // could find a queue of another name.
  if (name.empty() || name.size() > 47 || name.find_first_of("*?") != std::string::npos)
    return platform::kShellNoSuchObject;
  Buffers buffers;
  buffers.Put(0x37);
  buffers.PutBigEndian32(0xFFFFFFFFu);  // from the start
  buffers.Put(static_cast<uint8_t>(kPrintQueueType >> 8));
  buffers.Put(static_cast<uint8_t>(kPrintQueueType & 0xFF));
  buffers.Put(static_cast<uint8_t>(name.size()));
  for (char c : name) buffers.Put(static_cast<uint8_t>(c));
  const uint8_t code = buffers.Call(0xE3);
  if (code != platform::kShellOk) return code;
  *id = buffers.ReplyBigEndian32(2);
  *found_name = buffers.ReplyName(8, 47);
  return code;
}

std::string CompletionText(uint8_t code) {
  switch (code) {
    case platform::kShellOk:
      return "success";
    case platform::kShellNoSuchVolume:
      return "the volume does not exist";
    case platform::kShellBadHandle:
      return "no such directory handle";
    case platform::kShellInvalidPath:
      return "invalid path (outside the volume, no such folder, a bad name or too long)";
    case platform::kShellNoFreeHandle:
      return "no directory handle is free";
    case platform::kShellNoSuchPrinter:
      return "no such printer";
    case platform::kShellUnknownRequest:
      return "the shell does not know this request";
    case platform::kShellNoSuchObject:
      return "no such print queue";
    case platform::kShellBadConnection:
      return "wrong connection or LPT device";
    case platform::kShellBadRequest:
      return "the shell refused the request as malformed";
    // The platform is asked for the detail only now, so the text should be made before another
    // request goes out.
    case platform::kShellStateFailure: {
      std::string message;
      platform::ShellLastStateStatus(&message);
      return "the shell's state cannot be read or written" +
             (message.empty() ? std::string() : ": " + message);
    }
    case platform::kShellPrintSystemFailure:
      return "the print system refused or cannot be reached: " + platform::ShellLastPrintError();
    default:
      return "completion code " + std::to_string(code);
  }
}

}  // namespace netshell
