// The network shell's requests as netshell makes them: registers and the
// request and reply buffers laid out byte for byte, through the same
// ShellInterrupt the programs call, so that whatever stands behind the shell
// (the emulated server, a host print system) answers the tool as it answers
// them. Every function returns the completion code (0 = success).
#pragma once
#include <cstdint>
#include <string>

namespace netshell {

inline constexpr int kDriveLetters = 26;
inline constexpr uint8_t kLptCaptureFlagsBytes = 63;  // the whole capture flags block

// Get Directory Handle of a drive letter: the handle, 0 when it has none.
uint8_t DriveHandle(char letter);
// Get Directory Path of a handle: "VOLUME:DIR\DIR".
uint8_t HandlePath(uint8_t handle, std::string* path);
// Allocate Permanent Directory Handle for a letter on "VOLUME:DIR\DIR";
// *handle is the one given.
uint8_t MapDrive(char letter, const std::string& path, uint8_t* handle);
// Deallocate Directory Handle.
uint8_t UnmapDrive(uint8_t handle);

// Get LPT Capture Status: *captured when LPT output is captured.
uint8_t CaptureStatus(bool* captured);
// Get Default Capture Flags: the whole 63-byte block.
uint8_t CaptureFlags(uint8_t* block63);
// Get Default Capture Flags (26 bytes), byte 3 set, Set Default Capture
// Flags with the same 26 bytes.
uint8_t SetCapturePrinter(uint8_t printer);
// Set Capture Print Queue for the captured LPT device and this connection.
uint8_t SetCaptureQueue(uint32_t queue_id);
uint8_t StartCapture();
uint8_t EndCapture();
// Get Printer Status: 0 when the file-server printer exists.
uint8_t PrinterStatus(uint8_t printer);
// Get Bindery Object Name: the name (at most 47 characters) and type.
uint8_t ObjectName(uint32_t id, std::string* name, uint16_t* type);
// Scan Bindery Object for print queues with this exact name (no wildcards).
uint8_t FindQueueByName(const std::string& name, uint32_t* id, std::string* found_name);

// What a completion code means, for messages; a state-file failure names
// the file and what is wrong with it.
std::string CompletionText(uint8_t code);

}  // namespace netshell
