// The alias a host name gets by the rule platform/dos/README.md writes down
// ("Aliases"), computed here again from that text and not by the DOS
// layer's code, so that a test holding it checks the rule as written: six
// characters (0-9, A-Z) of FNV-1a (64 bits) of the host name's bytes, mixed
// by the MurmurHash3 finalizer and taken modulo 36^6, "~", the number, and
// up to three characters of the last extension (ASCII name characters in
// upper case, any other byte "_", blanks left out; leading dots are no
// extension's). From number 10 on the hash gives up a character per digit.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

inline std::string DosAliasOf(const std::string& host, int number = 1) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : host) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  hash ^= hash >> 33;
  uint64_t value = hash % (36ull * 36 * 36 * 36 * 36 * 36);
  std::string characters(6, '0');
  for (int i = 5; i >= 0; --i, value /= 36)
    characters[static_cast<size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36];
  const std::string digits = std::to_string(number);
  std::string alias = characters.substr(0, 7 - digits.size()) + "~" + digits;
  size_t start = host.find_first_not_of('.');
  if (start == std::string::npos) start = host.size();
  const size_t dot = host.rfind('.');
  if (dot == std::string::npos || dot < start) return alias;
  std::string extension;
  for (char c : host.substr(dot + 1)) {
    if (extension.size() == 3) break;
    if (c == ' ') continue;
    const unsigned char u = static_cast<unsigned char>(c);
    const bool ascii_name = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                            (u >= '0' && u <= '9') ||
                            (u != 0 && std::strchr("!#$%&'()-@^_`{}~", u) != nullptr);
    extension.push_back(!ascii_name ? '_' : (u >= 'a' && u <= 'z') ? static_cast<char>(u - 32) : c);
  }
  return extension.empty() ? alias : alias + "." + extension;
}
