// Fault injection for tests: make a DOS call fail on purpose, so that every
// failure path of the programs can be shown. (The heap's own switch is
// HeapFailAllocation in heap.h.)
#pragma once
#include <cstdint>

namespace platform {

// The nth use (1 = the next one) of DOS function `function` (3Dh open, 3Ch
// create, 3Eh close, 3Fh read, 40h write, 42h seek, 57h file time, 4Eh
// find first, 4Fh find next, 41h delete, 56h rename and the commit of a safe
// replace, 39h make directory) fails with dos_error. For 40h, dos_error 0 means
// a full disk: the write stores no byte and reports no error. n = 0 removes
// the fault of that function. One fault per function at a time.
void DosFailCall(uint8_t function, uint32_t nth, uint16_t dos_error);
// The nth host call made for DOS function `function` (3Ch, 3Dh: the host
// open; 3Fh: the host read; 40h: the host write; 43h: the host's write-permission probe that
// gives a file its read-only attribute) fails with host_errno, as if the host had
// said so: EROFS (a read-only file system), EIO (a disk that cannot be read), EMFILE... so the DOS
// layer's own handling of that condition runs. n = 0 removes it.
void DosFailHostCall(uint8_t function, uint32_t nth, int host_errno);
// The host refuses unnamed files (O_TMPFILE), as FUSE and network file
// systems do: a safe replace writes a hidden temporary name from the start.
void DosRefuseUnnamedFiles(bool refuse);
// The nth DOS read of a file (3Fh on a handle of 5 or more; 1 = the next
// one) gives at most `bytes` bytes, as a file that shrank does, and reports
// no error. n = 0 removes it.
void DosShortRead(uint32_t nth, uint16_t bytes);
// The same-file test reads one inode number for every file, as two file
// systems can give two different files: only the device tells them apart.
void DosFakeInodeNumbers(bool fake);
// Removes every fault and switch above.
void DosClearFaults();
// The uses of DOS function `function` (those DosFailCall can fail) since
// the last DosResetCallCounts: a fault sweep counts a flow's calls with it,
// then fails each in turn.
uint32_t DosCallCount(uint8_t function);
void DosResetCallCounts();

}  // namespace platform
