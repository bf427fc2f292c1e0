// Internal to platform/: what the DOS layer's files share — the drive
// table, 8.3 names and the DOS view of a host directory, path resolution,
// the host-error table and the critical-error call.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/fault_injection.h"

struct stat;

namespace platform::dos {

// ---- drives (dos_drives.cpp) ----
struct Drive {
  bool present = false;
  bool network = false;
  std::string host_root;             // host folder of the drive's root
  std::string volume;                // network drives: the volume name
  std::vector<std::string> current;  // DOS names from the root to the current directory
};
constexpr int kDriveCount = 26;
Drive& DriveAt(int index);  // 0 = A:
// The index of a drive letter in either case (0 = A:), or -1 for a
// character that names no drive.
int DriveIndexOfLetter(char letter);
int CurrentDrive();
void SetCurrentDrive(int index);
const std::vector<std::string>& AppendFolders();

// ---- names (dos_names.cpp) ----
// A DOS name as DOS itself would store it: upper case, the name cut to 8
// and the extension to 3 characters. False for characters DOS refuses
// (and for wildcards unless allowed).
bool CanonicalDosName(std::string_view text, bool allow_wildcards, std::string* name);
bool HasWildcards(std::string_view text);
// The 11-character directory-entry form ("ESSAY   TXT"), with * expanded to
// ?, written into form (no allocation: every name of a search goes through it).
void FcbForm(std::string_view name, char form[11]);
bool FcbMatches(const char pattern11[11], const char name11[11]);
// A host (UTF-8) name in code page 437; false when some character has no
// place in a DOS name's code page (control characters, most of Unicode).
bool CodePage437FromHostName(std::string_view host, std::string* cp437);
// The host (UTF-8) name of a DOS name, for a file DOS creates.
std::string HostNameFromCodePage437(std::string_view dos);
// A host name that DOS can show as it is (in upper case): in code page 437,
// 1-8 characters, optionally a dot and 1-3 more, nothing DOS refuses; *dos
// gets that name. (The first of its case twins shows so; the others get
// aliases.)
bool HostNameIs83(std::string_view host, std::string* dos);
// Host names that never show on a DOS drive (no listing, search or lookup
// finds them).
bool HostNameHidden(std::string_view host);

enum class EntryKind : uint8_t { kFile, kDirectory, kLink, kOther, kUnknown };
struct DirEntry {
  std::string host;  // the host's own name
  std::string dos;   // the 8.3 name DOS programs see (an alias when the host name is not 8.3)
  EntryKind kind = EntryKind::kUnknown;
};
// The DOS view of the open host directory dir_fd, in host byte order of the
// names. Host names that are valid 8.3 appear in upper case; the others, and
// the second of two host names that differ only in case, appear under an
// alias NAME~N.EXT given in that order, so the aliases stay the same from one
// run or search to the next while the directory is unchanged. A DOS name
// given to a host name is held for the process (the directory's held names):
// later readings give that host name the same DOS name, and an alias whose
// host name went is given to no other name, whatever else comes or goes.
bool ListDirectory(int dir_fd, std::vector<DirEntry>* entries);
// Forgets every held name (a fresh start).
void HeldNamesReset();

// ---- directory views (dos_directory.cpp) ----
// What ListDirectory gives, read once per state of the directory and kept
// while the directory is unchanged (or changed only by names that appeared
// and were put in their place, where inotify tells), with its names indexed.
// A view given out is never changed: a changed one is a copy.
struct DirectoryView {
  std::vector<DirEntry> entries;                        // as ListDirectory gives them
  std::unordered_map<std::string, size_t> by_dos_name;  // index into entries
  const DirEntry* Find(const std::string& dos_name) const;
};
// The DOS name of a host name that appeared in the open host directory
// dir_fd since view was read, where it is certain without reading the
// directory again: the name's own 8.3 form, when it holds no "~", no entry
// of the view has it and the host name held no other DOS name there; the
// name is held then. False: the directory is to be read again.
bool NameOfAppeared(int dir_fd, const std::string& host, const DirectoryView& view, std::string* dos);
// The DOS view of the open host directory dir_fd, or null when it cannot
// be read.
std::shared_ptr<const DirectoryView> ViewDirectory(int dir_fd);
enum class Lookup : uint8_t { kFound, kAbsent, kUnreadable };
// One DOS name in the open host directory dir_fd. An exact host name is
// found by one host call; other names through the directory's view.
// exact_absent: the caller has just found no host name spelled as DOS
// spells it, so that host call is not made again.
Lookup LookupEntry(int dir_fd, const std::string& dos_name, DirEntry* entry,
                   bool exact_absent = false);
// Forgets the kept view of one directory, or of all and the held names (a
// fresh start).
void DirectoryViewsForget(int dir_fd);
void DirectoryViewsReset();
// The entry's kind, asking the host when the directory listing did not say.
EntryKind KindOf(int dir_fd, const DirEntry& entry);
// DOS's read-only attribute for a host file: nobody may write it (the mode
// has no write bit, which also holds for root) or we may not.
bool HostReadOnly(int dir_fd, const std::string& host, unsigned mode);

// ---- paths (dos_paths.cpp) ----
enum class Intent : uint8_t { kRead, kWrite };
// A drive root's host path, and its real path (symbolic links resolved),
// found only when a symbolic link is to be checked: it costs a host call
// for each folder of the path.
class RootPath {
 public:
  RootPath() = default;
  explicit RootPath(std::string host) : host_(std::move(host)) {}
  const std::string& host() const { return host_; }
  const std::string& Real() const;  // empty when it cannot be resolved
 private:
  std::string host_;
  mutable std::string real_;
  mutable bool resolved_ = false;
};
struct Resolved {
  int drive = 0;
  std::vector<std::string> dos_parent;  // DOS names of the parent directory, from the root
  std::string last;                     // the final DOS name (or pattern), canonical
  bool bare_name = false;               // the path was a bare name: no drive, no directory
  int parent_fd = -1;                   // open host directory of the parent (the caller closes)
  std::string parent_host;              // its host path, below the root's host path
  RootPath root;                        // the drive root
  Resolved() = default;
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;
  ~Resolved();
};
// Resolves path down to its parent directory. The last component may be
// empty (a path ending in "\"), and may hold wildcards when allowed.
uint16_t ResolveParent(const char* path, Intent intent, bool allow_wildcards, Resolved* out);
// Opens the directory named by DOS components on a drive, for a new
// current directory or a network mapping.
uint16_t OpenDosDirectory(int drive, const std::vector<std::string>& components, int* fd);
// Whether a symbolic link (or its target) named host inside directory
// parent_host leads to a place inside root_real (never when that is empty);
// *target gets the real path.
bool LinkStaysInside(const std::string& parent_host, const std::string& host,
                     const std::string& root_real, std::string* target);
// The link rule for a symbolic link named link in dir_fd whose target is
// open as target_fd: it is followed only when the link's owner owns the
// target too, or is root, or is the user this program runs as (so nothing
// is read through a link on another user's behalf).
bool LinkOwnersAgree(int dir_fd, const std::string& link, int target_fd);
// Opens the parent directory of a target that LinkStaysInside accepted,
// walking down again from the root without following any link, so that a
// link swapped in after the check leads nowhere. *last gets the target's
// final name (empty when the target is the root, whose descriptor is
// returned then). -1 with errno set on failure.
int OpenLinkTargetParent(const std::string& root_real, const std::string& target, std::string* last);

// ---- errors (dos_errors.cpp) ----
// The one table from host errno values to DOS error codes.
uint16_t DosErrorFromErrno(int host_errno, bool final_component);
// What a full disk, a quota or the host's file-size limit gives a program:
// the C library's "no space" code, which the copies report as a full disk.
constexpr uint16_t kDosDiskFull = 28;
// Calls the critical-error vector with the critical-error number. True when
// the handler asked for a retry; otherwise *code = 19 + number.
bool CriticalErrorRetry(uint8_t number, uint16_t* code);
constexpr uint8_t kCriticalWriteProtect = 0;
constexpr uint8_t kCriticalNotReady = 2;
constexpr uint8_t kCriticalGeneralFailure = 12;
constexpr int kCriticalRetryLimit = 20;  // a handler that always retries cannot hang us

// ---- fault injection (fault_injection.cpp) ----
// An injected failure for DOS function number function at this use, or
// nullopt-like false.
bool InjectedFault(uint8_t function, uint16_t* code);
// An injected host failure for the host call made for DOS function function.
bool InjectedHostErrno(uint8_t function, int* host_errno);
// Whether a host failure is set for the host calls of DOS function function.
bool HostFaultArmed(uint8_t function);
// Test switches (fault_injection.h): the host refuses unnamed files; the
// nth file read is cut to *limit bytes; the same-file test reads one inode
// number for every file.
bool UnnamedFilesRefusedForTest();
bool InjectedShortRead(uint16_t* limit);
bool InodeNumbersFakedForTest();
// The host refuses ACLs; the nth look at an open file finds *bytes as its
// length (a mount's attribute cache serving an old one).
bool AclsRefusedForTest();
bool InjectedStaleLength(uint64_t* bytes);

// ---- files (dos_files.cpp) ----
void FilesReset();
// Opens a host file inside dir_fd that must be a regular file, following no
// link; a read-only file system or a host I/O error raises its critical
// error. function is the DOS function the open serves (fault injection).
// O_TMPFILE (name "."): an unnamed new file in dir_fd. *refused, when given,
// gets the host's errno of a refused open (0 otherwise).
uint16_t OpenRegular(uint8_t function, int dir_fd, const char* name, int flags, unsigned mode, int* fd,
                     int* refused = nullptr);
// The path of a create, resolved for writing down to its parent, and what
// its last name finds there (5 for a path that names a directory's root).
uint16_t ResolveCreate(const char* path, Resolved* r, DirEntry* entry, bool* exists);
// What a create may write over: an existing entry that is a regular file
// we may write (5 for a directory, a link or a read-only file, else the
// host's error); *info gets its host status.
uint16_t CreatableOver(int dir_fd, const DirEntry& entry, struct ::stat* info);
// Keeps a file opened with O_NONBLOCK when it is a regular one, with
// O_NONBLOCK off again; closes it (*fd -1) otherwise. *info, when given,
// gets its host status.
bool KeptIfRegular(int* fd, struct ::stat* info = nullptr);
// The link rule for a regular file read from the folder dir_fd: a file
// with more than one hard link that is not the folder owner's is not read
// on another's behalf (kDosLinkRefused); 0 otherwise.
uint16_t HardLinkRefusal(int dir_fd, const struct ::stat& file);
// A folder whose mode has no write bit at all takes no new file, for root
// too (as a read-only file is read-only for root).
bool FolderTakesNoWrites(int dir_fd);
// Gives an open host file a DOS handle (4 when none is free: fd is closed).
uint16_t InstallHostFile(int fd, uint8_t access, uint16_t* handle);
void FindReset();
int HostDescriptor(uint16_t handle);  // -1 when not an open file handle
// A host modification time as the DOS time and date words (local time).
void DosFileTimeFromHost(long long when, uint16_t* time, uint16_t* date);

// ---- copies (dos_copy.cpp) ----
// Whether the open source_fd fits in the folder parent_fd: 0, or 28 when
// it is over 4 GiB - 1 or than the folder's free space; the two figures
// (free space UINT64_MAX where the host does not tell).
uint16_t CopyRoom(int source_fd, int parent_fd, uint64_t* source_bytes, uint64_t* free_bytes);

// ---- safe replace (dos_replace.cpp) ----
void ReplacementsReset();
// The host names of files being written by a replace: hidden from every
// DOS view of a directory, so that they never show and never shift an alias.
bool IsReplacementName(std::string_view host);

}  // namespace platform::dos
