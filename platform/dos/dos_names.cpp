// DOS 8.3 names, wildcard matching in directory-entry form, and the DOS
// names of a host directory's entries, with an alias for each name DOS
// cannot hold. DOS names are code page 437 and host names UTF-8: a host
// name whose code page 437 form is a valid 8.3 name shows as that name.
//
// An alias is derived from the host name alone (README.md, "How the DOS
// view behaves"): six characters of a hash of the whole name, "~1" and its
// extension, so the same long name has the same alias in every folder and
// every run, and two names share one only when their hashes collide. A name
// shown must keep naming its file, and a gone file's name must not come to
// name another; derived aliases do both by themselves. What a rule must
// decide is kept per directory (device, inode, and birth time where the host
// keeps one), and only for the names that meet there:
// - case twins (spellings of one 8.3 form, none spelled as DOS spells it):
//   which of them has the form, and which were shown under their aliases;
// - names whose alias hashes collide: the number each was given, kept for
//   the run, also once the name is gone (its alias stays "file not found").
// The memory is that of a folder's collisions, never of the names seen.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_internal.h"
#include "platform/dos/view_probe.h"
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

char DosUpper(char c) { return Upper(c); }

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
  for (char c : base)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  dos->clear();
  for (char c : base) dos->push_back(Upper(c));
  if (!ext.empty()) {
    dos->push_back('.');
    for (char c : ext) dos->push_back(Upper(c));
  }
  return true;
}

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
  for (char c : base)
    if (!good(c)) return false;
  for (char c : ext)
    if (!good(c)) return false;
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
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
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

// ---- aliases ----

namespace {

constexpr char kAliasDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint32_t kAliasHashRange = 36u * 36u * 36u * 36u * 36u * 36u;  // six characters

bool collide_aliases_for_test = false;

}  // namespace

void CollideAliasesForTest(bool collide) { collide_aliases_for_test = collide; }

uint32_t AliasHash(std::string_view host) {
  if (collide_aliases_for_test) host = std::string_view();  // every name hashes as the empty one
  // FNV-1a over the host name's bytes, then the MurmurHash3 finalizer, so
  // that names differing in their last byte differ in every character.
  uint64_t hash = 14695981039346656037ull;
  for (char c : host) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash % kAliasHashRange);
}

void AliasExtension(std::string_view host, char ext[4]) {
  std::string_view stem = host;
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);  // host dot-files
  const size_t dot = stem.rfind('.');
  size_t length = 0;
  if (dot != std::string_view::npos) {
    for (char c : stem.substr(dot + 1)) {
      if (length == 3) break;
      if (c == ' ') continue;
      ext[length++] = IsAsciiNameChar(static_cast<unsigned char>(c)) ? Upper(c) : '_';
    }
  }
  ext[length] = 0;
}

AliasKey AliasKeyOf(std::string_view host) {
  AliasKey key;
  uint32_t value = AliasHash(host);
  key.value = value;
  for (int i = 5; i >= 0; --i, value /= 36) key.hash[i] = kAliasDigits[value % 36];
  key.hash[6] = 0;
  AliasExtension(host, key.ext);
  return key;
}

std::string AliasKey::Text() const {
  std::string text(hash);
  if (ext[0] != 0) {
    text += '.';
    text += ext;
  }
  return text;
}

std::string AliasName(const AliasKey& key, int number) {
  const std::string digits = std::to_string(number);
  std::string alias(key.hash, digits.size() < 7 ? 7 - digits.size() : 1);
  alias += '~';
  alias += digits;
  if (key.ext[0] != 0) {
    alias += '.';
    alias += key.ext;
  }
  return alias;
}

bool ParseAlias(std::string_view dos, AliasPattern* pattern) {
  const size_t tilde = dos.find('~');
  if (tilde == std::string_view::npos || tilde == 0) return false;
  const size_t dot = dos.find('.', tilde);
  const std::string_view digits =
      dos.substr(tilde + 1, dot == std::string_view::npos ? dos.npos : dot - tilde - 1);
  if (digits.empty() || digits.size() > 6 || digits[0] == '0' || tilde + digits.size() != 7)
    return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const std::string_view prefix = dos.substr(0, tilde);
  for (char c : prefix)
    if (std::strchr(kAliasDigits, c) == nullptr || c == 0) return false;
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : dos.substr(dot + 1);
  if (ext.size() > 3) return false;
  pattern->prefix.assign(prefix);
  pattern->number = std::stoi(std::string(digits));
  pattern->ext.assign(ext);
  return true;
}

