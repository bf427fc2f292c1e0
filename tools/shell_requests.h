// The network shell's requests whose answers netshell takes as text, made
// through the shell's client (platform/shell/shell_client.h) that the
// programs call too, so that whatever stands behind the shell (the emulated
// server, a host print system) answers the tool as it answers them; and
// what a completion code means. Every function returns the completion code
// (0 = success), except DriveHandle.
#pragma once
#include <cstdint>
#include <string>

namespace netshell {

// Get Directory Handle of a drive letter: the handle, 0 when it has none.
[[nodiscard]] uint8_t DriveHandle(char letter);
// Get Directory Path of a handle: "VOLUME:DIR\DIR".
[[nodiscard]] uint8_t HandlePath(uint8_t handle, std::string* path);
// Allocate Permanent Directory Handle for a letter on "VOLUME:DIR\DIR";
// *handle is the one given.
[[nodiscard]] uint8_t MapDrive(char letter, const std::string& path, uint8_t* handle);
// Deallocate Directory Handle.
[[nodiscard]] uint8_t UnmapDrive(uint8_t handle);

// Set Capture Print Queue for the LPT device of the capture flags and this
// connection; the flags' code when the shell does not give them.
[[nodiscard]] uint8_t SetCaptureQueue(uint32_t queue_id);
// Get Printer Status: 0 when the file-server printer exists.
[[nodiscard]] uint8_t PrinterStatus(uint8_t printer);
// Get Bindery Object Name: the name (at most 47 characters) and type.
[[nodiscard]] uint8_t ObjectName(uint32_t id, std::string* name, uint16_t* type);
// Scan Bindery Object for print queues with this exact name (no wildcards).
[[nodiscard]] uint8_t FindQueueByName(const std::string& name, uint32_t* id,
                                      std::string* found_name);

// What a completion code means, for messages; a state-file failure names
// the file and what is wrong with it.
std::string CompletionText(uint8_t code);

}  // namespace netshell
