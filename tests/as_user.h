// Users for tests without accounts: as root, a forked child takes numeric
// user and group IDs (setgroups, setresgid, then setresuid) and acts as
// that user; nothing is added to the machine's user database. Files are
// given to such IDs with chown.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace as_user {

// Runs body in a child process; its exit status, or 1000 + the signal that
// ended it (-1 when the child could not be run).
inline int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Becomes the user uid with the group gid and the further groups (in the
// calling process: call it in a child).
inline bool Become(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
  return setgroups(groups.size(), groups.data()) == 0 && setresgid(gid, gid, gid) == 0 &&
         setresuid(uid, uid, uid) == 0;
}

// body as the user, in a child: its result, 99 when the user could not be
// taken on.
inline int AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                  const std::function<int()>& body) {
  return InChild([&] { return Become(uid, gid, groups) ? body() : 99; });
}

}  // namespace as_user
