// Whose a folder is: a student's home given to the student's account (as
// root), its owner and group read, and whether an account may make files
// in it, by its mode and its POSIX ACL as the host decides it. The folder
// is reached as every write reaches it: through no symbolic link. And whose
// what is put in a folder is: a file handed out, or a folder made, for the
// folder's owner (GiveToFolderOwner).
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {
namespace {

// Opens the folder a DOS path names, following no link on the way or at
// its end. 0, 3 when it is missing or no folder, 5 when it is a link.
uint16_t OpenFolder(const char* path, int* fd) {
  Resolved r;
  if (const uint16_t code = ResolveParent(path, Intent::kWrite, false, &r))
    return code == kDosFileNotFound ? static_cast<uint16_t>(kDosPathNotFound) : code;
  if (r.last.empty()) {  // the drive's root
    *fd = fcntl(r.parent_fd, F_DUPFD_CLOEXEC, 0);
    return *fd >= 0 ? static_cast<uint16_t>(kDosOk) : DosErrorFromErrno(errno, false);
  }
  DirEntry entry;
  const Lookup found = LookupEntry(r.parent_fd, r.last, &entry);
  if (found != Lookup::kFound) return kDosPathNotFound;
  const EntryKind kind = KindOf(r.parent_fd, entry);
  if (kind == EntryKind::kLink) return kDosAccessDenied;
  if (kind != EntryKind::kDirectory) return kDosPathNotFound;
  *fd = openat(r.parent_fd, entry.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return *fd >= 0 ? static_cast<uint16_t>(kDosOk) : DosErrorFromErrno(errno, false);
}

// Whether the ACL entry's permissions hold write and search.
bool WritesAndSearches(acl_entry_t entry) {
  acl_permset_t permissions = nullptr;
  return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_WRITE) == 1 &&
         acl_get_perm(permissions, ACL_EXECUTE) == 1;
}

// The host's access check for making a file in a folder (write and
// search): root may; otherwise the owner's entry, else a named
// user's, else the groups' (any one that grants), else others'; the named
// entries and the groups' within the mask. A folder with no ACL of its own
// has the three entries of its mode.
bool AccountMayWrite(int fd, uint32_t uid, const uint32_t* groups, size_t group_count) {
  struct stat folder {};
  if (fstat(fd, &folder) != 0 || (folder.st_mode & 0222) == 0) return false;
  if (uid == 0) return true;  // root passes every permission test
  acl_t acl = acl_get_fd(fd);
  if (acl == nullptr) {
    // No ACLs on this host: the mode alone.
    const bool in_group =
        std::find(groups, groups + group_count, folder.st_gid) != groups + group_count;
    const mode_t bits = uid == folder.st_uid ? (folder.st_mode >> 6)
                        : in_group           ? (folder.st_mode >> 3)
                                             : folder.st_mode;
    return (bits & 03) == 03;
  }
  bool mask = true;  // no mask entry: nothing is masked
  int owner = -1, named = -1, group_match = -1, other = -1;
  bool any_group = false;
  acl_entry_t entry = nullptr;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) != 0) continue;
    const bool grants = WritesAndSearches(entry);
    if (tag == ACL_MASK) mask = grants;
    if (tag == ACL_USER_OBJ) owner = grants;
    if (tag == ACL_OTHER) other = grants;
    uint32_t id = 0;
    if (tag == ACL_GROUP_OBJ) id = folder.st_gid;
    if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = acl_get_qualifier(entry);
      if (qualifier == nullptr) continue;
      id = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) : *static_cast<gid_t*>(qualifier);
      acl_free(qualifier);
    }
    if (tag == ACL_USER && id == uid) named = grants;
    if ((tag == ACL_GROUP_OBJ || tag == ACL_GROUP) &&
        std::find(groups, groups + group_count, id) != groups + group_count) {
      any_group = true;
      if (grants) group_match = 1;
    }
  }
  acl_free(acl);
  if (uid == folder.st_uid) return owner == 1;
  if (named >= 0) return named == 1 && mask;
  if (any_group) return group_match == 1 && mask;
  return other == 1;
}

