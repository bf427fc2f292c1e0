/*
 * Asks the host about its terminal, clocks and paths, keeping no state; a failed width, date or
 * path lookup yields a fallback value, not an error.
 */
#include "platform/pc/host_console.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace platform {

int StandardErrorTerminalColumns() {
  if (!isatty(STDERR_FILENO)) return 0;
  struct winsize size {};
  // A terminal that reports no width counts as 80 columns, so 0 still means "not a terminal".
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

uint64_t SteadyMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Only differences between readings mean anything; 2 s and 5999999 ns give 2005.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

std::string LocalTimeNowText() {
  const time_t now = time(nullptr);
  struct tm local {};
  char text[32] = "";
  if (localtime_r(&now, &local) != nullptr)
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string HostAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return path;
  // Joined as text: ".." and links stay unresolved, so the file need not exist.
  return std::string(folder) + "/" + path;
}

std::string RunningProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  // readlink adds no terminating zero, so the length must bound the string.
  const std::string exe(buffer, static_cast<size_t>(length));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace platform
