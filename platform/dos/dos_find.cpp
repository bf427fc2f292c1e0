// DOS find-first and find-next (4Eh/4Fh) with the attribute mask, filling
// the disk transfer address as DOS lays it out. Find-first reads the host
// directory once and keeps the matches; find-next hands them out one by one,
// so a search costs time in proportion to the directory, never a rescan.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform {
namespace dos {
namespace {

struct Match {
  uint8_t attributes;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  std::string name;
};

// The searches in progress. DOS keeps a search's state in the reserved
// bytes of the DTA; here those bytes hold which search it is, so that two
// DTAs can each carry their own search.
struct Search {
  uint32_t serial = 0;
  std::vector<Match> matches;
};
constexpr int kSearchSlots = 8;
Search searches[kSearchSlots];
uint32_t next_serial = 1;
uint8_t default_dta[128];
uint8_t* current_dta = default_dta;

constexpr uint8_t kMagic[3] = {'F', 'N', 'D'};

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t Get32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

// Reserved bytes 0-2 the mark, 3 the slot, 4-7 the serial, 8-11 the next match.
void FillDta(uint8_t* dta, int slot, uint32_t serial, uint32_t next, const Match& match) {
  std::memset(dta, 0, 43);
  std::memcpy(dta, kMagic, 3);
  dta[3] = static_cast<uint8_t>(slot);
  Put32(dta + 4, serial);
  Put32(dta + 8, next);
  dta[21] = match.attributes;
  Put16(dta + 22, match.time);
  Put16(dta + 24, match.date);
  Put32(dta + 26, match.size);
  std::memcpy(dta + 30, match.name.c_str(), std::min<size_t>(match.name.size(), 12));
}

// The attributes DOS would show for a host entry: directories 10h, files
// archive 20h; host dot-files are hidden; a file we may not write is read-only.
bool Describe(const Resolved& r, const DirEntry& entry, Match* match) {
  const EntryKind kind = KindOf(r.parent_fd, entry);
  struct stat info {};
  if (kind == EntryKind::kLink) {
    std::string target;
    if (!LinkStaysInside(r.parent_host, entry.host, r.root.Real(), &target)) return false;
    // Looked at from the root down again, so a link swapped in since the
    // check shows nothing of what lies outside the drive.
    std::string last;
    const int parent = OpenLinkTargetParent(r.root.Real(), target, &last);
    if (parent < 0) return false;
    const int result = last.empty() ? fstat(parent, &info)
                                    : fstatat(parent, last.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    close(parent);
    if (result != 0) return false;
  } else if (fstatat(r.parent_fd, entry.host.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return false;
  match->attributes = S_ISDIR(info.st_mode) ? kAttrDirectory : kAttrArchive;
  if (entry.host[0] == '.') match->attributes |= kAttrHidden;
  if (S_ISREG(info.st_mode) && HostReadOnly(r.parent_fd, entry.host, info.st_mode))
    match->attributes |= kAttrReadOnly;
  DosFileTimeFromHost(static_cast<long long>(info.st_mtime), &match->time, &match->date);
  match->size = S_ISDIR(info.st_mode) ? 0
                : info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu
                                            : static_cast<uint32_t>(info.st_size);
  match->name = entry.dos;
  return true;
}

}  // namespace

void FindReset() {
  for (Search& search : searches) search = Search();
  next_serial = 1;
  current_dta = default_dta;
  std::memset(default_dta, 0, sizeof default_dta);
}

}  // namespace dos

using namespace dos;

uint8_t* DosGetDta() { return current_dta; }
void DosSetDta(uint8_t* dta) { current_dta = dta != nullptr ? dta : default_dta; }

uint16_t DosFindFirst(const char* pattern, uint16_t attributes) {
  uint16_t code = 0;
  // The DTA's search state is replaced first, so a find-next after a
  // failed find-first ends at once instead of carrying on an older search.
  std::memset(current_dta, 0, 21);
  if (InjectedFault(0x4E, &code)) return code;
  Resolved r;
  if ((code = ResolveParent(pattern, Intent::kRead, true, &r)) != kDosOk) return code;
  if (r.last.empty()) return kDosNoMoreFiles;
  const std::shared_ptr<const DirectoryView> view = ViewDirectory(r.parent_fd);
  if (!view) return kDosPathNotFound;
  const std::string wanted = FcbForm(r.last);
  // Hidden, system and directory entries only when the mask asks for them;
  // the read-only and archive bits never narrow a search.
  const uint8_t excluded = static_cast<uint8_t>((kAttrHidden | kAttrSystem | kAttrDirectory) & ~attributes);
  const int slot = static_cast<int>(next_serial % kSearchSlots);
  Search& search = searches[slot];
  search = Search();
  search.serial = next_serial++;
  for (const DirEntry& entry : view->entries) {
    if (!FcbMatches(wanted, FcbForm(entry.dos))) continue;
    Match match;
    if (!Describe(r, entry, &match)) continue;
    if (match.attributes & excluded) continue;
    search.matches.push_back(std::move(match));
  }
  if (search.matches.empty()) {
    search = Search();
    return HasWildcards(r.last) ? kDosNoMoreFiles : kDosFileNotFound;
  }
  FillDta(current_dta, slot, search.serial, 1, search.matches[0]);
  return kDosOk;
}

uint16_t DosFindNext() {
  uint16_t code = 0;
  if (InjectedFault(0x4F, &code)) return code;
  uint8_t* dta = current_dta;
  if (std::memcmp(dta, kMagic, 3) != 0 || dta[3] >= kSearchSlots) return kDosNoMoreFiles;
  const int slot = dta[3];
  Search& search = searches[slot];
  const uint32_t serial = Get32(dta + 4);
  const uint32_t next = Get32(dta + 8);
  if (search.serial != serial || next >= search.matches.size()) return kDosNoMoreFiles;
  FillDta(dta, slot, serial, next + 1, search.matches[next]);
  if (next + 1 == search.matches.size()) {
    // Hand the last match out and let its memory go: the search is over.
    search.matches.clear();
    search.matches.shrink_to_fit();
    search.serial = 0;
  }
  return kDosOk;
}

}  // namespace platform
