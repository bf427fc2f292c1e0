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
//
// Its parts serve the classroom on a network too (network_classroom.h): the
// keys (SshKeys), an sshd (SshServer) and an sshfs mount (SshfsMount), each
// of which can run inside a network namespace of the test's own.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "skip_kind.h"
#include "test_hosts.h"

// The host key of a test's sshd and the key its clients log in with, made
// in a folder of the test's own; why() says what failed.
class SshKeys {
 public:
  explicit SshKeys(const std::string& folder) : folder_(folder) {
    if (!test_hosts::RunQuiet(
            {"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", Host()}) ||
        !test_hosts::RunQuiet(
            {"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", User()})) {
      why_ = "ssh-keygen could not make the keys";
      return;
    }
    std::filesystem::copy_file(User() + ".pub", AuthorizedKeys());
    chmod(AuthorizedKeys().c_str(), 0600);
  }
  bool made() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  std::string Host() const { return folder_ + "/host"; }
  std::string User() const { return folder_ + "/user"; }
  std::string AuthorizedKeys() const { return folder_ + "/authorized_keys"; }

 private:
  std::string folder_;
  std::string why_;
};

// An sshd of the test's own, its configuration and log in a folder of the
// test, listening on address:port in the network namespace netns ("": the
// test's own). Stop() kills it and every session it serves, by their ids.
class SshServer {
 public:
  SshServer() = default;
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;
  ~SshServer() { Stop(); }

  // True once it accepts connections; false when it ended (the port was
  // taken) or never answered.
  bool Start(const std::string& folder, const SshKeys& keys, const std::string& address, int port,
             const std::string& netns = "") {
    folder_ = folder;
    // Privilege separation needs its folder; the package's service makes it
    // at boot, and a machine without the service running has none.
    if (getuid() == 0) mkdir("/run/sshd", 0755);
    const std::string conf = folder + "/sshd_config";
    std::ofstream(conf) << "Port " << port << "\nListenAddress " << address << "\nHostKey "
                        << keys.Host() << "\nAuthorizedKeysFile " << keys.AuthorizedKeys()
                        << "\nPasswordAuthentication no\n"
                           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                           "StrictModes no\nUsePAM no\nPidFile "
                        << folder << "/sshd.pid\nSubsystem sftp internal-sftp\n";
    const pid_t pid =
        test_hosts::Spawn({"/usr/sbin/sshd", "-D", "-f", conf, "-E", Log()}, "", netns);
    if (pid < 0) return false;
    // Ready once it accepts a connection; gone if it ended (port taken).
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
      if (test_hosts::Accepts(address, port, netns)) {
        pid_ = pid;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    test_hosts::Reap(pid, 0);
    return false;
  }

  std::string Log() const { return folder_ + "/sshd.log"; }

  // The server and every session it serves are killed (the listener and
  // the processes it forked, by their ids).
  void Stop() {
    if (pid_ <= 0) return;
    std::vector<pid_t> tree = test_hosts::Descendants(pid_);
    tree.push_back(pid_);
    for (pid_t pid : tree) kill(pid, SIGKILL);
    test_hosts::Reap(pid_, 5000);
    pid_ = -1;
  }

  // Stops answering without closing anything (its processes stopped, as a
  // machine that hangs): only the clients' keep-alives can tell. Stop()
  // still ends it.
  void Pause() {
    if (pid_ <= 0) return;
    std::vector<pid_t> tree = test_hosts::Descendants(pid_);
    tree.push_back(pid_);
    for (pid_t pid : tree) kill(pid, SIGSTOP);
  }

 private:
  std::string folder_;
  pid_t pid_ = -1;
};

// An sshfs mount of source (user@host:folder) at mount_point, its ssh
// connection made from the network namespace netns ("": the test's own),
// in the test's own mount namespace, so that every process of the test
// sees it. options are sshfs's -o list on top of the keys and the host
// check; the log keeps sshfs's and ssh's messages.
class SshfsMount {
 public:
  SshfsMount() = default;
  SshfsMount(const SshfsMount&) = delete;
  SshfsMount& operator=(const SshfsMount&) = delete;
  ~SshfsMount() { Unmount(); }

  bool Mount(const SshKeys& keys, const std::string& source, int port,
             const std::string& mount_point, const std::string& options, const std::string& log,
             const std::string& netns = "") {
    return Begin(keys, source, port, mount_point, options, log, netns) && WaitMounted();
  }

  // The same in two halves, so that several mounts can be made at once:
  // sshfs started, then the mount waited for.
  bool Begin(const SshKeys& keys, const std::string& source, int port,
             const std::string& mount_point, const std::string& options, const std::string& log,
             const std::string& netns = "") {
    mount_point_ = mount_point;
    log_ = log;
    std::filesystem::create_directories(mount_point);
    const std::string all_options = "IdentityFile=" + keys.User() +
                                    ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                    "BatchMode=yes,LogLevel=ERROR," +
                                    options;
    // SIGTERM when the test dies: sshfs then takes its mount away itself.
    pid_ = test_hosts::Spawn({"/usr/bin/sshfs", "-f", "-F", "/dev/null", "-p", std::to_string(port),
                              "-o", all_options, source, mount_point},
                             log, netns, -1, SIGTERM);
    return pid_ > 0;
  }
  bool WaitMounted() {
    if (pid_ <= 0) return false;
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      struct statfs info {};
      if (statfs(mount_point_.c_str(), &info) == 0 && info.f_type == kFuseMagic) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The client dies (sshfs killed): the mount stays behind, dead, and every
  // call on it fails with ENOTCONN until it is unmounted.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    test_hosts::Reap(pid_, 5000);
    pid_ = -1;
  }

