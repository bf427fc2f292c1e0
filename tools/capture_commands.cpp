// netshell capture: whether LPT output is captured and where it goes, and
// starting a capture to a file-server printer or a print queue, or ending
// it - the same shell requests the printer program makes, so a print back
// end beneath the shell serves both alike.
#include <functional>
#include <iostream>

#include "platform/settings.h"
#include "platform/shell/shell_client.h"
#include "tools/commands.h"
#include "tools/output.h"
#include "tools/shell_requests.h"

namespace netshell {
namespace {

using platform::CaptureFlagsBlock;
using platform::kShellOk;

std::string Hex8(uint32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// A queue ID as a person writes it: 16909060, 0x01020304 or 01020304h.
bool ParseQueueId(const std::string& word, uint32_t* id) {
  std::string digits = word;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  } else if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.pop_back();
    base = 16;
  }
  if (digits.empty() || digits.size() > (base == 16 ? 8u : 10u)) return false;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

// The queue a word names: an ID of a print queue in the bindery, else a
// queue's name.
bool ResolveQueue(const std::string& word, uint32_t* id) {
  uint32_t number = 0;
  if (ParseQueueId(word, &number)) {
    std::string name;
    uint16_t type = 0;
    if (ObjectName(number, &name, &type) == kShellOk && type == platform::kPrintQueueObjectType) {
      *id = number;
      return true;
    }
  }
  std::string found;
  return FindQueueByName(word, id, &found) == kShellOk;
}

// Where a printer or queue prints on the CUPS back end: " (CUPS destination
// NAME)" for the text and , "destination": NAME for JSON; nothing when the
// back end is the emulated one.
struct Destination {
  std::string text;
  std::string json;
};
Destination DestinationOf(bool queue, uint8_t printer, uint32_t queue_id) {
  const platform::PrintSetting& print = platform::Settings().server.print;
  if (print.backend != platform::PrintBackendKind::kCups) return {};
  std::string name;
  if (!queue && printer < 5) name = print.printer_destinations[printer];
  for (const auto& [id, destination] : print.queue_destinations)
    if (queue && id == queue_id) name = destination;
  if (name.empty()) return {" (no CUPS destination)", ", \"destination\": null"};
  return {" (CUPS destination " + Shown(name) + ")", ", \"destination\": " + Json(name)};
}

int Refused(const std::string& what, uint8_t code) {
  return Fail(kExitRefused, "the shell refused to " + what + ": " + CompletionText(code));
}

// The capture as it was before a change, so that a change the shell
// refuses half-way leaves it printing where it did.
struct Before {
  bool known = false;
  bool captured = false;
  CaptureFlagsBlock flags{};
};
Before CaptureBefore() {
  Before before;
  before.known =
      platform::ShellGetCaptureStatus(&before.captured) == kShellOk &&
      platform::ShellGetCaptureFlags(&before.flags, platform::kCaptureFlagsBytes) == kShellOk;
  return before;
}
// Each step as far as the shell takes it: what it refuses is already
// reported, and the steps after it still bring back what they can.
void PutBack(const Before& before) {
  if (!before.known) return;
  (void)platform::ShellEndCapture();
  (void)platform::ShellSetCaptureServerPrinter(before.flags.server_printer());
  if (before.flags.queue_flag() != 0) (void)SetCaptureQueue(before.flags.queue_id());
  if (before.captured) (void)platform::ShellStartCapture();
}

// Why the shell last found a printer unfit, when it said (a CUPS
// destination that is missing or rejects jobs).
std::string Reason() {
  const std::string why = platform::ShellLastPrintError();
  return why.empty() ? std::string() : " (" + Shown(why) + ")";
}

// Ends the capture, gives it its new target through set_target and starts
// it again; a step that fails is refused and puts the capture that was in
// effect back.
int Recapture(const char* set_what, const std::function<uint8_t()>& set_target) {
  const Before before = CaptureBefore();
  uint8_t code = platform::ShellEndCapture();
  if (code != kShellOk) return Refused("end the capture", code);
  const char* failed = nullptr;
  if ((code = set_target()) != kShellOk)
    failed = set_what;
  else if ((code = platform::ShellStartCapture()) != kShellOk)
    failed = "start the capture";
  if (failed == nullptr) return kExitOk;
  const int status = Refused(failed, code);
  PutBack(before);
  return status;
}

}  // namespace

int CaptureReport(Report* report) {
  bool captured = false;
  uint8_t code = platform::ShellGetCaptureStatus(&captured);
  CaptureFlagsBlock flags{};
  if (code == kShellOk) code = platform::ShellGetCaptureFlags(&flags, platform::kCaptureFlagsBytes);
  if (code != kShellOk) return Refused("report the capture", code);
  const std::string lpt = "LPT" + std::to_string(flags.lpt_device() + 1);
  if (!captured) {
    report->text = lpt + ": not captured\n";
    report->json = "{\"captured\": false, \"lpt\": " + Json(lpt) + "}";
    return kExitOk;
  }
  if (flags.queue_flag() != 0) {
    const uint32_t id = flags.queue_id();
    std::string name;
    uint16_t type = 0;
    (void)ObjectName(id, &name, &type);  // a queue gone from the bindery has no name
    const Destination destination = DestinationOf(true, 0, id);
    report->text = lpt + ": captured to print queue " +
                   (name.empty() ? "(not in the bindery)" : Shown(name)) + " (ID " + Hex8(id) +
                   "h)" + destination.text + "\n";
    report->json = "{\"captured\": true, \"lpt\": " + Json(lpt) +
                   ", \"target\": \"queue\", \"queue\": {\"id\": " + Json(Hex8(id)) +
                   ", \"name\": " + Json(name) + "}" + destination.json + "}";
    return kExitOk;
  }
  const std::string printer = std::to_string(flags.server_printer());
  const Destination destination = DestinationOf(false, flags.server_printer(), 0);
  report->text = lpt + ": captured to server printer " + printer + destination.text + "\n";
  report->json = "{\"captured\": true, \"lpt\": " + Json(lpt) +
                 ", \"target\": \"printer\", \"printer\": " + printer + destination.json + "}";
  return kExitOk;
}

int CaptureCommand(const Words& words, bool json) {
  if (!words.empty()) {
    const std::string& what = words[0];
    if (what == "end" && words.size() == 1) {
      const uint8_t code = platform::ShellEndCapture();
      if (code != kShellOk) return Refused("end the capture", code);
    } else if (what == "printer" && words.size() == 2) {
      const std::string& word = words[1];
      if (word.size() != 1 || word[0] < '0' || word[0] > '4')
        return UsageError("a file-server printer is a number 0-4, not " + Quoted(word));
      const auto printer = static_cast<uint8_t>(word[0] - '0');
      uint8_t code = PrinterStatus(printer);
      if (code == platform::kShellNoSuchPrinter)
        return Fail(kExitRefused,
                    "server printer " + word + ": " + CompletionText(code) + Reason());
      if (code != kShellOk)
        return Fail(kExitRefused, "server printer " + word + ": " + CompletionText(code));
      // A capture that ends gives up its queue: the new one prints to byte 3.
      const int status = Recapture("set the capture's printer", [printer] {
        return platform::ShellSetCaptureServerPrinter(printer);
      });
      if (status != kExitOk) return status;
    } else if (what == "queue" && words.size() == 2) {
      uint32_t id = 0;
      if (!ResolveQueue(words[1], &id))
        return Fail(kExitRefused, "no print queue has the ID or name " + Quoted(words[1]));
      const int status = Recapture("set the capture's queue", [id] { return SetCaptureQueue(id); });
      if (status != kExitOk) return status;
    } else {
      return UsageError("capture takes 'printer N', 'queue ID-OR-NAME' or 'end'");
    }
  }
  Report report;
  const int status = CaptureReport(&report);
  if (status != kExitOk) return status;
  std::cout << (json ? "{\"capture\": " + report.json + "}\n" : report.text);
  return kExitOk;
}

int StatusCommand(bool json) {
  Report drives;
  Report capture;
  int status = DrivesReport(&drives);
  if (status == kExitOk) status = CaptureReport(&capture);
  if (status != kExitOk) return status;
  std::cout << (json ? "{\"drives\": " + drives.json + ", \"capture\": " + capture.json + "}\n"
                     : drives.text + capture.text);
  return kExitOk;
}

}  // namespace netshell
