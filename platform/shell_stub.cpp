// Placeholder until the network shell lands.
#include "platform/machine_parts.h"

namespace platform {

void ShellReset(const WorkstationSettings& settings) { (void)settings; }

}  // namespace platform