  // Whether the mount point is still a FUSE mount (a live one, or a dead
  // one whose server went away: stat then fails with ENOTCONN).
  bool Mounted() const {
    if (mount_point_.empty()) return false;
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
      if (point == mount_point_) return true;
    return false;
  }

  // Takes the mount away even when its server is gone (lazily: a process
  // still inside it cannot hold it), then ends sshfs by its id.
  void Unmount() {
    if (Mounted()) test_hosts::RunQuiet({"/usr/bin/fusermount", "-u", "-z", mount_point_});
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      if (i == 20) kill(pid_, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  // sshfs's own messages (for failure reports).
  std::string Log() const { return test_hosts::ReadText(log_); }

 private:
  static constexpr long kFuseMagic = 0x65735546;
  std::string mount_point_;
  std::string log_;
  pid_t pid_ = -1;
};

class PrivateShare {
 public:
  // Why there is no share: what the set-up installs is missing, or what the
  // machine itself lacks (FUSE).
  using Lack = test_hosts::Lack;

  PrivateShare() { Start(); }
  ~PrivateShare() {
    mount_.Unmount();
    server_.Stop();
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

  // The share goes away: the server and every session it serves are killed.
  void StopServer() { server_.Stop(); }
  // The server stops answering without closing anything (a machine that
  // hangs, a cable pulled out): only the client's keep-alives can tell.
  void PauseServer() { server_.Pause(); }
  // The client dies (sshfs killed): the mount stays behind, dead.
  void KillClient() { mount_.Kill(); }
  bool Mounted() const { return mount_.Mounted(); }
  // sshfs's own messages (for failure reports).
  std::string ClientLog() const { return mount_.Log(); }

  // The missing program for a share, named with its Debian package; "" when
  // all are there.
  static std::string MissingProgram() {
    for (const char* program : {"/usr/sbin/sshd", "/usr/bin/ssh-keygen", "/usr/bin/ssh"})
      if (access(program, X_OK) != 0)
        return std::string(program) + " is not installed (Debian's openssh-server)";
    for (const char* program : {"/usr/bin/sshfs", "/usr/bin/fusermount"})
      if (access(program, X_OK) != 0)
        return std::string(program) + " is not installed (Debian's sshfs)";
    return "";
  }

 private:
  void Start() {
    namespace fs = std::filesystem;
    const std::string missing = MissingProgram();
    if (!missing.empty()) {
      Fail(Lack::kSetUp, missing);
      return;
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
    std::string pattern = (fs::temp_directory_path() / "shareXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      Fail(Lack::kMachine, "no temporary folder");
      return;
    }
    root_ = pattern;
    for (const char* dir : {"served", "mnt", "local"}) fs::create_directories(root_ + "/" + dir);
    const SshKeys keys(root_);
    if (!keys.made()) {
      Fail(Lack::kSetUp, keys.why());
      return;
    }
    // A free port can be taken by another test's server between the probe
    // and the bind: try a few.
    int port = -1;
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      port = test_hosts::FreeLoopbackPort();
      started = port > 0 && server_.Start(root_, keys, "127.0.0.1", port);
    }
    if (!started) {
      Fail(Lack::kSetUp, "sshd did not start: " + test_hosts::ReadText(server_.Log()));
      return;
    }
    // Keep-alives every second, three unanswered end the connection: a lost
    // server is an error within seconds; without "reconnect" it stays one.
    // Listings are cached for 3 s (sshfs keeps them 20 s by default), so a
    // change made on the server shows in the next listing soon.
    if (!mount_.Mount(keys, std::string(user->pw_name) + "@127.0.0.1:" + Served(), port, Mount(),
                      "ConnectTimeout=5,ServerAliveInterval=1,ServerAliveCountMax=3,"
                      "dcache_timeout=3",
                      root_ + "/sshfs.log")) {
      const std::string log = ClientLog();
      Fail(log.find("fuse") != std::string::npos && log.find("ermission") != std::string::npos
               ? Lack::kMachine
               : Lack::kSetUp,
           "sshfs did not mount the share: " + log);
      mount_.Unmount();
      server_.Stop();
    }
  }

  void Fail(Lack lack, std::string why) {
    lack_ = lack;
    why_ = std::move(why);
  }

  std::string root_;
  std::string why_;
  Lack lack_ = Lack::kNothing;
  SshServer server_;
  SshfsMount mount_;
};

// Skips the test, with the kind of reason, when there is no share.
#define SKIP_WITHOUT_SHARE(share) SKIP_WITHOUT_SERVER(share, "no private network share")
