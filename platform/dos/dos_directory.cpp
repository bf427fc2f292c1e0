// The DOS view of a host directory, kept while the directory is unchanged.
// Every open, create and search looks names up; listing the directory and
// giving aliases each time would make every lookup cost the whole folder.
// Instead an exact host name is found by one host call, and the other names
// through a view read once per state of the directory.
//
// A kept view is used only while the directory's identity and stamps
// (device, inode, size, modification and change time to the nanosecond)
// are what they were when it was read, and only once the directory has
// settled: a change made within the same tick of the file system's clock
// as the reading leaves the stamps as they were, so a directory changed
// less than a margin before the reading is read again at each use until
// it is older than that. The margin covers the kernel's coarse clock (a
// few milliseconds), or two seconds where stamps have whole seconds only
// (FAT). A kept name is also checked against the host before it is used.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dos/dos_internal.h"

namespace platform::dos {
namespace {

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameStamp(const Stamp& a, const Stamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

bool StampOf(int dir_fd, Stamp* stamp) {
  struct stat info {};
  if (fstat(dir_fd, &info) != 0) return false;
  stamp->device = info.st_dev;
  stamp->inode = info.st_ino;
  stamp->size = info.st_size;
  stamp->modified = info.st_mtim;
  stamp->changed = info.st_ctim;
  return true;
}

long long Nanoseconds(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Whether a directory with these stamps, read at time read_at, cannot have
// changed since within the same tick of its clock.
bool Settled(const Stamp& stamp, const timespec& read_at) {
  const bool whole_seconds = stamp.modified.tv_nsec == 0 && stamp.changed.tv_nsec == 0;
  const long long margin = whole_seconds ? 2000000000LL : 50000000LL;
  const long long latest = std::max(Nanoseconds(stamp.modified), Nanoseconds(stamp.changed));
  return latest + margin < Nanoseconds(read_at);
}

// A few directories are kept: the folders a flow works in at one time (the
// class folder, a student's and the teacher's), the least recently used
// giving way.
struct Kept {
  Stamp stamp;
  bool settled = false;
  unsigned long long used = 0;
  std::shared_ptr<const DirectoryView> view;
};
constexpr int kKeptViews = 8;
Kept kept[kKeptViews];
unsigned long long use_count = 0;

// *settled tells whether the view is a kept one of a settled directory
// whose stamps are unchanged: then no entry can have come or gone since.
std::shared_ptr<const DirectoryView> Read(int dir_fd, const Stamp& before, bool* settled) {
  *settled = false;
  timespec read_at{};
  clock_gettime(CLOCK_REALTIME, &read_at);
  auto view = std::make_shared<DirectoryView>();
  if (!ListDirectory(dir_fd, &view->entries)) return nullptr;
  view->by_dos_name.reserve(view->entries.size());
  for (size_t i = 0; i < view->entries.size(); ++i)
    view->by_dos_name.emplace(view->entries[i].dos, i);
  Stamp after;
  if (!StampOf(dir_fd, &after)) return view;
  // Keep it only when nothing moved while it was read.
  Kept* slot = &kept[0];
  for (Kept& k : kept) {
    if (k.view && k.stamp.device == before.device && k.stamp.inode == before.inode) {
      slot = &k;
      break;
    }
    if (!k.view || k.used < slot->used) slot = &k;
  }
  if (!SameStamp(before, after)) {
    *slot = Kept();
    return view;
  }
  slot->stamp = after;
  slot->settled = Settled(after, read_at);
  slot->used = ++use_count;
  slot->view = view;
  *settled = slot->settled;
  return view;
}

std::shared_ptr<const DirectoryView> View(int dir_fd, bool* settled) {
  Stamp now;
  *settled = false;
  if (!StampOf(dir_fd, &now)) return nullptr;
  for (Kept& k : kept) {
    if (!k.view || !k.settled || !SameStamp(k.stamp, now)) continue;
    k.used = ++use_count;
    *settled = true;
    return k.view;
  }
  return Read(dir_fd, now, settled);
}

}  // namespace

const DirEntry* DirectoryView::Find(const std::string& dos_name) const {
  const auto found = by_dos_name.find(dos_name);
  return found == by_dos_name.end() ? nullptr : &entries[found->second];
}

std::shared_ptr<const DirectoryView> ViewDirectory(int dir_fd) {
  bool settled = false;
  return View(dir_fd, &settled);
}

Lookup LookupEntry(int dir_fd, const std::string& dos_name, DirEntry* entry) {
  // The common case: the host holds the name as DOS spells it (upper case).
  // No other host name can take that DOS name from it: its case twins sort
  // after it, and aliases hold a "~", which a name with one is not tried for.
  if (dos_name.find('~') == std::string::npos) {
    const std::string host = HostNameFromCodePage437(dos_name);
    struct stat info {};
    if (!HostNameHidden(host) && fstatat(dir_fd, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))) {
      entry->host = host;
      entry->dos = dos_name;
      entry->kind = S_ISREG(info.st_mode)   ? EntryKind::kFile
                    : S_ISDIR(info.st_mode) ? EntryKind::kDirectory
                                            : EntryKind::kLink;
      return Lookup::kFound;
    }
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool settled = false;
    const std::shared_ptr<const DirectoryView> view = View(dir_fd, &settled);
    if (!view) return Lookup::kUnreadable;
    const DirEntry* found = view->Find(dos_name);
    if (found == nullptr) return Lookup::kAbsent;
    // A name of a directory that has not settled must still be there: a
    // view read a moment ago may have missed a removal within the same
    // tick. A settled directory with unchanged stamps has lost no entry.
    struct stat info {};
    if (settled || fstatat(dir_fd, found->host.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      *entry = *found;
      return Lookup::kFound;
    }
    DirectoryViewsForget(dir_fd);
  }
  return Lookup::kAbsent;
}

void DirectoryViewsForget(int dir_fd) {
  Stamp now;
  if (!StampOf(dir_fd, &now)) return;
  for (Kept& k : kept)
    if (k.view && k.stamp.device == now.device && k.stamp.inode == now.inode) k = Kept();
}

void DirectoryViewsReset() {
  for (Kept& k : kept) k = Kept();
  use_count = 0;
}

}  // namespace platform::dos
