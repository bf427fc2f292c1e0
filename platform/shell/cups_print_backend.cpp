// The CUPS print back end, through libcups. Each file-server printer and
// queue of the settings names a CUPS destination; the capture in force is
// the user's default destination, read afresh at every question, so a
// change made outside (lpoptions -d, a desktop dialog) shows as it is. A
// default that names no printer or queue of the settings is "not
// captured". The shell's state file keeps only what CUPS cannot hold: the
// capture flags' other bytes and the target chosen while not captured.
#include <cups/cups.h>

#include <cstring>
#include <string>

#include "platform/shell/print_backend.h"

namespace platform {
namespace {

std::string LastCupsError() {
  const char* text = cupsLastErrorString();
  return text != nullptr && text[0] != '\0' ? text : "the print system did not answer";
}

// The destination's name as the settings spell it, and whether it exists and
// accepts jobs.
bool DestinationReady(const std::string& name) {
  if (name.empty()) return false;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (dest == nullptr) return false;
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool ready = accepting == nullptr || std::strcmp(accepting, "true") == 0;
  cupsFreeDests(1, dest);
  return ready;
}

// Makes name the user's default destination (as `lpoptions -d` does), or,
// with an empty name, removes the user's default.
bool SetUserDefault(const std::string& name, std::string* error) {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    *error = LastCupsError();
    return false;
  }
  bool found = name.empty();
  for (int i = 0; i < count; ++i) {
    const bool chosen = dests[i].instance == nullptr && name == dests[i].name;
    dests[i].is_default = chosen ? 1 : 0;
    found = found || chosen;
  }
  bool ok = found;
  if (!found) *error = "no CUPS destination \"" + name + "\"";
  if (ok && cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) != 0) {
    ok = false;
    *error = "the user's default destination cannot be written: " + LastCupsError();
  }
  cupsFreeDests(count, dests);
  return ok;
}

class CupsPrintBackend : public PrintBackend {
 public:
  explicit CupsPrintBackend(const ServerSetting& server) : server_(server) {}

  bool PrinterReady(uint8_t number) override {
    return number < 5 && DestinationReady(server_.print.printer_destinations[number]);
  }
  bool QueueReady(uint32_t queue_id) override {
    return DestinationReady(QueueDestination(queue_id));
  }

  bool ReadCapture(ShellState* state) override {
    std::string current;
    if (!DefaultDestination(&current)) return false;
    auto& flags = state->capture_flags;
    state->captured = false;
    if (current.empty()) return true;
    // The target the state names wins when it prints there too.
    const CaptureTarget stored = CaptureTargetOf(*state);
    if (DestinationOf(stored) == current) {
      state->captured = true;
      return true;
    }
    for (uint8_t number = 0; number < 5; ++number) {
      if (server_.print.printer_destinations[number] == current) {
        state->captured = true;
        flags[kCaptureServerPrinter] = number;
        flags[kCaptureQueueFlag] = 0;
        return true;
      }
    }
    for (const auto& [id, destination] : server_.print.queue_destinations) {
      if (destination != current || !InBindery(id)) continue;
      state->captured = true;
      flags[kCaptureQueueFlag] = 1;
      flags[kCaptureQueueId] = static_cast<uint8_t>(id >> 24);
      flags[kCaptureQueueId + 1] = static_cast<uint8_t>(id >> 16);
      flags[kCaptureQueueId + 2] = static_cast<uint8_t>(id >> 8);
      flags[kCaptureQueueId + 3] = static_cast<uint8_t>(id);
      return true;
    }
    return true;
  }

  bool StartCapture(const CaptureTarget& target, std::string* error) override {
    const std::string name = DestinationOf(target);
    if (name.empty() || !DestinationReady(name)) {
      *error = name.empty() ? "no CUPS destination for this printer"
                            : "CUPS destination \"" + name + "\" does not take jobs";
      return false;
    }
    return SetUserDefault(name, error);
  }

  bool EndCapture(std::string* error) override {
    return SetUserDefault(server_.print.local_destination, error);
  }

  bool SendJob(const ShellState& state, const std::string& host_path, std::string* error) override {
    ShellState now = state;
    if (!ReadCapture(&now)) {
      *error = LastCupsError();
      return false;
    }
    const std::string name =
        now.captured ? DestinationOf(CaptureTargetOf(now)) : server_.print.local_destination;
    if (name.empty()) {
      *error = "no CUPS destination to print to";
      return false;
    }
    // What a DOS program sends to its printer port is in the printer's own
    // language: it goes to the printer unfiltered.
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("raw", "true", 0, &options);
    const int job =
        cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), host_path.c_str(), "PRN", count, options);
    cupsFreeOptions(count, options);
    if (job == 0) {
      *error = "CUPS destination \"" + name + "\": " + LastCupsError();
      return false;
    }
    return true;
  }

 private:
  bool InBindery(uint32_t id) const {
    for (const QueueSetting& queue : server_.queues)
      if (queue.id == id && queue.type == 0x0003) return true;
    return false;
  }
  // "" when the queue is not in the bindery or has no destination.
  std::string QueueDestination(uint32_t id) const {
    if (!InBindery(id)) return std::string();
    for (const auto& [queue_id, destination] : server_.print.queue_destinations)
      if (queue_id == id) return destination;
    return std::string();
  }
  std::string DestinationOf(const CaptureTarget& target) const {
    if (target.queue) return QueueDestination(target.queue_id);
    return target.printer < 5 ? server_.print.printer_destinations[target.printer] : std::string();
  }
  // The user's default destination; empty when there is none. False when
  // the print system cannot be asked.
  static bool DefaultDestination(std::string* name) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest == nullptr) {
      name->clear();
      return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ||
             cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    }
    *name = dest->name;
    cupsFreeDests(1, dest);
    return true;
  }

  ServerSetting server_;
};

}  // namespace

std::unique_ptr<PrintBackend> CreateCupsPrintBackend(const ServerSetting& server) {
  return std::make_unique<CupsPrintBackend>(server);
}

}  // namespace platform
