// DOS find-first and find-next (4Eh/4Fh) with the attribute mask, filling
// the disk transfer address as DOS lays it out. A search holds the
// directory's view as find-first found it (its names and their order) and
// goes through it as DOS goes through a directory: each find-next looks at
// the host file of the next matching name only then (its attributes, date
// and size as they are at that moment; a name removed meanwhile is passed
// over), so a search costs time in proportion to the names it hands out,
// never a rescan, and a search left before its end (a list that takes its
// first 500 names) has not looked at the rest. A name without wildcards is
// looked up, not searched for. A long search (the long-name services) goes
// the same way, matching host names as well as DOS names, and keeps its
// place in the caller's find record instead of a DTA.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dta.h"

namespace platform {
namespace dos {
namespace {

struct Match {
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  uint64_t bytes;  // the whole length, for a long search
  std::string name;
  std::string host;
};

// The searches in progress. DOS keeps a search's state in the reserved
// bytes of the DTA; here those bytes hold which search it is, so that two
// DTAs can each carry their own search.
struct Search {
  uint32_t serial = 0;
  std::shared_ptr<const DirectoryView> view;   // the names, in find order
  char wanted[11] = {};                        // the pattern in directory-entry form
  std::shared_ptr<const LongPattern> pattern;  // a long search's pattern (null: a DOS search)
  uint8_t excluded = 0;                        // attributes the mask leaves out
  int parent_fd = -1;                          // the directory (the search's own descriptor)
  std::string parent_host;
  RootPath root;
};
constexpr int kSearchSlots = 8;
Search searches[kSearchSlots];
uint32_t next_serial = 1;
uint8_t default_dta[128];
uint8_t* current_dta = default_dta;

constexpr uint8_t kMagic[3] = {'F', 'N', 'D'};

// Reserved bytes 0-2 the mark, 3 the slot, 4-7 the serial, 8-11 the next
// match: in a DTA, and in a long search's find record.
constexpr size_t kSearchStateBytes = 12;
static_assert(kSearchStateBytes <= DtaLayout::kSearchStateBytes);
static_assert(kSearchStateBytes <= sizeof DosFindData::reserved);
void PutSearchState(uint8_t* at, int slot, uint32_t serial, uint32_t next) {
  std::memcpy(at, kMagic, 3);
  at[3] = static_cast<uint8_t>(slot);
  PutLittleEndian32(at + 4, serial);
  PutLittleEndian32(at + 8, next);
}

void FillDta(uint8_t* dta, int slot, uint32_t serial, uint32_t next, const Match& match) {
  DtaWriter record(dta);
  record.Clear();
  PutSearchState(record.SearchState(), slot, serial, next);
  record.SetAttributes(match.attributes);
  record.SetTime(match.time);
  record.SetDate(match.date);
  record.SetSize(match.size);
  record.SetName(match.name.c_str(), match.name.size());
}

// What the look at a host entry found.
enum class Described : uint8_t {
  kShown,   // the match is filled in
  kPassed,  // gone since, or nothing DOS shows: passed over
  kFailed,  // the host could not tell (a network mount gone): errno set
};

// The attributes DOS would show for a host entry: directories 10h, files
// archive 20h; host dot-files are hidden; a file we may not write is read-only.
Described Describe(int parent_fd, const std::string& parent_host, const RootPath& root,
                   const DirEntry& entry, Match* match) {
  const EntryKind kind = KindOf(parent_fd, entry);
  struct stat info {};
  if (kind == EntryKind::kLink) {
    std::string target;
    if (!LinkStaysInside(parent_host, entry.host, root.Real(), &target)) return Described::kPassed;
    // Looked at from the root down again, so a link swapped in since the
    // check shows nothing of what lies outside the drive.
    std::string last;
    const int parent = OpenLinkTargetParent(root.Real(), target, &last);
    if (parent < 0) return Described::kPassed;
    const int result = last.empty() ? fstat(parent, &info)
                                    : fstatat(parent, last.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    close(parent);
    if (result != 0) return Described::kPassed;
  } else {
    int failed = 0;
    if (!InjectedHostErrno(kHostFaultDescribe, &failed) &&
        fstatat(parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      failed = errno;
    // A name removed since the listing is passed over, as DOS passes over
    // a deleted entry; a host that cannot answer ends the search with its
    // error, never with a shorter list.
    if (failed == ENOENT || failed == ENOTDIR) return Described::kPassed;
    if (failed != 0) {
      errno = failed;
      return Described::kFailed;
    }
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return Described::kPassed;
  match->attributes = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
  if (entry.host[0] == '.') match->attributes |= kAttrHidden;
  if (S_ISREG(info.st_mode) && HostReadOnly(parent_fd, entry.host, info.st_mode))
    match->attributes |= kAttrReadOnly;
  DosFileTimeFromHost(static_cast<long long>(info.st_mtime), &match->time, &match->date);
  match->bytes = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  match->size = static_cast<uint32_t>(std::min<uint64_t>(match->bytes, 0xFFFFFFFFu));
  match->name = entry.dos;
  match->host = entry.host;
  return Described::kShown;
}

bool Matches(const Search& search, const DirEntry& entry) {
  if (search.pattern != nullptr) {
    if (search.pattern->MatchesHost(entry.host)) return true;
    if (!search.pattern->dos_form) return false;
  }
  char form[11];
  FcbForm(entry.dos, form);
  return FcbMatches(search.wanted, form);
}

void End(Search& search) {
  if (search.parent_fd >= 0) close(search.parent_fd);
  search = Search();
}

// The next match of a search from entry index *at on: 0 with the match
// and *at just past it, 18 at the end, or the DOS code of a host that
// could not tell.
uint16_t NextMatch(const Search& search, int parent_fd, size_t* at, Match* match) {
  const std::vector<DirEntry>& entries = search.view->entries;
  for (size_t i = *at; i < entries.size(); ++i) {
    if (!Matches(search, entries[i])) continue;
    const Described described =
        Describe(parent_fd, search.parent_host, search.root, entries[i], match);
    if (described == Described::kFailed) {
      *at = entries.size();
      return DirectoryReadError(parent_fd, errno);
    }
    if (described == Described::kPassed) continue;
    if (match->attributes & search.excluded) continue;
    *at = i + 1;
    return kDosOk;
  }
  *at = entries.size();
  return kDosNoMoreFiles;
}

}  // namespace

void FindReset() {
  for (Search& search : searches) End(search);
  next_serial = 1;
  current_dta = default_dta;
  std::memset(default_dta, 0, sizeof default_dta);
}

}  // namespace dos

using namespace dos;

uint8_t* DosGetDta() { return current_dta; }
void DosSetDta(uint8_t* dta) { current_dta = dta != nullptr ? dta : default_dta; }

namespace dos {
namespace {

// Where a search stands after a find: its slot and serial, and the index of
// the entry after the match (0: the search is over).
struct Place {
  int slot = 0;
  uint32_t serial = 0;
  uint32_t next = 0;
};

// Find-first for a pattern whose names are as given: the first match and
// the search's place.
uint16_t FindFirst(const char* pattern, uint16_t attributes, Names names, Match* match,
                   Place* place) {
  uint16_t code = 0;
  if (InjectedFault(kFaultFindFirst, &code)) return code;
  Resolved r;
  if ((code = ResolveParent(pattern, Intent::kRead, true, &r, names)) != kDosOk) return code;
  if (r.last.empty()) return kDosNoMoreFiles;
  // Hidden, system and directory entries only when the mask asks for them;
  // the read-only and archive bits never narrow a search.
  const uint8_t excluded =
      static_cast<uint8_t>((kAttrHidden | kAttrSystem | kAttrDirectory) & ~attributes);
  place->slot = static_cast<int>(next_serial % kSearchSlots);
  Search& search = searches[place->slot];
  End(search);
  place->serial = next_serial++;
  place->next = 0;
  if (!HasWildcards(r.last)) {
    // One name: looked up (mostly one host call), a search with one match
    // at most, over at once.
    DirEntry entry;
    const Lookup found = LookupLast(r, &entry);
    if (found == Lookup::kUnreadable) return DirectoryReadError(r.parent_fd, errno);
    if (found != Lookup::kFound) return kDosFileNotFound;
    // A long name found as the host spells it: its DOS name too.
    DirEntry named;
    if (entry.dos.empty() && LookupHostName(r.parent_fd, entry.host, &named) == Lookup::kFound)
      entry.dos = named.dos;
    const Described described = Describe(r.parent_fd, r.parent_host, r.root, entry, match);
    if (described == Described::kFailed) return DirectoryReadError(r.parent_fd, errno);
    if (described == Described::kPassed || (match->attributes & excluded) != 0)
      return kDosFileNotFound;
    return kDosOk;
  }
  search.view = ViewDirectory(r.parent_fd);
  if (!search.view) {
    // Not read whole (a network mount gone part-way): an error, never a
    // shorter list.
    const uint16_t failed = DirectoryReadError(r.parent_fd, errno);
    End(search);
    return failed;
  }
  if (names == Names::kLong) {
    search.pattern = std::make_shared<const LongPattern>(r.last);
    if (search.pattern->dos_form) FcbForm(search.pattern->dos, search.wanted);
  } else {
    FcbForm(r.last, search.wanted);
  }
  search.excluded = excluded;
  search.parent_host = r.parent_host;
  search.root = r.root;
  size_t at = 0;
  if ((code = NextMatch(search, r.parent_fd, &at, match)) != kDosOk) {
    End(search);
    return code;
  }
  if (at < search.view->entries.size()) {
    // More names to go through: the search keeps its own descriptor.
    search.parent_fd = fcntl(r.parent_fd, F_DUPFD_CLOEXEC, 0);
    if (search.parent_fd < 0) {
      const int saved = errno;
      End(search);
      return DosErrorFromErrno(saved, false);
    }
    search.serial = place->serial;
  } else {
    End(search);
  }
  place->next = static_cast<uint32_t>(at);
  return kDosOk;
}

// The search a place names, or null when it is over (or its slot taken).
Search* SearchAt(const uint8_t* state, Place* place) {
  if (std::memcmp(state, kMagic, 3) != 0 || state[3] >= kSearchSlots) return nullptr;
  place->slot = state[3];
  Search& search = searches[place->slot];
  place->serial = GetLittleEndian32(state + 4);
  place->next = GetLittleEndian32(state + 8);
  if (search.serial == 0 || search.serial != place->serial || !search.view) return nullptr;
  return &search;
}

// Find-next from the place a search's state bytes hold.
uint16_t FindNext(const uint8_t* state, Match* match, Place* place) {
  uint16_t code = 0;
  if (InjectedFault(kFaultFindNext, &code)) return code;
  Search* search = SearchAt(state, place);
  if (search == nullptr) return kDosNoMoreFiles;
  size_t at = place->next;
  if ((code = NextMatch(*search, search->parent_fd, &at, match)) != kDosOk) {
    End(*search);  // the search is over (or failed): its descriptor and view go
    return code;
  }
  place->next = static_cast<uint32_t>(at);
  return kDosOk;
}

void FillFindData(DosFindData* found, const Place& place, const Match& match) {
  found->attributes = match.attributes;
  found->time = match.time;
  found->date = match.date;
  found->size = match.bytes;
  std::memset(found->short_name, 0, sizeof found->short_name);
  std::memcpy(found->short_name, match.name.c_str(),
              std::min(match.name.size(), sizeof found->short_name - 1));
  std::memset(found->long_name, 0, sizeof found->long_name);
  std::memcpy(found->long_name, match.host.c_str(),
              std::min(match.host.size(), sizeof found->long_name - 1));
  PutSearchState(found->reserved, place.slot, place.serial, place.next);
}

}  // namespace
}  // namespace dos

uint16_t DosFindFirst(const char* pattern, uint16_t attributes) {
  // The DTA's search state is replaced first, so a find-next after a
  // failed find-first ends at once instead of carrying on an older search.
  DtaWriter(current_dta).ClearSearchState();
  Match match;
  Place place;
  const uint16_t code = FindFirst(pattern, attributes, Names::kDos, &match, &place);
  if (code == kDosOk) FillDta(current_dta, place.slot, place.serial, place.next, match);
  return code;
}

uint16_t DosFindNext() {
  Match match;
  Place place;
  const uint16_t code = FindNext(DtaView(current_dta).SearchState(), &match, &place);
  if (code == kDosOk) FillDta(current_dta, place.slot, place.serial, place.next, match);
  return code;
}

uint16_t DosLongFindFirst(const char* pattern, uint16_t attributes, DosFindData* found) {
  *found = DosFindData();
  Match match;
  Place place;
  const uint16_t code = FindFirst(pattern, attributes, Names::kLong, &match, &place);
  if (code == kDosOk) FillFindData(found, place, match);
  return code;
}

uint16_t DosLongFindNext(DosFindData* found) {
  Match match;
  Place place;
  const uint16_t code = FindNext(found->reserved, &match, &place);
  if (code == kDosOk) FillFindData(found, place, match);
  return code;
}

void DosLongFindClose(DosFindData* found) {
  Place place;
  // The search's slot forgets its serial: the record's place leads nowhere.
  if (Search* search = SearchAt(found->reserved, &place)) End(*search);
}

}  // namespace platform
