// netshell printers and netshell check: what an administrator asks before
// class. printers lists every file-server printer and queue of the settings
// with its CUPS destination and that destination's state, as lpstat -p, -a
// and -d tell it; check goes through the settings' folders, the state
// folder, every CUPS destination and, when given, a print-station file line
// by line, naming each problem.
#include <algorithm>
#include <iostream>
#include <vector>

#include "platform/dos/crt.h"
#include "platform/dos/dos.h"
#include "platform/dos/dta.h"
#include "platform/settings.h"
#include "platform/shell/network_shell.h"
#include "platform/workstation_check.h"
#include "printer/station_check.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace netshell {
namespace {

constexpr uint16_t kPrintQueueType = 0x0003;
// 1048576 bytes; a file of exactly this size is still read, one byte more is reported instead.
constexpr long kMaxStationFileBytes = 1L << 20;  // far beyond any real one

bool Cups() {
  return platform::Settings().server.print.backend == platform::PrintBackendKind::kCups;
}

// Filled from the last digit backwards, four bits at a time, so leading zeros stay: 0x1A2B gives
// "00001A2B".
std::string Hex8(uint32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// One printer, queue or the local printer of the settings, and its
// destination's state in the survey.
struct Listed {
  std::string kind;   // "printer", "queue", "local"
  std::string label;  // as the text shows it
  std::string json_key;
  std::string destination;                              // "" : none set (CUPS) or emulated
  const platform::DestinationStatus* status = nullptr;  // null: not on the server
};

// Lists printers 0-4 first, then the print queues in settings order, then the local printer. The
// items keep pointers into survey, so the caller must hold the survey for as long as it uses the
// result.
std::vector<Listed> SettingsPrinters(const platform::PrintSurvey& survey) {
  const platform::ServerSetting& server = platform::Settings().server;
  // Returns the address of the survey's own element, hence the loop by reference; a copy would
  // leave the pointer dangling. Names must match exactly, case included.
  auto find = [&](const std::string& name) -> const platform::DestinationStatus* {
    for (const platform::DestinationStatus& d : survey.destinations)
      if (d.name == name) return &d;
    return nullptr;
  };
  std::vector<Listed> all;
  for (int n = 0; n < 5; ++n) {
    const std::string& destination = server.print.printer_destinations[n];
    // With CUPS a printer is listed when it has a destination, otherwise when its own flag is set.
    // A printer without a destination is therefore left out under CUPS, while a queue without one
    // is still listed below.
    if (Cups() ? destination.empty() : !server.printers[n]) continue;
    Listed item{"printer", "Printer " + std::to_string(n), "\"number\": " + std::to_string(n),
                Cups() ? destination : "", nullptr};
    item.status = find(item.destination);
    all.push_back(item);
  }
  for (const platform::QueueSetting& queue : server.queues) {
    if (queue.type != kPrintQueueType) continue;
    std::string destination;
    // The loop does not stop at a match, so if an ID appears twice the last destination wins. A
    // queue with no match keeps the empty name, which StateText reports as not set.
    for (const auto& [id, name] : server.print.queue_destinations)
      if (id == queue.id) destination = name;
    Listed item{"queue", "Queue " + Shown(queue.name) + " (" + Hex8(queue.id) + "h)",
                "\"id\": " + Json(Hex8(queue.id)) + ", \"name\": " + Json(queue.name),
                Cups() ? destination : "", nullptr};
    item.status = find(item.destination);
    all.push_back(item);
  }
  if (Cups() && !server.print.local_destination.empty()) {
    Listed item{"local", "Local printer", "", server.print.local_destination, nullptr};
    item.status = find(item.destination);
    all.push_back(item);
  }
  return all;
}

// The order of the tests matters: an unset destination has no status either, and would be reported
// as missing if the null test came first. Past that test the status can be dereferenced.
std::string StateText(const Listed& item, const platform::PrintSurvey& survey) {
  if (!Cups()) return "emulated";
  if (item.destination.empty()) return "no CUPS destination set";
  std::string text = "CUPS destination " + Shown(item.destination) + ": ";
  if (item.status == nullptr) return text + "does not exist";
  text += item.status->accepting ? "accepting jobs" : "not accepting jobs";
  text += item.status->enabled ? ", enabled" : ", stopped";
  if (item.destination == survey.user_default) text += " (the user's default)";
  return text;
}

std::string StateJson(const Listed& item, const platform::PrintSurvey& survey) {
  if (!Cups()) return "\"destination\": \"emulated\"";
  return "\"destination\": " + (item.destination.empty() ? "null" : Json(item.destination)) +
         ", \"exists\": " + (item.status != nullptr ? "true" : "false") + ", \"accepting\": " +
         (item.status != nullptr && item.status->accepting ? "true" : "false") +
         ", \"enabled\": " + (item.status != nullptr && item.status->enabled ? "true" : "false") +
         ", \"default\": " +
         (!item.destination.empty() && item.destination == survey.user_default ? "true" : "false");
}

// The emulated back end has nothing to ask, so the survey is emptied and the call succeeds with
// error untouched. On false, the callers show error to the user.
bool Survey(platform::PrintSurvey* survey, std::string* error) {
  if (!Cups()) {
    *survey = platform::PrintSurvey{};
    return true;
  }
  return platform::ShellPrintSurvey(survey, error);
}

// --- check -------------------------------------------------------------------

// What check found: problems (the check fails) and notes (what is so by
// design, such as a diskette drive with no diskette).
struct Problems {
  std::vector<std::string> texts;
  std::vector<std::string> notes;
  void Add(const std::string& text) { texts.push_back(text); }
  void Note(const std::string& text) { notes.push_back(text); }
};

// A drive is there when a search of its folder, through the DOS layer as
// the programs reach it (no symbolic link followed out, names as DOS
// matches them), finds files or none: a missing folder behind a local
// drive is "not ready" (a critical error), one behind a network drive a
// path error. A drive the settings mark removable is a diskette drive:
// "not ready" there is a drive with no diskette, a note and no problem.
void CheckDrive(const platform::DriveSetting& drive, Problems* problems) {
  std::string where = drive.host_path;
  if (drive.network) {
    bool known = false;
    for (const auto& [name, host] : platform::Settings().server.volumes)
      known |= name == drive.volume;
    where = drive.volume + ":" + drive.volume_path;
    if (!known) {
      problems->Add("drive " + std::string(1, drive.letter) + ": (" + Shown(where) +
                    ") does not lead to an existing folder: no volume " + Shown(drive.volume) +
                    " in the settings");
      return;
    }
  }
  static uint8_t dta[platform::DtaLayout::kBytes];
  platform::DosSetDta(dta);
  // A network drive starts in its path (its root is the volume's): the
  // search is of the drive's current directory, its root for a local drive.
  const std::string pattern = std::string(1, drive.letter) + ":*.*";
  const uint16_t code = platform::DosFindFirst(pattern.c_str(), 0x10);
  if (code == 0 || code == 2 || code == 18) return;
  if (drive.removable && code == platform::kDosNotReady) {
    problems->Note("drive " + std::string(1, drive.letter) + ": (" + Shown(where) +
                   ") is removable: no diskette");
    return;
  }
  problems->Add("drive " + std::string(1, drive.letter) + ": (" + Shown(where) +
                ") does not lead to an existing folder: " + DosErrorMessage(code) + " (DOS error " +
                std::to_string(code) + ")");
}

std::string StationProblemText(const StationProblem& p) {
  switch (p.kind) {
    case StationProblemKind::kLfOnly:
      return "ends with LF alone (CR LF expected): the next line is not read as an entry";
    case StationProblemKind::kCrOnly:
      return "ends with CR alone (CR LF expected): the next line is not read as an entry";
    case StationProblemKind::kFirstLineEntry:
      return "an entry on the first line is never read (put a title line before it)";
    case StationProblemKind::kNotAnEntry:
      return "not an entry (LPTn= or COMn= expected at its start): skipped";
    case StationProblemKind::kNoEquals:
      return "no \"=\" directly after the port";
    case StationProblemKind::kNoComma:
      return "no \",\" and queue ID after the name: skipped";
    case StationProblemKind::kNameCut:
      return "the name has " + p.detail +
             ": only 255 are read, and the byte after them is "
             "taken for the \",\"";
    case StationProblemKind::kNameBytes:
      return "the name holds " + p.detail + ", which code page 437 shows as something else";
    case StationProblemKind::kNoQueueId:
      return "no queue ID after the \",\" (read as 0)";
    case StationProblemKind::kQueueIdRange:
      return "the queue ID is beyond 4294967295 (FFFFFFFFh) or below -2147483648";
  }
  return "problem";
}

void CheckStations(const std::string& path, Problems* problems) {
  const std::string shown = "print-station file " + Quoted(path);
  // A step that failed, with the DOS error it left.
  const auto failed = [&](const char* step) {
    problems->Add(shown + " cannot be " + step + ": " + DosErrorMessage(LastDosError) +
                  " (DOS error " + std::to_string(LastDosError) + ")");
  };
  const int handle = platform::CrtOpen(path.c_str(), platform::kCrtRead | platform::kCrtBinary);
  if (handle < 0) {
    failed("opened");
    return;
  }
  const long length = platform::CrtLength(handle);
  std::vector<uint8_t> data;
  if (length < 0) {
    failed("measured");
  } else if (length > kMaxStationFileBytes) {
    problems->Add(shown + " is larger than any print-station file (" + std::to_string(length) +
                  " bytes)");
  } else if (length > 0) {
    data.resize(static_cast<size_t>(length));
    long got = 0;
    while (got < length) {
      const unsigned chunk = static_cast<unsigned>(std::min<long>(length - got, 0xFFF0));
      const int read = platform::CrtRead(handle, data.data() + got, chunk);
      if (read < 0) {
        // What was read is not the file: its lines are not checked.
        failed("read");
        (void)platform::CrtClose(handle);  // the failed read is the problem told
        return;
      }
      if (read == 0) break;
      got += read;
    }
    data.resize(static_cast<size_t>(got));
  }
  // prnsel skips a file whose close fails; its lines are checked all the same.
  if (platform::CrtClose(handle) != 0) failed("closed");
  std::vector<StationProblem> found;
  std::vector<StationLine> entries;
  CheckStationFile(data.data(), data.size(), &found, &entries);
  std::vector<std::pair<size_t, std::string>> lines;
  for (const StationProblem& p : found) lines.emplace_back(p.line, StationProblemText(p));
  const auto& queues = platform::Settings().server.queues;
  for (const StationLine& entry : entries) {
    bool known = false;
    for (const platform::QueueSetting& q : queues)
      known = known || (q.id == entry.queue_id && q.type == kPrintQueueType);
    if (!known)
      lines.emplace_back(entry.line, "queue ID " + std::to_string(entry.queue_id) + " (" +
                                         Hex8(entry.queue_id) +
                                         "h) is no print queue of the settings");
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, text] : lines)
    problems->Add(shown + " line " + std::to_string(line) + ": " + text);
  if (entries.empty() && found.empty()) problems->Add(shown + " lists no print-station printer");
}

}  // namespace

