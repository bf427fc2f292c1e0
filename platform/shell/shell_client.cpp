// Each request loads the registers and buffers exactly as the shell expects
// them (shell_layout.h): length words low byte first, IDs and types most
// significant byte first, and the queue ID of Set Capture Print Queue with
// the bytes of each word exchanged in BX:CX.
#include "platform/shell/shell_client.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The first steps of every buffered request: both buffers cleared whole,
// the reply's room set, the request's length word and subfunction written.
// The service's fields follow from kRequestSubfunction + 1 on.
uint8_t* Prepare(ShellBuffers buffers, uint16_t request_length, uint8_t subfunction,
                 uint16_t reply_room = kShellBufferRoom) {
  std::fill(buffers.request.begin(), buffers.request.end(), uint8_t{0});
  std::fill(buffers.reply.begin(), buffers.reply.end(), uint8_t{0});
  SetLengthWord(buffers.reply.data(), reply_room);
  SetLengthWord(buffers.request.data(), request_length);
  buffers.request[kRequestSubfunction] = subfunction;
  return buffers.request.data();
}

// DS:SI the request and ES:DI the reply, AH the family, AL 0.
uint8_t Send(ShellBuffers buffers, uint8_t ah) {
  ShellRegisters regs;
  regs.set_ah(ah);
  regs.set_al(0);
  ShellInterrupt(regs, buffers.request.data(), buffers.reply.data());
  return regs.al();
}

// A request with registers only: AL comes back.
uint8_t RegistersOnly(uint16_t ax, uint16_t dx, ShellRegisters* out = nullptr) {
  ShellRegisters regs;
  regs.ax = ax;
  regs.dx = dx;
  ShellInterrupt(regs, nullptr, nullptr);
  if (out != nullptr) *out = regs;
  return regs.al();
}

// A request of the file server whose one field is an object's ID, at the
// place id_at of the request.
uint8_t ObjectIdRequest(ShellBuffers buffers, uint16_t request_length, uint8_t subfunction,
                        size_t id_at, uint32_t id) {
  PutBigEndian32(Prepare(buffers, request_length, subfunction) + id_at, id);
  return Send(buffers, kServerServicesAh);
}

// The object a Get Bindery Object Name or Scan Bindery Object reply
// describes; its name ends at its NUL, or after 47 of the field's 48 bytes.
void ReadObject(const uint8_t* reply, BinderyObject* object) {
  using Layout = ObjectNameLayout;
  object->id = GetBigEndian32(reply + Layout::kReplyObjectId);
  object->type = GetBigEndian16(reply + Layout::kReplyObjectType);
  const auto* name = reinterpret_cast<const char*>(reply + Layout::kReplyName);
  size_t length = 0;
  while (length < kBinderyNameChars && name[length] != '\0') ++length;
  object->name = std::string_view(name, length);
}

}  // namespace

uint8_t ShellGetDirectoryHandle(uint8_t drive) {
  return RegistersOnly(kGetDirectoryHandleAx, drive);
}

uint8_t ShellGetDirectoryPath(ShellBuffers buffers, uint8_t handle, std::string_view* path) {
  using Layout = DirectoryPathLayout;
  Prepare(buffers, Layout::kRequestLength, Layout::kSubfunction)[Layout::kHandle] = handle;
  const uint8_t code = Send(buffers, kDirectoryServicesAh);
  *path = {};
  if (code != kShellOk) return code;
  // The path follows its length byte; never more than the reply holds.
  const size_t length =
      std::min<size_t>(buffers.reply[Layout::kReplyPathLength], kShellBufferRoom - 1u);
  *path = std::string_view(reinterpret_cast<const char*>(buffers.reply.data() + Layout::kReplyPath),
                           length);
  return code;
}

uint8_t ShellAllocatePermanentHandle(ShellBuffers buffers, char letter, std::string_view path,
                                     uint8_t* handle) {
  using Layout = AllocateHandleLayout;
  *handle = 0;
  if (path.size() > kShellBufferBytes - Layout::kPath) return kShellInvalidPath;
  uint8_t* request =
      Prepare(buffers, static_cast<uint16_t>(Layout::kRequestFixedLength + path.size()),
              Layout::kSubfunction, Layout::kReplyRoom);
  request[Layout::kSourceHandle] = 0;  // the path names its volume
  request[Layout::kDriveLetter] = static_cast<uint8_t>(letter);
  request[Layout::kPathLength] = static_cast<uint8_t>(path.size());
  std::memcpy(request + Layout::kPath, path.data(), path.size());
  const uint8_t code = Send(buffers, kDirectoryServicesAh);
  if (code == kShellOk) *handle = buffers.reply[Layout::kReplyHandle];
  return code;
}

uint8_t ShellDeallocateHandle(ShellBuffers buffers, uint8_t handle) {
  using Layout = DeallocateHandleLayout;
  Prepare(buffers, Layout::kRequestLength, Layout::kSubfunction,
          Layout::kReplyRoom)[Layout::kHandle] = handle;
  return Send(buffers, kDirectoryServicesAh);
}

