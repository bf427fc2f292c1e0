// A limit on one of this process's resources for one test (RLIMIT_CORE: no
// core files from the programs it starts), set while the object lives and
// put back after, since later tests in the process need the old one. Only
// the soft limit is lowered, so that it can be raised again.
//
// A full disk for one test: the host's limit on the size of a file this
// process writes (RLIMIT_FSIZE). A write past the limit fails with EFBIG
// (SIGXFSZ is ignored), which DOS sees as a full disk.
#pragma once
#include <sys/resource.h>

#include <csignal>

class ResourceLimit {
 public:
  ResourceLimit(int resource, rlim_t soft_limit) : resource_(resource) {
    getrlimit(resource_, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = soft_limit;
    set_ = setrlimit(resource_, &limit) == 0;
  }
  ~ResourceLimit() { Lift(); }
  ResourceLimit(const ResourceLimit&) = delete;
  ResourceLimit& operator=(const ResourceLimit&) = delete;

  bool set() const { return set_; }
  void Lift() {
    if (set_) setrlimit(resource_, &saved_);
    set_ = false;
  }

 private:
  int resource_;
  struct rlimit saved_ {};
  bool set_ = false;
};

class FileSizeLimit : public ResourceLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : ResourceLimit(RLIMIT_FSIZE, bytes) {
    signal(SIGXFSZ, SIG_IGN);
  }
};