int PrintersCommand(const Words& words, bool json) {
  if (!words.empty()) return UsageError("printers takes no arguments");
  platform::PrintSurvey survey;
  std::string error;
  if (!Survey(&survey, &error))
    return Fail(kExitRefused, "the print system cannot be asked: " + Shown(error));
  const std::vector<Listed> all = SettingsPrinters(survey);
  if (json) {
    std::string items;
    for (const Listed& item : all) {
      items += (items.empty() ? "{" : ", {") + std::string("\"kind\": ") + Json(item.kind) +
               (item.json_key.empty() ? "" : ", " + item.json_key) + ", " +
               StateJson(item, survey) + "}";
    }
    std::cout << "{\"backend\": " << Json(Cups() ? "cups" : "emulated")
              << ", \"server\": " << (Cups() ? Json(survey.server) : "null") << ", \"printers\": ["
              << items << "]"
              << ", \"user_default\": "
              << (survey.user_default.empty() ? "null" : Json(survey.user_default))
              << ", \"server_default\": "
              << (survey.server_default.empty() ? "null" : Json(survey.server_default)) << "}\n";
    return kExitOk;
  }
  std::cout << (Cups() ? "Printing through CUPS, " + Shown(survey.server) + "\n"
                       : std::string("Printing is emulated (no print system behind the shell)\n"));
  for (const Listed& item : all) std::cout << item.label << ": " << StateText(item, survey) << "\n";
  if (Cups()) {
    std::cout << "lp prints to: "
              << (survey.user_default.empty() ? "nothing (no default destination)"
                                              : Shown(survey.user_default))
              << "; the server's default: "
              << (survey.server_default.empty() ? "none" : Shown(survey.server_default)) << "\n";
  }
  return kExitOk;
}

