// The workstation most component tests need: drive C: on one host folder,
// and C: the current drive.
#pragma once
#include <string>

#include "platform/settings.h"

inline platform::WorkstationSettings DriveCSettings(const std::string& host_path) {
  platform::WorkstationSettings settings;
  platform::DriveSetting c;
  c.letter = 'C';
  c.host_path = host_path;
  settings.drives.push_back(c);
  settings.current_drive = 'C';
  return settings;
}
