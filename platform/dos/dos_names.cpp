// DOS 8.3 names, wildcard matching in directory-entry form, and the DOS
// view of a host directory with its aliases for names DOS cannot hold.
// DOS names are code page 437 and host names UTF-8: a host name whose code
// page 437 form is a valid 8.3 name shows as that name.
//
// A DOS name that has been shown must keep naming its file: a teacher marks
// REPORT~1.TXT, and a student's new report_aardvark.txt must not take that
// alias from report_alpha.txt before the copy. So the names a directory's
// readings gave are held for the process, per directory (device, inode,
// and birth time where the host keeps one) and host name:
// - a host name spelled exactly as its DOS name (ESSAY.TXT) always has it:
//   every open finds such a name with one host call, without a listing;
// - any other host name keeps the DOS name it was given (an alias, or its
//   own 8.3 form in another case) in every later reading, before new names
//   are given theirs;
// - an alias whose host name went stays its own: no other host name is
//   given it (it is "file not found"), and the host name gets it back if it
//   comes again, unless a host name spelled exactly as the alias appears
//   (what DOS create makes for it). An own 8.3 form without a "~" is free
//   once its host name is gone: the next spelling of that name gets it;
// - names not held yet are given as they always were: own 8.3 forms in
//   host byte order, then the aliases, each the lowest free number.
// A directory whose names never changed thus keeps the names it always had.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_internal.h"
#include "platform/pc/code_page_437.h"

namespace platform::dos {
namespace {

// The characters of a DOS name that are ASCII.
bool IsAsciiNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// Every byte DOS takes in a name: the ASCII ones and the code page 437
// characters 80h-FEh (FFh is a blank).
bool IsNameChar(unsigned char c) { return IsAsciiNameChar(c) || (c >= 0x80 && c <= 0xFE); }

// Upper case as DOS gives it to file names: ASCII letters, and the accented
// letters of code page 437 that have a capital in it.
char Upper(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 'a' + 'A');
  // u umlaut, e acute, a umlaut, a ring, c cedilla, ae, o umlaut, n tilde
  static constexpr unsigned char kSmall[] = {0x81, 0x82, 0x84, 0x86, 0x87, 0x91, 0x94, 0xA4};
  static constexpr unsigned char kCapital[] = {0x9A, 0x90, 0x8E, 0x8F, 0x80, 0x92, 0x99, 0xA5};
  for (size_t i = 0; i < sizeof kSmall; ++i)
    if (u == kSmall[i]) return static_cast<char>(kCapital[i]);
  return c;
}

}  // namespace

bool HostNameIs83(std::string_view host, std::string* dos) {
  std::string cp437;
  if (host.size() > 12 * 3 || !CodePage437FromHostName(host, &cp437)) return false;
  const std::string_view name = cp437;
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : base) if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext) if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  dos->clear();
  for (char c : base) dos->push_back(Upper(c));
  if (!ext.empty()) {
    dos->push_back('.');
    for (char c : ext) dos->push_back(Upper(c));
  }
  return true;
}

namespace {

// The letters of an alias: the host name's ASCII DOS characters in upper
// case, every other byte "_" (so the aliases stay what they always were).
std::string AliasLetters(std::string_view text, size_t limit) {
  std::string letters;
  for (char c : text) {
    if (letters.size() >= limit) break;
    if (c == '.' || c == ' ') continue;
    letters.push_back(IsAsciiNameChar(static_cast<unsigned char>(c)) ? Upper(c) : '_');
  }
  return letters;
}

// The parts an alias is made of: up to six letters of the name and up to
// three of the extension. The alias with number N is the first 7 - digits(N)
// of the letters (or "_"), "~N" and the extension.
struct AliasParts {
  std::string letters;
  std::string extension;
};

AliasParts AliasPartsOf(std::string_view host) {
  std::string_view stem = host;
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);  // host dot-files
  const size_t dot = stem.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? stem : stem.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : stem.substr(dot + 1);
  return AliasParts{AliasLetters(base, 6), AliasLetters(ext, 3)};
}