bool AliasCouldBe(std::string_view host, const AliasPattern& pattern) {
  char ext[4];
  AliasExtension(host, ext);
  if (pattern.ext != ext) return false;
  const AliasKey key = AliasKeyOf(host);
  return std::memcmp(key.hash, pattern.prefix.data(), pattern.prefix.size()) == 0;
}

bool SpelledAsDos(std::string_view host, std::string_view dos) {
  if (host == dos) return true;
  for (char c : host)
    if (static_cast<unsigned char>(c) >= 0x80) return HostNameFromCodePage437(dos) == host;
  return false;
}

// ---- what is kept of a directory's collisions ----

namespace {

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

// Case twins of one own form met in a directory.
struct TwinRecord {
  std::string holder;                // the spelling that has the form (perhaps gone)
  std::vector<std::string> aliased;  // spellings shown under their aliases, still there
};

// The numbers given to names of one alias key (a hash collision, or a
// number above 1): kept for the run, a gone name's too.
struct Numbered {
  std::string host;
  int number = 0;
  unsigned long long retired = 0;  // when the name went (an order), 0 while it is there
};

struct DirectoryMemory {
  long long birth = 0;  // the directory's birth time where the host keeps one (0 otherwise)
  std::unordered_map<std::string, TwinRecord> twins;               // by own form
  std::unordered_map<std::string, std::vector<Numbered>> numbers;  // by AliasKey::Text()
  size_t retired = 0;
};

std::unordered_map<DirectoryId, DirectoryMemory, DirectoryIdHash> memories;
unsigned long long retire_order = 0;
// Numbers of gone names kept per directory: past this many, the older half
// is forgotten (their aliases may then be given again, on a collision).
constexpr size_t kMaxRetired = 4096;

bool IdentifyDirectory(int dir_fd, DirectoryId* id, long long* birth) {
  struct statx info {};
  if (statx(dir_fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &info) != 0)
    return false;
  id->device = makedev(info.stx_dev_major, info.stx_dev_minor);
  id->inode = info.stx_ino;
  *birth =
      (info.stx_mask & STATX_BTIME)
          ? static_cast<long long>(info.stx_btime.tv_sec) * 1000000000LL + info.stx_btime.tv_nsec
          : 0;
  return true;
}

// One directory's memory, looked up only when some directory has one, and
// made only when something must be kept.
class MemoryOf {
 public:
  explicit MemoryOf(int dir_fd) : dir_fd_(dir_fd) {}
  DirectoryMemory* Find() {
    if (looked_) return memory_;
    looked_ = true;
    if (memories.empty() || !Identify()) return nullptr;
    const auto found = memories.find(id_);
    if (found == memories.end()) return nullptr;
    // Another directory under a reused inode holds none of these names.
    if (found->second.birth != birth_) {
      memories.erase(found);
      return nullptr;
    }
    memory_ = &found->second;
    return memory_;
  }
  DirectoryMemory& Make() {
    if (Find() != nullptr) return *memory_;
    if (!Identify()) return scratch_;  // cannot be told apart: nothing kept
    memory_ = &memories[id_];
    memory_->birth = birth_;
    return *memory_;
  }

