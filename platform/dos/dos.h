// DOS services (INT 21h) that the toolkit and the programs use. Every call
// returns the DOS error code (0 on success) the way AX carries it with the
// carry flag set. Paths are DOS paths ("H:\CLASS1\SMITH___.__\ESSAY.TXT");
// drives map to host folders through the workstation settings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_limits.h"

namespace platform {

// The error codes and the limits: dos_limits.h.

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

DosVersion DosGetVersion();  // 30h
bool DosInputStatus();       // 0Bh: a key waits
[[nodiscard]] uint16_t DosOpen(const char* path, uint8_t access, uint16_t* handle);        // 3Dh
[[nodiscard]] uint16_t DosCreate(const char* path, uint8_t attributes, uint16_t* handle);  // 3Ch
[[nodiscard]] uint16_t DosClose(uint16_t handle);                                          // 3Eh
// 41h: removes a file (not a directory; a read-only file is refused).
[[nodiscard]] uint16_t DosDelete(const char* path);
// 56h: renames or moves a file within one drive; the new name must not exist
// (17 for another drive). With these a program can copy into a new file and
// put it in place only once the copy is whole.
[[nodiscard]] uint16_t DosRename(const char* old_path, const char* new_path);
// 39h: makes a directory; 5 when the name is taken, 3 when the parent is
// missing.
[[nodiscard]] uint16_t DosMakeDirectory(const char* path);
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
[[nodiscard]] uint16_t DosCreateReplacement(const char* path, uint16_t* handle);
// Options of DosCreateReplacementWith and DosCreateReplacementUnlessSame.
// kReplaceSynced: the new file's data, then its name, are on the disk
// before DosCommitReplacement returns (for files that matter more than a
// copy: a class's roster).
// kReplaceForFolderOwner (a file handed out into a student's home): the
// new file belongs to the owner of the folder it is put in: as root its
// owner and group are the folder's; otherwise a POSIX ACL entry gives the
// folder's owner read and write, or, where the host takes no ACL, the
// group of a setgid folder gets read and write.
// kReplacePrivate (a copy of a student's work, with a source): the new
// file's bits for its group and for others are never more than the
// source's and never more than the umask allows.
// kReplaceNewName: the name must be free (80 when a file has it), as DOS's
// create new file (5Bh); the commit never writes over a name either.
// kReplaceOwnerWritesOnly: the new file's group and others get no write
// bit (a record nobody but its writer changes).
enum : uint16_t {
  kReplaceSynced = 1,
  kReplaceForFolderOwner = 2,
  kReplacePrivate = 4,
  kReplaceNewName = 8,
  kReplaceOwnerWritesOnly = 16,
};
[[nodiscard]] uint16_t DosCreateReplacementWith(const char* path, uint16_t options,
                                                uint16_t* handle);
[[nodiscard]] uint16_t DosCommitReplacement(uint16_t handle);
void DosDiscardReplacement(uint16_t handle);
// True when path names the very host file that handle has open (the same
// file reached under another drive or name included).
[[nodiscard]] bool DosSameFile(uint16_t handle, const char* path);
// DosSameFile(source, path), then, unless it is the same file,
// DosCreateReplacementWith(path, options, handle), with the same results
// and faults, in one resolution of path: *same_file tells the first (with
// kDosOk and no handle). The copy of source is refused with 28 before
// anything is written when source is longer than a DOS file can be (4 GiB
// - 1) or than the free space where path is (DosCopyFits says which).
[[nodiscard]] uint16_t DosCreateReplacementUnlessSame(uint16_t source, const char* path,
                                                      uint16_t* handle, bool* same_file,
                                                      uint16_t options = 0);
// 3Fh.
[[nodiscard]] uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t* count_read);
// 40h. A full disk gives a short write with no error, as on DOS.
[[nodiscard]] uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count,
                                uint16_t* count_written);
