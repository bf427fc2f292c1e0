// The emulated print back end: the settings say which printers and queues
// exist, the state file holds the capture, and PRN jobs are appended to a
// file per target in the spool folder of the settings.
#include "platform/shell/print_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

// The queue flag decides which field counts: nonzero means queue_id, zero means printer. Both are
// copied either way, so a caller has to test queue first.
CaptureTarget CaptureTargetOf(const ShellState& state) {
  const CaptureFlagsBlock& flags = state.capture_flags;
  CaptureTarget target;
  target.queue = flags.queue_flag() != 0;
  target.printer = flags.server_printer();
  target.queue_id = flags.queue_id();
  return target;
}

namespace {

// Appends the file at from to the file at to (created 0600 if missing).
bool AppendFile(const std::string& from, const std::string& to, std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  // O_APPEND puts each write at the file's current end, so earlier jobs stay in front. O_NOFOLLOW
  // makes the open fail when the last part of the path is a symbolic link.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = in >= 0 && out >= 0;
  char buffer[65536];
  while (ok) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 is the end of the file and leaves ok true; a negative one is a failure. An empty
    // job therefore succeeds and still creates the target file.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    // A write may take less than it was given: if 4096 of 65536 bytes go out, the next one starts
    // at buffer + 4096 with 61440 left.
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      if (ok) done += put;
    }
  }
  if (!ok) *error = to + ": " + std::strerror(errno);
  // Closing can still report a write error, so it counts as a failed append. ok is tested last:
  // the file is closed after a failure too, and the earlier message is kept.
  if (out >= 0 && ::close(out) != 0 && ok) {
    ok = false;
    *error = to + ": " + std::strerror(errno);
  }
  if (in >= 0) ::close(in);
  return ok;
}

class EmulatedPrintBackend : public PrintBackend {
 public:
  explicit EmulatedPrintBackend(const ServerSetting& server) : server_(server) {}

  DestinationState PrinterState(uint8_t number, std::string*) override {
    // Numbers 0 to 4 are looked up; the range test comes first so that a larger one never indexes
    // the array.
    return number < 5 && server_.printers[number] ? DestinationState::kReady
                                                  : DestinationState::kNotSet;
  }
  DestinationState QueueState(uint32_t queue_id, std::string*) override {
    const bool known =
        std::any_of(server_.queues.begin(), server_.queues.end(),
                    [&](const QueueSetting& q) { return q.id == queue_id && q.type == 0x0003; });
    return known ? DestinationState::kReady : DestinationState::kNotSet;
  }
  bool ReadCapture(ShellState*, std::string*) override { return true; }  // the state file holds it
  // Nothing to start here: StartLptCapture sets captured in the state once this returns true.
  bool StartCapture(const CaptureTarget&, std::string*) override { return true; }
  bool EndCapture(std::string*) override { return true; }

  bool SendJob(const ShellState& state, const std::string& host_path, std::string* error) override {
    if (server_.print.spool_folder.empty()) {
      *error = "the emulated shell has no printer behind it ([server.print] spool is not set)";
      return false;
    }
    char name[32] = "local.prn";
    // Queue 01020304h goes to queue-01020304.prn and printer 2 to printer-2.prn; without a capture
    // the name stays local.prn.
    if (state.captured) {
      const CaptureTarget target = CaptureTargetOf(state);
      if (target.queue)
        std::snprintf(name, sizeof name, "queue-%08X.prn", static_cast<unsigned>(target.queue_id));
      else
        std::snprintf(name, sizeof name, "printer-%u.prn", static_cast<unsigned>(target.printer));
    }
    return AppendFile(host_path, server_.print.spool_folder + "/" + name, error);
  }

  bool Survey(PrintSurvey* survey, std::string*) override {
    *survey = PrintSurvey{};
    return true;
  }

 private:
  // A copy, so the back end does not depend on how long the caller's settings live.
  ServerSetting server_;
};

}  // namespace

std::unique_ptr<PrintBackend> CreatePrintBackend(const ServerSetting& server) {
  // Any kind other than kCups gets the emulated back end.
  if (server.print.backend == PrintBackendKind::kCups) return CreateCupsPrintBackend(server);
  return std::make_unique<EmulatedPrintBackend>(server);
}

}  // namespace platform
