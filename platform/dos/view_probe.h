// For tests and benchmarks: how the DOS layer keeps its views of host
// directories (dos_directory.cpp).
#pragma once

namespace platform {

// How many times a host directory has been read whole since the program
// started: listed and named for a view, or read once by a lookup.
unsigned long long DosDirectoryReads();
// How many names the layer keeps for the run beyond what the host holds:
// case twins and colliding aliases met (dos_names.cpp), in every directory.
unsigned long long DosKeptNames();
// false: do without inotify, as on a host or file system where it is not
// available (kept views then rest on the stamps and the margin alone);
// true (the default): watch the kept directories where inotify sees every
// change. Either forgets every kept view.
void DosUseDirectoryWatches(bool use);

}  // namespace platform
