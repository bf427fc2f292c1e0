// netshell map: the drives and where each leads, mapping a drive letter to
// a volume path, and removing a mapping - through the shell's directory
// services, as a program on the workstation makes them.
#include <iostream>

#include "platform/settings.h"
#include "platform/shell/network_shell.h"
#include "tools/commands.h"
#include "tools/output.h"
#include "tools/shell_requests.h"

namespace netshell {
namespace {

std::string Letter(char letter) { return std::string(1, letter) + ":"; }

// Entries marked as network are skipped even when the letter matches, so a network drive in the
// settings that has no live mapping is not reported as a local folder. Null means that the letter
// has no local entry.
const platform::DriveSetting* LocalDrive(char letter) {
  for (const platform::DriveSetting& drive : platform::Settings().drives)
    if (!drive.network && drive.letter == letter) return &drive;
  return nullptr;
}

// std::to_string widens the uint8_t to int and so gives decimal digits; streamed directly, handle
// 65 would come out as the character "A".
std::string HandleText(uint8_t handle) { return std::to_string(handle); }

}  // namespace

bool ParseDriveLetter(const std::string& word, char* letter) {
  // Past this test the word is one character, or two with a colon second. "S:\" is refused because
  // it has three characters.
  if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return false;
  char c = word[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return false;
  *letter = c;
  return true;
}

// Goes through A to Z once and builds the text and the JSON side by side, so both list the same
// drives in the same order. A live network mapping hides a local folder on the same letter, and a
// letter with neither is left out.
int DrivesReport(Report* report) {
  report->text.clear();
  std::string items;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string line;
    std::string item;
    const uint8_t handle = DriveHandle(letter);
    if (handle != 0) {
      std::string path;
      const uint8_t code = HandlePath(handle, &path);
      // A handle whose path can't be read still gets its entry, with "?" as the path in both
      // forms, and the report goes on to the other letters.
      if (code != platform::kShellOk) path = "?";
      line = "Drive " + Letter(letter) + " = " + Shown(path) + "  (network, handle " +
             HandleText(handle) + ")";
      item = "{\"drive\": " + Json(Letter(letter)) +
             ", \"kind\": \"network\", \"path\": " + Json(path) +
             ", \"handle\": " + HandleText(handle) + "}";
    } else if (const platform::DriveSetting* drive = LocalDrive(letter)) {
      line = "Drive " + Letter(letter) + " = " + Shown(drive->host_path) + "  (local folder)";
      item = "{\"drive\": " + Json(Letter(letter)) +
             ", \"kind\": \"local\", \"folder\": " + Json(drive->host_path) + "}";
    } else {
      continue;
    }
    report->text += line + "\n";
    // The separator goes in front of each item but the first: two drives give "{..}, {..}" with no
    // trailing comma, which JSON forbids.
    items += (items.empty() ? "" : ", ") + item;
  }
  // Only the text needs a sentence for the empty case; the JSON becomes "[]", which a script can
  // loop over as usual.
  if (report->text.empty()) report->text = "No drives.\n";
  report->json = "[" + items + "]";
  return kExitOk;
}

int MapCommand(const Words& words, bool json) {
  if (words.empty()) {
    Report report;
    const int status = DrivesReport(&report);
    std::cout << (json ? "{\"drives\": " + report.json + "}\n" : report.text);
    return status;
  }
  char letter = 0;
  // The removal words are compared before the drive letter and in lower case only. "map DEL S:"
  // therefore goes on to the mapping branch and fails there as a bad drive letter.
  if (words[0] == "del" || words[0] == "delete" || words[0] == "rem" || words[0] == "remove") {
    // The size test comes first, so words[1] is read only when it exists; the message is chosen by
    // the same test for the same reason.
    if (words.size() != 2 || !ParseDriveLetter(words[1], &letter))
      return UsageError(words.size() != 2 ? "map del takes one drive letter, as in 'map del S:'"
                                          : "not a drive letter: " + Quoted(words[1]));
    // UnmapDrive takes a handle and not a letter, so the letter is looked up first; handle 0 means
    // that no mapping exists.
    const uint8_t handle = DriveHandle(letter);
    if (handle == 0) return Fail(kExitRefused, "drive " + Letter(letter) + " is not mapped");
    const uint8_t code = UnmapDrive(handle);
    if (code != platform::kShellOk)
      return Fail(kExitRefused, "the shell refused to remove drive " + Letter(letter) + ": " +
                                    CompletionText(code));
    std::cout << (json ? "{\"removed\": " + Json(Letter(letter)) +
                             ", \"handle\": " + HandleText(handle) + "}\n"
                       : "Drive " + Letter(letter) + " is removed.\n");
    return kExitOk;
  }
  if (words.size() != 2)
    return UsageError("map takes a drive letter and a volume path, as in 'map S: SYS:PUBLIC'");
  if (!ParseDriveLetter(words[0], &letter))
    return UsageError("not a drive letter: " + Quoted(words[0]));
  const std::string& path = words[1];
  // Only the presence of a colon is checked here: "PUBLIC" stops as a usage error, while a volume
  // the shell doesn't accept comes back as MapDrive's code below.
  if (path.find(':') == std::string::npos)
    return UsageError("the path must name its volume, as in 'SYS:CLASSES': " + Quoted(path));
  if (path.size() > platform::kMaxShellPathChars)
    return Fail(kExitRefused, "the path is longer than " +
                                  std::to_string(platform::kMaxShellPathChars) + " characters");
  uint8_t handle = 0;
  const uint8_t code = MapDrive(letter, path, &handle);
  if (code != platform::kShellOk)
    return Fail(kExitRefused, "the shell refused to map drive " + Letter(letter) + " to " +
                                  Quoted(path) + ": " + CompletionText(code));
  // The path is read back from the new handle, so the output shows what the shell holds and not
  // what was typed.
  std::string stored;
  (void)HandlePath(handle, &stored);  // the mapping is made; a path refused now shows empty
  std::cout << (json ? "{\"drive\": " + Json(Letter(letter)) +
                           ", \"kind\": \"network\", "
                           "\"path\": " +
                           Json(stored) + ", \"handle\": " + HandleText(handle) + "}\n"
                     : "Drive " + Letter(letter) + " = " + Shown(stored) + "  (network, handle " +
                           HandleText(handle) + ")\n");
  return kExitOk;
}

}  // namespace netshell
