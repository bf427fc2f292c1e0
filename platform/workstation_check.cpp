#include "platform/workstation_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string HostFolderProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "not a folder";
  return std::string();
}

std::string StateFolderProblem(const std::string& state_path) {
  std::string folder = state_path;
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  // A missing state folder is made at the first write: the folder above
  // must take it then.
  while (HostFolderProblem(folder) == std::strerror(ENOENT) && folder != "/" && folder != ".") {
    const size_t up = folder.rfind('/');
    folder = up == std::string::npos ? "." : up == 0 ? "/" : folder.substr(0, up);
  }
  const std::string problem = HostFolderProblem(folder);
  if (!problem.empty()) return folder + ": " + problem;
  // Root passes every permission test: only a file really made tells.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  std::string probe = folder + "/.netshell-check-XXXXXX";
  const int named = ::mkstemp(probe.data());
  if (named < 0) return folder + ": " + std::strerror(errno);
  ::close(named);
  ::unlink(probe.c_str());
  return std::string();
}

}  // namespace platform
