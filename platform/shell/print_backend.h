// Where the network shell's printers, queues and LPT capture really print,
// chosen in the workstation settings ([server.print] backend): the
// emulated back end keeps everything in the shell's state file; the CUPS
// back end maps each file-server printer and queue to a destination of the
// host's print system, and a capture makes that destination the user's
// default, as `lpoptions -d` does. The shell services reach the back end
// and nothing else does, so every program and tool on the shell sees the
// same printing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/shell/shell_state.h"

namespace platform {

// The target of a capture as the flags block holds it.
struct CaptureTarget {
  bool queue = false;     // byte 55 set: the queue of bytes 57-60
  uint8_t printer = 0;    // byte 3
  uint32_t queue_id = 0;  // bytes 57-60
};
CaptureTarget CaptureTargetOf(const ShellState& state);

// What the print system says of the destination a printer or queue prints to.
enum class DestinationState {
  kReady,        // it exists and accepts jobs
  kNotSet,       // the settings give it no destination (emulated: not there)
  kMissing,      // the print system has no such destination
  kRejecting,    // it exists but does not accept jobs
  kUnreachable,  // the print server did not answer, has gone, or refused
};

// One destination of the print system as `lpstat -p` and `-a` tell it.
struct DestinationStatus {
  std::string name;
  bool accepting = false;  // takes new jobs
  bool enabled = false;    // not stopped
};

// Everything an administrator asks of the print system at once.
struct PrintSurvey {
  std::string server;  // where the back end asks; "" for the emulated one
  std::vector<DestinationStatus> destinations;
  // The destination lp prints to without -d (LPDEST, PRINTER, the user's
  // lpoptions, then the server's default); "" : none that exists.
  std::string user_default;
  std::string server_default;  // the server's own default; "" : none
};

class PrintBackend {
 public:
  virtual ~PrintBackend() = default;
  // Get Printer Status and Start LPT Capture: whether the printer or queue
  // can take jobs now; *why says what is wrong otherwise.
  virtual DestinationState PrinterState(uint8_t number, std::string* why) = 0;
  virtual DestinationState QueueState(uint32_t queue_id, std::string* why) = 0;
  // Puts into *state what the print system has in force: whether output is
  // captured and, when it is, the target bytes of the flags. False (with
  // *error) when the print system cannot be asked.
  virtual bool ReadCapture(ShellState* state, std::string* error) = 0;
  // Start LPT Capture towards target; End LPT Capture. False when the
  // print system refused or could not be reached (*error says which).
  virtual bool StartCapture(const CaptureTarget& target, std::string* error) = 0;
  virtual bool EndCapture(std::string* error) = 0;
  // One PRN job, the bytes of host_path, to the capture's target (or, not
  // captured, to the local printer).
  virtual bool SendJob(const ShellState& state, const std::string& host_path,
                       std::string* error) = 0;
  // The destinations and defaults of the print system; false (with *error)
  // when it cannot be asked. The emulated back end has none.
  virtual bool Survey(PrintSurvey* survey, std::string* error) = 0;
};

std::unique_ptr<PrintBackend> CreatePrintBackend(const ServerSetting& server);
std::unique_ptr<PrintBackend> CreateCupsPrintBackend(const ServerSetting& server);

}  // namespace platform
