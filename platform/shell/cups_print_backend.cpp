// The CUPS print back end, through libcups. Each file-server printer and
// queue of the settings names a CUPS destination; the capture in force is
// the user's default destination, read afresh at every question, so a
// change made outside (lpoptions -d, a desktop dialog) shows as it is. A
// default that names no printer or queue of the settings is "not
// captured". The shell's state file keeps only what CUPS cannot hold: the
// capture flags' other bytes and the target chosen while not captured.
//
// libcups is loaded only when this back end is chosen: linked into every
// program it would bring the print system's whole client stack (TLS,
// Kerberos, service discovery) into each start of handout and prnsel,
// doubling their start time and memory, though most workstations use the
// emulated back end. Its header gives the types and the functions' forms.
#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "platform/shell/print_backend.h"

namespace platform {
namespace {

// The functions of libcups this back end calls, named as the library names
// them so that the calls below read as plain libcups calls; null until the
// library is loaded.
decltype(&::httpConnect2) httpConnect2 = nullptr;
decltype(&::httpClose) httpClose = nullptr;
decltype(&::cupsServer) cupsServer = nullptr;
decltype(&::ippPort) ippPort = nullptr;
decltype(&::cupsEncryption) cupsEncryption = nullptr;
decltype(&::cupsLastError) cupsLastError = nullptr;
decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
decltype(&::cupsGetOption) cupsGetOption = nullptr;
decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
decltype(&::cupsSetDests2) cupsSetDests2 = nullptr;
decltype(&::cupsAddOption) cupsAddOption = nullptr;
decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
decltype(&::cupsPrintFile2) cupsPrintFile2 = nullptr;

template <typename Function>
bool Bind(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

// Loads libcups once; false (for the rest of the run) when it cannot be
// loaded or lacks a function.
bool CupsLoaded() {
  static const bool loaded = [] {
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    return Bind(library, "httpConnect2", &httpConnect2) && Bind(library, "httpClose", &httpClose) &&
           Bind(library, "cupsServer", &cupsServer) && Bind(library, "ippPort", &ippPort) &&
           Bind(library, "cupsEncryption", &cupsEncryption) &&
           Bind(library, "cupsLastError", &cupsLastError) &&
           Bind(library, "cupsLastErrorString", &cupsLastErrorString) &&
           Bind(library, "cupsGetNamedDest", &cupsGetNamedDest) &&
           Bind(library, "cupsGetOption", &cupsGetOption) &&
           Bind(library, "cupsFreeDests", &cupsFreeDests) &&
           Bind(library, "cupsGetDests2", &cupsGetDests2) &&
           Bind(library, "cupsSetDests2", &cupsSetDests2) &&
           Bind(library, "cupsAddOption", &cupsAddOption) &&
           Bind(library, "cupsFreeOptions", &cupsFreeOptions) &&
           Bind(library, "cupsPrintFile2", &cupsPrintFile2);
  }();
  return loaded;
}

// How long one connection attempt may take. Every operation connects
// afresh, so a print server that has gone away (its socket removed, its host
// down) costs at most this and an error message, never a hang on a
// connection that died.
constexpr int kConnectTimeoutMs = 5000;

// One connection for one operation, to the server of CUPS_SERVER or the
// user's client.conf; get() is null when the server cannot be reached.
class CupsConnection {
 public:
  CupsConnection()
      : http_(CupsLoaded() ? httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                          cupsEncryption(), 1, kConnectTimeoutMs, nullptr)
                           : nullptr) {}
  ~CupsConnection() {
    if (http_ != nullptr) httpClose(http_);
  }
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_;
};

std::string LastCupsError() {
  if (!CupsLoaded()) return "the print system's library (libcups.so.2) cannot be loaded";
  const char* text = cupsLastErrorString();
  return text != nullptr && text[0] != '\0' ? text : "the print system did not answer";
}

// The destination's name as the settings spell it, and whether it exists and
// accepts jobs.
bool DestinationReady(http_t* http, const std::string& name) {
  if (http == nullptr || name.empty()) return false;
  cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
  if (dest == nullptr) return false;
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  const bool ready = accepting == nullptr || std::strcmp(accepting, "true") == 0;
  cupsFreeDests(1, dest);
  return ready;
}

// Makes name the user's default destination (as `lpoptions -d` does), or,
// with an empty name, removes the user's default.
bool SetUserDefault(http_t* http, const std::string& name, std::string* error) {
  if (http == nullptr) {
    *error = LastCupsError();
    return false;
  }
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(http, &dests);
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
  if (ok && cupsSetDests2(http, count, dests) != 0) {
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
    return number < 5 &&
           DestinationReady(CupsConnection().get(), server_.print.printer_destinations[number]);
  }
  bool QueueReady(uint32_t queue_id) override {
    return DestinationReady(CupsConnection().get(), QueueDestination(queue_id));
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
    if (name.empty() || !DestinationReady(CupsConnection().get(), name)) {
      *error = name.empty() ? "no CUPS destination for this printer"
                            : "CUPS destination \"" + name + "\" does not take jobs";
      return false;
    }
    return SetUserDefault(CupsConnection().get(), name, error);
  }

  bool EndCapture(std::string* error) override {
    return SetUserDefault(CupsConnection().get(), server_.print.local_destination, error);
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
    const CupsConnection connection;
    http_t* http = connection.get();
    const int job = http == nullptr ? 0
                                    : cupsPrintFile2(http, name.c_str(), host_path.c_str(), "PRN",
                                                     count, options);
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
  bool DefaultDestination(std::string* name) {
    name->clear();
    const CupsConnection connection;
    http_t* http = connection.get();
    if (http == nullptr) return false;
    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (dest == nullptr) {
      const ipp_status_t status = cupsLastError();
      return status == IPP_STATUS_ERROR_NOT_FOUND || status <= IPP_STATUS_OK_CONFLICTING;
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
