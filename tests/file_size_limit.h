// A full disk for one test: the host's limit on the size of a file this
// process writes (RLIMIT_FSIZE), set while the object lives and put back
// after, since later tests in the process write files too. A write past the
// limit fails with EFBIG (SIGXFSZ is ignored), which DOS sees as a full disk.
#pragma once
#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool set() const { return set_; }
  void Lift() {
    if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
    set_ = false;
  }

 private:
  struct rlimit saved_ {};
  bool set_ = false;
};
