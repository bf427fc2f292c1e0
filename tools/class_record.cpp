#include "tools/class_record.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/dos/dos.h"
#include "tools/commands.h"
#include "tools/output.h"

namespace netshell {
namespace {

constexpr const char* kRecordFolderName = ".handouts";
constexpr const char* kRecordExtension = ".jsonl";
constexpr size_t kRecordFileMaxBytes = 64u << 20;  // a larger file is no record of ours
constexpr int kNameAttempts = 100;
constexpr uint16_t kWriteBlock = 32768;

// The results by which a file is in the student's home afterwards.
bool PutThere(const std::string& result) {
  return result == "copied" || result == "replaced" || result == "returned" ||
         result == "already there";
}

std::string LineJson(const RecordLine& line) {
  std::string to;
  for (const auto& [user_id, result] : line.to)
    to += std::string(to.empty() ? "" : ", ") + "{\"user_id\": " + Json(user_id) +
          ", \"result\": " + Json(result) + "}";
  return "{\"when\": " + Json(line.when) + ", \"kind\": " + Json(line.kind) +
         ", \"into\": " + Json(line.into) + ", \"file\": {\"name\": " + Json(line.name) +
         ", \"size\": " + std::to_string(line.size) + ", \"date\": " + Json(line.date) +
         ", \"sha256\": " + Json(line.sha256) + "}, \"to\": [" + to + "]}";
}

// A line read back; false (with why) for one that is not a record of ours.
bool ParseLine(const std::string& text, RecordLine* line, std::string* why) {
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) {
    *why = "not a JSON object";
    return false;
  }
  auto text_of = [](const nlohmann::json& object, const char* key, std::string* out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    *out = found->get_ref<const std::string&>();
    return true;
  };
  const auto file = value.find("file");
  const auto to = value.find("to");
  if (!text_of(value, "kind", &line->kind) || file == value.end() || !file->is_object() ||
      !text_of(*file, "name", &line->name) || !text_of(*file, "sha256", &line->sha256) ||
      to == value.end() || !to->is_array()) {
    *why = "no kind, file name, SHA-256 or list of students";
    return false;
  }
  // What status and collect go by: where it was put, what it held, to
  // whom (when, the date and the size are for people reading the record).
  text_of(value, "into", &line->into);
  if (line->sha256.size() != 64 ||
      line->sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
    *why = "the SHA-256 is not 64 hex digits";
    return false;
  }
  for (const nlohmann::json& student : *to) {
    std::string user_id;
    std::string result;
    if (!student.is_object() || !text_of(student, "user_id", &user_id) ||
        !text_of(student, "result", &result)) {
      *why = "a student without a user ID or a result";
      return false;
    }
    line->to.emplace_back(user_id, result);
  }
  return true;
}

uint16_t ReadWhole(const std::string& path, std::string* bytes) {
  uint16_t handle = platform::kDosNoHandle;
  uint16_t code = platform::DosLongOpen(path.c_str(), platform::kOpenRead, &handle);
  static char block[kWriteBlock];
  while (code == 0 && bytes->size() <= kRecordFileMaxBytes) {
    uint16_t got = 0;
    code = platform::DosRead(handle, block, sizeof block, &got);
    if (got == 0) break;
    bytes->append(block, got);
  }
  // Only read: the bytes are read or the read's code is told.
  if (handle != platform::kDosNoHandle) (void)platform::DosClose(handle);
  return code;
}

// Writes bytes into the open replacement and commits it: 0 or the code.
uint16_t WriteAndCommit(uint16_t handle, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const auto count = static_cast<uint16_t>(std::min<size_t>(bytes.size() - done, kWriteBlock));
    uint16_t wrote = 0;
    uint16_t code = platform::DosWrite(handle, bytes.data() + done, count, &wrote);
    if (code == 0 && wrote < count)
      code = platform::kDosDiskFull;  // a short write: the disk is full
    if (code != 0) {
      platform::DosDiscardReplacement(handle);
      return code;
    }
    done += wrote;
  }
  return platform::DosCommitReplacement(handle);
}

// The record folder, made when missing.
uint16_t MakeFolder(const std::string& folder) {
  platform::DosFindData found;
  const uint16_t looked = platform::DosLongFindFirst(
      folder.c_str(), platform::kAttrHidden | platform::kAttrDirectory, &found);
  if (looked == 0)
    return (found.attributes & platform::kAttrDirectory) ? 0 : platform::kDosAccessDenied;
  if (looked != platform::kDosFileNotFound) return looked;
  const uint16_t made =
      platform::DosLongMakeDirectory(folder.c_str(), platform::kReplaceForFolderOwner);
  // Another workstation may have made it meanwhile.
  return made == platform::kDosAccessDenied ? 0 : made;
}

}  // namespace

