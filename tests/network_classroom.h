// A classroom on a network for one test, made of network namespaces of the
// test's own: a file and print server (an sshd and a cupsd of the test's)
// and workstations, each on a link to the switch that passes vde's
// wirefilter (a delay with jitter), and each with the server's folder
// mounted over sshfs from its own namespace, as a school's workstations
// mount the file server's volume. Partitions are nftables drop rules in a
// workstation's namespace. Traffic never leaves these namespaces: their
// addresses (10.99.0.0/24) exist only there, and none has a default route.
//
//   workstation N: eth0 10.99.0.1N --veth-- [bridge bN: tap aN] vde_switch
//        (hub) <- wirefilter -d delay+jitter -> [tap cN] bridge br0 --veth--
//   server: eth0 10.99.0.1 (sshd on port 22, cupsd on port 631)
//
// The mounts are in the test's own mount namespace (only sshfs's traffic
// goes through the workstation's network), so every process of the test
// sees them; a program that is to print through the server, or whose own
// traffic is to come from a workstation, runs through OnWorkstation.
//
// Everything is stopped and removed when the object goes, whatever the
// test did: the mounts unmounted lazily, every process the classroom
// started (and any process left in its namespaces) killed by its id, the
// namespaces deleted; the servers also die with the test process. Names of
// namespaces carry the test's process id and a count, so runs never meet;
// interfaces exist only inside them.
#pragma once
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_cups.h"
#include "private_share.h"
#include "skip_kind.h"
#include "test_hosts.h"

class NetworkClassroom {
 public:
  // Why there is no classroom: what the set-up installs is missing, or what
  // the machine itself lacks (root, namespaces, taps, FUSE).
  using Lack = test_hosts::Lack;

  // The mount options, as docs/settings.md gives them for a classroom, with
  // keep-alives short enough for a test: a partition is an error after
  // about three seconds of silence, and the share comes back by itself at
  // the first call once the network heals (reconnect). No attribute or
  // listing cache: what a copy looks at is the server's state.
  static constexpr const char* kMountOptions =
      "reconnect,ServerAliveInterval=1,ServerAliveCountMax=3,ConnectTimeout=1,dir_cache=no,"
      "attr_timeout=0,entry_timeout=0,allow_other";

  struct Options {
    int workstations = 2;
    int delay_ms = 30;  // each way, on every workstation's link
    int jitter_ms = 10;
    int bytes_per_second = 0;  // each way, on every workstation's link; 0: as fast as it goes
    bool print_server = true;
    std::string mount_options = kMountOptions;
  };

  static constexpr const char* kServerAddress = "10.99.0.1";

  NetworkClassroom() : NetworkClassroom(Options{}) {}
  explicit NetworkClassroom(const Options& options) : options_(options) { Start(); }
  ~NetworkClassroom() { Stop(); }
  NetworkClassroom(const NetworkClassroom&) = delete;
  NetworkClassroom& operator=(const NetworkClassroom&) = delete;

  bool running() const { return lack_ == Lack::kNothing; }
  Lack lack() const { return lack_; }
  const std::string& why() const { return why_; }
  int workstations() const { return options_.workstations; }

  // The server's folder as the server holds it (what its share serves).
  std::string Served() const { return root_ + "/served"; }
  // Workstation ws (1, 2, ...): where the share is mounted there, and a
  // folder on its own disk (the teacher's files, its settings and state).
  std::string Mount(int ws) const { return Folder(ws) + "/mnt"; }
  std::string Local(int ws) const { return Folder(ws) + "/local"; }
  // The print server, as a workstation reaches it ("10.99.0.1:631"), and
  // the server itself, administered by the test through its socket.
  std::string PrintServer() const { return std::string(kServerAddress) + ":631"; }
  PrivateCups& cups() { return *cups_; }