 private:
  bool Identify() {
    if (!identified_) identified_ = IdentifyDirectory(dir_fd_, &id_, &birth_) ? 1 : -1;
    return identified_ == 1;
  }
  int dir_fd_;
  bool looked_ = false;
  int identified_ = 0;
  DirectoryId id_;
  long long birth_ = 0;
  DirectoryMemory* memory_ = nullptr;
  DirectoryMemory scratch_;
};

void ForgetOlderRetired(DirectoryMemory* memory) {
  std::vector<unsigned long long> orders;
  for (const auto& key : memory->numbers)
    for (const Numbered& name : key.second)
      if (name.retired != 0) orders.push_back(name.retired);
  if (orders.empty()) return;
  const auto middle = orders.begin() + static_cast<std::ptrdiff_t>(orders.size() / 2);
  std::nth_element(orders.begin(), middle, orders.end());
  const unsigned long long keep_from = *middle;
  for (auto key = memory->numbers.begin(); key != memory->numbers.end();) {
    std::vector<Numbered>& names = key->second;
    for (auto it = names.begin(); it != names.end();) {
      if (it->retired != 0 && it->retired < keep_from) {
        --memory->retired;
        it = names.erase(it);
      } else {
        ++it;
      }
    }
    key = names.empty() ? memory->numbers.erase(key) : std::next(key);
  }
}

// When a host file came to be: its birth time where the host keeps one,
// else its modification time; the first to come has the name a group shares.
long long AgeOf(int dir_fd, const std::string& host) {
  struct statx info {};
  if (statx(dir_fd, host.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
            STATX_BTIME | STATX_MTIME, &info) != 0)
    return LLONG_MAX;
  const statx_timestamp& t = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Orders indices of entries by age, then host byte order.
void OldestFirst(int dir_fd, const std::vector<DirEntry>& entries, std::vector<size_t>* order) {
  if (order->size() < 2) return;
  std::vector<std::pair<long long, size_t>> aged;
  for (size_t i : *order) aged.emplace_back(AgeOf(dir_fd, entries[i].host), i);
  std::sort(aged.begin(), aged.end());  // index order is host order
  for (size_t k = 0; k < aged.size(); ++k) (*order)[k] = aged[k].second;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Which of a group of case twins (indices into entries, in host order) has
// their own form F: the one spelled as DOS spells it; else the one that had
// it; else the oldest of those not shown under an alias; or none (SIZE_MAX).
size_t TwinHolder(int dir_fd, const std::vector<DirEntry>& entries,
                  const std::vector<size_t>& group, const TwinRecord* record) {
  for (size_t i : group)
    if (SpelledAsDos(entries[i].host, entries[i].dos)) return i;
  if (record != nullptr)
    for (size_t i : group)
      if (entries[i].host == record->holder) return i;
  std::vector<size_t> candidates;
  for (size_t i : group)
    if (record == nullptr || !Contains(record->aliased, entries[i].host)) candidates.push_back(i);
  if (candidates.empty()) return SIZE_MAX;
  OldestFirst(dir_fd, entries, &candidates);
  return candidates.front();
}

}  // namespace

const AliasPattern kEveryKey;

bool GiveNames(int dir_fd, std::vector<DirEntry>* entries, const AliasPattern* complete) {
  std::vector<DirEntry>& all = *entries;
  MemoryOf memory(dir_fd);
  // Own forms, grouped (case twins share one).
  std::vector<size_t> owned;
  std::vector<size_t> need_alias;
  for (size_t i = 0; i < all.size(); ++i) {
    if (HostNameIs83(all[i].host, &all[i].dos))
      owned.push_back(i);
    else
      all[i].dos.clear();
  }
  std::stable_sort(owned.begin(), owned.end(),
                   [&](size_t a, size_t b) { return all[a].dos < all[b].dos; });
  std::unordered_set<std::string> tilde_taken;  // own forms with a "~" that are held
  std::vector<size_t> group;
  for (size_t at = 0; at < owned.size();) {
    size_t end = at + 1;
    while (end < owned.size() && all[owned[end]].dos == all[owned[at]].dos) ++end;
    group.assign(owned.begin() + static_cast<std::ptrdiff_t>(at),
                 owned.begin() + static_cast<std::ptrdiff_t>(end));
    std::sort(group.begin(), group.end());
    at = end;
    const std::string form = all[group.front()].dos;
    DirectoryMemory* kept = memory.Find();
    TwinRecord* record = nullptr;
    if (kept != nullptr) {
      const auto found = kept->twins.find(form);
      if (found != kept->twins.end()) record = &found->second;
    }
    size_t holder = group.front();
    if (group.size() > 1 || record != nullptr) {
      holder = TwinHolder(dir_fd, all, group, record);
      TwinRecord& now = record != nullptr ? *record : memory.Make().twins[form];
      if (holder != SIZE_MAX) now.holder = all[holder].host;
      now.aliased.clear();
      for (size_t i : group)
        if (i != holder) now.aliased.push_back(all[i].host);
      if (now.aliased.empty()) memory.Make().twins.erase(form);
    }
    for (size_t i : group)
      if (i != holder) all[i].dos.clear();
    if (holder != SIZE_MAX && form.find('~') != std::string::npos) tilde_taken.insert(form);
  }
  // Aliases, grouped by key (a group of more than one is a hash collision).
  // Every entry without a name now: the names DOS cannot show, and the
  // twins that did not get their form.
  need_alias.clear();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].dos.empty()) need_alias.push_back(i);
  std::vector<std::pair<uint64_t, size_t>> keyed;
  std::vector<AliasKey> keys(all.size());
  keyed.reserve(need_alias.size());
  for (size_t i : need_alias) {
    keys[i] = AliasKeyOf(all[i].host);
    uint64_t order = static_cast<uint64_t>(keys[i].value) << 24;
    for (int c = 0; c < 3; ++c)
      order |= static_cast<uint64_t>(static_cast<uint8_t>(keys[i].ext[c])) << (16 - 8 * c);
    keyed.emplace_back(order, i);
  }
  std::sort(keyed.begin(), keyed.end());
  std::unordered_set<std::string> wide_taken;  // aliases with a number of 10 or more
  bool wide = false;
  auto free_alias = [&](const std::string& alias, int number) {
    return tilde_taken.count(alias) == 0 && (number < 10 || wide_taken.count(alias) == 0);
  };
  auto give = [&](size_t i, int number) {
    all[i].dos = AliasName(keys[i], number);
    if (number >= 10) {
      wide = true;
      wide_taken.insert(all[i].dos);
    }
  };
  for (size_t at = 0; at < keyed.size();) {
    size_t end = at + 1;
    while (end < keyed.size() && keyed[end].first == keyed[at].first) ++end;
    group.clear();
    for (size_t k = at; k < end; ++k) group.push_back(keyed[k].second);
    at = end;
    const AliasKey& key = keys[group.front()];
    // In a part, a key's names are all there only if the part was gathered
    // for them; the others are named as if alone, and nothing of them is
    // kept or taken from what is kept (their names are not asked for).
    if (complete != &kEveryKey &&
        (complete == nullptr || complete->ext != key.ext ||
         std::memcmp(key.hash, complete->prefix.data(), complete->prefix.size()) != 0)) {
      for (size_t i : group) {
        int number = 1;
        while (!free_alias(AliasName(key, number), number)) ++number;
        give(i, number);
      }
      continue;
    }
    DirectoryMemory* kept = memory.Find();
    std::vector<Numbered>* numbers = nullptr;
    std::string text;
    if (kept != nullptr && !kept->numbers.empty()) {
      text = key.Text();
      const auto found = kept->numbers.find(text);
      if (found != kept->numbers.end()) numbers = &found->second;
    }
    if (group.size() == 1 && numbers == nullptr) {
      int number = 1;
      while (!free_alias(AliasName(key, number), number)) ++number;
      give(group.front(), number);
      if (number != 1) {
        if (text.empty()) text = key.Text();
        memory.Make().numbers[text].push_back(Numbered{all[group.front()].host, number, 0});
      }
      continue;
    }
    // A collision: the numbers kept are given again, new names get the
    // lowest free ones, oldest first; gone names keep theirs reserved.
    if (text.empty()) text = key.Text();
    DirectoryMemory& memo = memory.Make();
    std::vector<Numbered>& kept_numbers = numbers != nullptr ? *numbers : memo.numbers[text];
    std::vector<bool> named(group.size(), false);
    std::unordered_set<int> used;
    for (Numbered& name : kept_numbers) {
      size_t member = SIZE_MAX;
      for (size_t k = 0; k < group.size(); ++k)
        if (all[group[k]].host == name.host) member = k;
      if (member == SIZE_MAX) {
        if (name.retired == 0) {
          name.retired = ++retire_order;
          ++memo.retired;
        }
        used.insert(name.number);
        continue;
      }
      if (name.retired != 0) {  // back again
        name.retired = 0;
        --memo.retired;
      }
      if (!free_alias(AliasName(key, name.number), name.number)) {
        name.number = 0;  // taken by a name spelled so on the host: numbered anew below
        continue;
      }
      used.insert(name.number);
      give(group[member], name.number);
      named[member] = true;
    }
    kept_numbers.erase(std::remove_if(kept_numbers.begin(), kept_numbers.end(),
                                      [](const Numbered& name) { return name.number == 0; }),
                       kept_numbers.end());
    std::vector<size_t> fresh;
    for (size_t k = 0; k < group.size(); ++k)
      if (!named[k]) fresh.push_back(group[k]);
    OldestFirst(dir_fd, all, &fresh);
    int number = 1;
    for (size_t i : fresh) {
      while (used.count(number) != 0 || !free_alias(AliasName(key, number), number)) ++number;
      used.insert(number);
      give(i, number);
      kept_numbers.push_back(Numbered{all[i].host, number, 0});
    }
    if (memo.retired > kMaxRetired) ForgetOlderRetired(&memo);
  }
  return !wide;
}