std::string RecordFolder(const std::string& class_dir) {
  return class_dir + "\\" + kRecordFolderName;
}

uint16_t WriteRecord(const std::string& class_dir, const std::vector<RecordLine>& lines,
                     std::string* written) {
  if (lines.empty()) return 0;
  std::string bytes;
  for (const RecordLine& line : lines) bytes += LineJson(line) + "\n";
  const std::string folder = RecordFolder(class_dir);
  if (const uint16_t code = MakeFolder(folder); code != 0) return code;
  // The run's time and its first file's hash: a name no other run is
  // likely to have, and, when it does, a number after it.
  std::string stamp;
  for (char c : lines[0].when)
    if (c >= '0' && c <= '9') stamp += c;
  if (stamp.size() == 14) stamp.insert(8, "-");
  const std::string base = stamp + "-" + lines[0].sha256.substr(0, 12);
  uint16_t code = 0;
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    *written = folder + "\\" + base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) +
               kRecordExtension;
    uint16_t handle = platform::kDosNoHandle;
    bool same = false;
    code = platform::DosLongCreateReplacement(
        platform::kDosNoHandle, written->c_str(), &handle, &same,
        platform::kReplaceNewName | platform::kReplaceForFolderOwner |
            platform::kReplaceOwnerWritesOnly);
    // A name another run took first, before the create or before the
    // commit (which never writes over it): the next one.
    if (code == platform::kDosFileExists) continue;
    if (code != 0) return code;
    code = WriteAndCommit(handle, bytes);
    if (code != platform::kDosAccessDenied) return code;
  }
  return code;
}

Record ReadRecord(const std::string& class_dir) {
  Record record;
  const std::string folder = RecordFolder(class_dir);
  std::vector<std::string> files;
  platform::DosFindData found;
  const std::string pattern = folder + "\\*" + kRecordExtension;
  uint16_t code = platform::DosLongFindFirst(pattern.c_str(), 0, &found);
  // Only names a path can address (a name holding "\\" would lead below).
  for (; code == 0; code = platform::DosLongFindNext(&found))
    if (platform::DosLongNameAllowed(found.long_name)) files.push_back(found.long_name);
  if (code != platform::kDosNoMoreFiles && code != platform::kDosFileNotFound &&
      code != platform::kDosPathNotFound) {
    record.unreadable = Quoted(folder) + ": " + DosErrorMessage(code);
    return record;
  }
  std::sort(files.begin(), files.end());
  for (const std::string& name : files) {
    const std::string path = folder + "\\" + name;
    std::string bytes;
    if (const uint16_t failed = ReadWhole(path, &bytes); failed != 0) {
      record.unreadable = Quoted(path) + ": " + DosErrorMessage(failed);
      return record;
    }
    if (bytes.size() > kRecordFileMaxBytes) {
      record.damaged.push_back(Quoted(path) + ": larger than 64 MB, not a record of hand-outs");
      continue;
    }
    size_t start = 0;
    for (int number = 1; start < bytes.size(); ++number) {
      const size_t end = std::min(bytes.find('\n', start), bytes.size());
      const std::string text = bytes.substr(start, end - start);
      start = end + 1;
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      RecordLine line;
      std::string why;
      if (ParseLine(text, &line, &why))
        record.lines.push_back(std::move(line));
      else
        record.damaged.push_back(Quoted(path) + ", line " + std::to_string(number) + ": " + why);
    }
  }
  return record;
}

Given::Given(const Record& record) {
  for (const RecordLine& line : record.lines) {
    const std::string path = line.into.empty() ? line.name : line.into + "\\" + line.name;
    for (const auto& [user_id, result] : line.to) {
      if (!PutThere(result)) continue;
      to_[{user_id, path}].insert(line.sha256);
      anybody_[path].insert(line.sha256);
    }
  }
}

const std::set<std::string>* Given::To(const std::string& user_id, const std::string& path) const {
  const auto found = to_.find({user_id, path});
  return found == to_.end() ? nullptr : &found->second;
}

const std::set<std::string>* Given::ToAnybody(const std::string& path) const {
  const auto found = anybody_.find(path);
  return found == anybody_.end() ? nullptr : &found->second;
}

std::string HexDigest(const uint8_t digest[32]) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 32; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace netshell
