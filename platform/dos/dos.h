// DOS services (INT 21h) that the toolkit and the programs use. Every call
// returns the DOS error code (0 on success) the way AX carries it with the
// carry flag set. Paths are DOS paths ("H:\CLASS1\SMITH___.__\ESSAY.TXT");
// drives map to host folders through the workstation settings.
#pragma once
#include <cstdint>

namespace platform {

enum DosErrorCode : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidDrive = 15,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,  // critical error 0 + 19
  kDosNotReady = 21,        // critical error 2 + 19
  kDosGeneralFailure = 31,  // critical error 12 + 19
  kDosNetworkDeviceGone = 55,  // the server of a network drive no longer answers
};

constexpr int kDosMaxHandles = 20;  // handles 0-19; 0-2 are the console
// 3 and 4 are the auxiliary and printer devices DOS opens for every
// program, so the first file gets handle 5 and at most 15 files are open.
constexpr int kDosFirstFileHandle = 5;
constexpr uint16_t kDosPrinterHandle = 4;  // PRN: spooled, sent as one job (printer_device.h)
constexpr int kDosPathBytes = 64;   // 63 characters and the NUL

// Find attributes and file attributes.
enum : uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrLabel = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

enum : uint8_t { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
enum : uint8_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

struct DosVersion {
  uint8_t major;
  uint8_t minor;
};

DosVersion DosGetVersion();                                        // 30h
bool DosInputStatus();                                             // 0Bh: a key waits
uint16_t DosOpen(const char* path, uint8_t access, uint16_t* handle);      // 3Dh
uint16_t DosCreate(const char* path, uint8_t attributes, uint16_t* handle);  // 3Ch
uint16_t DosClose(uint16_t handle);                                // 3Eh
// 41h: removes a file (not a directory; a read-only file is refused).
uint16_t DosDelete(const char* path);
// 56h: renames or moves a file within one drive; the new name must not exist
// (17 for another drive). With these a program can copy into a new file and
// put it in place only once the copy is whole.
uint16_t DosRename(const char* old_path, const char* new_path);
// 39h: makes a directory; 5 when the name is taken, 3 when the parent is
// missing.
uint16_t DosMakeDirectory(const char* path);
// A safe replace, for every write that makes or replaces a file whole: the
// new content of path is written into a new file beside it, which no
// listing, search or open ever shows, and put in the place of path only when
// it is whole. DosCreateReplacement refuses what DOS create would (a
// read-only file 5, a directory or link 5, a missing directory 3, ...)
// before anything is written, and gives a handle open for reading and
// writing. DosCommitReplacement closes it and puts it in place in one step,
// keeping the owner, group and permission bits of the file it replaces
// (written over that file in place where the host will not give the new one
// its owner); a new name taken meanwhile is 5 and is never written over. On
// any failure, and always with DosDiscardReplacement, the new file is
// removed and path is exactly as it was (the old file intact, or no file).
// A writer that dies leaves at most a hidden temporary that the next replace
// in that directory (in a later run) removes.
uint16_t DosCreateReplacement(const char* path, uint16_t* handle);
// Options of DosCreateReplacementWith. kReplaceSynced: the new file's data,
// then its name, are on the disk before DosCommitReplacement returns (for
// files that matter more than a copy: a class's roster).
enum : uint16_t { kReplaceSynced = 1 };
uint16_t DosCreateReplacementWith(const char* path, uint16_t options, uint16_t* handle);
uint16_t DosCommitReplacement(uint16_t handle);
void DosDiscardReplacement(uint16_t handle);
// True when path names the very host file that handle has open (the same
// file reached under another drive or name included).
bool DosSameFile(uint16_t handle, const char* path);
// DosSameFile(source, path), then, unless it is the same file,
// DosCreateReplacement(path, handle), with the same results and faults, in
// one resolution of path: *same_file tells the first (with kDosOk and no
// handle).
uint16_t DosCreateReplacementUnlessSame(uint16_t source, const char* path, uint16_t* handle,
                                        bool* same_file);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* count_read);  // 3Fh
// 40h. A full disk gives a short write with no error, as on DOS.
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* count_written);
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);  // 42h
uint16_t DosGetFileTime(uint16_t handle, uint16_t* time, uint16_t* date);  // 57h/00h
uint16_t DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date);    // 57h/01h
uint8_t* DosGetDta();                                              // 2Fh
void DosSetDta(uint8_t* dta);                                      // 1Ah
uint16_t DosFindFirst(const char* pattern, uint16_t attributes);   // 4Eh, fills the DTA
uint16_t DosFindNext();                                            // 4Fh
uint8_t DosGetCurrentDrive();                                      // 19h: 0 = A
uint8_t DosSetCurrentDrive(uint8_t drive);                         // 0Eh: 0 = A; returns 26
uint16_t DosSetCurrentDirectory(const char* path);                 // 3Bh
// 47h: drive 0 = default, 1 = A. Writes the directory without a leading
// backslash, NUL-terminated, into 64 bytes.
uint16_t DosGetCurrentDirectory(uint8_t drive, char* buffer64);
[[noreturn]] void DosTerminate(uint8_t exit_code);                 // 4Ch
[[noreturn]] void DosTerminateOld();                               // DOS 1: return to the PSP

// Not DOS services: the bulk copies of the command-line tools.
// Copies the rest of source (from its position to its end) to destination
// at its position, inside the kernel where the host can (copy_file_range),
// else through a read and write loop; both positions move on. *bytes_copied
// gets the count. 0, 28 when the disk is full, or the DOS code of the
// failure (the destination then holds part of the data: write it through a
// replacement and discard that). Dates are not copied (DosGetFileTime,
// DosSetFileTime).
uint16_t DosCopyFileData(uint16_t source, uint16_t destination, uint32_t* bytes_copied);
// Opens a host file named by a host path (a tool's own argument) for
// reading under a DOS handle; a regular file only (5 for anything else, 2
// when it is missing).
uint16_t DosOpenHostFile(const char* host_path, uint16_t* handle);
// The DOS name a host file name shows under as itself (upper case, code
// page 437) into 13 bytes; false when it is no 8.3 name and would need an
// alias.
bool DosNameOfHostName(const char* host_name, char* dos_name13);
// Makes letter a local drive whose root is the host folder, as SUBST does,
// making the folder first (not its parents) when make is set and it is
// missing. 0, 3 when it is missing or no folder, 15 for no letter. Taken
// away again with DriveRemove (drives.h).
uint16_t DosSubstHostFolder(char letter, const char* host_folder, bool make);

}  // namespace platform
