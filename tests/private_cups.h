// A private CUPS server for one test: cupsd started from a temporary folder
// with its own configuration, listening on a socket in that folder and on
// a free TCP port of 127.0.0.1 (IPP over the network, as a school's print
// server is reached),
// its printers' device a small back end that appends each job to a file in
// the folder. The client side of this process (libcups, and the lp, lpstat,
// lpoptions and lpadmin it runs) is pointed at it through CUPS_SERVER, HOME
// and CUPS_SERVERROOT, so nothing of the machine's print setup is read or
// touched. The server is stopped when the object goes, and also dies with
// the test process (PR_SET_PDEATHSIG) whatever ends it.
//
// Started with a CupsListen, it runs in a network namespace of the test's
// own instead (the print server of a classroom on a network,
// network_classroom.h) and listens there on the address given; the test
// still reaches it through its socket.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_hosts.h"

// Where a private CUPS server listens over the network: in the network
// namespace netns (a /run/netns entry), on address ("10.99.0.1:631").
struct CupsListen {
  std::string netns;
  std::string address;
};

class PrivateCups {
 public:
  PrivateCups() { Start(); }
  explicit PrivateCups(const CupsListen& listen) : listen_(listen) { Start(); }
  ~PrivateCups() {
    Stop();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    // The environment as it was, for the tests after this one in the process.
    for (const auto& [name, value] : saved_environment_) {
      if (value.has_value())
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool running() const { return pid_ > 0; }
  // Why the server could not start (the test skips with it).
  const std::string& why() const { return why_; }
  const std::string& root() const { return root_; }
  std::string Socket() const { return root_ + "/run/cups.sock"; }
  // The server over IPP on TCP: "127.0.0.1:PORT", or the CupsListen address.
  std::string TcpAddress() const {
    return listen_.address.empty() ? "127.0.0.1:" + std::to_string(port_) : listen_.address;
  }
  // A server that accepts connections and never answers, and its return.
  void Pause() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void Resume() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  // What a program started by the test needs in its environment.
  std::vector<std::string> ClientEnvironment() const {
    return {"CUPS_SERVER=" + Socket(), "HOME=" + root_ + "/home",
            "CUPS_SERVERROOT=" + root_ + "/client", "-LPDEST", "-PRINTER"};
  }

  // A printer whose jobs are appended to Output(name); enabled and accepting.
  bool AddPrinter(const std::string& name) {
    return Run({"lpadmin", "-p", name, "-v", "testfile:" + OutputPath(name), "-E"});
  }
  std::string OutputPath(const std::string& name) const { return root_ + "/out/" + name + ".prn"; }
  std::string Output(const std::string& name) const {
    std::ifstream in(OutputPath(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits (bounded) until the printer's file holds want.
  bool WaitForOutput(const std::string& name, const std::string& want) const {
    for (int i = 0; i < 400; ++i) {
      if (Output(name).find(want) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The user's default destination as `lpstat -d` tells it ("" : none).
  // An lpstat that could not ask the server (a busy machine) is asked again:
  // only an answer tells that there is no default.
  std::string DefaultDestination() {
    std::string out;
    for (int attempt = 0; attempt < 10; ++attempt) {
      out.clear();
      if (Run({"lpstat", "-d"}, &out) && (out.find("destination: ") != std::string::npos ||
                                          out.find("no system default") != std::string::npos))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const std::string mark = "destination: ";
    const size_t at = out.find(mark);
    if (at == std::string::npos) return "";
    std::string name = out.substr(at + mark.size());
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name;
  }

  // Runs a CUPS client command with this server's environment; true when it
  // exits with 0 within 30 s. Its output (standard output and error) goes
  // to *output when given.
  bool Run(const std::vector<std::string>& args, std::string* output = nullptr) const {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
      dup2(pipe_fds[1], 1);
      dup2(pipe_fds[1], 2);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = -1;
    for (;;) {
      const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<size_t>(got));
      if (waitpid(child, &status, WNOHANG) == child) {
        while (read(pipe_fds[0], buffer, sizeof buffer) > 0) {
        }
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        status = -1;
        break;
      }
      if (got <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(pipe_fds[0]);
    if (output != nullptr) *output = text;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Stops the server by its process id and reaps it.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);  // a paused server must run to end
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  void Start() {
    namespace fs = std::filesystem;
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
      why_ = "cupsd is not installed (Debian's cups-daemon)";
      return;
    }
    if (getpwnam("lp") == nullptr || getgrnam("lp") == nullptr) {
      why_ = "there is no user and group lp for cupsd to run its back ends as";
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "cupsXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      why_ = "no temporary folder";
      return;
    }
    root_ = pattern;
    // The back ends run as lp: the folder must let them in, and out/ take
    // their files.
    chmod(root_.c_str(), 0755);
    for (const char* dir :
         {"run", "spool", "cache", "state", "tmp", "log", "home", "client", "out"})
      fs::create_directories(root_ + "/" + dir);
    chmod((root_ + "/out").c_str(), 0777);
    std::error_code error;
    fs::copy("/usr/lib/cups", root_ + "/bin", fs::copy_options::recursive, error);
    if (error) {
      why_ = "cannot copy /usr/lib/cups: " + error.message();
      return;
    }
    const std::string backend = root_ + "/bin/backend/testfile";
    std::ofstream(backend)
        << "#!/bin/sh\n"
           "# Appends the job to the file its device URI names.\n"
           "if [ $# -eq 0 ]; then echo 'direct testfile \"Unknown\" \"Test "
           "file\"'; exit 0; fi\n"
           "out=${DEVICE_URI#testfile:}\n"
           "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; "
           "fi\n";
    chmod(backend.c_str(), 0755);
    port_ = listen_.address.empty() ? test_hosts::FreeLoopbackPort() : 0;
    if (listen_.address.empty() && port_ <= 0) {
      why_ = "no free TCP port on 127.0.0.1";
      return;
    }
    std::ofstream(root_ + "/cupsd.conf") << "Listen " << Socket() << "\n"
                                         << "Listen " << TcpAddress() << "\n"
                                         << "LogLevel warn\nBrowsing No\nWebInterface No\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n<Policy default>\n  <Limit All>\n"
                                            "    Order deny,allow\n    Allow all\n  </Limit>\n"
                                            "</Policy>\n";
    std::ofstream(root_ + "/cups-files.conf")
        << "ServerRoot " << root_ << "\nRequestRoot " << root_ << "/spool\nCacheDir " << root_
        << "/cache\nStateDir " << root_ << "/state\nTempDir " << root_ << "/tmp\nAccessLog "
        << root_ << "/log/access_log\nErrorLog " << root_ << "/log/error_log\nPageLog " << root_
        << "/log/page_log\nServerBin " << root_ << "/bin\nUser lp\nGroup lp\nFileDevice Yes\n";

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
      why_ = "fork failed";
      return;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent || !test_hosts::EnterNetwork(listen_.netns)) _exit(1);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      const std::string conf = root_ + "/cupsd.conf";
      const std::string files = root_ + "/cups-files.conf";
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // The client side of this process, and what it starts, use this server.
    for (const char* name : {"CUPS_SERVER", "HOME", "CUPS_SERVERROOT", "LPDEST", "PRINTER"}) {
      const char* value = getenv(name);
      saved_environment_.emplace_back(name, value == nullptr ? std::optional<std::string>()
                                                             : std::optional<std::string>(value));
    }
    setenv("CUPS_SERVER", Socket().c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("CUPS_SERVERROOT", (root_ + "/client").c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "cupsd ended at start: " + ErrorLog();
        return;
      }
      std::string out;
      if (access(Socket().c_str(), F_OK) == 0 && Run({"lpstat", "-r"}, &out) &&
          out.find("is running") != std::string::npos)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    why_ = "cupsd did not answer within 20 s: " + ErrorLog();
  }
  std::string ErrorLog() const {
    std::ifstream in(root_ + "/log/error_log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str().substr(0, 2000);
  }

  CupsListen listen_;
  std::string root_;
  std::string why_;
  pid_t pid_ = -1;
  int port_ = 0;
  // The variables Start() sets, with their values before (none: unset).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment_;
};
