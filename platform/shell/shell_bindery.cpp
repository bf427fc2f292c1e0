// The file server itself and its bindery: Get File Server Information, Get
// Bindery Object Name and Scan Bindery Object from the settings' server and
// its queues, and Read Queue Current Status, which asks the print back end.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/shell/shell_internal.h"

namespace platform::shell_internal {

// A queue of the bindery (Set Capture Print Queue names it).
bool InBindery(uint32_t id) {
  return std::any_of(
      shell.server.queues.begin(), shell.server.queues.end(),
      [&](const QueueSetting& q) { return q.id == id && q.type == kPrintQueueObjectType; });
}

uint8_t ServerInformation(uint8_t* reply) {
  using Layout = ServerInformationLayout;
  if (LengthWord(reply) < Layout::kReplyLength) return kShellBadRequest;
  std::memset(reply + kLengthWordBytes, 0, Layout::kReplyLength);
  const std::string& name = shell.server.name;
  std::memcpy(reply + Layout::kReplyServerName, name.data(),
              std::min(name.size(), Layout::kServerNameBytes - 1));
  reply[Layout::kReplyVersion] = shell.server.version;
  reply[Layout::kReplySubversion] = shell.server.subversion;
  PutBigEndian16(reply + Layout::kReplyConnectionsSupported, 250);
  PutBigEndian16(reply + Layout::kReplyConnectionsInUse, 1);
  PutBigEndian16(reply + Layout::kReplyVolumesSupported,
                 static_cast<uint16_t>(std::min<size_t>(shell.server.volumes.size(), 255)));
  SetLengthWord(reply, Layout::kReplyLength);
  return kShellOk;
}

namespace {

// A reply that describes one bindery object: its ID, type and name (48
// bytes, NUL-padded) from the start, the rest of the given size cleared.
void PutObjectReply(uint8_t* reply, const QueueSetting& object, uint16_t bytes) {
  using Layout = ObjectNameLayout;
  std::memset(reply + kLengthWordBytes, 0, bytes);
  PutBigEndian32(reply + Layout::kReplyObjectId, object.id);
  PutBigEndian16(reply + Layout::kReplyObjectType, object.type);
  // A name of the full 48 bytes has no NUL after it: the caller cuts it.
  std::memcpy(reply + Layout::kReplyName, object.name.data(),
              std::min(object.name.size(), kBinderyNameBytes));
  SetLengthWord(reply, bytes);
}

}  // namespace

uint8_t BinderyObjectName(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  using Layout = ObjectNameLayout;
  if (request_length < Layout::kRequestLengthNeeded) return kShellBadRequest;
  if (LengthWord(reply) < Layout::kReplyLength) return kShellBadRequest;
  const uint32_t id = GetBigEndian32(request + Layout::kObjectId);
  for (const QueueSetting& object : shell.server.queues) {
    if (object.id != id) continue;
    PutObjectReply(reply, object, Layout::kReplyLength);
    return kShellOk;
  }
  return kShellNoSuchObject;
}

// Read Queue Current Status: the queue's ID, its status byte (01h: no new
// jobs are taken; 04h: its printer is stopped), the jobs and servers
// (none are kept here). A queue whose print destination is missing or
// rejects jobs takes none.
uint8_t QueueCurrentStatus(const uint8_t* request, uint16_t request_length, uint8_t* reply) {
  using Layout = QueueStatusLayout;
  if (request_length < Layout::kRequestLength) return kShellBadRequest;
  if (LengthWord(reply) < Layout::kReplyLength) return kShellBadRequest;
  const uint32_t id = GetBigEndian32(request + Layout::kQueueId);
  if (!InBindery(id)) return kShellNoSuchObject;
  std::string why;
  const DestinationState state = shell.printing->QueueState(id, &why);
  if (state == DestinationState::kUnreachable) {
    shell.last_print_error = why;
    return kShellPrintSystemFailure;
  }
  std::memset(reply + kLengthWordBytes, 0, Layout::kReplyLength);
  PutBigEndian32(reply + Layout::kReplyQueueId, id);
  if (state != DestinationState::kReady) reply[Layout::kReplyStatus] = kQueueNoNewJobs;
  SetLengthWord(reply, Layout::kReplyLength);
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
  using Layout = ScanObjectLayout;
  if (request_length < Layout::kRequestFixedLength) return kShellBadRequest;
  const uint8_t name_length = request[Layout::kNameLength];
  if (name_length < 1 || name_length > kBinderyNameBytes ||
      request_length < Layout::kRequestFixedLength + name_length)
    return kShellBadRequest;
  if (LengthWord(reply) < Layout::kReplyLength) return kShellBadRequest;
  const uint32_t last_id = GetBigEndian32(request + Layout::kLastObjectId);
  const uint16_t type = GetBigEndian16(request + Layout::kObjectType);
  const std::string_view pattern(reinterpret_cast<const char*>(request + Layout::kName),
                                 name_length);
  const auto& objects = shell.server.queues;
  size_t start = 0;
  if (last_id != Layout::kFromTheStart) {
    while (start < objects.size() && objects[start].id != last_id) ++start;
    ++start;  // an ID no object has ends the scan
  }
  for (size_t i = start; i < objects.size(); ++i) {
    const QueueSetting& object = objects[i];
    if (type != Layout::kAnyType && object.type != type) continue;
    if (!BinderyNameMatches(pattern, object.name)) continue;
    PutObjectReply(reply, object, Layout::kReplyLength);
    reply[Layout::kReplyObjectFlag] = 0x00;  // a static object
    reply[Layout::kReplySecurity] = 0x31;    // read: logged in; write: the supervisor
    reply[Layout::kReplyProperties] = 0x00;  // no properties to scan
    return kShellOk;
  }
  return kShellNoSuchObject;
}

}  // namespace platform::shell_internal