std::string AliasFrom(const std::string& letters, size_t keep, const std::string& extension,
                      int number) {
  std::string alias = letters.substr(0, keep);
  if (alias.empty()) alias = "_";
  alias += '~';
  alias += std::to_string(number);
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

// Gives each entry of need_alias, in order, the alias with the lowest number
// not yet taken, as trying 1, 2, 3, ... for each would. For each set of
// aliases that share their letters (one per number of digits) the lowest
// number not known to be taken is remembered, so every number is tried at
// most once per set: O(n log n) for the whole directory at worst.
void GiveAliases(std::vector<DirEntry>* entries, const std::vector<size_t>& need_alias,
                 std::unordered_set<std::string>* taken) {
  std::unordered_map<std::string, int> lowest_free;
  for (size_t i : need_alias) {
    DirEntry& entry = (*entries)[i];
    const AliasParts parts = AliasPartsOf(entry.host);
    int first = 1;
    for (int digits = 1; digits <= 6; first *= 10, ++digits) {
      const int end = first * 10;
      const size_t keep = static_cast<size_t>(7 - digits);
      std::string key = parts.letters.substr(0, keep);
      key += '|';
      key += std::to_string(digits);
      key += '.';
      key += parts.extension;
      int& number = lowest_free.try_emplace(std::move(key), first).first->second;
      for (; number < end; ++number) {
        std::string alias = AliasFrom(parts.letters, keep, parts.extension, number);
        if (taken->insert(alias).second) {
          entry.dos = std::move(alias);
          ++number;
          break;
        }
      }
      if (!entry.dos.empty()) break;
    }
  }
}

}  // namespace

bool CodePage437FromHostName(std::string_view host, std::string* cp437) {
  return CodePage437FromUtf8(host, cp437);
}

std::string HostNameFromCodePage437(std::string_view dos) { return Utf8FromCodePage437(dos); }

bool HostNameHidden(std::string_view host) { return IsReplacementName(host); }

bool HasWildcards(std::string_view text) {
  return text.find('*') != std::string_view::npos || text.find('?') != std::string_view::npos;
}

bool CanonicalDosName(std::string_view text, bool allow_wildcards, std::string* name) {
  name->clear();
  if (text.empty()) return false;
  const size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  auto good = [&](char c) {
    return IsNameChar(static_cast<unsigned char>(c)) || (allow_wildcards && (c == '*' || c == '?'));
  };
  if (base.empty()) return false;
  for (char c : base) if (!good(c)) return false;
  for (char c : ext) if (!good(c)) return false;
  // DOS keeps the first 8 and 3 characters of a longer name.
  if (base.size() > 8) base = base.substr(0, 8);
  if (ext.size() > 3) ext = ext.substr(0, 3);
  for (char c : base) name->push_back(Upper(c));
  if (!ext.empty()) {
    name->push_back('.');
    for (char c : ext) name->push_back(Upper(c));
  }
  return true;
}

void FcbForm(std::string_view name, char form[11]) {
  std::memset(form, ' ', 11);
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&](std::string_view part, size_t start, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t j = i; j < width; ++j) form[start + j] = '?';
        return;
      }
      form[start + i] = Upper(part[i]);
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
}

bool FcbMatches(const char pattern11[11], const char name11[11]) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern11[i] != '?' && pattern11[i] != name11[i]) return false;
  return true;
}

namespace {

// One DOS name held for a host name of a directory.
struct HeldName {
  std::string dos;
  unsigned long long seen = 0;     // the reading that last found the host name
  unsigned long long retired = 0;  // when the host name went (an order), 0 while it is there
};

struct HeldDirectory {
  long long birth = 0;  // the directory's birth time where the host keeps one (0 otherwise)
  std::unordered_map<std::string, HeldName> by_host;
  size_t retired = 0;  // aliases held for host names that went
};

struct DirectoryId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const DirectoryId& other) const {
    return device == other.device && inode == other.inode;
  }
};

