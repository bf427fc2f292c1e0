// The DOS layer's fault switches (see fault_injection.h).
#include "platform/dos/fault_injection.h"

#include <map>

#include "platform/dos/dos_internal.h"

namespace platform {
namespace {

// Keeps switches that make chosen operations fail on demand. The Dos... setters arm them, and the
// queries in namespace dos read them back from the same file-wide state. Counted faults fire once,
// on the nth query after arming, and are then spent; the plain flags hold until they are set back
// or DosClearFaults runs.
struct Fault {
  uint32_t countdown = 0;  // uses left before the failing one
  uint16_t dos_error = 0;
};
std::map<uint8_t, Fault> faults;
std::map<uint8_t, Fault> host_faults;     // dos_error holds the host errno
std::map<uint8_t, uint32_t> call_counts;  // uses of each DOS function
bool refuse_unnamed_files = false;
Fault short_read;  // dos_error holds the byte limit
bool fake_inode_numbers = false;
uint32_t stale_length_countdown = 0;
uint64_t stale_length_bytes = 0;
bool refuse_acls = false;
bool locks_unseen = false;

// Counts the failing use itself: armed with 3, the countdown goes to 2, then 1, and the third call
// reaches 0, hands out the value and erases the entry. On false, value is left untouched.
bool Take(std::map<uint8_t, Fault>& table, uint8_t function, uint16_t* value) {
  auto it = table.find(function);
  if (it == table.end()) return false;
  if (--it->second.countdown > 0) return false;
  *value = it->second.dos_error;
  table.erase(it);
  return true;
}

}  // namespace

void DosFailCall(uint8_t function, uint32_t nth, uint16_t dos_error) {
  // Zero disarms. Stored as a countdown it would wrap at the first decrement in Take and leave an
  // entry in the table.
  if (nth == 0) {
    faults.erase(function);
    return;
  }
  faults[function] = Fault{nth, dos_error};
}

void DosFailHostCall(uint8_t function, uint32_t nth, int host_errno) {
  if (nth == 0) {
    host_faults.erase(function);
    return;
  }
  host_faults[function] = Fault{nth, static_cast<uint16_t>(host_errno)};
}

void DosRefuseUnnamedFiles(bool refuse) { refuse_unnamed_files = refuse; }

void DosShortRead(uint32_t nth, uint16_t bytes) { short_read = Fault{nth, bytes}; }

void DosFakeInodeNumbers(bool fake) { fake_inode_numbers = fake; }

void DosCollideAliases(bool collide) { dos::CollideAliasesForTest(collide); }
void DosStaleLength(uint32_t nth, uint64_t bytes) {
  stale_length_countdown = nth;
  stale_length_bytes = bytes;
}

void DosRefuseAcls(bool refuse) { refuse_acls = refuse; }

void DosLocksUnseen(bool unseen) { locks_unseen = unseen; }

// Call counts survive this; DosResetCallCounts clears them. The alias switch is kept outside these
// variables, so it is reset through its own call.
void DosClearFaults() {
  faults.clear();
  host_faults.clear();
  refuse_unnamed_files = false;
  short_read = Fault();
  fake_inode_numbers = false;
  dos::CollideAliasesForTest(false);
  stale_length_countdown = 0;
  refuse_acls = false;
  locks_unseen = false;
}

uint32_t DosCallCount(uint8_t function) {
  const auto it = call_counts.find(function);
  return it == call_counts.end() ? 0 : it->second;
}

void DosResetCallCounts() { call_counts.clear(); }

namespace dos {

bool InjectedFault(uint8_t function, uint16_t* code) {
  // Counted before the fault is looked up, so a use that is made to fail counts too.
  ++call_counts[function];
  return Take(faults, function, code);
}

bool InjectedHostErrno(uint8_t function, int* host_errno) {
  uint16_t value = 0;
  if (!Take(host_faults, function, &value)) return false;
  *host_errno = value;
  return true;
}

// Only looks: asking does not use up the countdown.
bool HostFaultArmed(uint8_t function) { return host_faults.count(function) != 0; }

bool UnnamedFilesRefusedForTest() { return refuse_unnamed_files; }

bool InjectedShortRead(uint16_t* limit) {
  // Testing for zero first keeps an unarmed or spent countdown from wrapping.
  if (short_read.countdown == 0 || --short_read.countdown > 0) return false;
  *limit = short_read.dos_error;
  return true;
}

bool InodeNumbersFakedForTest() { return fake_inode_numbers; }

bool AclsRefusedForTest() { return refuse_acls; }

bool LocksUnseenForTest() { return locks_unseen; }

bool InjectedStaleLength(uint64_t* bytes) {
  if (stale_length_countdown == 0 || --stale_length_countdown > 0) return false;
  *bytes = stale_length_bytes;
  return true;
}

}  // namespace dos
}  // namespace platform