bool ReadDirectory(int dir_fd, const std::function<void(const char* name, EntryKind kind)>& visit,
                   size_t* count) {
  *count = 0;
  // A reading of its own, never one that shares dir_fd's position: FUSE
  // (sshfs) does not start a listing again for a rewound descriptor, and a
  // second reading through one that was read gave no entries at all.
  const int copy = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    const int saved = errno;
    close(copy);
    errno = saved;
    return false;
  }
  const bool faulty = HostFaultArmed(kHostFaultListEntry);
  for (;;) {
    errno = 0;
    const dirent* item = readdir(dir);
    if (item == nullptr) {
      // The end, or a reading cut off (a network mount gone part-way): never
      // a shorter list.
      const int saved = errno;
      closedir(dir);
      errno = saved;
      return saved == 0;
    }
    const char* name = item->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    int injected = 0;
    if (faulty && InjectedHostErrno(kHostFaultListEntry, &injected)) {
      closedir(dir);
      errno = injected;
      return false;
    }
    ++*count;
    EntryKind kind = EntryKind::kOther;
    switch (item->d_type) {
      case DT_REG:
        kind = EntryKind::kFile;
        break;
      case DT_DIR:
        kind = EntryKind::kDirectory;
        break;
      case DT_LNK:
        kind = EntryKind::kLink;
        break;
      case DT_UNKNOWN:
        kind = EntryKind::kUnknown;
        break;
      default:
        break;
    }
    visit(name, kind);
  }
}