struct DirectoryIdHash {
  size_t operator()(const DirectoryId& id) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode) * 31u +
                                           static_cast<unsigned long long>(id.device));
  }
};

std::unordered_map<DirectoryId, HeldDirectory, DirectoryIdHash> held_directories;
unsigned long long readings = 0;
unsigned long long retire_order = 0;
// Aliases of host names that went, kept per directory: past this many, the
// older half is forgotten (their numbers may then be given again).
constexpr size_t kMaxRetired = 4096;

bool IdentifyDirectory(int dir_fd, DirectoryId* id, long long* birth) {
  struct statx info {};
  if (statx(dir_fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &info) != 0)
    return false;
  id->device = makedev(info.stx_dev_major, info.stx_dev_minor);
  id->inode = info.stx_ino;
  *birth = (info.stx_mask & STATX_BTIME)
               ? static_cast<long long>(info.stx_btime.tv_sec) * 1000000000LL + info.stx_btime.tv_nsec
               : 0;
  return true;
}

// Whether host is spelled exactly as its DOS name dos (the host name DOS
// opens for it at once).
bool SpelledAsDos(const std::string& host, const std::string& dos) {
  if (host == dos) return true;
  for (char c : host)
    if (static_cast<unsigned char>(c) >= 0x80) return HostNameFromCodePage437(dos) == host;
  return false;
}

void ForgetOlderRetired(HeldDirectory* held) {
  std::vector<unsigned long long> orders;
  orders.reserve(held->retired);
  for (const auto& item : held->by_host)
    if (item.second.retired != 0) orders.push_back(item.second.retired);
  if (orders.empty()) return;
  const auto middle = orders.begin() + static_cast<std::ptrdiff_t>(orders.size() / 2);
  std::nth_element(orders.begin(), middle, orders.end());
  const unsigned long long keep_from = *middle;
  for (auto it = held->by_host.begin(); it != held->by_host.end();) {
    if (it->second.retired != 0 && it->second.retired < keep_from) {
      --held->retired;
      it = held->by_host.erase(it);
    } else {
      ++it;
    }
  }
}

// Gives every entry its DOS name by the rules above; held is the
// directory's held names (null: none yet), brought up to date. *not_exact
// gets the entries whose host name is not spelled as their DOS name: the
// names to hold.
void GiveNames(std::vector<DirEntry>* entries, HeldDirectory* held, std::vector<size_t>* not_exact) {
  const unsigned long long reading = ++readings;
  std::unordered_set<std::string> taken;
  taken.reserve(entries->size() * 2);
  // Host names spelled as DOS spells them have their names; the others
  // keep their own 8.3 form (if any) in dos for now.
  for (size_t i = 0; i < entries->size(); ++i) {
    DirEntry& entry = (*entries)[i];
    if (HostNameIs83(entry.host, &entry.dos) && SpelledAsDos(entry.host, entry.dos)) {
      taken.insert(entry.dos);
      continue;
    }
    not_exact->push_back(i);
  }
  std::vector<size_t> unnamed;
  unnamed.reserve(not_exact->size());
  if (held != nullptr && !held->by_host.empty()) {
    for (size_t i : *not_exact) {
      DirEntry& entry = (*entries)[i];
      const auto found = held->by_host.find(entry.host);
      if (found != held->by_host.end()) {
        HeldName& name = found->second;
        name.seen = reading;
        if (name.retired != 0) {  // back again
          name.retired = 0;
          --held->retired;
        }
        if (taken.insert(name.dos).second) {
          entry.dos = name.dos;
          continue;
        }
      }
      unnamed.push_back(i);
    }
    // Host names that went: their aliases stay reserved; their own forms
    // (and what an exact spelling took) are free.
    for (auto it = held->by_host.begin(); it != held->by_host.end();) {
      HeldName& name = it->second;
      if (name.seen == reading ||
          (name.dos.find('~') != std::string::npos && taken.insert(name.dos).second)) {
        if (name.seen != reading && name.retired == 0) {
          name.retired = ++retire_order;
          ++held->retired;
        }
        ++it;
        continue;
      }
      if (name.retired != 0) --held->retired;
      it = held->by_host.erase(it);
    }
  } else {
    unnamed = *not_exact;
  }
  std::vector<size_t> need_alias;
  for (size_t i : unnamed) {
    DirEntry& entry = (*entries)[i];
    if (!entry.dos.empty() && taken.insert(entry.dos).second) continue;
    entry.dos.clear();
    need_alias.push_back(i);
  }
  GiveAliases(entries, need_alias, &taken);
}

}  // namespace