uint8_t ShellGetDefaultConnection() { return RegistersOnly(kGetDefaultConnectionAx, 0); }

uint8_t ShellGetCaptureStatus(bool* captured) {
  ShellRegisters regs;
  const uint8_t code = RegistersOnly(kGetCaptureStatusAx, 0, &regs);
  *captured = regs.ah() == kCapturedAh;
  return code;
}

uint8_t ShellStartCapture() {
  return RegistersOnly(static_cast<uint16_t>(kCaptureServicesAh << 8), kStartCaptureDl);
}

uint8_t ShellEndCapture() {
  return RegistersOnly(static_cast<uint16_t>(kCaptureServicesAh << 8), kEndCaptureDl);
}

uint8_t ShellGetCaptureFlags(CaptureFlagsBlock* block, uint16_t bytes_wanted) {
  block->fill(0);
  ShellRegisters regs;
  regs.ax = kGetCaptureFlagsAx;
  regs.cx = std::min<uint16_t>(bytes_wanted, kCaptureFlagsBytes);
  ShellInterrupt(regs, nullptr, block->data());
  return regs.al();
}

uint8_t ShellSetCaptureFlags(const CaptureFlagsBlock& block, uint16_t bytes_given) {
  // The shell only reads the block: its copy keeps the caller's const.
  CaptureFlagsBlock copy = block;
  ShellRegisters regs;
  regs.ax = kSetCaptureFlagsAx;
  regs.cx = std::min<uint16_t>(bytes_given, kCaptureFlagsBytes);
  ShellInterrupt(regs, nullptr, copy.data());
  return regs.al();
}

uint8_t ShellSetCapturePrintQueue(uint8_t lpt_device, uint8_t connection, uint32_t queue_id) {
  ShellRegisters regs;
  regs.ax = kSetCapturePrintQueueAx;
  regs.set_dh(lpt_device);
  regs.set_dl(connection);
  regs.set_queue_id(queue_id);
  ShellInterrupt(regs, nullptr, nullptr);
  return regs.al();
}

uint8_t ShellSetCaptureServerPrinter(uint8_t printer) {
  CaptureFlagsBlock flags{};
  const uint8_t code = ShellGetCaptureFlags(&flags, kCapturePrinterBytes);
  if (code != kShellOk) return code;
  flags.set_server_printer(printer);
  return ShellSetCaptureFlags(flags, kCapturePrinterBytes);
}

uint8_t ShellGetPrinterStatus(ShellBuffers buffers, uint8_t printer) {
  using Layout = PrinterStatusLayout;
  Prepare(buffers, Layout::kRequestLength, Layout::kSubfunction)[Layout::kPrinter] = printer;
  return Send(buffers, kPrinterServicesAh);
}

uint8_t ShellGetServerInformation(ShellBuffers buffers, ServerVersion* server) {
  using Layout = ServerInformationLayout;
  Prepare(buffers, Layout::kRequestLength, Layout::kSubfunction);
  const uint8_t code = Send(buffers, kServerServicesAh);
  if (code != kShellOk) return code;
  server->version = buffers.reply[Layout::kReplyVersion];
  server->subversion = buffers.reply[Layout::kReplySubversion];
  return code;
}

uint8_t ShellGetBinderyObjectName(ShellBuffers buffers, uint32_t object_id, BinderyObject* object) {
  using Layout = ObjectNameLayout;
  const uint8_t code = ObjectIdRequest(buffers, Layout::kRequestLength, Layout::kSubfunction,
                                       Layout::kObjectId, object_id);
  if (code == kShellOk) ReadObject(buffers.reply.data(), object);
  return code;
}

uint8_t ShellScanBinderyObject(ShellBuffers buffers, uint32_t last_id, uint16_t type,
                               std::string_view search_name, BinderyObject* object) {
  using Layout = ScanObjectLayout;
  if (search_name.empty() || search_name.size() > kBinderyNameBytes) return kShellBadRequest;
  uint8_t* request =
      Prepare(buffers, static_cast<uint16_t>(Layout::kRequestFixedLength + search_name.size()),
              Layout::kSubfunction);
  PutBigEndian32(request + Layout::kLastObjectId, last_id);
  PutBigEndian16(request + Layout::kObjectType, type);
  request[Layout::kNameLength] = static_cast<uint8_t>(search_name.size());
  std::memcpy(request + Layout::kName, search_name.data(), search_name.size());
  const uint8_t code = Send(buffers, kServerServicesAh);
  if (code == kShellOk) ReadObject(buffers.reply.data(), object);
  return code;
}

uint8_t ShellReadQueueStatus(ShellBuffers buffers, uint32_t queue_id, uint8_t* status) {
  using Layout = QueueStatusLayout;
  const uint8_t code = ObjectIdRequest(buffers, Layout::kRequestLength, Layout::kSubfunction,
                                       Layout::kQueueId, queue_id);
  if (code == kShellOk) *status = buffers.reply[Layout::kReplyStatus];
  return code;
}

}  // namespace platform
