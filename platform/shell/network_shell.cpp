// The network shell's INT 21h services and the file server behind them:
// here the dispatch of each request to its service family (directory
// handles, capture and printers, server and bindery, each in its own file),
// the module's reset, the injected faults of the tests and the state
// helpers. What belongs to this workstation between runs (captures, flags,
// allocated directory handles) is read from the state file at every
// service, so two programs at once see each other's changes; the server
// itself (name, versions, volumes, printers, bindery) comes from the
// settings.
#include "platform/shell/network_shell.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/dos/printer_device.h"
#include "platform/pc/backend.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_parts.h"
#include "platform/settings.h"
#include "platform/shell/print_backend.h"
#include "platform/shell/shell_internal.h"

namespace platform::shell_internal {

ShellModule shell;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = Upper(c);
  return result;
}

// --- the state: from the file, or from memory without one -----------------

namespace {

ShellStateStatus Remember(ShellStateStatus status, const std::string& message) {
  shell.last_status = status;
  shell.last_message = message;
  return status;
}

}  // namespace

bool StateUsable(ShellStateStatus status) {
  return status == ShellStateStatus::kOk || status == ShellStateStatus::kFresh;
}

ShellStateStatus ReadState(ShellState* state) {
  const std::string& path = shell.server.state_path;
  if (path.empty()) {
    *state = shell.memory;
    return Remember(ShellStateStatus::kOk, "");
  }
  std::string message;
  const ShellStateStatus status = LoadShellState(path, shell.defaults, state, &message);
  if (!StateUsable(status)) *state = shell.defaults;
  return Remember(status, message);
}

ShellStateStatus ChangeState(const std::function<bool(ShellState&)>& change) {
  const std::string& path = shell.server.state_path;
  if (path.empty()) {
    ShellState copy = shell.memory;
    if (change(copy)) shell.memory = std::move(copy);
    return Remember(ShellStateStatus::kOk, "");
  }
  std::string message;
  StateLockWait wait;
  wait.pause = ShellPauseWhileWaiting;
  wait.notice = ShellNoticeWait;
  wait.give_up = ShellWaitGivenUp;
  // One action of a program can make several changes (a switch of printer
  // makes three): after a wait that gave up, the changes of the next few
  // seconds try the lock once and do not wait again.
  if (shell.lock_gave_up_ms != 0 && StateLockClockMs() - shell.lock_gave_up_ms < kStateLockWaitMs)
    wait.limit_ms = 0;
  bool gave_up = false;
  wait.gave_up = &gave_up;
  const ShellStateStatus status = UpdateShellState(path, shell.defaults, change, &message, wait);
  shell.lock_gave_up_ms = gave_up ? StateLockClockMs() : 0;
  return Remember(status, message);
}

}  // namespace platform::shell_internal