bool ListDirectory(int dir_fd, std::vector<DirEntry>* entries) {
  entries->clear();
  DirectoryId id;
  long long birth = 0;
  const bool identified = IdentifyDirectory(dir_fd, &id, &birth);
  const int copy = dup(dir_fd);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return false;
  }
  rewinddir(dir);
  while (dirent* item = readdir(dir)) {
    if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.host = item->d_name;
    switch (item->d_type) {
      case DT_REG: entry.kind = EntryKind::kFile; break;
      case DT_DIR: entry.kind = EntryKind::kDirectory; break;
      case DT_LNK: entry.kind = EntryKind::kLink; break;
      case DT_UNKNOWN: entry.kind = EntryKind::kUnknown; break;
      default: entry.kind = EntryKind::kOther; break;
    }
    // Pipes, sockets and devices have no place on a DOS drive.
    if (entry.kind == EntryKind::kOther || HostNameHidden(entry.host)) continue;
    entries->push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
  HeldDirectory* held = nullptr;
  if (identified) {
    const auto found = held_directories.find(id);
    if (found != held_directories.end()) {
      held = &found->second;
      // Another directory under a reused inode holds none of these names.
      if (held->birth != birth) *held = HeldDirectory{birth, {}, 0};
    }
  }
  std::vector<size_t> not_exact;
  GiveNames(entries, held, &not_exact);
  // Every name not spelled on the host as DOS spells it is held.
  if (!identified || not_exact.empty()) return true;
  if (held == nullptr) {
    held = &held_directories[id];
    held->birth = birth;
  }
  for (size_t i : not_exact) {
    const DirEntry& entry = (*entries)[i];
    HeldName& name = held->by_host[entry.host];
    if (name.dos != entry.dos) name.dos = entry.dos;
    name.seen = readings;
  }
  if (held->retired > kMaxRetired) ForgetOlderRetired(held);
  return true;
}

bool NameOfAppeared(int dir_fd, const std::string& host, const DirectoryView& view, std::string* dos) {
  if (host.find('~') != std::string::npos || !HostNameIs83(host, dos) ||
      view.by_dos_name.count(*dos) != 0)
    return false;
  if (SpelledAsDos(host, *dos)) return true;
  // Another spelling (lower case): held like every such name, unless the
  // host name held another DOS name here.
  DirectoryId id;
  long long birth = 0;
  if (!IdentifyDirectory(dir_fd, &id, &birth)) return false;
  const auto found = held_directories.find(id);
  if (found != held_directories.end() && found->second.birth == birth) {
    const auto name = found->second.by_host.find(host);
    if (name != found->second.by_host.end()) return name->second.dos == *dos;
  }
  HeldDirectory& held = held_directories[id];
  if (held.birth != birth) held = HeldDirectory{birth, {}, 0};
  HeldName& name = held.by_host[host];
  name.dos = *dos;
  name.seen = readings;
  return true;
}

void HeldNamesReset() {
  held_directories.clear();
  readings = 0;
  retire_order = 0;
}

}  // namespace platform::dos
