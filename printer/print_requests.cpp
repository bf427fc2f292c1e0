// Each operation is one request through the shell's client, or a few of
// them in a fixed order (SelectCaptureQueue asks for the LPT device, then
// the connection, then sets the queue).
#include "printer/print_requests.h"

#include <cstring>

#include "platform/shell/shell_client.h"

uint8_t RequestBuffer[kRequestBufferBytes];
uint8_t ReplyBuffer[kRequestBufferBytes];

namespace {

using platform::kShellOk;

platform::ShellBuffers Buffers() { return {RequestBuffer, ReplyBuffer}; }

// How much of the capture flags each reader asks for: through the byte it
// reads.
constexpr uint16_t kThroughServerPrinter = 4;
constexpr uint16_t kThroughLptDevice = platform::kCapturePrinterBytes;
constexpr uint16_t kWholeBlock = platform::kCaptureFlagsBytes;

platform::CaptureFlagsBlock CaptureFlags(uint16_t bytes_wanted) {
  platform::CaptureFlagsBlock flags{};
  // Get Default Capture Flags gives no status the program looks at.
  (void)platform::ShellGetCaptureFlags(&flags, bytes_wanted);
  return flags;
}

}  // namespace

bool GetCaptureStatus() {
  bool captured = false;
  GetCaptureStatusCode(&captured);
  return captured;
}

uint8_t GetCaptureStatusCode(bool* captured) { return platform::ShellGetCaptureStatus(captured); }

uint8_t GetDefaultConnection() { return platform::ShellGetDefaultConnection(); }

bool StartCapture() { return platform::ShellStartCapture() == kShellOk; }
bool EndCapture() { return platform::ShellEndCapture() == kShellOk; }

bool GetPrinterStatus(uint8_t number) {
  return platform::ShellGetPrinterStatus(Buffers(), number) == kShellOk;
}

ServerInfo GetServerInfo() {
  platform::ServerVersion server;
  ServerInfo info;
  if (platform::ShellGetServerInformation(Buffers(), &server) != kShellOk) return info;
  info.ok = true;
  info.version = server.version;
  info.subversion = server.subversion;
  return info;
}

bool GetObjectName(uint32_t object_id, char* name) {
  platform::BinderyObject object;
  if (platform::ShellGetBinderyObjectName(Buffers(), object_id, &object) != kShellOk) return false;
  std::memcpy(name, object.name.data(), object.name.size());
  name[object.name.size()] = '\0';
  return true;
}

bool QueueRejectsJobs(uint32_t queue_id) {
  uint8_t status = 0;
  if (platform::ShellReadQueueStatus(Buffers(), queue_id, &status) != kShellOk) return false;
  return (status & platform::kQueueNoNewJobs) != 0;
}

uint8_t GetCaptureServerPrinter() { return CaptureFlags(kThroughServerPrinter).server_printer(); }
uint32_t GetCaptureQueueId() { return CaptureFlags(kWholeBlock).queue_id(); }
uint8_t GetCaptureQueueFlag() { return CaptureFlags(kWholeBlock).queue_flag(); }
uint8_t GetCaptureLptDevice() { return CaptureFlags(kThroughLptDevice).lpt_device(); }

bool SetCapturePrinter(uint8_t number) {
  return platform::ShellSetCaptureServerPrinter(number) == kShellOk;
}

bool SelectCaptureQueue(uint32_t queue_id) {
  const uint8_t lpt_device = GetCaptureLptDevice();
  const uint8_t connection = GetDefaultConnection();
  return platform::ShellSetCapturePrintQueue(lpt_device, connection, queue_id) == kShellOk;
}