namespace platform {

using namespace shell_internal;

namespace {

// Requests longer than this are refused before any byte of them is read.
constexpr uint16_t kMaxRequestBytes = 1024;

// The services whose request buffer starts with a length word and a
// subfunction byte: check the buffers before anything reads them.
bool BufferedRequest(ShellRegisters& regs, const uint8_t* request, uint8_t* reply,
                     uint16_t* request_length) {
  if (request == nullptr || reply == nullptr) {
    regs.set_al(kShellBadRequest);
    return false;
  }
  *request_length = LengthWord(request);
  if (*request_length < 1 || *request_length > kMaxRequestBytes) {
    regs.set_al(kShellBadRequest);
    return false;
  }
  return true;
}

// An injected failure: the registers a request that found no server
// leaves, each service's "nothing there" answer.
void FailedRequest(ShellRegisters& regs) {
  if (regs.ax == kGetDirectoryHandleAx || regs.ax == kGetDefaultConnectionAx) {
    regs.ax = 0;  // no directory handle; no connection
  } else if (regs.ax == kGetCaptureStatusAx) {
    regs.ax = kShellStateFailure;  // AH 00h: not captured
  } else {
    regs.set_al(kShellStateFailure);
  }
}

// The byte that tells a service of one AH from the others.
uint8_t ServiceSelector(const ShellRegisters& regs, const uint8_t* request) {
  switch (regs.ah()) {
    case kCaptureServicesAh:
      return regs.dl();
    case kPrinterServicesAh:
    case kDirectoryServicesAh:
    case kServerServicesAh:
      return request != nullptr && LengthWord(request) >= 1 ? request[kRequestSubfunction] : 0;
    default:
      return regs.al();
  }
}

bool InjectedFault(ShellRegisters& regs, const uint8_t* request) {
  if (shell.faults.empty()) return false;
  const uint8_t selector = ServiceSelector(regs, request);
  for (const ShellModule::Fault& fault : shell.faults) {
    if (fault.ah != regs.ah() || fault.selector != selector) continue;
    if (regs.ax == kGetCaptureStatusAx) regs.set_ah(0x00);
    regs.set_al(fault.code);
    return true;
  }
  return false;
}

}  // namespace

void ShellFailService(uint8_t ah, uint8_t selector, uint8_t completion_code) {
  std::erase_if(shell.faults, [&](const ShellModule::Fault& fault) {
    return fault.ah == ah && fault.selector == selector;
  });
  shell.faults.push_back({ah, selector, completion_code});
}

void ShellClearFaults() {
  shell.faults.clear();
  shell.fail_countdown = 0;
}

void ShellFailRequest(uint32_t nth) { shell.fail_countdown = nth; }

uint32_t ShellRequestCount() { return shell.request_count; }

namespace {

bool recording = false;
std::vector<ShellRequestRecord> recorded;

// The bytes of a capture flags block that a request names (CX, at most
// the block's size).
size_t FlagBlockBytes(const ShellRegisters& regs) {
  return std::min<size_t>(regs.cx, kCaptureFlagsBytes);
}

// Records one request for the tests: what came in when it is made, what
// went out when it ends, whichever way the service returns.
class RequestRecorder {
 public:
  RequestRecorder(ShellRegisters& regs, const uint8_t* request, uint8_t* reply)
      : regs_(regs), reply_(reply) {
    if (!recording) return;
    record_.in = regs;
    const bool flags = regs.ax == kGetCaptureFlagsAx || regs.ax == kSetCaptureFlagsAx;
    if (flags && regs.ax == kSetCaptureFlagsAx && reply != nullptr)
      record_.request.assign(reply, reply + FlagBlockBytes(regs));
    if (!flags && request != nullptr) {
      const uint16_t length = LengthWord(request);
      record_.request.assign(request, request + 2 + (length <= kMaxRequestBytes ? length : 0));
    }
    if (flags && regs.ax == kGetCaptureFlagsAx)
      reply_bytes_ = FlagBlockBytes(regs);
    else if (!flags && reply != nullptr)
      reply_bytes_ = 2 + (record_.reply_room = LengthWord(reply));
  }
  ~RequestRecorder() {
    if (!recording) return;
    record_.out = regs_;
    if (reply_ != nullptr) record_.reply.assign(reply_, reply_ + reply_bytes_);
    recorded.push_back(std::move(record_));
  }
  RequestRecorder(const RequestRecorder&) = delete;
  RequestRecorder& operator=(const RequestRecorder&) = delete;