bool ListDirectory(int dir_fd, std::vector<DirEntry>* entries) {
  entries->clear();
  size_t count = 0;
  const bool read = ReadDirectory(
      dir_fd,
      [&](const char* name, EntryKind kind) {
        // Pipes, sockets and devices have no place on a DOS drive.
        if (kind == EntryKind::kOther || HostNameHidden(name)) return;
        entries->push_back(DirEntry{name, std::string(), kind});
      },
      &count);
  if (!read) {
    const int saved = errno;
    entries->clear();
    errno = saved;
    return false;
  }
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
  GiveNames(dir_fd, entries, &kEveryKey);
  return true;
}

bool NameOfAppeared(int dir_fd, const std::string& host, const DirectoryView& view,
                    std::string* dos) {
  MemoryOf memory(dir_fd);
  if (HostNameIs83(host, dos)) {
    // Its own form, when no entry has it and it holds no "~" (which could
    // take an alias from a name of the view).
    if (dos->find('~') != std::string::npos || view.by_dos_name.count(*dos) != 0) return false;
    DirectoryMemory* kept = memory.Find();
    if (kept != nullptr) {
      const auto record = kept->twins.find(*dos);
      if (record != kept->twins.end()) {
        // Its twins there were shown under aliases: it takes the form,
        // unless it is one of them.
        if (Contains(record->second.aliased, host)) return false;
        record->second.holder = host;
      }
    }
    return true;
  }
  // Its alias, when it is the first of its key: number 1 and nothing kept.
  const AliasKey key = AliasKeyOf(host);
  DirectoryMemory* kept = memory.Find();
  if (kept != nullptr && kept->numbers.count(key.Text()) != 0) return false;
  *dos = AliasName(key, 1);
  return view.by_dos_name.count(*dos) == 0;
}

void NameRecordsReset() {
  memories.clear();
  retire_order = 0;
}

}  // namespace platform::dos

namespace platform {

unsigned long long DosKeptNames() {
  unsigned long long count = 0;
  for (const auto& directory : dos::memories) {
    for (const auto& twins : directory.second.twins) count += 1 + twins.second.aliased.size();
    for (const auto& numbers : directory.second.numbers) count += numbers.second.size();
  }
  return count;
}

}  // namespace platform
