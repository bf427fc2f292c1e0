// DOS 8.3 names, wildcard matching in directory-entry form, and the DOS
// view of a host directory with its aliases for names DOS cannot hold.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/dos/dos_internal.h"

namespace platform::dos {
namespace {

bool IsNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A host name that DOS can show as it is (in upper case): 1-8 characters,
// optionally a dot and 1-3 more, nothing DOS refuses.
bool HostNameIs83(std::string_view host, std::string* dos) {
  const size_t dot = host.find('.');
  const std::string_view base = host.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : host.substr(dot + 1);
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

// The letters of an alias: the host name's DOS characters, upper case.
std::string AliasLetters(std::string_view text, size_t limit) {
  std::string letters;
  for (char c : text) {
    if (letters.size() >= limit) break;
    if (c == '.' || c == ' ') continue;
    letters.push_back(IsNameChar(static_cast<unsigned char>(c)) ? Upper(c) : '_');
  }
  return letters;
}

std::string MakeAlias(std::string_view host, int number) {
  std::string_view stem = host;
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);  // host dot-files
  const size_t dot = stem.rfind('.');
  const std::string_view base = dot == std::string_view::npos ? stem : stem.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : stem.substr(dot + 1);
  const std::string tail = "~" + std::to_string(number);
  std::string alias = AliasLetters(base, 8 - tail.size());
  if (alias.empty()) alias = "_";
  alias += tail;
  const std::string extension = AliasLetters(ext, 3);
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

}  // namespace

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

std::string FcbForm(std::string_view name) {
  std::string form(11, ' ');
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
  return form;
}

bool FcbMatches(const std::string& pattern11, const std::string& name11) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern11[i] != '?' && pattern11[i] != name11[i]) return false;
  return true;
}

bool ListDirectory(int dir_fd, std::vector<DirEntry>* entries) {
  entries->clear();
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
    if (IsReplacementName(item->d_name)) continue;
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
    if (entry.kind == EntryKind::kOther) continue;
    entries->push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.host < b.host; });
  std::unordered_set<std::string> taken;
  taken.reserve(entries->size() * 2);
  std::vector<size_t> need_alias;
  for (size_t i = 0; i < entries->size(); ++i) {
    DirEntry& entry = (*entries)[i];
    if (HostNameIs83(entry.host, &entry.dos) && taken.insert(entry.dos).second) continue;
    entry.dos.clear();
    need_alias.push_back(i);
  }
  for (size_t i : need_alias) {
    DirEntry& entry = (*entries)[i];
    for (int number = 1; number < 1000000; ++number) {
      std::string alias = MakeAlias(entry.host, number);
      if (taken.insert(alias).second) {
        entry.dos = std::move(alias);
        break;
      }
    }
  }
  return true;
}

const DirEntry* FindEntry(const std::vector<DirEntry>& entries, const std::string& dos_name) {
  for (const DirEntry& entry : entries)
    if (entry.dos == dos_name) return &entry;
  return nullptr;
}

}  // namespace platform::dos
