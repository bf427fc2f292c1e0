// The drive table: drive letters mapped to host folders (local drives) or
// to a volume and path of the file server (network drives, H:, T:, S:).
#pragma once
#include <string>

namespace platform {

// Makes letter a network drive on volume:volume_path at once. False when the
// volume does not exist.
bool DriveMapNetwork(char letter, const std::string& volume, const std::string& volume_path);
void DriveRemove(char letter);
bool DriveExists(char letter);

}  // namespace platform
