// What the tests that start servers of their own share: starting a program
// as a child of the test (in a network namespace of the test's, when asked,
// and nothing else of it), reaping it, finding the processes below it, and
// asking whether something listens, and the two kinds of reasons such a
// server may be missing for. Test code only.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "skip_kind.h"

namespace test_hosts {

// Why a server of the test's own is not there: what the set-up installs
// is missing, or what the machine itself lacks (root, namespaces, FUSE).
enum class Lack { kNothing, kSetUp, kMachine };

// The processes below pid, from /proc (children of children included).
inline std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  std::vector<pid_t> parents = {pid};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) break;
    while (const dirent* entry = readdir(proc)) {
      const pid_t candidate = static_cast<pid_t>(atoi(entry->d_name));
      if (candidate <= 0) continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close_paren = line.rfind(')');
      if (close_paren == std::string::npos) continue;
      std::istringstream fields(line.substr(close_paren + 2));
      char state = 0;
      pid_t ppid = 0;
      fields >> state >> ppid;
      if (ppid == parent) {
        found.push_back(candidate);
        parents.push_back(candidate);
      }
    }
    closedir(proc);
  }
  return found;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str().substr(0, 2000);
}

// In a forked child: joins the network namespace whose file is netns (a
// /run/netns entry; "" stays in the test's own), and nothing else, so the
// child keeps the test's mounts and folders. False when it cannot.
inline bool EnterNetwork(const std::string& netns) {
  if (netns.empty()) return true;
  const int fd = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return entered;
}

// Starts a program (a full path) as a child of the test, in the network
// namespace netns, with input from input_fd (-1: /dev/null) and its output
// into log ("": thrown away); it gets death_signal when the test process
// ends. Its process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& log = "",
                   const std::string& netns = "", int input_fd = -1, int death_signal = SIGKILL) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, death_signal);
  if (getppid() != parent || !EnterNetwork(netns)) _exit(126);
  const int null_fd = open("/dev/null", O_RDWR);
  const int out_fd =
      log.empty() ? null_fd : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  dup2(input_fd >= 0 ? input_fd : null_fd, 0);
  dup2(out_fd >= 0 ? out_fd : null_fd, 1);
  dup2(out_fd >= 0 ? out_fd : null_fd, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits for pid to end within deadline_ms, then kills it; reaps it. The
// exit status as waitpid gives it (-1 when it had to be killed).
inline int Reap(pid_t pid, int deadline_ms) {
  int status = 0;
  for (int waited = 0; waited < deadline_ms; waited += 5) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Runs a program with no input and its output thrown away (or appended to
// log), in the network namespace netns; true when it exits with 0 within
// 30 s.
inline bool RunQuiet(const std::vector<std::string>& args, const std::string& log = "",
                     const std::string& netns = "") {
  const pid_t child = Spawn(args, log, netns);
  if (child < 0) return false;
  const int status = Reap(child, 30000);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether something accepts TCP connections at address:port, asked from the
// network namespace netns.
inline bool Accepts(const std::string& address, int port, const std::string& netns = "") {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
  const auto connects = [&to] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    if (fd >= 0) close(fd);
    return ok;
  };
  if (netns.empty()) return connects();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(EnterNetwork(netns) && connects() ? 0 : 1);
  const int status = Reap(child, 10000);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A port of 127.0.0.1 nothing listens on now (the kernel's choice for port 0).
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace test_hosts

// Skips the test, with the kind of reason, when server (anything with
// lack() and why()) is not there; what names it in the message.
#define SKIP_WITHOUT_SERVER(server, what)                      \
  do {                                                         \
    if ((server).lack() == test_hosts::Lack::kSetUp)           \
      SKIP_SET_UP_MISSING() << what << ": " << (server).why(); \
    if ((server).lack() == test_hosts::Lack::kMachine)         \
      SKIP_MACHINE_LACKS() << what << ": " << (server).why();  \
  } while (false)
