// Handle 4, the PRN device. What a program writes there is spooled into a
// host file, and the whole spool is sent as one job by whoever stands
// behind the printer port (the network shell's print back end) when the
// capture ends or the program exits. A job that cannot be sent is kept on
// disk and reported, never dropped.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Sends the job in the host file; false with *error saying why not.
using PrinterJobSender = bool (*)(const std::string& host_path, std::string* error);

// Set by the shell at its reset. Without a sender every job fails to send.
void PrinterDeviceSetSender(PrinterJobSender sender);
// The host folder of the spool files (the state file's folder, or the
// host's temporary folder).
void PrinterDeviceSetSpoolFolder(const std::string& host_folder);

// DOS write on handle 4: 0, or the DOS error code. A full disk gives a
// short write, as for files.
uint16_t PrinterDeviceWrite(const void* bytes, uint16_t count, uint16_t* count_written);
// Bytes spooled and not yet sent.
uint64_t PrinterDeviceSpooledBytes();
// Sends what is spooled as one job. True when nothing was spooled or the
// job was sent (its spool file is then removed). On failure the spool file
// is kept, a new spool starts at the next write, and *error says what was
// not sent and where it is kept.
bool PrinterDeviceFlush(std::string* error);
// Forgets the spool of an earlier run in this process (tests); a spool file
// not yet sent stays on disk.
void PrinterDeviceReset();

}  // namespace platform