// Gives uid read and write (and search, on a folder) through an entry of
// the open file's ACL of the given type (access, or a folder's default,
// which the files made in it take); an entry it has already is changed.
// False where the host takes no ACL.
bool GrantAccess(int fd, acl_type_t type, uid_t uid, bool folder) {
  if (AclsRefusedForTest()) return false;
  // A folder's default ACL is reached by a path only.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  acl_t acl = type == ACL_TYPE_ACCESS ? acl_get_fd(fd) : acl_get_file(path.c_str(), type);
  if (acl == nullptr) return false;
  if (acl_entries(acl) == 0) {
    // No default ACL yet: one starts from the folder's mode.
    struct stat info {};
    acl_free(acl);
    if (fstat(fd, &info) != 0 || (acl = acl_from_mode(info.st_mode)) == nullptr) return false;
  }
  acl_entry_t entry = nullptr;
  bool found = false;
  for (int which = ACL_FIRST_ENTRY; !found && acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_USER) continue;
    void* qualifier = acl_get_qualifier(entry);
    found = qualifier != nullptr && *static_cast<uid_t*>(qualifier) == uid;
    acl_free(qualifier);
  }
  acl_permset_t permissions = nullptr;
  const bool granted =
      (found || (acl_create_entry(&acl, &entry) == 0 && acl_set_tag_type(entry, ACL_USER) == 0 &&
                 acl_set_qualifier(entry, &uid) == 0)) &&
      acl_get_permset(entry, &permissions) == 0 && acl_clear_perms(permissions) == 0 &&
      acl_add_perm(permissions, ACL_READ) == 0 && acl_add_perm(permissions, ACL_WRITE) == 0 &&
      (!folder || acl_add_perm(permissions, ACL_EXECUTE) == 0) &&
      acl_set_permset(entry, permissions) == 0 && acl_calc_mask(&acl) == 0 &&
      (type == ACL_TYPE_ACCESS ? acl_set_fd(fd, acl) : acl_set_file(path.c_str(), type, acl)) == 0;
  acl_free(acl);
  return granted;
}

}  // namespace

void GiveToFolderOwner(int fd, int parent_fd, bool folder) {
  struct stat parent {};
  struct stat made {};
  if (fstat(parent_fd, &parent) != 0 || fstat(fd, &made) != 0 || made.st_uid == parent.st_uid)
    return;
  if (geteuid() == 0) {
    if (fchown(fd, parent.st_uid, parent.st_gid) != 0) return;  // as it was made, then
    return;
  }
  if (parent.st_uid == 0 || parent.st_uid == geteuid()) return;
  // A folder also gets the entry as its default, so that what is put in it
  // later is the owner's too.
  if (GrantAccess(fd, ACL_TYPE_ACCESS, parent.st_uid, folder) &&
      (!folder || GrantAccess(fd, ACL_TYPE_DEFAULT, parent.st_uid, true)))
    return;
  if ((parent.st_mode & S_ISGID) != 0 && made.st_gid == parent.st_gid)
    fchmod(fd, (made.st_mode & 07777) | (folder ? 0070 : 0060));
}

}  // namespace dos

using namespace dos;

uint16_t DosGiveFolder(const char* path, uint32_t uid, uint32_t gid, uint16_t mode) {
  int fd = -1;
  if (const uint16_t code = OpenFolder(path, &fd)) return code;
  uint16_t code = kDosOk;
  if (fchown(fd, uid, gid) != 0 || fchmod(fd, mode) != 0) code = DosErrorFromErrno(errno, false);
  close(fd);
  return code;
}

uint16_t DosFolderOwner(const char* path, uint32_t* uid, uint32_t* gid) {
  int fd = -1;
  if (const uint16_t code = OpenFolder(path, &fd)) return code;
  struct stat folder {};
  const bool known = fstat(fd, &folder) == 0;
  const int saved = errno;
  close(fd);
  if (!known) return DosErrorFromErrno(saved, false);
  *uid = folder.st_uid;
  *gid = folder.st_gid;
  return kDosOk;
}

uint16_t DosAccountCanWrite(const char* path, uint32_t uid, const uint32_t* groups,
                            size_t group_count, bool* can) {
  *can = false;
  int fd = -1;
  if (const uint16_t code = OpenFolder(path, &fd)) return code;
  *can = AccountMayWrite(fd, uid, groups, group_count);
  close(fd);
  return kDosOk;
}

}  // namespace platform
