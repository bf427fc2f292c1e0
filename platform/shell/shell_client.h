// The one client of the network shell's requests: a typed call for each
// request of each family (directory handles, the LPT capture and its flags,
// printers, the file server and its bindery), which loads the registers and
// lays the request out byte for byte as shell_layout.h names it, calls
// ShellInterrupt and hands back the shell's completion code (or, where the
// service answers with a number, that number). handout, prnsel and netshell
// make every request through it; their own operations, named after what
// they do for their users, call these.
//
// The buffered requests (AH = E0h, E2h, E3h) are built in buffers the caller
// gives (a program keeps its own where they must be, or a ShellBufferSpace
// for the one request): both are cleared whole before every request, the
// reply's length word set to the room the service is given (255, unless
// said otherwise), and the request's length word to the bytes the request
// carries. Names and paths handed back view the reply buffer: they last as
// long as it holds that reply.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/shell/network_shell.h"
#include "platform/shell/shell_layout.h"

namespace platform {

using ShellBuffer = std::span<uint8_t, kShellBufferBytes>;
struct ShellBuffers {
  ShellBuffer request;
  ShellBuffer reply;
};
// A request and reply buffer pair for a caller that keeps none of its own.
struct ShellBufferSpace {
  uint8_t request[kShellBufferBytes] = {};
  uint8_t reply[kShellBufferBytes] = {};
  // Only a named space: what a call hands back views its reply.
  operator ShellBuffers() & { return {request, reply}; }
};

// ---- directory handles and paths ----

// Get Directory Handle (AX = E900h) of a drive (A: = 0): the handle, 0 when
// the drive has none.
[[nodiscard]] uint8_t ShellGetDirectoryHandle(uint8_t drive);
// Get Directory Path of a handle: *path is "VOLUME:DIR\DIR" as the reply
// holds it (never more than the reply's room), empty on a refusal.
[[nodiscard]] uint8_t ShellGetDirectoryPath(ShellBuffers buffers, uint8_t handle,
                                            std::string_view* path);
// Allocate Permanent Directory Handle for a drive letter on a path that
// names its volume (source handle 0), with the reply room of 10; *handle is
// the handle given (0 on a refusal). A path longer than the request can
// carry (251 characters) is refused as an invalid path (9Ch) and not sent.
[[nodiscard]] uint8_t ShellAllocatePermanentHandle(ShellBuffers buffers, char letter,
                                                   std::string_view path, uint8_t* handle);
// Deallocate Directory Handle, with the reply room of 0.
[[nodiscard]] uint8_t ShellDeallocateHandle(ShellBuffers buffers, uint8_t handle);

// ---- the LPT capture and its flags ----

// Get Default Connection ID: the connection ID.
[[nodiscard]] uint8_t ShellGetDefaultConnection();
// Get LPT Capture Status: *captured when AH comes back FFh.
[[nodiscard]] uint8_t ShellGetCaptureStatus(bool* captured);
// Start LPT Capture and End LPT Capture.
[[nodiscard]] uint8_t ShellStartCapture();
[[nodiscard]] uint8_t ShellEndCapture();
// Get Default Capture Flags: the block is cleared, then the shell gives its
// first bytes_wanted bytes (at most the block's 63), so no byte of an
// earlier answer is ever read as this one's.
[[nodiscard]] uint8_t ShellGetCaptureFlags(CaptureFlagsBlock* block, uint16_t bytes_wanted);
// Set Default Capture Flags with the block's first bytes_given bytes.
[[nodiscard]] uint8_t ShellSetCaptureFlags(const CaptureFlagsBlock& block, uint16_t bytes_given);
// Set Capture Print Queue: DH the LPT device, DL the connection, the queue
// ID in BX:CX as the registers carry it (ShellRegisters::set_queue_id).
[[nodiscard]] uint8_t ShellSetCapturePrintQueue(uint8_t lpt_device, uint8_t connection,
                                                uint32_t queue_id);
// The capture's file-server printer changed alone: Get Default Capture
// Flags (26 bytes), byte 3 set, Set Default Capture Flags with the same 26
// bytes. Flags the shell did not give are never written back (the zeros in
// their place would take the capture's LPT port and settings with them):
// the Get's code then, else the Set's.
[[nodiscard]] uint8_t ShellSetCaptureServerPrinter(uint8_t printer);

// ---- printers, the file server and its bindery ----

// Get Printer Status: 0 when the file-server printer exists.
[[nodiscard]] uint8_t ShellGetPrinterStatus(ShellBuffers buffers, uint8_t printer);

struct ServerVersion {
  uint8_t version = 0;
  uint8_t subversion = 0;
};
// Get File Server Information: the version and subversion bytes (left as
// they were on a refusal).
[[nodiscard]] uint8_t ShellGetServerInformation(ShellBuffers buffers, ServerVersion* server);

struct BinderyObject {
  uint32_t id = 0;
  uint16_t type = 0;
  std::string_view name;  // up to its NUL, at most 47 characters
};
// Get Bindery Object Name of an object ID (left as it was on a refusal).
[[nodiscard]] uint8_t ShellGetBinderyObjectName(ShellBuffers buffers, uint32_t object_id,
                                                BinderyObject* object);
// Scan Bindery Object: the first object after last_id (kFromTheStart) of
// the type (kAnyType) whose name the search name matches ("*" and "?" as
// wildcards). A search name that is empty or longer than 48 characters is
// refused as a bad request (FEh) and not sent.
[[nodiscard]] uint8_t ShellScanBinderyObject(ShellBuffers buffers, uint32_t last_id, uint16_t type,
                                             std::string_view search_name, BinderyObject* object);
// Read Queue Current Status: the queue's status byte (kQueueNoNewJobs).
[[nodiscard]] uint8_t ShellReadQueueStatus(ShellBuffers buffers, uint32_t queue_id,
                                           uint8_t* status);

}  // namespace platform
