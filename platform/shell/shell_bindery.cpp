// The file server itself and its bindery: Get File Server Information, Get
// Bindery Object Name and Scan Bindery Object from the settings' server and
// its queues, and Read Queue Current Status, which asks the print back end.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/shell/shell_internal.h"

namespace platform::shell_internal {
namespace {

constexpr uint16_t kServerInfoBytes = 128;  // Get File Server Information reply
constexpr uint16_t kObjectNameBytes = 54;   // Get Bindery Object Name reply
constexpr uint16_t kScanObjectBytes = 57;   // Scan Bindery Object reply
constexpr uint16_t kQueueStatusBytes = 7;   // Read Queue Current Status reply
constexpr size_t kServerNameBytes = 48;
constexpr size_t kObjectNameChars = 48;

}  // namespace

// A queue of the bindery (Set Capture Print Queue names it).
bool InBindery(uint32_t id) {
  return std::any_of(shell.server.queues.begin(), shell.server.queues.end(),
                     [&](const QueueSetting& q) { return q.id == id && q.type == 0x0003; });
}

uint8_t ServerInformation(uint8_t* reply) {
  if (LengthWord(reply) < kServerInfoBytes) return kShellBadRequest;
  uint8_t* data = reply + 2;
  std::memset(data, 0, kServerInfoBytes);
  const std::string& name = shell.server.name;
  std::memcpy(data, name.data(), std::min(name.size(), kServerNameBytes - 1));
  data[48] = shell.server.version;     // offset 50 of the buffer
  data[49] = shell.server.subversion;  // offset 51
  data[50] = 0x00;                     // connections supported: 250
  data[51] = 250;
  data[52] = 0x00;  // connections in use
  data[53] = 1;
  data[54] = 0x00;  // volumes supported
  data[55] = static_cast<uint8_t>(std::min<size_t>(shell.server.volumes.size(), 255));
  SetLengthWord(reply, kServerInfoBytes);
  return kShellOk;
}

namespace {

// A reply that describes one bindery object: its ID, type and name (48
// bytes, NUL-padded) from the start, the rest of the given size cleared.
uint8_t* PutObjectReply(uint8_t* reply, const QueueSetting& object, uint16_t bytes) {
  uint8_t* data = reply + 2;
  std::memset(data, 0, bytes);
  PutBigEndian32(data, object.id);
  data[4] = static_cast<uint8_t>(object.type >> 8);
  data[5] = static_cast<uint8_t>(object.type & 0xFF);
  // A name of the full 48 bytes has no NUL after it: the caller cuts it.
  std::memcpy(data + 6, object.name.data(), std::min(object.name.size(), kObjectNameChars));
  SetLengthWord(reply, bytes);
  return data;
}

}  // namespace

uint8_t BinderyObjectName(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 5) return kShellBadRequest;
  if (LengthWord(reply) < kObjectNameBytes) return kShellBadRequest;
  const uint32_t id = GetBigEndian32(request + 3);
  for (const QueueSetting& object : shell.server.queues) {
    if (object.id != id) continue;
    PutObjectReply(reply, object, kObjectNameBytes);
    return kShellOk;
  }
  return kShellNoSuchObject;
}

// Read Queue Current Status: the queue's ID, its status byte (01h: no new
// jobs are taken; 04h: its printer is stopped), the jobs and servers
// (none are kept here). A queue whose print destination is missing or
// rejects jobs takes none.
uint8_t QueueCurrentStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 5) return kShellBadRequest;
  if (LengthWord(reply) < kQueueStatusBytes) return kShellBadRequest;
  const uint32_t id = GetBigEndian32(request + 3);
  if (!InBindery(id)) return kShellNoSuchObject;
  std::string why;
  const DestinationState state = shell.printing->QueueState(id, &why);
  if (state == DestinationState::kUnreachable) {
    shell.last_print_error = why;
    return kShellPrintSystemFailure;
  }
  uint8_t* data = reply + 2;
  std::memset(data, 0, kQueueStatusBytes);
  PutBigEndian32(data, id);
  if (state != DestinationState::kReady) data[4] = kQueueNoNewJobs;
  SetLengthWord(reply, kQueueStatusBytes);
  return kShellOk;
}

namespace {

// A bindery search name: "*" stands for any run of characters and "?" for
// one; letters match without regard to case, as bindery names are upper case.
bool BinderyNameMatches(std::string_view pattern, std::string_view name) {
  // Greedy, going back only to the last "*": never more than
  // pattern x name steps, whatever the pattern.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

// Scan Bindery Object: the first object after the one whose ID the request
// gives (FFFFFFFFh: from the start) with the type (FFFFh: any) and a name
// the search name matches.
uint8_t ScanBinderyObject(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  if (request_length < 8) return kShellBadRequest;
  const uint8_t name_length = request[9];
  if (name_length < 1 || name_length > kObjectNameChars || request_length < 8 + name_length)
    return kShellBadRequest;
  if (LengthWord(reply) < kScanObjectBytes) return kShellBadRequest;
  const uint32_t last_id = GetBigEndian32(request + 3);
  const uint16_t type = static_cast<uint16_t>((request[7] << 8) | request[8]);
  const std::string_view pattern(reinterpret_cast<const char*>(request + 10), name_length);
  const auto& objects = shell.server.queues;
  size_t start = 0;
  if (last_id != 0xFFFFFFFFu) {
    while (start < objects.size() && objects[start].id != last_id) ++start;
    ++start;  // an ID no object has ends the scan
  }
  for (size_t i = start; i < objects.size(); ++i) {
    const QueueSetting& object = objects[i];
    if (type != 0xFFFF && object.type != type) continue;
    if (!BinderyNameMatches(pattern, object.name)) continue;
    uint8_t* data = PutObjectReply(reply, object, kScanObjectBytes);
    data[54] = 0x00;  // a static object
    data[55] = 0x31;  // read: logged in; write: the supervisor
    data[56] = 0x00;  // no properties to scan
    return kShellOk;
  }
  return kShellNoSuchObject;
}

}  // namespace platform::shell_internal
