// Another program holding the shell state's lock: a child process takes
// flock on "<state file>.lock" and keeps it for up to 30 seconds, or until
// the holder is destroyed (the child is killed by its process id).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class StateLockHolder {
 public:
  explicit StateLockHolder(const std::string& state_path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open((state_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      (void)!write(ready[1], "x", 1);
      sleep(30);
      _exit(0);
    }
    char byte = 0;
    holding_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~StateLockHolder() { Release(); }
  StateLockHolder(const StateLockHolder&) = delete;
  StateLockHolder& operator=(const StateLockHolder&) = delete;

  bool holding() const { return holding_; }
  // Whether the child still holds the lock (it has not ended).
  bool StillHolding() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};
