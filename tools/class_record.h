// The record of what the class commands put in the students' homes (the
// files handed out, the marked work returned), kept with the class on the
// share so that every workstation sees it: the folder `.handouts` in the
// class directory, one file per run, one JSON object a line. Each run's
// file is written once, whole, through the safe replace under a name that
// no other run has (its time and a hash of its lines; a name taken is
// never written over), so two workstations writing at once never lose or
// tear each other's lines, whatever the share's locks and caches do. A
// line that is not a record is reported and passed over, never rewritten.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace netshell {

// One file put in homes by one run: what it was and, for each student, the
// result ("copied", "replaced", "skipped", "failed", "returned", "already
// there").
struct RecordLine {
  std::string when;  // "2024-03-15 14:00:06", local
  std::string kind;  // "handout" or "return"
  std::string into;  // the folder in the home ("" the home itself)
  std::string name;  // the file's name as written there (UTF-8)
  uint64_t size = 0;
  std::string date;                                     // its DOS date and time, DateText
  std::string sha256;                                   // 64 hex digits
  std::vector<std::pair<std::string, std::string>> to;  // user ID, result
};

// The record's folder in a class directory (a long path, UTF-8).
std::string RecordFolder(const std::string& class_dir);

// Writes one run's lines as a new file of the record, making the folder
// when it is missing (the class directory's owner's, as a hand-out is its
// student's; its files writable by nobody after). 0, or the DOS code of
// the failure; *written gets the file's path.
uint16_t WriteRecord(const std::string& class_dir, const std::vector<RecordLine>& lines,
                     std::string* written);

struct Record {
  std::vector<RecordLine> lines;
  std::vector<std::string> damaged;  // "FILE, line N: why", each passed over
  std::string unreadable;            // why the record could not be read ("" when it could)
};
// Every file of the record, oldest first (a class without one has none).
Record ReadRecord(const std::string& class_dir);

// What the record says was put in the homes: for a student (user ID) and a
// path in the home ("essay.docx", "Marked\essay.docx"), the SHA-256 of each
// version put there; and of each version of a path put in anybody's home.
class Given {
 public:
  explicit Given(const Record& record);
  const std::set<std::string>* To(const std::string& user_id, const std::string& path) const;
  const std::set<std::string>* ToAnybody(const std::string& path) const;

 private:
  std::map<std::pair<std::string, std::string>, std::set<std::string>> to_;
  std::map<std::string, std::set<std::string>> anybody_;
};

// A digest as the record writes it: 64 lower-case hex digits.
std::string HexDigest(const uint8_t digest[32]);

}  // namespace netshell
