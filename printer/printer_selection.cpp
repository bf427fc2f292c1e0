// The printer program's one screen and its start: the list is built and
// sorted once, then each pass reads the capture afresh and shows either the
// whole list (captured) or the one line that starts the capture.
#include "printer/printer_selection.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/heap.h"
#include "platform/shell/network_shell.h"
#include "printer/print_requests.h"
#include "toolkit/break_control.h"
#include "toolkit/cursor_output.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"
#include "toolkit/shell_wait_notice.h"
#include "toolkit/text_panel.h"
#include "toolkit/timing.h"
#include "toolkit/video_mode.h"

namespace {

constexpr char kMarkupCharacter = '$';
constexpr const char* kHelpFile = "PRNSEL.HLP";
constexpr const char* kBottomLine = "[F1]=Help  [F10]=Choose Highlighted Printer  [Esc]=Exit";
constexpr const char* kNoMemory = "Not enough memory to run program.";
constexpr const char* kPathTooLong =
    "The print-station file name is longer than 65 characters. Print-station printers are not "
    "listed.";
constexpr int kStatusTextBytes = 18 + kPrinterTextBytes;  // "Current Printer: " + an entry's text
constexpr int kPortWords = 7;                             // COM1-COM4, LPT1-LPT3 at 0040:0000

uint8_t marks[kMaxPrinters];  // all 0: the user cannot mark
int16_t current_entry = 0;
int16_t top_entry = 0;

void Append(char* text, size_t size, const char* more) {
  const size_t used = std::strlen(text);
  if (used + 1 >= size) return;
  std::strncat(text, more, size - used - 1);
}

// The markup character for a message: "$" unless the text holds one (a
// printer or queue name may), then a byte the text does not hold, so every
// byte of the text shows as it is. A text of at most 233 bytes always
// leaves one of the 251 candidates free.
char MessageMarkupCharacter(const char* text) {
  if (std::strchr(text, kMarkupCharacter) == nullptr) return kMarkupCharacter;
  for (int byte = 1; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (std::strchr(text, c) == nullptr) return c;
  }
  return kMarkupCharacter;
}

bool NoLocalPrinter() {
  for (int i = 0; i < kPortWords; ++i) {
    if (platform::BiosDataReadWord(static_cast<uint16_t>(platform::kBdaComPorts + 2 * i)) == 0xFFFF)
      return true;
  }
  return false;
}

bool QueuesEnabled() {
  const ServerInfo info = GetServerInfo();
  return info.ok && info.version >= 2 && info.subversion >= 10;
}

}  // namespace

void ShowPrinterMessage(const char* text, char kind, uint8_t* panel_work_area) {
  char shown[kPrinterMessageChars + 1];
  std::strncpy(shown, text, kPrinterMessageChars);
  shown[kPrinterMessageChars] = '\0';
  const char m = MessageMarkupCharacter(shown);
  char panel[kPrinterMessageChars + 32];
  const int length = std::snprintf(panel, sizeof panel, "%s%cB[Any key]=Continue%cB", shown, m, m);
  ShowTextPanel(panel, static_cast<uint16_t>(length), m, kind, panel_work_area);
  WaitKey();
  CloseTextPanel();
}

// Where the capture prints, as the flags hold it, so that a switch that
// fails can put it back.
struct SavedCapture {
  uint8_t server_printer;
  uint8_t queue_flag;
  uint32_t queue_id;
};

SavedCapture CurrentTarget() {
  return {GetCaptureServerPrinter(), GetCaptureQueueFlag(), GetCaptureQueueId()};
}

// The capture started again on the target it had before a switch failed:
// the user keeps printing where the screen said, never on the server
// printer a half-made switch left in the flags.
void RestoreCapture(const SavedCapture& target) {
  EndCapture();
  SetCapturePrinter(target.server_printer);
  if (target.queue_flag != 0) SelectCaptureQueue(target.queue_id);
  StartCapture();
}

bool SwitchToPrinter(const PrinterEntry& entry, uint8_t* panel_work_area) {
  const SavedCapture before = CurrentTarget();
  EndCapture();  // whatever it answers, the capture is set up anew
  char message[kPrinterMessageChars + 1] = "Now printing to ";
  bool failed = false;
  bool printer_set = true;
  if (entry.kind == kServerPrinter) {
    printer_set = SetCapturePrinter(entry.printer_number);
    Append(message, sizeof message, entry.text + 1);
  } else if (!SelectCaptureQueue(entry.queue_id)) {
    failed = true;
  } else {
    Append(message, sizeof message, entry.text);
    char queue_name[platform::kBinderyNameChars + 1];
    if (GetObjectName(entry.queue_id, queue_name)) {
      Append(message, sizeof message, ", serving print queue: ");
      Append(message, sizeof message, queue_name);
    }
  }
  const bool started = !failed && StartCapture();
  if (failed || !started || !printer_set) RestoreCapture(before);
  if (failed) {
    ShowPrinterMessage("Error changing to Printstation Printer", 'E', panel_work_area);
    return false;
  }
  // A capture that did not start prints nowhere, and one whose printer was
  // not set prints where it did before: never confirm either.
  if (!started || !printer_set) {
    ShowPrinterMessage("Error using Network Printer", 'E', panel_work_area);
    return false;
  }
  Append(message, sizeof message, ".");
  ShowPrinterMessage(message, 'N', panel_work_area);
  return true;
}

