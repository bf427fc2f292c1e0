// What an administrator's check of the workstation asks of the host: that
// the folders the settings name are there and that the shell's state
// folder takes files.
#pragma once
#include <string>

namespace platform {

// An existing folder (a symbolic link to one counts): "" ; else why not.
std::string HostFolderProblem(const std::string& path);
// Whether a file can be made in the folder of the state file now (a
// temporary, removed at once); when the folder is missing, in the nearest
// folder above it, where the first write makes it. "" ; else why not.
std::string StateFolderProblem(const std::string& state_path);

}  // namespace platform
