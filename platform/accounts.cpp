/*
 * Looks a login up in the host's user database and copies out its numeric IDs and groups, leaving
 * the caller's record untouched when the lookup fails.
 */
#include "platform/accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

bool FindHostAccount(const std::string& login, HostAccount* account) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  // Holds the strings found points to, pw_name among them, so it must outlive the group lookup.
  std::vector<char> buffer(16384);
  if (getpwnam_r(login.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr)
    return false;
  account->uid = found->pw_uid;
  account->gid = found->pw_gid;
  // Its groups: asked again with room enough when the first answer was short.
  int count = 32;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  // Only the first count elements were filled in; the zeros after them would read as group 0.
  account->groups.assign(groups.begin(), groups.begin() + count);
  if (account->groups.empty()) account->groups.push_back(found->pw_gid);
  return true;
}

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace platform