// "Use the Network Printer": the capture starts on the file-server printer
// it last had. When that printer is gone (its print destination removed
// since), the first file-server printer of the list stands in, so the
// choice is never refused for good over a printer the list no longer has.
bool StartNetworkCapture(const PrinterList& list) {
  if (StartCapture()) return true;
  const uint8_t last = GetCaptureServerPrinter();
  for (int16_t i = 0; i < list.count; ++i) {
    const PrinterEntry& entry = *list.entries[i];
    if (entry.kind == kServerPrinter && entry.printer_number == last) return false;
  }
  for (int16_t i = 0; i < list.count; ++i) {
    const PrinterEntry& entry = *list.entries[i];
    if (entry.kind != kServerPrinter) continue;
    return SetCapturePrinter(entry.printer_number) && StartCapture();
  }
  return false;
}

// The capture cannot be known when the print system behind the shell does
// not answer: the program says so, naming the print server, and ends
// rather than show a printer state it could not read.
bool CaptureUnknown(uint8_t code, uint8_t* panel_work_area) {
  if (code != platform::kShellPrintSystemFailure) return false;
  char text[kPrinterMessageChars + 1];
  std::snprintf(text, sizeof text, "The printer state cannot be read: %s.",
                platform::ShellLastPrintError().c_str());
  ShowPrinterMessage(text, 'E', panel_work_area);
  return true;
}

bool SelectionLoop(PrinterList& list, bool queues_enabled, uint8_t* panel_work_area) {
  static const char* const kNotCaptured[] = {"Use the Network Printer"};
  for (;;) {
    bool captured = false;
    if (CaptureUnknown(GetCaptureStatusCode(&captured), panel_work_area)) return false;
    char status[kStatusTextBytes] = " ";
    const char** shown = const_cast<const char**>(kNotCaptured);
    int16_t count = 1;
    const char* header = "Using the Local Printer";
    if (captured) {
      header = "Using the Network Printer";
      shown = list.texts;
      count = list.count;
      const uint32_t queue_id = GetCaptureQueueId();
      const uint8_t server_printer = GetCaptureServerPrinter();
      const int found = FindCurrentPrinter(false, list, queues_enabled, server_printer, queue_id);
      if (found >= 0) {
        std::strcpy(status, "Current Printer: ");
        Append(status, sizeof status, list.entries[found]->text);
      }
    }
    const KeyCode key = PickList(shown, count, marks, &current_entry, &top_entry, "\x1B", "D",
                                 nullptr, "RS", kPrinterProgramName, status, header, kBottomLine, 0,
                                 kHelpFile, kMarkupCharacter, panel_work_area);
    if (key == kKeyEsc) return true;
    if (key != kKeyF10) continue;
    if (!captured) {
      if (!StartNetworkCapture(list))
        ShowPrinterMessage("Error using Network Printer", 'E', panel_work_area);
      continue;
    }
    if (list.count == 0 || current_entry < 0 || current_entry >= list.count) continue;
    const PrinterEntry& entry = *list.entries[current_entry];
    if (entry.kind == kLocalPrinter) {
      if (!EndCapture()) ShowPrinterMessage("Error using Local Printer", 'E', panel_work_area);
    } else {
      SwitchToPrinter(entry, panel_work_area);
    }
  }
}

int PrnselMain(int argc, char** argv) {
  MaskBreak();  // for the whole run
  // A switch of printer can wait for another program's hold on the shell state.
  const ShellWaitNoticeInstalled wait_notice;
  const int saved_shape = GetCursorShape();
  if (GetVideoMode() != 7) {
    SetVideoMode(3);
    SetColor(7, 1);
  }
  HideCursor();
  ClearScreen();
  current_entry = 0;
  top_entry = 0;
  std::memset(marks, 0, sizeof marks);
  auto* panel_work_area = static_cast<uint8_t*>(platform::HeapAlloc(kPanelBufferBytes));
  if (panel_work_area == nullptr) {
    // No panel can be shown without its work area: the text goes to
    // standard output, where it stays about two seconds.
    Delay(0);
    uint16_t written = 0;
    // The console takes every byte, and nothing could tell of a failure.
    (void)platform::DosWrite(platform::kDosStandardOutput, kNoMemory,
                             static_cast<uint16_t>(std::strlen(kNoMemory)), &written);
    Delay(36);
    SetCursorShape(saved_shape >> 8, saved_shape & 0xFF);
    return 1;
  }
  const bool queues_enabled = QueuesEnabled();
  const bool no_local_printer = NoLocalPrinter();
  const char* station_path = argc > 1 && argv[1] != nullptr ? argv[1] : "";
  if (std::strlen(station_path) > static_cast<size_t>(kStationPathChars)) {
    // Never cut into another file's name: the path is refused whole.
    ShowPrinterMessage(kPathTooLong, 'E', panel_work_area);
    station_path = "";
  }
  static PrinterList list;
  list = PrinterList{};
  int exit_status = 0;
  if (!BuildPrinterList(queues_enabled, no_local_printer, station_path, list)) {
    ShowPrinterMessage(kNoMemory, 'E', panel_work_area);
    exit_status = 1;
  } else {
    SortPrinterList(list);
    if (!SelectionLoop(list, queues_enabled, panel_work_area)) exit_status = 1;
  }
  SetCursorShape(saved_shape >> 8, saved_shape & 0xFF);
  FreePrinterList(list);
  return exit_status;
}