// 42h.
[[nodiscard]] uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position);
[[nodiscard]] uint16_t DosGetFileTime(uint16_t handle, uint16_t* time, uint16_t* date);  // 57h/00h
[[nodiscard]] uint16_t DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date);    // 57h/01h
uint8_t* DosGetDta();                                                                    // 2Fh
void DosSetDta(uint8_t* dta);                                                            // 1Ah
// 4Eh, fills the DTA.
[[nodiscard]] uint16_t DosFindFirst(const char* pattern, uint16_t attributes);
[[nodiscard]] uint16_t DosFindNext();                             // 4Fh
uint8_t DosGetCurrentDrive();                                     // 19h: 0 = A
uint8_t DosSetCurrentDrive(uint8_t drive);                        // 0Eh: 0 = A; returns 26
[[nodiscard]] uint16_t DosSetCurrentDirectory(const char* path);  // 3Bh
// 47h: drive 0 = default, 1 = A. Writes the directory without a leading
// backslash, NUL-terminated, into 64 bytes.
[[nodiscard]] uint16_t DosGetCurrentDirectory(uint8_t drive, char* buffer64);
[[noreturn]] void DosTerminate(uint8_t exit_code);  // 4Ch
[[noreturn]] void DosTerminateOld();                // DOS 1: return to the PSP

// Long-name services, beside the 8.3 calls, as later DOS versions added
// them (71xxh). A long path is written as a DOS path (drive, "\"), in
// UTF-8, and its names are host names as they are: any length up to 255
// bytes, any case, blanks, letters outside ASCII. A name no host file has is
// tried as a DOS name (LAB1.TXT finds lab1.txt, an alias its long name), so
// a DOS path is a long path too. Every rule of the 8.3 calls holds: no
// link is followed out of the drive's root or on another user's behalf,
// none at all for writing; a folder whose mode has no write bit takes
// nothing; writes go through the safe replace. A new name must be one the
// host may take (UTF-8, no control character; 123 otherwise).
// 716Ch, open: as DosOpen.
[[nodiscard]] uint16_t DosLongOpen(const char* path, uint8_t access, uint16_t* handle);
// 716Ch, create, through the safe replace: as DosCreateReplacementUnlessSame
// (source kDosNoHandle: DosCreateReplacementWith). A new file gets the
// final name as it is written.
[[nodiscard]] uint16_t DosLongCreateReplacement(uint16_t source, const char* path, uint16_t* handle,
                                                bool* same_file, uint16_t options = 0);
// Whether a long-name create may give a new file or folder this name.
[[nodiscard]] bool DosLongNameAllowed(const char* name);
// 7156h, rename: as DosRename (the new name must be free).
[[nodiscard]] uint16_t DosLongRename(const char* old_path, const char* new_path);
// 7139h, make directory: as DosMakeDirectory. The folder lets its owner
// and group write, nobody else; kReplaceForFolderOwner makes it the
// owner's of the folder it is made in, as a file handed out is (what is
// put in it later too).
[[nodiscard]] uint16_t DosLongMakeDirectory(const char* path, uint16_t options = 0);
// 714Eh/714Fh/71A1h, find: what a long search finds, its long name and its
// DOS name. The pattern's last name matches a host name without regard to
// case ("*" any run of characters, "?" one, "NAME.*" NAME without an
// extension too) or, where it is a DOS pattern as it stands (BÖ*.* in code
// page 437), the DOS name as DOS matches it. The attributes narrow as
// DosFindFirst's do. A search holds its place in `reserved`, as a DTA does;
// one ended before its last match is closed with DosLongFindClose.
struct DosFindData {
  uint8_t attributes = 0;
  uint16_t time = 0;  // DOS time and date words of the modification
  uint16_t date = 0;
  uint64_t size = 0;
  char short_name[13] = {};  // the DOS name
  char long_name[256] = {};  // the host name
  uint8_t reserved[12] = {};
};
[[nodiscard]] uint16_t DosLongFindFirst(const char* pattern, uint16_t attributes,
                                        DosFindData* found);
[[nodiscard]] uint16_t DosLongFindNext(DosFindData* found);
void DosLongFindClose(DosFindData* found);

