// The DOS layer's fault switches (see fault_injection.h).
#include "platform/fault_injection.h"

#include <map>

#include "platform/dos_internal.h"

namespace platform {
namespace {

struct Fault {
  uint32_t countdown = 0;  // uses left before the failing one
  uint16_t dos_error = 0;
};
std::map<uint8_t, Fault> faults;

}  // namespace

void DosFailCall(uint8_t function, uint32_t nth, uint16_t dos_error) {
  if (nth == 0) {
    faults.erase(function);
    return;
  }
  faults[function] = Fault{nth, dos_error};
}

void DosClearFaults() { faults.clear(); }

namespace dos {

bool InjectedFault(uint8_t function, uint16_t* code) {
  auto it = faults.find(function);
  if (it == faults.end()) return false;
  if (--it->second.countdown > 0) return false;
  *code = it->second.dos_error;
  faults.erase(it);
  return true;
}

}  // namespace dos
}  // namespace platform
