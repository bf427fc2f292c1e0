// The PRN device: a spool file opened at the first write of a job, written
// with plain write(2) calls (nothing on the write path allocates), and
// handed whole to the sender.
#include "platform/dos/printer_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace {

// Collects the bytes written to the printer in a temporary host file and passes that file to a
// registered sender as one job. The first non-empty write creates the file, later writes append to
// it, and a flush closes it and calls the sender. All of them share one device record, where a
// negative fd means that no job is open.
constexpr size_t kSpoolPathBytes = 4096;

struct PrinterDevice {
  PrinterJobSender sender = nullptr;
  std::string folder;
  int fd = -1;
  char path[kSpoolPathBytes] = {};
  uint64_t spooled = 0;
};

PrinterDevice device;

// Closes the file but does not unlink it, so unsent data stays on disk.
void CloseSpool() {
  if (device.fd >= 0) ::close(device.fd);
  device.fd = -1;
  device.path[0] = '\0';
  device.spooled = 0;
}

// Nothing here allocates: the path is built in the device's own buffer.
uint16_t OpenSpool() {
  const char* folder = device.folder.c_str();
  if (device.folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  }
  const int length = std::snprintf(device.path, sizeof device.path, "%s/PRN-spool-XXXXXX", folder);
  if (length < 0 || static_cast<size_t>(length) >= sizeof device.path) return kDosPathNotFound;
  // mkstemp replaces the X characters in place, so device.path then holds the real name that the
  // flush needs.
  device.fd = ::mkstemp(device.path);
  if (device.fd < 0) {
    device.path[0] = '\0';
    return dos::DosErrorFromErrno(errno, true);
  }
  return kDosOk;
}

}  // namespace

void PrinterDeviceSetSender(PrinterJobSender sender) { device.sender = sender; }
void PrinterDeviceSetSpoolFolder(const std::string& host_folder) { device.folder = host_folder; }

uint16_t PrinterDeviceWrite(const void* bytes, uint16_t count, uint16_t* count_written) {
  *count_written = 0;
  if (count == 0) return kDosOk;
  if (device.fd < 0) {
    const uint16_t code = OpenSpool();
    if (code != kDosOk) return code;
  }
  const auto* data = static_cast<const uint8_t*>(bytes);
  size_t total = 0;
  // One write may store only part of the data. If 60 of 100 bytes fit before the disk fills, the
  // loop ends with count_written 60 and kDosOk.
  while (total < count) {
    const ssize_t put = ::write(device.fd, data + total, count - total);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == ENOSPC) break;  // a short write, as DOS reports a full disk
    if (put < 0) return dos::DosErrorFromErrno(errno, true);
    if (put == 0) break;
    total += static_cast<size_t>(put);
  }
  device.spooled += total;
  *count_written = static_cast<uint16_t>(total);
  return kDosOk;
}

uint64_t PrinterDeviceSpooledBytes() { return device.spooled; }

bool PrinterDeviceFlush(std::string* error) {
  if (device.fd < 0) return true;
  // Copied before the record is cleared below; with the record already reset, the next write opens
  // a new file whether or not the sender succeeds.
  const std::string path = device.path;
  const uint64_t bytes = device.spooled;
  ::close(device.fd);
  device.fd = -1;
  device.path[0] = '\0';
  device.spooled = 0;
  // A file can be open yet empty, for instance when the disk was full at the first write; it is
  // removed without a job.
  if (bytes == 0) {
    ::unlink(path.c_str());
    return true;
  }
  // Stands as the reason when no sender is set; a sender may overwrite it.
  std::string why = "no printer stands behind the PRN device";
  if (device.sender != nullptr && device.sender(path, &why)) {
    ::unlink(path.c_str());
    return true;
  }
  *error = "the print job of " + std::to_string(bytes) + " bytes written to PRN was not sent (" +
           why + "); it is kept in " + path;
  return false;
}

void PrinterDeviceReset() {
  CloseSpool();
  device.sender = nullptr;
  device.folder.clear();
}

}  // namespace platform