  // The command line that runs argv on workstation ws: in its network
  // namespace and nothing else of it (nsenter --net), as the user and
  // group IDs given (-1: the test's own).
  std::vector<std::string> OnWorkstation(int ws, const std::vector<std::string>& argv, int uid = -1,
                                         int gid = -1) const {
    std::vector<std::string> command = {"/usr/bin/nsenter", "--net=" + NetnsPath(Name(ws))};
    if (gid >= 0) command.push_back("--setgid=" + std::to_string(gid));
    if (uid >= 0) command.push_back("--setuid=" + std::to_string(uid));
    command.push_back("--");
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

  // The command line that runs argv as a machine of its own runs it: in a
  // process-id namespace of its own as well (unshare --pid), where no
  // process id of the test's machine means anything, as on another
  // workstation. It ends when its process does, and is killed with it.
  static std::vector<std::string> OwnMachine(const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"/usr/bin/unshare", "--pid", "--fork", "--kill-child",
                                        "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

  // What a partition cuts between a workstation and the server.
  enum class Traffic { kAll, kPrint, kShare };
  // Drops every packet of that traffic between workstation ws and the
  // server, both ways, until Heal(ws).
  bool Cut(int ws, Traffic what = Traffic::kAll) {
    const std::string match = what == Traffic::kPrint   ? " tcp dport 631"
                              : what == Traffic::kShare ? " tcp dport 22"
                                                        : "";
    const std::string back = what == Traffic::kPrint   ? " tcp sport 631"
                             : what == Traffic::kShare ? " tcp sport 22"
                                                       : "";
    const std::string rules = Folder(ws) + "/cut.nft";
    std::ofstream(rules) << "table inet classroom_cut {\n"
                         << "  chain out { type filter hook output priority 0; ip daddr "
                         << kServerAddress << match << " drop; }\n"
                         << "  chain in { type filter hook input priority 0; ip saddr "
                         << kServerAddress << back << " drop; }\n}\n";
    return Run({"/usr/sbin/nft", "-f", rules}, Name(ws));
  }
  bool Heal(int ws) {
    return Run({"/usr/sbin/nft", "delete", "table", "inet", "classroom_cut"}, Name(ws));
  }

  // Waits until workstation ws's mount answers again (after a Heal, sshfs
  // connects anew at the first call); false after deadline_ms.
  bool WaitForShare(int ws, int deadline_ms = 30000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      std::filesystem::directory_iterator listing(Mount(ws), error);
      if (!error) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // sshfs's and ssh's messages on workstation ws, and what the set-up's
  // commands said (for failure reports).
  std::string MountLog(int ws) const { return test_hosts::ReadText(Folder(ws) + "/sshfs.log"); }
  std::string SetUpLog() const { return test_hosts::ReadText(root_ + "/setup.log"); }

 private:
  void Start() {
    namespace fs = std::filesystem;
    if (getuid() != 0) return Fail(Lack::kMachine, "network namespaces need root");
    struct Needed {
      const char* program;
      const char* package;
    };
    for (const Needed& needed :
         {Needed{"/usr/sbin/ip", "iproute2"}, Needed{"/usr/sbin/nft", "nftables"},
          Needed{"/usr/bin/vde_switch", "vde2"}, Needed{"/usr/bin/wirefilter", "vde2"},
          Needed{"/usr/bin/nsenter", "util-linux"}}) {
      if (access(needed.program, X_OK) != 0)
        return Fail(Lack::kSetUp, std::string(needed.program) + " is not installed (Debian's " +
                                      needed.package + ")");
    }
    const std::string missing = PrivateShare::MissingProgram();
    if (!missing.empty()) return Fail(Lack::kSetUp, missing);
    if (access("/dev/net/tun", R_OK | W_OK) != 0)
      return Fail(Lack::kMachine, "no usable /dev/net/tun for the links' taps");
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      return Fail(Lack::kMachine, "no usable /dev/fuse for the workstations' mounts");
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) return Fail(Lack::kMachine, "the test's user has no name to log in as");

    std::string pattern = (fs::temp_directory_path() / "classroomXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return Fail(Lack::kMachine, "no temporary folder");
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    fs::create_directories(Served());
    fs::create_directories(root_ + "/server");
    static std::atomic<int> made{0};
    prefix_ = std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(++made);
    RemoveClassroomsOfEndedRuns();

    // The namespaces: the switch's, the server's, the workstations'. The
    // first that cannot be made says the machine has none to give.
    if (!Run({"/usr/sbin/ip", "netns", "add", Name(kSwitch)}))
      return Fail(Lack::kMachine, "no network namespace can be made: " + SetUpLog());
    namespaces_.push_back(Name(kSwitch));
    for (int host = kServer; host <= options_.workstations; ++host) {
      if (!Run({"/usr/sbin/ip", "netns", "add", Name(host)}))
        return Fail(Lack::kMachine, "no network namespace can be made: " + SetUpLog());
      namespaces_.push_back(Name(host));
      if (host > kServer) fs::create_directories(Local(host));
    }
    for (const std::string& ns : namespaces_)
      if (!Ip(ns, {"link", "set", "lo", "up"})) return FailLink();
    if (!Ip(Name(kSwitch), {"link", "add", "br0", "type", "bridge"}) ||
        !Ip(Name(kSwitch), {"link", "set", "br0", "up"}))
      return FailLink();
    if (!Link(kServer)) return FailLink();
    for (int ws = 1; ws <= options_.workstations; ++ws)
      if (!Link(ws)) return FailLink();

    const SshKeys keys(root_ + "/server");
    if (!keys.made()) return Fail(Lack::kSetUp, keys.why());
    if (!sshd_.Start(root_ + "/server", keys, kServerAddress, 22, NetnsPath(Name(kServer))))
      return Fail(Lack::kSetUp, "sshd did not start in the server's namespace: " +
                                    test_hosts::ReadText(sshd_.Log()));
    if (options_.print_server) {
      cups_ = std::make_unique<PrivateCups>(CupsListen{NetnsPath(Name(kServer)), PrintServer()});
      if (!cups_->running()) return Fail(Lack::kSetUp, "no print server: " + cups_->why());
    }
    // The mounts are made at once: each costs a few round trips of its link.
    for (int ws = 1; ws <= options_.workstations; ++ws) {
      mounts_.push_back(std::make_unique<SshfsMount>());
      mounts_.back()->Begin(
          keys, std::string(user->pw_name) + "@" + kServerAddress + ":" + Served(), 22, Mount(ws),
          options_.mount_options, Folder(ws) + "/sshfs.log", NetnsPath(Name(ws)));
    }
    for (int ws = 1; ws <= options_.workstations; ++ws) {
      if (!mounts_[static_cast<size_t>(ws - 1)]->WaitMounted())
        return Fail(Lack::kSetUp, "workstation " + std::to_string(ws) +
                                      " did not mount the share: " + MountLog(ws));
    }
  }

  // Host h's link to the switch: a veth pair, its switch end on br0 (the
  // server) or on a bridge of its own with tap aN, whose vde_switch reaches
  // tap cN on br0 through wirefilter (a workstation).
  bool Link(int host) {
    const std::string sw = Name(kSwitch);
    const std::string n = std::to_string(host);
    const std::string port = "v" + n;
    if (!Ip(sw, {"link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", Name(host)}))
      return false;
    const std::string address =
        std::string(kServerAddress).substr(0, std::string(kServerAddress).rfind('.') + 1) +
        std::to_string(host == kServer ? 1 : 10 + host);
    if (!Ip(Name(host), {"addr", "add", address + "/24", "dev", "eth0"}) ||
        !Ip(Name(host), {"link", "set", "eth0", "up"}))
      return false;
    if (host == kServer) return Ip(sw, {"link", "set", port, "master", "br0", "up"});
    const std::string bridge = "b" + n;
    const std::string near_tap = "a" + n;
    const std::string far_tap = "c" + n;
    if (!Ip(sw, {"link", "add", bridge, "type", "bridge"}) ||
        !Ip(sw, {"link", "set", bridge, "up"}) ||
        !Ip(sw, {"link", "set", port, "master", bridge, "up"}) ||
        !Ip(sw, {"tuntap", "add", near_tap, "mode", "tap"}) ||
        !Ip(sw, {"tuntap", "add", far_tap, "mode", "tap"}) ||
        !Ip(sw, {"link", "set", near_tap, "master", bridge, "up"}) ||
        !Ip(sw, {"link", "set", far_tap, "master", "br0", "up"}))
      return false;
    // Both read their standard input as a console and end at its end: they
    // get a pipe whose other end the classroom holds until it stops them.
    if (keep_open_[1] < 0 && pipe2(keep_open_, O_CLOEXEC) != 0) return false;
    const std::string hub = Folder(host) + "/hub";
    const std::string log = root_ + "/setup.log";
    const pid_t hub_pid =
        test_hosts::Spawn({"/usr/bin/vde_switch", "--hub", "--tap", near_tap, "--sock", hub}, log,
                          NetnsPath(sw), keep_open_[0]);
    if (hub_pid < 0) return false;
    processes_.push_back(hub_pid);
    for (int i = 0; i < 200 && access((hub + "/ctl").c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> filter = {
        "/usr/bin/wirefilter", "-v", hub + ":tap://" + far_tap, "-d",
        std::to_string(options_.delay_ms) + "+" + std::to_string(options_.jitter_ms)};
    if (options_.bytes_per_second > 0)
      filter.insert(filter.end(), {"-b", std::to_string(options_.bytes_per_second)});
    const pid_t filter_pid = test_hosts::Spawn(filter, log, NetnsPath(sw), keep_open_[0]);
    if (filter_pid < 0) return false;
    processes_.push_back(filter_pid);
    return true;
  }

  void Stop() {
    for (auto& mount : mounts_) mount->Unmount();
    mounts_.clear();
    cups_.reset();
    sshd_.Stop();
    for (pid_t pid : processes_) kill(pid, SIGKILL);
    for (pid_t pid : processes_) test_hosts::Reap(pid, 5000);
    processes_.clear();
    for (int& fd : keep_open_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    // Whatever still runs in the classroom's namespaces is the classroom's.
    for (const std::string& ns : namespaces_) KillProcessesIn(ns);
    for (const std::string& ns : namespaces_) Run({"/usr/sbin/ip", "netns", "del", ns});
    namespaces_.clear();
    bool still_mounted = false;
    for (int ws = 1; ws <= options_.workstations && !root_.empty(); ++ws)
      still_mounted = still_mounted || MountedAt(Mount(ws));
    std::error_code ignored;
    if (!root_.empty() && !still_mounted) std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }

  // A test killed before its classroom was stopped (a time-out) leaves its
  // namespaces behind; they carry its process id, so once that process is
  // gone they are removed here, with anything still running in them.
  void RemoveClassroomsOfEndedRuns() const {
    std::string listed;
    RunWithOutput({"/usr/sbin/ip", "netns", "list"}, &listed);
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) {
      const std::string name = line.substr(0, line.find(' '));
      if (name.rfind(kPrefix, 0) != 0) continue;
      const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + std::strlen(kPrefix)));
      if (owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH) continue;
      KillProcessesIn(name);
      Run({"/usr/sbin/ip", "netns", "del", name});
    }
  }
  void KillProcessesIn(const std::string& ns) const {
    std::string pids;
    RunWithOutput({"/usr/sbin/ip", "netns", "pids", ns}, &pids);
    std::istringstream listed(pids);
    for (pid_t pid = 0; listed >> pid;)
      if (pid > 0) kill(pid, SIGKILL);
  }

  static bool MountedAt(const std::string& point) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, at, rest;
    while (mounts >> device >> at && std::getline(mounts, rest))
      if (at == point) return true;
    return false;
  }

  static constexpr const char* kPrefix = "classroom-";  // then the test's process id
  static constexpr int kSwitch = -1;
  static constexpr int kServer = 0;
  std::string Name(int host) const {
    if (host == kSwitch) return prefix_ + "-net";
    if (host == kServer) return prefix_ + "-srv";
    return prefix_ + "-ws" + std::to_string(host);
  }
  static std::string NetnsPath(const std::string& name) { return "/run/netns/" + name; }
  std::string Folder(int host) const {
    return host == kServer ? root_ + "/server" : root_ + "/ws" + std::to_string(host);
  }

  // A command of the set-up, in the network namespace ns ("": the test's
  // own); what it says goes to setup.log.
  bool Run(const std::vector<std::string>& args, const std::string& ns = "") const {
    const std::string log = root_.empty() ? "" : root_ + "/setup.log";
    if (!log.empty()) {
      std::string line = "+";
      for (const std::string& a : args) line += " " + a;
      std::ofstream(log, std::ios::app) << line << "\n";
    }
    return test_hosts::RunQuiet(args, log, ns.empty() ? "" : NetnsPath(ns));
  }
  bool Ip(const std::string& ns, std::vector<std::string> args) const {
    args.insert(args.begin(), {"/usr/sbin/ip", "-n", ns});
    return Run(args);
  }
  bool RunWithOutput(const std::vector<std::string>& args, std::string* output) const {
    const std::string file = root_ + "/output.txt";
    std::filesystem::remove(file);
    const bool ok = test_hosts::RunQuiet(args, file);
    *output = test_hosts::ReadText(file);
    return ok;
  }

  void Fail(Lack lack, std::string why) {
    lack_ = lack;
    why_ = std::move(why);
  }
  void FailLink() { Fail(Lack::kMachine, "the classroom's links cannot be made: " + SetUpLog()); }

  Options options_;
  Lack lack_ = Lack::kNothing;
  std::string why_;
  std::string root_;
  std::string prefix_;
  std::vector<std::string> namespaces_;
  std::vector<pid_t> processes_;  // the switches and the filters
  int keep_open_[2] = {-1, -1};
  SshServer sshd_;
  std::unique_ptr<PrivateCups> cups_;
  std::vector<std::unique_ptr<SshfsMount>> mounts_;
};

// Skips the test, with the kind of reason, when there is no classroom.
#define SKIP_WITHOUT_CLASSROOM(classroom) \
  SKIP_WITHOUT_SERVER(classroom, "no classroom on a network")