// Not DOS services: the bulk copies of the command-line tools.
// Copies the rest of source (from its position to its end, read until
// there is no more, whatever length was known before) to destination at
// its position, inside the kernel where the host can (copy_file_range),
// else through a read and write loop, keeping the source's holes as holes
// where the host tells them (SEEK_DATA); both positions move on.
// *bytes_copied gets the count. 0, 28 when the disk is full, or the DOS code of the
// failure (the destination then holds part of the data: write it through a
// replacement and discard that). Dates are not copied (DosGetFileTime,
// DosSetFileTime).
[[nodiscard]] uint16_t DosCopyFileData(uint16_t source, uint16_t destination,
                                       uint32_t* bytes_copied);
// What a fresh look at an open file finds, past any attribute cache of
// the mount (a network file system's server is asked): its length and its
// modification, change and access times. A copy compares the look taken
// before its first byte with one taken after its last (DosUnchangedSince).
struct DosFileLook {
  uint64_t bytes = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  int64_t accessed_ns = 0;  // not compared: a read may move it
};
[[nodiscard]] uint16_t DosLookAtFile(uint16_t handle, DosFileLook* look);
// Whether a copy of the open file that read bytes_read bytes, to its end,
// is one whole version of it: a fresh look now finds what before found,
// and bytes_read is its length. False for a file that changed while it
// was copied (or that cannot be looked at).
[[nodiscard]] bool DosUnchangedSince(uint16_t handle, const DosFileLook& before,
                                     uint64_t bytes_read);
// Whether the open source fits where path is to be written: 0, or 28 when
// it is longer than a DOS file can be (4 GiB - 1) or than the free space
// of path's folder; *source_bytes and *free_bytes get the two figures (the
// free space UINT64_MAX where the host does not tell). Another DOS code
// when path cannot be resolved for writing.
[[nodiscard]] uint16_t DosCopyFits(uint16_t source, const char* path, uint64_t* source_bytes,
                                   uint64_t* free_bytes);
// The SHA-256 of the whole of an open file, from its first byte to its
// end, read as a copy reads it (the file position stays): into 32 bytes,
// with the count of bytes hashed. 0, or the DOS code of a failed read (55
// for a network drive whose server went away).
[[nodiscard]] uint16_t DosFileSha256(uint16_t handle, uint8_t digest[32], uint64_t* bytes);
// Opens a host file named by a host path (a tool's own argument) for
// reading under a DOS handle; a regular file only (5 for anything else, 2
// when it is missing).
[[nodiscard]] uint16_t DosOpenHostFile(const char* host_path, uint16_t* handle);
// The DOS name a host file name shows under as itself (upper case, code
// page 437) into 13 bytes; false when it is no 8.3 name and would need an
// alias.
[[nodiscard]] bool DosNameOfHostName(const char* host_name, char* dos_name13);
// Makes letter a local drive whose root is the host folder, as SUBST does,
// making the folder first (not its parents, mode 0700) when make is set
// and it is missing. 0, 3 when it is missing or no folder, 15 for no
// letter. Taken away again with DriveRemove (drives.h).
[[nodiscard]] uint16_t DosSubstHostFolder(char letter, const char* host_folder, bool make);
// The same for a private folder `name` inside the host folder (a
// collection's folder for one student): the folder is opened without
// following a link (65 when name is a symbolic link, 3 when it is no
// folder), made with mode 0700 when make is set and it is missing, and
// narrowed to 0700 when it is ours and wider.
[[nodiscard]] uint16_t DosSubstPrivateFolder(char letter, const char* host_folder, const char* name,
                                             bool make);

// The folder path (no link on the way or at its end) given to owner uid
// and group gid with the mode bits (02770: a student's home, the class's
// group). Only root may: 5 otherwise. 3 when it is missing or no folder, 5
// when it is a link.
[[nodiscard]] uint16_t DosGiveFolder(const char* path, uint32_t uid, uint32_t gid, uint16_t mode);
// The owner and group of the folder path.
[[nodiscard]] uint16_t DosFolderOwner(const char* path, uint32_t* uid, uint32_t* gid);
// Whether an account (uid, and the groups it is in) may make files in the
// folder path, by its mode and ACL, as the host would
// decide (a folder whose mode has no write bit takes no file at all).
[[nodiscard]] uint16_t DosAccountCanWrite(const char* path, uint32_t uid, const uint32_t* groups,
                                          size_t group_count, bool* can);

}  // namespace platform
