// Placeholder until the terminal backend lands.
#include "platform/machine_parts.h"

namespace platform {

Backend* CreateTerminalBackend(std::string* error) {
  *error = "this build has no terminal backend yet";
  return nullptr;
}

}  // namespace platform
