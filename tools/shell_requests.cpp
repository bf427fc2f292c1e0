/*
 * Wraps the shell client's calls so that the tool gets plain strings and numbers together with the
 * completion code. Most functions create their own buffer space for a single request and copy the
 * answer out before it goes away, so they share no state here. CompletionText turns a code into
 * words and, for two of the codes, asks the client about its last failure, so it belongs directly
 * after the request that failed.
 */
#include "tools/shell_requests.h"

#include <string_view>

#include "platform/shell/shell_client.h"

namespace netshell {

using platform::kShellOk;

uint8_t DriveHandle(char letter) {
  // Only capitals are accepted, so a caller converts first. Drives are numbered from 0: 'C' asks
  // for drive 2.
  if (letter < 'A' || letter > 'Z') return 0;
  return platform::ShellGetDirectoryHandle(static_cast<uint8_t>(letter - 'A'));
}

uint8_t HandlePath(uint8_t handle, std::string* path) {
  platform::ShellBufferSpace buffers;
  std::string_view reply;
  const uint8_t code = platform::ShellGetDirectoryPath(buffers, handle, &reply);
  // reply is only a view, so it is copied while buffers still exists. *path is overwritten
  // whatever the code, so the code decides whether it counts.
  path->assign(reply);
  return code;
}

uint8_t MapDrive(char letter, const std::string& path, uint8_t* handle) {
  platform::ShellBufferSpace buffers;
  return platform::ShellAllocatePermanentHandle(buffers, letter, path, handle);
}

uint8_t UnmapDrive(uint8_t handle) {
  platform::ShellBufferSpace buffers;
  return platform::ShellDeallocateHandle(buffers, handle);
}

uint8_t SetCaptureQueue(uint32_t queue_id) {
  platform::CaptureFlagsBlock flags{};
  const uint8_t code = platform::ShellGetCaptureFlags(&flags, platform::kCaptureFlagsBytes);
  // Without the flags there is no LPT device to name in the second request, so it is not made.
  if (code != kShellOk) return code;
  const uint8_t connection = platform::ShellGetDefaultConnection();
  return platform::ShellSetCapturePrintQueue(flags.lpt_device(), connection, queue_id);
}

uint8_t PrinterStatus(uint8_t printer) {
  platform::ShellBufferSpace buffers;
  return platform::ShellGetPrinterStatus(buffers, printer);
}

uint8_t ObjectName(uint32_t id, std::string* name, uint16_t* type) {
  platform::ShellBufferSpace buffers;
  platform::BinderyObject object;
  const uint8_t code = platform::ShellGetBinderyObjectName(buffers, id, &object);
  // Both outputs are set on failure too; look at the code before using them.
  name->assign(object.name);
  *type = object.type;
  return code;
}

uint8_t FindQueueByName(const std::string& name, uint32_t* id, std::string* found_name) {
  *id = 0;
  found_name->clear();
  // An empty, overlong or wildcard name is answered without a request: a scan with "*" or "?"
  // could return a queue of another name.
  if (name.empty() || name.size() > platform::kBinderyNameChars ||
      name.find_first_of("*?") != std::string::npos)
    return platform::kShellNoSuchObject;
  platform::ShellBufferSpace buffers;
  platform::BinderyObject object;
  const uint8_t code =
      platform::ShellScanBinderyObject(buffers, platform::ScanObjectLayout::kFromTheStart,
                                       platform::kPrintQueueObjectType, name, &object);
  // *id stays 0 and *found_name empty, as set at the start.
  if (code != kShellOk) return code;
  *id = object.id;
  found_name->assign(object.name);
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
    case platform::kShellStateFailure: {
      // The detail is added only if the client has one, so the message does not end in a bare
      // colon.
      std::string message;
      platform::ShellLastStateStatus(&message);
      return "the shell's state cannot be read or written" +
             (message.empty() ? std::string() : ": " + message);
    }
    case platform::kShellPrintSystemFailure:
      return "the print system refused or cannot be reached: " + platform::ShellLastPrintError();
    default:
      // A code without a text of its own is shown as its decimal number.
      return "completion code " + std::to_string(code);
  }
}

}  // namespace netshell
