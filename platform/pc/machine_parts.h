// Internal to platform/: how the machine's parts are brought to their
// start-up state from the settings, for the terminal and for tests.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pc/backend.h"
#include "platform/settings.h"

namespace platform {

// The terminal backend; null with *error set when the terminal cannot be used.
Backend* CreateTerminalBackend(std::string* error);

// Each part's reset to a fresh machine described by the settings.
void VideoReset(bool mono, uint8_t start_attr);
void BiosDataReset(const WorkstationSettings& settings);
void KeyboardReset(bool enhanced);
void ClockReset();
void PortsReset();
void InterruptsReset();
void DosReset(const WorkstationSettings& settings);
void ShellReset(const WorkstationSettings& settings);
// The DOS heap, emptied and sized (DosReset calls it with heap_kb).
void HeapReset(uint32_t size_bytes);
// All of the above in order, for a backend already set.
void MachineResetParts(const WorkstationSettings& settings, uint8_t start_attr);

}  // namespace platform

namespace platform {
// The tick count now, without touching the BIOS midnight flag (the speaker
// and the backends time things with it).
uint32_t ClockCurrentTicks();
}  // namespace platform

namespace platform {
// What a host signal does, for the real handlers and for tests.
void RaiseHostSignal(int signal_number);
// Tests: 1 or 0 decides StackFits(); -1 asks the host again.
void SetStackFitsOverride(int fits);
}  // namespace platform
