// A private network share for one test: an sshd of the test's own, started
// from a temporary folder on a free loopback port (its host key and the
// user's authorized key made there), and that folder's served/ mounted at
// mnt/ with sshfs (FUSE), as a school mounts its file server's volume.
// Nothing of the machine's own ssh set-up is read: the server has its own
// configuration, the client gets -F /dev/null and keys from the folder.
//
// The mount is made so that a server that goes away is an error, never a
// wait: no reconnect, and keep-alives that give up within a few seconds.
// The servers die with the test process (PR_SET_PDEATHSIG) whatever ends
// it; the destructor unmounts (lazily, so a dead mount cannot hold it)
// before anything is removed, and never removes through a live mount.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "skip_kind.h"

class PrivateShare {
 public:
  // Why there is no share: what the set-up installs is missing, or what the
  // machine itself lacks (FUSE).
  enum class Lack { kNothing, kSetUp, kMachine };

  PrivateShare() { Start(); }
  ~PrivateShare() {
    Unmount();
    StopServer();
    std::error_code ignored;
    if (!root_.empty() && !Mounted()) std::filesystem::remove_all(root_, ignored);
  }
  PrivateShare(const PrivateShare&) = delete;
  PrivateShare& operator=(const PrivateShare&) = delete;

  bool running() const { return lack_ == Lack::kNothing; }
  Lack lack() const { return lack_; }
  const std::string& why() const { return why_; }
  // The server's side of the share (what the file server holds), and the
  // mount the programs use.
  std::string Served() const { return root_ + "/served"; }
  std::string Mount() const { return root_ + "/mnt"; }
  // A folder beside the share, on the machine's own disk (the teacher's).
  std::string Local() const { return root_ + "/local"; }

  // The share goes away: the server and every session it serves are killed
  // (the listener and the processes it forked, by their ids).
  void StopServer() {
    if (sshd_pid_ <= 0) return;
    std::vector<pid_t> tree = Descendants(sshd_pid_);
    tree.push_back(sshd_pid_);
    for (pid_t pid : tree) kill(pid, SIGKILL);
    int status = 0;
    waitpid(sshd_pid_, &status, 0);
    sshd_pid_ = -1;
  }

  // The server stops answering without closing anything (its processes
  // stopped, as a machine that hangs or a cable pulled out): only the
  // client's keep-alives can tell. StopServer still ends it.
  void PauseServer() {
    if (sshd_pid_ <= 0) return;
    std::vector<pid_t> tree = Descendants(sshd_pid_);
    tree.push_back(sshd_pid_);
    for (pid_t pid : tree) kill(pid, SIGSTOP);
  }

  // The client dies (sshfs killed): the mount stays behind, dead, and every
  // call on it fails with ENOTCONN until it is unmounted.
  void KillClient() {
    if (sshfs_pid_ <= 0) return;
    kill(sshfs_pid_, SIGKILL);
    int status = 0;
    waitpid(sshfs_pid_, &status, 0);
    sshfs_pid_ = -1;
  }

  // Whether mnt/ is still a FUSE mount (a live one, or a dead one whose
  // server went away: stat then fails with ENOTCONN).
  bool Mounted() const {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
      if (point == Mount()) return true;
    return false;
  }

  // sshfs's own messages (for failure reports).
  std::string ClientLog() const { return ReadText(root_ + "/sshfs.log"); }

