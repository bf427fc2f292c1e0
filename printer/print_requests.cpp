// Each request loads the registers and buffers exactly as the shell expects
// them: length words low byte first, IDs most significant byte first, and
// the queue ID of Set Capture Print Queue with the bytes of each word
// exchanged in BX:CX.
#include "printer/print_requests.h"

#include <cstring>

#include "platform/shell/network_shell.h"

uint8_t RequestBuffer[kRequestBufferBytes];
uint8_t ReplyBuffer[kRequestBufferBytes];
uint8_t CaptureFlags[kCaptureFlagsBytes];

namespace {

using platform::ShellRegisters;

void SetLengthWord(uint8_t* buffer, uint16_t length) {
  buffer[0] = static_cast<uint8_t>(length & 0xFF);
  buffer[1] = static_cast<uint8_t>(length >> 8);
}

// Steps 1 and 2 of every buffered request: both buffers cleared, the reply's
// room set, the request's length word and subfunction written.
void PrepareBuffers(uint16_t request_length, uint8_t subfunction) {
  std::memset(RequestBuffer, 0, sizeof RequestBuffer);
  std::memset(ReplyBuffer, 0, sizeof ReplyBuffer);
  SetLengthWord(ReplyBuffer, kReplyRoom);
  SetLengthWord(RequestBuffer, request_length);
  RequestBuffer[2] = subfunction;
}

// A bindery object's ID (a queue's too) after the subfunction, high byte
// first as the bindery requests carry it.
void PutRequestId(uint32_t id) {
  for (int i = 0; i < 4; ++i) RequestBuffer[3 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
}

uint8_t BufferedRequest(uint8_t ah) {
  ShellRegisters regs;
  regs.set_ah(ah);
  regs.set_al(0);
  platform::ShellInterrupt(regs, RequestBuffer, ReplyBuffer);
  return regs.al();
}

// The shell's completion code (the readers of single bytes look at none).
uint8_t GetCaptureFlags(uint16_t bytes_wanted) {
  std::memset(CaptureFlags, 0, sizeof CaptureFlags);
  ShellRegisters regs;
  regs.ax = 0xB800;
  regs.cx = bytes_wanted;
  platform::ShellInterrupt(regs, nullptr, CaptureFlags);
  return regs.al();
}

uint8_t CaptureRequest(uint8_t dl) {
  ShellRegisters regs;
  regs.set_ah(0xDF);
  regs.set_dl(dl);
  platform::ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

}  // namespace

bool GetCaptureStatus() {
  bool captured = false;
  GetCaptureStatusCode(&captured);
  return captured;
}

uint8_t GetCaptureStatusCode(bool* captured) {
  ShellRegisters regs;
  regs.ax = 0xF003;
  platform::ShellInterrupt(regs, nullptr, nullptr);
  *captured = regs.ah() == 0xFF;
  return regs.al();
}

uint8_t GetDefaultConnection() {
  ShellRegisters regs;
  regs.ax = 0xF002;
  platform::ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

bool StartCapture() { return CaptureRequest(0x00) == 0; }
bool EndCapture() { return CaptureRequest(0x01) == 0; }

bool GetPrinterStatus(uint8_t number) {
  PrepareBuffers(2, 0x06);
  RequestBuffer[3] = number;
  return BufferedRequest(0xE0) == 0;
}

ServerInfo GetServerInfo() {
  PrepareBuffers(1, 0x11);
  ServerInfo info;
  if (BufferedRequest(0xE3) != 0) return info;
  info.ok = true;
  info.version = ReplyBuffer[50];
  info.subversion = ReplyBuffer[51];
  return info;
}

bool GetObjectName(uint32_t object_id, char* name) {
  PrepareBuffers(7, 0x36);
  PutRequestId(object_id);
  if (BufferedRequest(0xE3) != 0) return false;
  // The name field holds 48 bytes; a full one has no NUL and is cut to 47.
  const char* field = reinterpret_cast<const char*>(ReplyBuffer + 8);
  size_t length = 0;
  while (length < kObjectNameChars && field[length] != '\0') ++length;
  std::memcpy(name, field, length);
  name[length] = '\0';
  return true;
}

bool QueueRejectsJobs(uint32_t queue_id) {
  PrepareBuffers(5, 0x66);
  PutRequestId(queue_id);
  if (BufferedRequest(0xE3) != 0) return false;
  return (ReplyBuffer[6] & platform::kQueueNoNewJobs) != 0;
}

uint8_t GetCaptureServerPrinter() {
  GetCaptureFlags(4);
  return CaptureFlags[3];
}

uint32_t GetCaptureQueueId() {
  GetCaptureFlags(63);
  return (static_cast<uint32_t>(CaptureFlags[57]) << 24) |
         (static_cast<uint32_t>(CaptureFlags[58]) << 16) |
         (static_cast<uint32_t>(CaptureFlags[59]) << 8) | CaptureFlags[60];
}

uint8_t GetCaptureQueueFlag() {
  GetCaptureFlags(63);
  return CaptureFlags[55];
}

uint8_t GetCaptureLptDevice() {
  GetCaptureFlags(26);
  return CaptureFlags[21];
}

bool SetCapturePrinter(uint8_t number) {
  // Flags the shell did not give are never written back: the zeros in
  // their place would take the capture's LPT port and settings with them.
  if (GetCaptureFlags(26) != 0) return false;
  CaptureFlags[3] = number;
  ShellRegisters regs;
  regs.ax = 0xB801;
  regs.cx = 26;
  platform::ShellInterrupt(regs, nullptr, CaptureFlags);
  return regs.al() == 0;
}

bool SelectCaptureQueue(uint32_t queue_id) {
  const uint8_t lpt_device = GetCaptureLptDevice();
  const uint8_t connection = GetDefaultConnection();
  ShellRegisters regs;
  regs.ax = 0xB806;
  regs.set_dh(lpt_device);
  regs.set_dl(connection);
  regs.set_queue_id(queue_id);
  platform::ShellInterrupt(regs, nullptr, nullptr);
  return regs.al() == 0;
}
