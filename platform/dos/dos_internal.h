// Internal to platform/: what the DOS layer's files share — the drive
// table, 8.3 names and the DOS view of a host directory, path resolution,
// the host-error table and the critical-error call.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/fault_injection.h"

struct stat;

namespace platform {
struct DosFileLook;
}

namespace platform::dos {

struct Resolved;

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
// gets that name, its own form. (Of its case twins, the one spelled as DOS
// spells it shows so, else the first to come; the others get aliases.)
bool HostNameIs83(std::string_view host, std::string* dos);
// Whether host is spelled exactly as its DOS name dos (the host name DOS
// opens for it with one host call).
bool SpelledAsDos(std::string_view host, std::string_view dos);
// Upper case as DOS gives it to names (code page 437).
char DosUpper(char c);
// Host names that never show on a DOS drive (no listing, search or lookup
// finds them).
bool HostNameHidden(std::string_view host);

// The alias of a host name that DOS cannot show as itself, derived from the
// name alone: six characters (0-9, A-Z) of a hash of its bytes, "~", a
// number (1 unless hashes collide in the folder) and up to three
// characters of its extension: "K3F9QZ~1.DOC". From number 10 on the hash
// gives up a character for each digit, as DOS aliases do.
struct AliasKey {
  uint32_t value = 0;        // the hash, below 36^6
  char hash[7] = {};         // its six characters
  char ext[4] = {};          // the extension's characters ("" for none)
  std::string Text() const;  // "K3F9QZ.DOC": the names whose aliases differ only in their number
};
uint32_t AliasHash(std::string_view host);
// The extension part of host's alias: its last extension's ASCII name
// characters in upper case, any other byte "_", blanks left out, at most 3.
void AliasExtension(std::string_view host, char ext[4]);
AliasKey AliasKeyOf(std::string_view host);
std::string AliasName(const AliasKey& key, int number);
// A DOS name of the form aliases have, taken apart: the characters before
// "~" (7 less the digits), the number, the extension.
struct AliasPattern {
  std::string prefix;
  int number = 0;
  std::string ext;
};
bool ParseAlias(std::string_view dos, AliasPattern* pattern);
// Whether the alias of host (a name that needs one) has the pattern's
// prefix and extension, whatever its number.
bool AliasCouldBe(std::string_view host, const AliasPattern& pattern);
// Tests (fault_injection.h): every host name's alias hash is the same.
void CollideAliasesForTest(bool collide);

// ---- long names (dos_long_names.cpp) ----
// Whether the long-name services may give a new file or folder this host
// name: UTF-8 text of at most 255 bytes, no control character, no "/" or
// "\", not "." or "..", never a name the safe replace keeps hidden.
bool CreatableHostName(std::string_view name);
// A code page 437 name that is a DOS name as it stands (8.3, nothing cut:
// "ESSAY.TXTX" is none), in DOS's own form.
bool DosNameAsItStands(std::string_view cp437, bool allow_wildcards, std::string* dos);
// The pattern of a long search: matched against a host name without regard
// to case ("*" any run of characters, "?" one character, "NAME.*" NAME
// without an extension too), and, where it is a DOS pattern as it stands
// (BÖ*.* in code page 437), against the DOS name as DOS matches.
struct LongPattern {
  explicit LongPattern(std::string_view pattern);
  bool MatchesHost(std::string_view host) const;
  std::u32string folded;             // the pattern's characters in capitals
  std::u32string without_extension;  // for "NAME.*": NAME
  bool dos_form = false;             // dos holds its DOS form
  std::string dos;
};

enum class EntryKind : uint8_t { kFile, kDirectory, kLink, kOther, kUnknown };
struct DirEntry {
  std::string host;  // the host's own name
  std::string dos;   // the 8.3 name DOS programs see (an alias when the host name is not 8.3)
  EntryKind kind = EntryKind::kUnknown;
};
// Reads the open host directory dir_fd once, calling visit for each entry
// but "." and ".." (hidden names and every kind included); *count gets how
// many. False with errno set when the reading failed, at its start or
// part-way (a network mount gone): the caller has no list then, never a
// shorter one.
bool ReadDirectory(int dir_fd, const std::function<void(const char* name, EntryKind kind)>& visit,
                   size_t* count);
// Gives DOS names to entries (sorted by host name) of the open host
// directory dir_fd, by the rules of README.md ("How the DOS view
// behaves"): own forms first (of case twins, the one spelled as DOS spells
// it, else the one that had the form, else the oldest), then aliases,
// numbered where hashes collide (kept for the run, a gone name's number
// too). entries is every visible name of the directory, or a part of it
// that holds, with each name asked about, every name it shares its own
// form or its alias key with, and the names whose own forms look like
// aliases of that key. What must be kept is kept in the directory's memory.
// complete: &kEveryKey for every name of the directory; for a part, the
// pattern of the alias key it was gathered for (null: none), whose names
// alone it holds all of. False when a number of 10 or more was given: a
// part then cannot tell (its alias may be another key's), the directory is
// to be read whole.
extern const AliasPattern kEveryKey;
bool GiveNames(int dir_fd, std::vector<DirEntry>* entries, const AliasPattern* complete);
// The DOS view of the open host directory dir_fd, in host byte order of the
// names, every entry named by GiveNames. False with errno set when it
// cannot be read whole.
bool ListDirectory(int dir_fd, std::vector<DirEntry>* entries);
// Forgets what was kept of every directory's collisions (a fresh start).
void NameRecordsReset();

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
// directory again: its own 8.3 form, when it holds no "~" and no entry of
// the view has it (twins shown under their aliases keep them); or its
// alias with number 1, when that is free and nothing is kept of its key.
// False: the directory is to be read again.
bool NameOfAppeared(int dir_fd, const std::string& host, const DirectoryView& view,
                    std::string* dos);
// The DOS view of the open host directory dir_fd, read whole and kept, or
// null (errno set) when it cannot be read.
std::shared_ptr<const DirectoryView> ViewDirectory(int dir_fd);
enum class Lookup : uint8_t { kFound, kAbsent, kUnreadable };
struct LookupOptions {
  // The caller has just found no host name spelled as DOS spells it, so
  // that host call is not made again.
  bool exact_absent = false;
  // When given: the safe replace's hidden names (IsReplacementName) the
  // lookup saw if it read the folder (*read then true), for the clean-up
  // of leftovers to use the same reading.
  std::vector<std::string>* hidden = nullptr;
  bool* read = nullptr;
};
// One DOS name in the open host directory dir_fd: which host file it
// names, and so whether it is taken. The host name spelled as DOS spells it
// is found with one host call; else a kept view of the directory that is
// current answers; else, for a name without "~" (only a case twin can have
// it), its case twins' spellings are tried where that costs less than
// reading the folder (a local file system), or the folder is read once,
// keeping nothing. A folder where such lookups have cost about a reading is
// read into a kept view. kUnreadable: errno is set (DirectoryReadError).
Lookup LookupEntry(int dir_fd, const std::string& dos_name, DirEntry* entry,
                   const LookupOptions& options = {});
// The other way: the DOS name of a host name of the open directory dir_fd
// (kAbsent for a name that is not there or never shows).
Lookup LookupHostName(int dir_fd, const std::string& host, DirEntry* entry);
// A name of a long path in the open directory dir_fd: the host file of that
// name (one host call; entry->dos left empty), else, when the name is a DOS
// name as it stands, what LookupEntry finds for it.
Lookup LookupLongName(int dir_fd, const std::string& name, DirEntry* entry,
                      const LookupOptions& options = {});
// The final name of a resolved path, looked up as its names are.
Lookup LookupLast(const Resolved& r, DirEntry* entry, const LookupOptions& options = {});
// Forgets the kept view of one directory, or of all and every directory's
// kept collisions (a fresh start).
void DirectoryViewsForget(int dir_fd);
void DirectoryViewsReset();
// The entry's kind, asking the host when the directory listing did not say.
EntryKind KindOf(int dir_fd, const DirEntry& entry);
// DOS's read-only attribute for a host file: nobody may write it (the mode
// has no write bit, which also holds for root) or we may not.
bool HostReadOnly(int dir_fd, const std::string& host, unsigned mode);

// ---- paths (dos_paths.cpp) ----
enum class Intent : uint8_t { kRead, kWrite };
// What the names of a path are: DOS names (8.3, code page 437; the DOS
// calls), or host names as they are, UTF-8, each tried as a DOS name where
// no host file has it (the long-name services).
enum class Names : uint8_t { kDos, kLong };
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
  std::string last;  // the final DOS name (or pattern), canonical; a host name (Names::kLong)
  Names names = Names::kDos;
  bool bare_name = false;   // the path was a bare name: no drive, no directory
  int parent_fd = -1;       // open host directory of the parent (the caller closes)
  std::string parent_host;  // its host path, below the root's host path
  RootPath root;            // the drive root
  // The host name a file made under the final name gets.
  std::string HostLast() const;
  Resolved() = default;
  Resolved(const Resolved&) = delete;
  Resolved& operator=(const Resolved&) = delete;
  ~Resolved();
};
// Resolves path down to its parent directory. The last component may be
// empty (a path ending in "\"), and may hold wildcards when allowed.
uint16_t ResolveParent(const char* path, Intent intent, bool allow_wildcards, Resolved* out,
                       Names names = Names::kDos);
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
int OpenLinkTargetParent(const std::string& root_real, const std::string& target,
                         std::string* last);

