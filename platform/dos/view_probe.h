// For tests and benchmarks: how the DOS layer keeps its views of host
// directories (dos_directory.cpp).
#pragma once

namespace platform {

// How many times a host directory has been read whole (listed and given its
// aliases) since the program started.
unsigned long long DosDirectoryReads();
// false: do without inotify, as on a host or file system where it is not
// available (kept views then rest on the stamps and the margin alone);
// true (the default): watch the kept directories where inotify sees every
// change. Either forgets every kept view.
void DosUseDirectoryWatches(bool use);

}  // namespace platform
