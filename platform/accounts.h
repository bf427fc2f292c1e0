// The host's accounts, for the class commands that give each student's
// home to the student's own account: a login looked up in the host's user
// database (getpwnam, so whatever NSS serves: /etc/passwd, LDAP, ...).
// Nothing here ever adds or changes an account.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct HostAccount {
  uint32_t uid = 0;
  uint32_t gid = 0;              // the account's own group
  std::vector<uint32_t> groups;  // every group it is in, its own included
};

// The account whose login is login; false when the host has none.
bool FindHostAccount(const std::string& login, HostAccount* account);
// Whether this program runs as root (it may give files and folders away).
bool RunningAsRoot();

}  // namespace platform
