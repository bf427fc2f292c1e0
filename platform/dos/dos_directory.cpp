// The DOS view of a host directory, kept while the directory is unchanged,
// so that a lookup of a name that is not spelled on the host as DOS spells
// it costs no listing of the whole folder. When a kept view is current
// (inotify where it sees every change, else the stamps and a settle margin)
// is told once, in README.md, "How the DOS view behaves".
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/dos/dos_internal.h"
#include "platform/dos/view_probe.h"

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

// A name that appeared in a watched directory, to be taken into its view
// at its next use (where the directory's descriptor tells its kind).
struct Appeared {
  std::string host;
};
// More appeared names than this between two uses: reading again is cheaper.
constexpr size_t kMaxAppeared = 64;

// A few directories are kept: the folders a flow works in at one time (the
// class folder, a student's and the teacher's), the least recently used
// giving way.
struct Kept {
  Stamp stamp;
  bool settled = false;  // the stamps are older than the margin (the rule without inotify)
  int watch = -1;        // the inotify watch, on a file system where it sees every change
  bool stale = false;    // watched: an event came that the view cannot take
  bool restamp = false;  // watched: events came and were taken; the stamps moved with them
  std::vector<Appeared> appeared;
  unsigned long long used = 0;
  std::shared_ptr<DirectoryView> view;
};
constexpr int kKeptViews = 8;
Kept kept[kKeptViews];
unsigned long long use_count = 0;

// The process's inotify descriptor: -2 not yet opened, -1 none (refused,
// or unreadable). Switched off for tests by watches_allowed.
int watch_fd = -2;
bool watches_allowed = true;
bool forked_child = false;  // set in a child after fork: the queue is the parent's
unsigned long long reads = 0;

void AfterForkInChild() { forked_child = true; }

void Clear(Kept& k) {
  if (k.watch >= 0 && watch_fd >= 0 && !forked_child) inotify_rm_watch(watch_fd, k.watch);
  k = Kept();
}

// Every view forgotten and its watch given up: what any doubt about the
// event queue leads to. The descriptor stays for the process (closing one
// waits for the kernel to retire its watches, milliseconds); the events of
// the removed watches still queued name no kept view and are passed over.
void ForgetAll() {
  for (Kept& k : kept) Clear(k);
}

int WatchDescriptor() {
  if (forked_child) {
    // The descriptor is shared with the parent, whose events it would steal.
    forked_child = false;
    for (Kept& k : kept) k = Kept();
    if (watch_fd >= 0) close(watch_fd);
    watch_fd = -2;
  }
  if (!watches_allowed) return -1;
  if (watch_fd == -2) {
    static const bool registered = pthread_atfork(nullptr, nullptr, AfterForkInChild) == 0;
    watch_fd = registered ? inotify_init1(IN_CLOEXEC | IN_NONBLOCK) : -1;
    if (watch_fd < 0) watch_fd = -1;
  }
  return watch_fd;
}

// File systems whose every change of a directory goes through this kernel's
// VFS, so that inotify sees it. Not overlayfs: its layers can be changed
// beneath it, and those changes raise no event on the overlay.
bool EventsComplete(int dir_fd) {
  struct statfs info {};
  if (fstatfs(dir_fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

Kept* KeptOfWatch(int watch) {
  for (Kept& k : kept)
    if (k.view && k.watch == watch) return &k;
  return nullptr;
}

// One event of a watched directory, noted in its kept view.
void Note(const inotify_event& event, std::string_view name) {
  Kept* k = KeptOfWatch(event.wd);
  if (k == nullptr) return;
  if (event.mask & IN_IGNORED) {  // the watch is gone (the directory removed, its file system gone)
    k->watch = -1;
    k->stale = true;
    return;
  }
  if (k->stale) return;
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT) || name.empty()) {
    k->stale = true;
    return;
  }
  k->restamp = true;
  if (HostNameHidden(name)) return;
  if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && k->appeared.size() < kMaxAppeared) {
    k->appeared.push_back(Appeared{std::string(name)});
    return;
  }
  k->stale = true;  // removed, moved away, or too many
}

