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
// The volume a network drive leads to and the host folder of the drive's
// root (a network drive is rooted at its volume), for a message that names
// a share that cannot be reached; false for a local drive or none.
bool DriveShare(char letter, std::string* volume, std::string* host_folder);

}  // namespace platform