int CheckCommand(const Words& words, bool json) {
  std::string stations;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--stations" && i + 1 < words.size()) {
      stations = words[++i];
    } else {
      return UsageError("check takes only --stations FILE (the DOS path prnsel is given)");
    }
  }
  const platform::WorkstationSettings& settings = platform::Settings();
  Problems problems;
  for (const auto& [name, folder] : settings.server.volumes) {
    const std::string problem = platform::HostFolderProblem(folder);
    if (!problem.empty())
      problems.Add("volume " + Shown(name) + ": folder " + Quoted(folder) + ": " + problem);
  }
  for (const platform::DriveSetting& drive : settings.drives) CheckDrive(drive, &problems);
  if (!settings.server.state_path.empty()) {
    const std::string problem = platform::StateFolderProblem(settings.server.state_path);
    if (!problem.empty()) problems.Add("the state folder takes no files: " + Shown(problem));
    // A state the shell cannot read (or lock) leaves drive S: and the
    // capture out of every program.
    if (std::string unusable; !platform::ShellStateUsable(&unusable)) problems.Add(Shown(unusable));
  }
  if (Cups()) {
    platform::PrintSurvey survey;
    std::string error;
    if (!Survey(&survey, &error)) {
      problems.Add("the print system cannot be asked: " + Shown(error));
    } else {
      for (const Listed& item : SettingsPrinters(survey)) {
        if (!item.destination.empty() && item.status != nullptr && item.status->accepting) continue;
        problems.Add(item.label + ": " + StateText(item, survey));
      }
    }
  }
  if (!stations.empty()) CheckStations(stations, &problems);
  if (json) {
    std::string items;
    for (const std::string& text : problems.texts)
      items += (items.empty() ? "" : ", ") + Json(text);
    std::string notes;
    for (const std::string& text : problems.notes)
      notes += (notes.empty() ? "" : ", ") + Json(text);
    std::cout << "{\"ok\": " << (problems.texts.empty() ? "true" : "false") << ", \"problems\": ["
              << items << "], \"notes\": [" << notes << "]}\n";
  } else {
    for (const std::string& text : problems.notes) std::cout << "note: " << text << "\n";
    for (const std::string& text : problems.texts) std::cout << "problem: " << text << "\n";
    std::cout << (problems.texts.empty() ? std::string("no problems found")
                                         : Count(problems.texts.size(), "problem", "problems"))
              << "\n";
  }
  return problems.texts.empty() ? kExitOk : kExitRefused;
}

}  // namespace netshell