// Takes every queued event into the kept views; every view is forgotten
// when the queue overflowed or cannot be read.
void Drain() {
  if (watch_fd < 0 && !forked_child) return;
  const int fd = WatchDescriptor();
  if (fd < 0) return;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // The queue cannot be read: no more watching in this process.
      ForgetAll();
      if (!forked_child) close(watch_fd);
      watch_fd = -1;
      return;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_Q_OVERFLOW) {
        ForgetAll();
        return;
      }
      // The name is NUL-padded within len.
      const char* name = buffer + at + sizeof(inotify_event);
      Note(event, std::string_view(name, strnlen(name, event.len)));
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
    // A read that left room for another event took the whole queue: what
    // comes now is no older than this lookup.
    if (static_cast<size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer) return;
  }
}

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// Takes the names that appeared into the view, where that gives exactly
// what reading the directory again would. False when it would not: the
// view is to be read again.
bool TakeAppeared(int dir_fd, Kept& k) {
  if (k.view.use_count() > 1) k.view = std::make_shared<DirectoryView>(*k.view);  // given out: copy
  DirectoryView& view = *k.view;
  for (const Appeared& appeared : k.appeared) {
    struct stat info {};
    if (fstatat(dir_fd, appeared.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const EntryKind kind = KindOfMode(info.st_mode);
    const auto at = std::lower_bound(
        view.entries.begin(), view.entries.end(), appeared.host,
        [](const DirEntry& entry, const std::string& host) { return entry.host < host; });
    if (at != view.entries.end() && at->host == appeared.host) {
      // Moved over a name the view holds (or seen when it was read).
      if (at->kind == kind || at->kind == EntryKind::kUnknown) continue;
      return false;
    }
    if (kind == EntryKind::kOther) continue;  // pipes, sockets and devices never show
    std::string dos;
    if (!NameOfAppeared(dir_fd, appeared.host, view, &dos)) return false;
    const size_t position = static_cast<size_t>(at - view.entries.begin());
    if (position < view.entries.size())  // not at the end: the later entries move up one
      for (auto& index : view.by_dos_name)
        if (index.second >= position) ++index.second;
    view.entries.insert(at, DirEntry{appeared.host, dos, kind});
    view.by_dos_name.emplace(std::move(dos), position);
  }
  k.appeared.clear();
  return true;
}

// *settled tells whether the view is a kept one known to be current: then
// no entry can have come or gone since.
std::shared_ptr<const DirectoryView> Read(int dir_fd, const Stamp& before, bool* settled) {
  *settled = false;
  Kept* slot = &kept[0];
  for (Kept& k : kept) {
    if (k.view && k.stamp.device == before.device && k.stamp.inode == before.inode) {
      slot = &k;
      break;
    }
    if (!k.view || k.used < slot->used) slot = &k;
  }
  const bool same_directory =
      slot->view && slot->stamp.device == before.device && slot->stamp.inode == before.inode;
  int watch = same_directory ? slot->watch : -1;
  if (!same_directory) Clear(*slot);
  // The watch is in place before the reading, so no change after it is missed.
  if (watch < 0 && WatchDescriptor() >= 0 && EventsComplete(dir_fd)) {
    const std::string path = "/proc/self/fd/" + std::to_string(dir_fd);
    watch = inotify_add_watch(watch_fd, path.c_str(),
                              IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                  IN_MOVE_SELF | IN_ONLYDIR);
    if (watch >= 0) {
      // The same directory may already be watched for a view that was
      // given up: the watch is shared, one view per watch.
      for (Kept& k : kept)
        if (&k != slot && k.watch == watch) k = Kept();
    }
  }
  timespec read_at{};
  clock_gettime(CLOCK_REALTIME, &read_at);
  ++reads;
  auto view = std::make_shared<DirectoryView>();
  if (!ListDirectory(dir_fd, &view->entries)) {
    if (watch >= 0) inotify_rm_watch(watch_fd, watch);
    *slot = Kept();
    return nullptr;
  }
  view->by_dos_name.reserve(view->entries.size());
  for (size_t i = 0; i < view->entries.size(); ++i)
    view->by_dos_name.emplace(view->entries[i].dos, i);
  Stamp after;
  const bool stamped = StampOf(dir_fd, &after);
  *slot = Kept();
  slot->watch = watch;
  if (watch >= 0 && stamped) {
    // What changed during the reading is in the queue, taken at the next
    // use (a name seen twice changes nothing).
    slot->stamp = after;
    slot->settled = Settled(after, read_at);
    slot->used = ++use_count;
    slot->view = view;
    *settled = true;
    return view;
  }
  if (watch >= 0) inotify_rm_watch(watch_fd, watch);
  slot->watch = -1;
  // Keep it only when nothing moved while it was read.
  if (!stamped || !SameStamp(before, after)) return view;
  slot->stamp = after;
  slot->settled = Settled(after, read_at);
  slot->used = ++use_count;
  slot->view = view;
  *settled = slot->settled;
  return view;
}

// The kept view of the directory with these stamps when it is current
// (*settled then tells whether no entry can have come or gone since), else
// null: nothing is read.
std::shared_ptr<const DirectoryView> Current(int dir_fd, const Stamp& now, bool* settled) {
  *settled = false;
  Kept* found = nullptr;
  for (Kept& k : kept)
    if (k.view && k.stamp.device == now.device && k.stamp.inode == now.inode) found = &k;
  if (found == nullptr) return nullptr;
  // Settled (older than the margin) and unchanged stamps: nothing came or
  // went, by the rule that holds without inotify; no event to wait for.
  if (found->settled && SameStamp(found->stamp, now) && !found->stale && !found->restamp &&
      found->appeared.empty()) {
    found->used = ++use_count;
    *settled = true;
    return found->view;
  }
  Drain();
  for (Kept& k : kept) {
    if (!k.view || k.stamp.device != now.device || k.stamp.inode != now.inode) continue;
    if (k.stale) break;  // an event the view cannot take (or its watch gone)
    if (k.watch >= 0) {
      if (!k.appeared.empty() && !TakeAppeared(dir_fd, k)) break;
      if (k.restamp) {
        timespec at{};
        clock_gettime(CLOCK_REALTIME, &at);
        k.stamp = now;
        k.settled = Settled(now, at);
        k.restamp = false;
      } else if (!SameStamp(k.stamp, now)) {
        break;  // changed without an event (its event not queued yet): read
      } else if (!k.settled) {
        // Known current now: once older than the margin, unchanged stamps
        // alone will say so.
        timespec at{};
        clock_gettime(CLOCK_REALTIME, &at);
        k.settled = Settled(now, at);
      }
    } else if (!k.settled || !SameStamp(k.stamp, now)) {
      break;
    }
    k.used = ++use_count;
    *settled = true;
    return k.view;
  }
  return nullptr;
}

std::shared_ptr<const DirectoryView> View(int dir_fd, bool* settled) {
  *settled = false;
  Stamp now;
  if (!StampOf(dir_fd, &now)) return nullptr;
  if (std::shared_ptr<const DirectoryView> view = Current(dir_fd, now, settled)) return view;
  return Read(dir_fd, now, settled);
}

// ---- lookups without a view ----

// What lookups that read or tried names have cost in a directory lately,
// in entries of a reading into a view (a plain reading counts each entry
// it read, a name tried kProbeCost): once they have cost about a reading,
// the next one reads the folder into a view.
struct Spent {
  dev_t device = 0;
  ino_t inode = 0;
  double work = 0;
  double entries = 0;  // how many entries a reading found (0: none read yet)
  unsigned long long used = 0;
};
constexpr int kSpentSlots = 16;
Spent spent[kSpentSlots];
unsigned long long spent_count = 0;
// A name tried that is not there costs the host about as much as this many
// entries of a reading into a view (a lookup that allocates a negative
// entry: some 4 us on ext4, against about 1 us an entry read, sorted and
// named), and as much as kPlainEntries entries of a plain reading.
constexpr double kProbeCost = 4;
constexpr double kPlainEntries = 16;
// The most spellings a lookup tries (2^11: every letter of an 8.3 name).
constexpr size_t kMostProbes = 2048;

Spent& SpentOn(const Stamp& now) {
  Spent* slot = &spent[0];
  for (Spent& s : spent) {
    if (s.used != 0 && s.device == now.device && s.inode == now.inode) {
      s.used = ++spent_count;
      return s;
    }
    if (s.used < slot->used) slot = &s;
  }
  *slot = Spent{now.device, now.inode, 0, 0, ++spent_count};
  return *slot;
}

// About how many entries the directory holds: what a reading found, else
// a guess from its size (a block of 4 kB holds about a hundred long names
// on ext4; tmpfs counts 20 bytes an entry).
double EntriesOf(const Stamp& now, const Spent& cost) {
  if (cost.entries > 0) return cost.entries;
  return std::max<double>(1, static_cast<double>(now.size) / 32);
}

// The host spellings of a DOS name without "~" (its case twins: code page
// 437 names whose upper case is dos), or false when there are too many.
bool Spellings(const std::string& dos, size_t limit, std::vector<std::string>* spellings) {
  std::vector<std::pair<char, char>> letters;  // each position: its capital and small (or the same)
  size_t count = 1;
  for (char c : dos) {
    char small = c;
    if (c >= 'A' && c <= 'Z') {
      small = static_cast<char>(c - 'A' + 'a');
    } else {
      for (int x = 0x80; x < 0x100; ++x)
        if (x != static_cast<unsigned char>(c) && DosUpper(static_cast<char>(x)) == c)
          small = static_cast<char>(x);
    }
    letters.emplace_back(c, small);
    if (small != c && (count *= 2) > limit) return false;
  }
  spellings->clear();
  std::string form(dos.size(), ' ');
  for (size_t mask = 0; mask < count; ++mask) {
    size_t bit = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
      const bool two = letters[i].first != letters[i].second;
      form[i] = two && ((mask >> bit++) & 1) ? letters[i].second : letters[i].first;
    }
    spellings->push_back(HostNameFromCodePage437(form));
  }
  return true;
}

// The case twins of a DOS name without "~", found by trying each spelling.
// False with errno set when the host fails other than "not there".
bool ProbeTwins(int dir_fd, const std::vector<std::string>& spellings,
                std::vector<DirEntry>* found) {
  for (const std::string& host : spellings) {
    struct stat info {};
    if (fstatat(dir_fd, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
    found->push_back(DirEntry{host, std::string(), KindOfMode(info.st_mode)});
  }
  return true;
}

// What a plain reading of a folder keeps of it: only the entries a lookup
// needs.
struct Wanted {
  std::string own;       // the case twins of this own form ("": none)
  size_t own_bytes = 0;  // their length on the host (case twins have one length)
  bool alias = false;    // the names an alias of this pattern can be, and
  AliasPattern pattern;  // the names whose own forms look like its aliases
  std::string host;      // this host name
  std::vector<std::string>* hidden = nullptr;  // the safe replace's hidden names
};

bool ReadWanted(int dir_fd, const Wanted& wanted, std::vector<DirEntry>* found, size_t* count) {
  std::string form;
  return ReadDirectory(
      dir_fd,
      [&](const char* name, EntryKind kind) {
        if (kind == EntryKind::kOther) return;
        if (HostNameHidden(name)) {
          if (wanted.hidden != nullptr) wanted.hidden->push_back(name);
          return;
        }
        const size_t length = std::strlen(name);
        const std::string_view host(name, length);
        bool take = host == wanted.host;
        if (!take && !wanted.own.empty() && length == wanted.own_bytes)
          take = HostNameIs83(host, &form) && form == wanted.own;
        if (!take && wanted.alias) {
          const bool own = HostNameIs83(host, &form);
          if (own && form.find('~') != std::string::npos) {
            // An own form that may be one of the pattern's aliases.
            char ext[4];
            AliasExtension(host, ext);
            take =
                form.compare(0, 5, wanted.pattern.prefix, 0, 5) == 0 && wanted.pattern.ext == ext;
          }
          if (!take && !(own && SpelledAsDos(host, form)))
            take = AliasCouldBe(host, wanted.pattern);
        }
        if (take) found->push_back(DirEntry{std::string(host), std::string(), kind});
      },
      count);
}

// Sorted by host name, each once.
void Settle(std::vector<DirEntry>* entries) {
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
  entries->erase(std::unique(entries->begin(), entries->end(),
                             [](const DirEntry& a, const DirEntry& b) { return a.host == b.host; }),
                 entries->end());
}

// One plain reading of the folder for the part wanted asks for (its own
// form's length and the hidden names' list filled in here), counted in the
// lookup's cost as a reading of every entry.
bool ReadPart(int dir_fd, Wanted wanted, Spent& cost, const LookupOptions& options,
              std::vector<DirEntry>* part) {
  wanted.own_bytes = HostNameFromCodePage437(wanted.own).size();
  wanted.hidden = options.hidden;
  size_t count = 0;
  ++reads;
  if (!ReadWanted(dir_fd, wanted, part, &count)) return false;
  if (options.read != nullptr) *options.read = true;
  cost.work += static_cast<double>(count);
  cost.entries = std::max<double>(1, static_cast<double>(count));
  return true;
}

enum class Gathered : uint8_t { kDone, kWhole, kFailed };

// Adds the case twins of the own form dos to part: tried one by one where
// that costs less than reading the folder, else read.
Gathered GatherTwins(int dir_fd, const Stamp& now, const std::string& dos, Spent& cost,
                     const LookupOptions& options, std::vector<DirEntry>* part) {
  std::vector<std::string> spellings;
  const double entries = EntriesOf(now, cost);
  const size_t limit = static_cast<size_t>(std::min<double>(kMostProbes, entries / kPlainEntries));
  if (EventsComplete(dir_fd) && Spellings(dos, limit, &spellings)) {
    cost.work += kProbeCost * static_cast<double>(spellings.size());
    return ProbeTwins(dir_fd, spellings, part) ? Gathered::kDone : Gathered::kFailed;
  }
  Wanted wanted;
  wanted.own = dos;
  return ReadPart(dir_fd, wanted, cost, options, part) ? Gathered::kDone : Gathered::kFailed;
}

// The part of the folder that decides which host file a DOS name names, or
// which name a host name has: the case twins of the own form own, and, with
// a pattern, the names its aliases can be (host too, when given); gathered
// by trying spellings (twins alone) or by one reading. kWhole: the part
// cannot tell, the folder is to be read whole.
Gathered Gather(int dir_fd, const Stamp& now, const std::string& own, const AliasPattern* pattern,
                const std::string& host, Spent& cost, const LookupOptions& options,
                std::vector<DirEntry>* part) {
  if (pattern == nullptr && host.empty()) {
    const Gathered got = GatherTwins(dir_fd, now, own, cost, options, part);
    Settle(part);
    return got;
  }
  if (pattern != nullptr && pattern->number >= 10) return Gathered::kWhole;
  Wanted wanted;
  wanted.own = own;
  wanted.alias = pattern != nullptr;
  if (pattern != nullptr) wanted.pattern = *pattern;
  wanted.host = host;
  if (!ReadPart(dir_fd, wanted, cost, options, part)) return Gathered::kFailed;
  // A name found for its alias that is a case twin has that alias only if
  // its twins have the form: they are gathered too.
  std::vector<std::string> forms;
  std::string form;
  for (const DirEntry& entry : *part)
    if (HostNameIs83(entry.host, &form) && form != own && !SpelledAsDos(entry.host, form) &&
        std::find(forms.begin(), forms.end(), form) == forms.end())
      forms.push_back(form);
  LookupOptions plain;
  for (const std::string& twin_form : forms)
    if (GatherTwins(dir_fd, now, twin_form, cost, plain, part) == Gathered::kFailed)
      return Gathered::kFailed;
  Settle(part);
  return Gathered::kDone;
}

// A name of a view: found, or absent, or (a view that has not settled)
// gone since: false then, the view is forgotten.
bool FromView(int dir_fd, bool settled, const DirEntry* found, DirEntry* entry, Lookup* result) {
  if (found == nullptr) {
    *result = Lookup::kAbsent;
    return true;
  }
  // A name of a directory that has not settled must still be there: a
  // view read a moment ago may have missed a removal within the same
  // tick. A view known to be current has lost no entry.
  struct stat info {};
  if (settled || fstatat(dir_fd, found->host.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    *entry = *found;
    *result = Lookup::kFound;
    return true;
  }
  DirectoryViewsForget(dir_fd);
  return false;
}

const DirEntry* HostInView(const DirectoryView& view, const std::string& host) {
  const auto at = std::lower_bound(
      view.entries.begin(), view.entries.end(), host,
      [](const DirEntry& entry, const std::string& name) { return entry.host < name; });
  return at != view.entries.end() && at->host == host ? &*at : nullptr;
}

// A lookup of dos (or, with host given, of host's DOS name) past the host
// call for its exact spelling: own and pattern say what part of the folder
// decides it (Gather).
Lookup LookupPast(int dir_fd, const std::string& dos, const std::string& host,
                  const std::string& own, const AliasPattern* pattern, DirEntry* entry,
                  const LookupOptions& options) {
  Stamp now;
  if (!StampOf(dir_fd, &now)) return Lookup::kUnreadable;
  Spent& cost = SpentOn(now);
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool settled = false;
    std::shared_ptr<const DirectoryView> view = Current(dir_fd, now, &settled);
    // Lookups here have cost about a reading: the folder is read and kept.
    if (!view && cost.work >= EntriesOf(now, cost)) {
      view = Read(dir_fd, now, &settled);
      if (!view) return Lookup::kUnreadable;
    }
    if (!view) break;
    Lookup result = Lookup::kAbsent;
    const DirEntry* found = host.empty() ? view->Find(dos) : HostInView(*view, host);
    if (FromView(dir_fd, settled, found, entry, &result)) return result;
    if (!StampOf(dir_fd, &now)) return Lookup::kUnreadable;
  }
  std::vector<DirEntry> part;
  Gathered got = Gather(dir_fd, now, own, pattern, host, cost, options, &part);
  if (got == Gathered::kFailed) return Lookup::kUnreadable;
  if (got == Gathered::kDone && !GiveNames(dir_fd, &part, pattern)) got = Gathered::kWhole;
  if (got == Gathered::kWhole) {
    bool settled = false;
    const std::shared_ptr<const DirectoryView> view = Read(dir_fd, now, &settled);
    if (!view) return Lookup::kUnreadable;
    part = view->entries;
  }
  for (const DirEntry& named : part) {
    if (host.empty() ? named.dos == dos : named.host == host) {
      *entry = named;
      return Lookup::kFound;
    }
  }
  return Lookup::kAbsent;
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

Lookup LookupEntry(int dir_fd, const std::string& dos_name, DirEntry* entry,
                   const LookupOptions& options) {
  if (options.read != nullptr) *options.read = false;
  // The common case: the host holds the name as DOS spells it (upper case).
  // No other host name can take that DOS name from it: a name spelled as
  // DOS spells it always has its own form.
  if (!options.exact_absent) {
    const std::string host = HostNameFromCodePage437(dos_name);
    struct stat info {};
    if (!HostNameHidden(host) && fstatat(dir_fd, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))) {
      entry->host = host;
      entry->dos = dos_name;
      entry->kind = KindOfMode(info.st_mode);
      return Lookup::kFound;
    }
  }
  AliasPattern pattern;
  const bool alias = ParseAlias(dos_name, &pattern);
  return LookupPast(dir_fd, dos_name, std::string(), dos_name, alias ? &pattern : nullptr, entry,
                    options);
}

Lookup LookupHostName(int dir_fd, const std::string& host, DirEntry* entry) {
  std::string form;
  if (HostNameHidden(host)) return Lookup::kAbsent;
  struct stat info {};
  if (fstatat(dir_fd, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Lookup::kAbsent : Lookup::kUnreadable;
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
    return Lookup::kAbsent;
  // Spelled as DOS spells it: its own form, with no reading.
  if (HostNameIs83(host, &form) && SpelledAsDos(host, form)) {
    *entry = DirEntry{host, form, KindOfMode(info.st_mode)};
    return Lookup::kFound;
  }
  // The part that decides its name: its twins (if it has an own form) and
  // the names of its alias key.
  const AliasKey key = AliasKeyOf(host);
  AliasPattern pattern;
  pattern.prefix = key.hash;
  pattern.number = 1;
  pattern.ext = key.ext;
  const std::string own = HostNameIs83(host, &form) ? form : std::string();
  return LookupPast(dir_fd, std::string(), host, own, &pattern, entry, LookupOptions{});
}

Lookup LookupLongName(int dir_fd, const std::string& name, DirEntry* entry,
                      const LookupOptions& options) {
  if (options.read != nullptr) *options.read = false;
  if (!HostNameHidden(name)) {
    struct stat info {};
    if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) {
        *entry = DirEntry{name, std::string(), KindOfMode(info.st_mode)};
        return Lookup::kFound;
      }
    } else if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
      return Lookup::kUnreadable;
    }
  }
  // No host file of that name: a DOS name as it stands names what DOS
  // finds under it (LAB1.TXT the host's lab1.txt, an alias its long name).
  std::string cp437;
  std::string dos;
  if (!CodePage437FromHostName(name, &cp437) || !DosNameAsItStands(cp437, false, &dos))
    return Lookup::kAbsent;
  LookupOptions past = options;
  past.exact_absent = HostNameFromCodePage437(dos) == name;
  return LookupEntry(dir_fd, dos, entry, past);
}

Lookup LookupLast(const Resolved& r, DirEntry* entry, const LookupOptions& options) {
  return r.names == Names::kLong ? LookupLongName(r.parent_fd, r.last, entry, options)
                                 : LookupEntry(r.parent_fd, r.last, entry, options);
}

void DirectoryViewsForget(int dir_fd) {
  Stamp now;
  if (!StampOf(dir_fd, &now)) return;
  for (Kept& k : kept)
    if (k.view && k.stamp.device == now.device && k.stamp.inode == now.inode) Clear(k);
}

void DirectoryViewsReset() {
  ForgetAll();
  use_count = 0;
  for (Spent& s : spent) s = Spent();
  spent_count = 0;
  NameRecordsReset();
}

}  // namespace platform::dos

namespace platform {

unsigned long long DosDirectoryReads() { return dos::reads; }

void DosUseDirectoryWatches(bool use) {
  dos::watches_allowed = use;
  // The views go; the names they gave are held still.
  dos::ForgetAll();
  dos::use_count = 0;
}

}  // namespace platform
