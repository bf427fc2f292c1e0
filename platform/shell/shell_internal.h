// Internal to platform/shell/: what the shell's service files share — the
// module's record and the one instance of it, the helpers of the request
// and reply buffers, the state helpers, and each service family's entry
// points for the dispatch.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "platform/shell/network_shell.h"
#include "platform/shell/print_backend.h"
#include "platform/shell/shell_layout.h"
#include "platform/shell/shell_state.h"

namespace platform::shell_internal {

// ---- the module, the buffers and the state (network_shell.cpp) ----
// Everything the shell holds for the run, made anew by ShellReset.
struct ShellModule {
  ServerSetting server;
  // Handles of the settings' network drives: not stored, made at each reset.
  std::vector<ShellDirectoryHandle> settings_handles;
  ShellState defaults;
  ShellState memory;  // the state when the settings name no state file
  ShellStateStatus last_status = ShellStateStatus::kFresh;
  std::string last_message;
  int64_t lock_gave_up_ms = 0;  // monotonic time of the last wait for the lock that gave up
  uint32_t request_count = 0;
  uint32_t fail_countdown = 0;  // requests left before the failing one
  struct Fault {
    uint8_t ah, selector, code;
  };
  std::vector<Fault> faults;  // tests only
  std::unique_ptr<PrintBackend> printing;
  std::string last_print_error;
};

extern ShellModule shell;

// The buffers' length words and byte orders are shell_layout.h's.
// ASCII upper case, in which server names are stored and compared.
char Upper(char c);
std::string UpperText(std::string_view text);
// The workstation's state: read from the state file (or memory without
// one) at every service, the defaults when it cannot be; a change is made
// under the file's lock, and applied only when change returns true.
bool StateUsable(ShellStateStatus status);
ShellStateStatus ReadState(ShellState* state);
ShellStateStatus ChangeState(const std::function<bool(ShellState&)>& change);

// ---- directory handles and paths (shell_handles.cpp) ----
void GetDirectoryHandle(ShellRegisters& regs);
void DirectoryServices(ShellRegisters& regs, const uint8_t* request, uint16_t request_length,
                       uint8_t* reply);
bool MapDrive(const ShellDirectoryHandle& entry);
std::string SettingsDrivePath(std::string_view text);

// ---- capture and printers (shell_capture.cpp) ----
void CaptureStatus(ShellRegisters& regs);
uint8_t StartLptCapture();
bool SendPrinterJob(const std::string& host_path, std::string* error);
uint8_t EndLptCapture();
void GetCaptureFlags(ShellRegisters& regs, uint8_t* block);
void SetCaptureFlags(ShellRegisters& regs, const uint8_t* block);
void SetCapturePrintQueue(ShellRegisters& regs);
uint8_t PrinterStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply);

// ---- server and bindery (shell_bindery.cpp) ----
bool InBindery(uint32_t id);
uint8_t ServerInformation(uint8_t* reply);
uint8_t BinderyObjectName(const uint8_t* request, uint16_t request_length, uint8_t* reply);
uint8_t ScanBinderyObject(const uint8_t* request, uint16_t request_length, uint8_t* reply);
uint8_t QueueCurrentStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply);

}  // namespace platform::shell_internal
