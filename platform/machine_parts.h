// Internal to platform/: how the machine's parts are brought to their
// start-up state from the settings, for the terminal and for tests.
#pragma once
#include <string>

#include "platform/backend.h"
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

}  // namespace platform