// ---- copies (dos_copy.cpp) ----
// A fresh look at the open host file (length, modification and change
// time), asked of a network file system's server, never of its cache.
// False with errno set when it cannot be looked at.
bool LookAtHostFile(int fd, DosFileLook* look);

// ---- errors (dos_errors.cpp) ----
// The one table from host errno values to DOS error codes.
uint16_t DosErrorFromErrno(int host_errno, bool final_component);
// Whether the open descriptor fd lies on a network file system (FUSE, NFS,
// SMB, 9p, Ceph), told without asking that file system (its server may be
// gone).
bool OnNetworkFileSystem(int fd);
// The table for a host call made in the open directory dir_fd: an I/O
// error there is 55 on a network file system (a mount whose server cannot
// be reached: sshfs with reconnect answers every call so meanwhile).
uint16_t DosErrorIn(int dir_fd, int host_errno, bool final_component);
// The same for a host path that could not be opened (a drive's root): the
// nearest folder of it that opens without asking its file system says
// which one the path is on.
uint16_t DosErrorOnPath(const std::string& host_path, int host_errno, bool final_component);
// The DOS code of an open directory dir_fd that could not be read (a
// listing, a lookup's reading; host_errno its errno), by that table; an I/O
// error on a network file system (a mount whose server went away) is 55
// as well, on a local disk the general failure.
uint16_t DirectoryReadError(int dir_fd, int host_errno);
// Whether the open fd lies on a network file system (FUSE, NFS, CIFS, 9p,
// Ceph), where an I/O error is a server gone.
bool OnNetworkFileSystem(int fd);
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
// Other processes' locks on the safe replace's files are not seen.
bool LocksUnseenForTest();