 private:
  void Start() {
    namespace fs = std::filesystem;
    for (const char* program : {"/usr/sbin/sshd", "/usr/bin/ssh-keygen", "/usr/bin/ssh"}) {
      if (access(program, X_OK) != 0) {
        Fail(Lack::kSetUp, std::string(program) + " is not installed (Debian's openssh-server)");
        return;
      }
    }
    for (const char* program : {"/usr/bin/sshfs", "/usr/bin/fusermount"}) {
      if (access(program, X_OK) != 0) {
        Fail(Lack::kSetUp, std::string(program) + " is not installed (Debian's sshfs)");
        return;
      }
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      Fail(Lack::kMachine, "no usable /dev/fuse for a FUSE mount");
      return;
    }
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) {
      Fail(Lack::kMachine, "the test's user has no name to log in as");
      return;
    }
    user_ = user->pw_name;
    std::string pattern = (fs::temp_directory_path() / "shareXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      Fail(Lack::kMachine, "no temporary folder");
      return;
    }
    root_ = pattern;
    for (const char* dir : {"served", "mnt", "local"}) fs::create_directories(root_ + "/" + dir);
    if (!RunQuiet({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", root_ + "/host"}) ||
        !RunQuiet({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", root_ + "/user"})) {
      Fail(Lack::kSetUp, "ssh-keygen could not make the keys");
      return;
    }
    fs::copy_file(root_ + "/user.pub", root_ + "/authorized_keys");
    chmod((root_ + "/authorized_keys").c_str(), 0600);
    // Privilege separation needs its folder; the package's service makes it
    // at boot, and a machine without the service running has none.
    if (getuid() == 0) mkdir("/run/sshd", 0755);

    // A free port can be taken by another test's server between the probe
    // and the bind: try a few.
    for (int attempt = 0; attempt < 5 && sshd_pid_ <= 0; ++attempt) {
      port_ = FreePort();
      if (port_ <= 0) continue;
      StartServer();
    }
    if (sshd_pid_ <= 0) {
      Fail(Lack::kSetUp, "sshd did not start: " + ReadText(root_ + "/sshd.log"));
      return;
    }
    if (!MountShare()) {
      const std::string log = ClientLog();
      Fail(log.find("fuse") != std::string::npos && log.find("ermission") != std::string::npos
               ? Lack::kMachine
               : Lack::kSetUp,
           "sshfs did not mount the share: " + log);
      Unmount();
      StopServer();
    }
  }

  void Fail(Lack lack, std::string why) {
    lack_ = lack;
    why_ = std::move(why);
  }

  void StartServer() {
    const std::string conf = root_ + "/sshd_config";
    std::ofstream(conf) << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << root_
                        << "/host\nAuthorizedKeysFile " << root_
                        << "/authorized_keys\nPasswordAuthentication no\n"
                           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                           "StrictModes no\nUsePAM no\nPidFile "
                        << root_ << "/sshd.pid\nSubsystem sftp internal-sftp\n";
    const std::string log = root_ + "/sshd.log";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", conf.c_str(), "-E", log.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once it accepts a connection; gone if it ended (port taken).
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return;
      if (Accepts(port_)) {
        sshd_pid_ = pid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }

  bool MountShare() {
    // Keep-alives every second, three unanswered end the connection: a lost
    // server is an error within seconds; without "reconnect" it stays one.
    // Listings are cached for 3 s (sshfs keeps them 20 s by default), so a
    // change made on the server shows in the next listing soon.
    const std::string options =
        "IdentityFile=" + root_ +
        "/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,"
        "LogLevel=ERROR,ConnectTimeout=5,ServerAliveInterval=1,ServerAliveCountMax=3,"
        "dcache_timeout=3";
    const std::string source = user_ + "@127.0.0.1:" + Served();
    const std::string port = std::to_string(port_);
    const std::string log = root_ + "/sshfs.log";
    const std::string mount = Mount();
    const pid_t parent = getpid();
    sshfs_pid_ = fork();
    if (sshfs_pid_ < 0) return false;
    if (sshfs_pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      const int null_fd = open("/dev/null", O_RDWR);
      const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null_fd, 0);
      dup2(log_fd, 1);
      dup2(log_fd, 2);
      execl("/usr/bin/sshfs", "sshfs", "-f", "-F", "/dev/null", "-p", port.c_str(), "-o",
            options.c_str(), source.c_str(), mount.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(sshfs_pid_, &status, WNOHANG) == sshfs_pid_) {
        sshfs_pid_ = -1;
        return false;
      }
      struct statfs info {};
      if (statfs(mount.c_str(), &info) == 0 && info.f_type == kFuseMagic) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Takes the mount away even when its server is gone (lazily: a process
  // still inside it cannot hold it), then ends sshfs by its id.
  void Unmount() {
    if (!root_.empty() && Mounted()) RunQuiet({"/usr/bin/fusermount", "-u", "-z", Mount()});
    if (sshfs_pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 100 && waitpid(sshfs_pid_, &status, WNOHANG) == 0; ++i) {
      if (i == 20) kill(sshfs_pid_, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (waitpid(sshfs_pid_, &status, WNOHANG) == 0) {
      kill(sshfs_pid_, SIGKILL);
      waitpid(sshfs_pid_, &status, 0);
    }
    sshfs_pid_ = -1;
  }

  // A port nothing listens on now (the kernel's choice for port 0).
  static int FreePort() {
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
  static bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
  }

  // The processes below pid, from /proc (children of children included).
  static std::vector<pid_t> Descendants(pid_t pid) {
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

  // Runs a program with no input and its output thrown away; true when it
  // exits with 0 within 30 s.
  static bool RunQuiet(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    for (int i = 0; i < 1200; ++i) {
      if (waitpid(child, &status, WNOHANG) == child)
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().substr(0, 2000);
  }

  static constexpr long kFuseMagic = 0x65735546;
  std::string root_;
  std::string user_;
  std::string why_;
  Lack lack_ = Lack::kNothing;
  int port_ = -1;
  pid_t sshd_pid_ = -1;
  pid_t sshfs_pid_ = -1;
};

// Skips the test, with the kind of reason, when there is no share.
#define SKIP_WITHOUT_SHARE(share)                                                   \
  do {                                                                              \
    if ((share).lack() == PrivateShare::Lack::kSetUp)                               \
      SKIP_SET_UP_MISSING() << "no private network share: " << (share).why();      \
    if ((share).lack() == PrivateShare::Lack::kMachine)                             \
      SKIP_MACHINE_LACKS() << "no private network share: " << (share).why();        \
  } while (false)