 private:
  ShellRegisters& regs_;
  uint8_t* reply_;
  size_t reply_bytes_ = 0;
  ShellRequestRecord record_;
};

}  // namespace

void ShellRecordRequests(bool record) {
  recording = record;
  recorded.clear();
}

std::vector<ShellRequestRecord> ShellRecordedRequests() { return recorded; }

void ShellInterrupt(ShellRegisters& regs, const uint8_t* request, uint8_t* reply) {
  const RequestRecorder recorder(regs, request, reply);
  ++shell.request_count;
  if (shell.fail_countdown > 0 && --shell.fail_countdown == 0) return FailedRequest(regs);
  if (InjectedFault(regs, request)) return;
  uint16_t request_length = 0;
  switch (regs.ax) {
    case kGetDirectoryHandleAx:
      return GetDirectoryHandle(regs);
    case kGetDefaultConnectionAx:
      return regs.set_al(shell.server.connection_id);
    case kGetCaptureStatusAx:
      return CaptureStatus(regs);
    case kSetCapturePrintQueueAx:
      return SetCapturePrintQueue(regs);
    case kGetCaptureFlagsAx:
    case kSetCaptureFlagsAx:
      if (reply == nullptr) return regs.set_al(kShellBadRequest);
      return regs.ax == kGetCaptureFlagsAx ? GetCaptureFlags(regs, reply)
                                           : SetCaptureFlags(regs, reply);
    default:
      break;
  }
  switch (regs.ah()) {
    case kDirectoryServicesAh:
      if (BufferedRequest(regs, request, reply, &request_length))
        DirectoryServices(regs, request, request_length, reply);
      return;
    case kCaptureServicesAh:
      if (regs.dl() == kStartCaptureDl) return regs.set_al(StartLptCapture());
      if (regs.dl() == kEndCaptureDl) return regs.set_al(EndLptCapture());
      break;
    case kPrinterServicesAh:
      if (BufferedRequest(regs, request, reply, &request_length)) {
        regs.set_al(request[kRequestSubfunction] == PrinterStatusLayout::kSubfunction
                        ? PrinterStatus(request, request_length, reply)
                        : kShellUnknownRequest);
      }
      return;
    case kServerServicesAh:
      if (BufferedRequest(regs, request, reply, &request_length)) {
        uint8_t code = kShellUnknownRequest;
        switch (request[kRequestSubfunction]) {
          case ServerInformationLayout::kSubfunction:
            code = ServerInformation(reply);
            break;
          case ObjectNameLayout::kSubfunction:
            code = BinderyObjectName(request, request_length, reply);
            break;
          case ScanObjectLayout::kSubfunction:
            code = ScanBinderyObject(request, request_length, reply);
            break;
          case QueueStatusLayout::kSubfunction:
            code = QueueCurrentStatus(request, request_length, reply);
            break;
          default:
            break;
        }
        regs.set_al(code);
      }
      return;
    default:
      break;
  }
  regs.set_al(kShellUnknownRequest);
}

std::string ShellLastPrintError() { return shell.last_print_error; }

bool ShellStateWritable(std::string* problem) {
  if (shell.server.state_path.empty()) return true;
  return ShellStateFolderWritable(shell.server.state_path, problem);
}

bool ShellStateUsable(std::string* problem) {
  if (shell.server.state_path.empty()) return true;
  return ShellStateReadable(shell.server.state_path, shell.defaults, problem);
}

bool ShellPrintSurvey(PrintSurvey* survey, std::string* error) {
  return shell.printing != nullptr && shell.printing->Survey(survey, error);
}

ShellStateStatus ShellLastStateStatus(std::string* message) {
  if (message != nullptr) *message = shell.last_message;
  return shell.last_status;
}

void ShellReset(const WorkstationSettings& settings) {
  shell = ShellModule{};
  ShellRecordRequests(false);
  shell.server = settings.server;
  shell.printing = CreatePrintBackend(settings.server);
  // PRN output is spooled beside the state file and sent through the back end.
  PrinterDeviceSetSender(SendPrinterJob);
  const std::string& state_path = settings.server.state_path;
  const size_t slash = state_path.rfind('/');
  PrinterDeviceSetSpoolFolder(slash == std::string::npos ? std::string()
                                                         : state_path.substr(0, slash));
  shell.defaults = DefaultShellState(settings.server);
  shell.memory = shell.defaults;
  for (const DriveSetting& drive : settings.drives) {
    if (!drive.network || drive.letter < 'A' || drive.letter > 'Z') continue;
    ShellDirectoryHandle entry;
    entry.handle = static_cast<uint8_t>(drive.letter - 'A' + 1);
    entry.letter = drive.letter;
    entry.volume = UpperText(drive.volume);
    entry.volume_path = SettingsDrivePath(drive.volume_path);
    shell.settings_handles.push_back(entry);
  }
  ShellState state;
  const ShellStateStatus status = ReadState(&state);
  if (!StateUsable(status)) {
    // The programs cannot show this themselves: it reaches standard error
    // once the terminal is given back.
    const std::string text = shell.last_message +
                             "; captures and drive mappings are not available until it is "
                             "repaired or removed\r\n";
    MachineQueueHostMessage(text.c_str());
    return;
  }
  // The permanent mappings of earlier runs are drives again at once.
  for (const ShellDirectoryHandle& entry : state.handles) MapDrive(entry);
}

namespace {
ShellWaitNotice g_wait_notice = nullptr;
ShellWaitGiveUp g_wait_give_up = nullptr;
}  // namespace

// Between the steps of a wait for something outside the program (the state
// lock another program holds, a print server's answer): the screen is
// brought up to date, keys typed meanwhile go to the BIOS buffer, and a
// request to end the program (SIGTERM, SIGHUP) ends it here through its exit
// path. The backend's wait may return early (a test's clock, the
// command-line tool that reads no keys, a key typed): a caller that steps by
// time sleeps the rest of its step.
void ShellPauseWhileWaiting(int ms) {
  ServicePendingSignals();
  CurrentBackend().Present();
  CurrentBackend().WaitInput(ms);
  ServicePendingSignals();
}

void SetShellWaitNotice(ShellWaitNotice notice, ShellWaitGiveUp give_up) {
  g_wait_notice = notice;
  g_wait_give_up = give_up;
}

void ShellNoticeWait(bool waiting) {
  if (g_wait_notice != nullptr) g_wait_notice(waiting);
}

bool ShellWaitGivenUp() { return g_wait_give_up != nullptr && g_wait_give_up(); }

}  // namespace platform