// ---- files (dos_files.cpp) ----
void FilesReset();
// Opens a host file inside dir_fd that must be a regular file, following no
// link; a read-only file system or a host I/O error raises its critical
// error. function is the DOS function the open serves (fault injection).
// O_TMPFILE (name "."): an unnamed new file in dir_fd. *refused, when given,
// gets the host's errno of a refused open (0 otherwise).
uint16_t OpenRegular(uint8_t function, int dir_fd, const char* name, int flags, unsigned mode,
                     int* fd, int* refused = nullptr);
// The path of a create, resolved for writing down to its parent, and what
// its last name finds there (5 for a path that names a directory's root);
// options go to that lookup (LookupEntry).
uint16_t ResolveCreate(const char* path, Resolved* r, DirEntry* entry, bool* exists,
                       const LookupOptions& options = {}, Names names = Names::kDos);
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

// ---- owners (dos_owners.cpp) ----
// What is put in the open folder parent_fd for its owner (a file handed
// out, a folder made in a student's home) is the owner's: as root it is
// given to the folder's owner and group; otherwise the folder's owner gets
// read and write (and search, on a folder; a folder also as its default,
// for what is put in it later) through an ACL entry, or, where the host
// takes none, the group of a setgid folder gets them. Nothing to do for a
// folder of ours or root's.
void GiveToFolderOwner(int fd, int parent_fd, bool folder);

// ---- copies (dos_copy.cpp) ----
// Whether the open source_fd fits in the folder parent_fd: 0, or 28 when
// it is over 4 GiB - 1 or than the folder's free space; the two figures
// (free space UINT64_MAX where the host does not tell).
uint16_t CopyRoom(int source_fd, int parent_fd, uint64_t* source_bytes, uint64_t* free_bytes);
// A host failure reading from or writing to the open files as a copy
// reports it: 28 a full disk, 19 a read-only file system, 55 an I/O error
// of a network file system (its server gone), 31 one of a local disk.
uint16_t CopyError(int host_errno, int from, int to);

// ---- safe replace (dos_replace.cpp) ----
void ReplacementsReset();
// The host names of files being written by a replace: hidden from every
// DOS view of a directory, so that they never show and never shift an alias.
bool IsReplacementName(std::string_view host);

}  // namespace platform::dos
