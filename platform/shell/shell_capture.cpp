// The shell's LPT capture and the file server's printers: capture status,
// start and end, the capture flags, the capture's print queue, the PRN job
// sent to the capture in force, and Get Printer Status. What the capture
// prints to is asked of the print back end.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos/printer_device.h"
#include "platform/shell/shell_internal.h"

namespace platform::shell_internal {
namespace {

// Whether file-server printer number can take jobs: kShellOk, FAh when it
// is not there (or its destination does not take jobs), F9h when the print
// system cannot be asked. shell.last_print_error says why when it is not Ok.
uint8_t PrinterCode(unsigned number) {
  if (number >= 5) return kShellNoSuchPrinter;
  std::string why;
  const DestinationState state = shell.printing->PrinterState(static_cast<uint8_t>(number), &why);
  if (state == DestinationState::kReady) return kShellOk;
  shell.last_print_error = why;
  return state == DestinationState::kUnreachable ? kShellPrintSystemFailure : kShellNoSuchPrinter;
}

// The state with the capture the print back end has in force: kShellOk,
// FFh when the state file fails, F9h when the print system cannot be asked
// (the state file itself is fine then: what failed is told as a print error).
uint8_t ReadCaptureState(ShellState* state) {
  if (!StateUsable(ReadState(state))) return kShellStateFailure;
  if (!shell.printing->ReadCapture(state, &shell.last_print_error)) return kShellPrintSystemFailure;
  return kShellOk;
}

}  // namespace

void CaptureStatus(ShellRegisters& regs) {
  ShellState state;
  const uint8_t code = ReadCaptureState(&state);
  regs.set_ah(code == kShellOk && state.captured ? 0xFF : 0x00);
  regs.set_al(code);
}

// A queue in the bindery whose destination does not take jobs is refused
// with the print system's reason (F9h), not as a queue that is not there.
uint8_t StartLptCapture() {
  uint8_t code = kShellOk;
  const ShellStateStatus status = ChangeState([&](ShellState& state) {
    const CaptureTarget target = CaptureTargetOf(state);
    if (target.queue) {
      if (!InBindery(target.queue_id)) {
        code = kShellNoSuchObject;
      } else if (shell.printing->QueueState(target.queue_id, &shell.last_print_error) !=
                 DestinationState::kReady) {
        code = kShellPrintSystemFailure;
      }
    } else {
      code = PrinterCode(target.printer);
    }
    if (code == kShellOk && !shell.printing->StartCapture(target, &shell.last_print_error))
      code = kShellPrintSystemFailure;
    if (code != kShellOk) return false;
    state.captured = true;
    return true;
  });
  return StateUsable(status) ? code : kShellStateFailure;
}

// What was written to PRN goes out as one job to the capture in force
// before the capture changes.
bool SendPrinterJob(const std::string& host_path, std::string* error) {
  ShellState state;
  const uint8_t code = ReadCaptureState(&state);
  if (code != kShellOk) {
    *error = code == kShellPrintSystemFailure ? shell.last_print_error
                                              : "the network shell's state cannot be read";
    return false;
  }
  return shell.printing->SendJob(state, host_path, error);
}

// Ending the capture also ends its print queue: the next capture prints to
// the server printer of byte 3 unless a queue is set for it again. A PRN
// job that cannot be sent keeps the capture as it is.
uint8_t EndLptCapture() {
  if (!PrinterDeviceFlush(&shell.last_print_error)) return kShellPrintSystemFailure;
  uint8_t code = kShellOk;
  const ShellStateStatus status = ChangeState([&](ShellState& state) {
    if (!shell.printing->EndCapture(&shell.last_print_error)) {
      code = kShellPrintSystemFailure;
      return false;
    }
    state.captured = false;
    state.capture_flags.set_queue_flag(0);
    return true;
  });
  return StateUsable(status) ? code : kShellStateFailure;
}

void GetCaptureFlags(ShellRegisters& regs, uint8_t* block) {
  ShellState state;
  const uint8_t code = ReadCaptureState(&state);
  const size_t count = std::min<size_t>(regs.cx, kCaptureFlagsBytes);
  if (count > 0) std::memcpy(block, state.capture_flags.data(), count);
  regs.set_al(code);
}

void SetCaptureFlags(ShellRegisters& regs, const uint8_t* block) {
  const size_t count = std::min<size_t>(regs.cx, kCaptureFlagsBytes);
  const ShellStateStatus status = ChangeState([&](ShellState& state) {
    if (count == 0) return false;
    std::memcpy(state.capture_flags.data(), block, count);
    return true;
  });
  regs.set_al(StateUsable(status) ? kShellOk : kShellStateFailure);
}

void SetCapturePrintQueue(ShellRegisters& regs) {
  // BX:CX carry the ID with the bytes of each word exchanged: BL, BH, CL, CH
  // hold it from the most significant byte down.
  const uint32_t id = regs.queue_id();
  uint8_t code = kShellOk;
  if (regs.dh() > 2 || regs.dl() != shell.server.connection_id)
    code = kShellBadConnection;
  else if (!InBindery(id))
    code = kShellNoSuchObject;
  if (code == kShellOk) {
    const ShellStateStatus status = ChangeState([&](ShellState& state) {
      state.capture_flags.set_lpt_device(regs.dh());
      state.capture_flags.set_queue_flag(0x01);
      state.capture_flags.set_queue_id(id);
      return true;
    });
    if (!StateUsable(status)) code = kShellStateFailure;
  }
  regs.set_al(code);
}

uint8_t PrinterStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  using Layout = PrinterStatusLayout;
  if (request_length < Layout::kRequestLength) return kShellBadRequest;
  if (LengthWord(reply) < Layout::kReplyLength) return kShellBadRequest;
  const uint8_t number = request[Layout::kPrinter];
  const uint8_t code = PrinterCode(number);
  if (code != kShellOk) return code;
  reply[Layout::kReplyHalted] = 0x00;
  reply[Layout::kReplyOffLine] = 0x00;
  reply[Layout::kReplyFormType] = 0x00;
  reply[Layout::kReplyTargetPrinter] = number;
  SetLengthWord(reply, Layout::kReplyLength);
  return kShellOk;
}

}  // namespace platform::shell_internal
