// Placeholder until the settings file reader lands: the defaults apply.
#include "platform/settings.h"

namespace platform {

WorkstationSettings& Settings() {
  static WorkstationSettings settings;
  return settings;
}

bool LoadSettingsFromEnvironment(std::string* error) {
  (void)error;
  return true;
}

bool LoadSettingsFile(const std::string& host_path, WorkstationSettings* settings,
                      std::string* error) {
  (void)host_path;
  (void)settings;
  *error = "settings files are not read yet";
  return false;
}

}  // namespace platform
