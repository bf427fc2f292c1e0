// Fault injection for tests: make a DOS call fail on purpose, so that every
// failure path of the programs can be shown. (The heap's own switch is
// HeapFailAllocation in heap.h.)
#pragma once
#include <cstdint>

namespace platform {

// The calls a fault is set on, each named by the DOS function number it is
// counted under. Where the layer has two calls for one job, they share the
// number of that job's DOS function.
constexpr uint8_t kFaultMakeDirectory = 0x39;  // DosMakeDirectory
// DosCreate, and the new file of a safe replace (DosCreateReplacement,
// DosCreateReplacementWith, DosCreateReplacementUnlessSame).
constexpr uint8_t kFaultCreate = 0x3C;
constexpr uint8_t kFaultOpen = 0x3D;  // DosOpen
// DosClose; the handle is freed all the same, as a close that really
// fails frees it.
constexpr uint8_t kFaultClose = 0x3E;
constexpr uint8_t kFaultRead = 0x3F;       // DosRead
constexpr uint8_t kFaultWrite = 0x40;      // DosWrite; dos_error 0 is a full disk
constexpr uint8_t kFaultDelete = 0x41;     // DosDelete
constexpr uint8_t kFaultSeek = 0x42;       // DosSeek
constexpr uint8_t kFaultFindFirst = 0x4E;  // DosFindFirst
constexpr uint8_t kFaultFindNext = 0x4F;   // DosFindNext
// DosRename, and the commit of a safe replace (DosCommitReplacement), which
// renames the new file over the old one.
constexpr uint8_t kFaultRename = 0x56;
constexpr uint8_t kFaultFileTime = 0x57;  // DosGetFileTime and DosSetFileTime

// The host calls a host fault is set on, under the same numbers:
// The host open of DosCreate and of a safe replace's new file.
constexpr uint8_t kHostFaultCreate = 0x3C;
constexpr uint8_t kHostFaultOpen = 0x3D;   // the host open of DosOpen
constexpr uint8_t kHostFaultRead = 0x3F;   // the host read of DosRead
constexpr uint8_t kHostFaultWrite = 0x40;  // the host write of DosWrite
// The host's write-permission probe that gives a file its read-only
// attribute.
constexpr uint8_t kHostFaultWriteProbe = 0x43;
// Each entry a reading of a host folder takes ("." and ".." not counted):
// find-first's listing, and every lookup that reads a folder. The nth
// fails as a mount that goes away part-way through the listing does.
constexpr uint8_t kHostFaultListEntry = 0x4E;
// The host's look at each file a search hands out (find-first, find-next):
// its attributes, date and size.
constexpr uint8_t kHostFaultDescribe = 0x4F;
// The host removal of a safe replace's temporary: its writer's discard (a
// failed copy) or the clean-up's of a dead writer's. A share gone
// meanwhile leaves the file there.
constexpr uint8_t kHostFaultDelete = 0x41;

// The nth use (1 = the next one) of the call `function` (kFault... above)
// fails with dos_error. For kFaultWrite, dos_error 0 means a full disk: the
// write stores no byte and reports no error. n = 0 removes the fault of that
// call. One fault per call at a time.
void DosFailCall(uint8_t function, uint32_t nth, uint16_t dos_error);
// The nth host call `function` (kHostFault... above) fails with host_errno,
// as if the host had said so: EROFS (a read-only file system), EIO (a disk
// that cannot be read), EMFILE... so the DOS layer's own handling of that
// condition runs. n = 0 removes it.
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
// Every host name's alias gets the same hash (that of the empty name), as
// if all of them collided: the aliases of one extension are told apart by
// their numbers alone.
void DosCollideAliases(bool collide);
// The nth look at an open file (DosLookAtFile, and the look a copy takes
// before its first byte; 1 = the next one) finds `bytes` as its length, as
// a network mount's attribute cache serves an old one. n = 0 removes it.
void DosStaleLength(uint32_t nth, uint64_t bytes);
// The host refuses POSIX ACLs (a file system mounted without them): a file
// handed out by a teacher who is not root falls back to a setgid folder's
// group.
void DosRefuseAcls(bool refuse);
// Locks that other processes hold on a safe replace's files are not seen,
// as sshfs keeps an flock on the one client that took it: the clean-up of
// leftovers takes every lock it tries, another workstation's live writer's
// included.
void DosLocksUnseen(bool unseen);
// Removes every fault and switch above.
void DosClearFaults();
// The uses of DOS function `function` (those DosFailCall can fail) since
// the last DosResetCallCounts: a fault sweep counts a flow's calls with it,
// then fails each in turn.
uint32_t DosCallCount(uint8_t function);
void DosResetCallCounts();

}  // namespace platform
