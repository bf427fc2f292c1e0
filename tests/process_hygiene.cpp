// Linked into every test program: a test that leaves the process changed
// for the tests after it (its working directory, its environment, a
// resource limit, its umask or its user and groups, a child process still
// there) fails itself, naming what it left, so that a program runs its tests
// as one process as well as one process each.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

// What a test may not leave changed, one line each.
std::vector<std::string> ProcessState() {
  std::vector<std::string> lines;
  char folder[4096];
  lines.push_back(std::string("working directory ") +
                  (getcwd(folder, sizeof folder) != nullptr ? folder : "(removed)"));
  for (char** entry = environ; *entry != nullptr; ++entry)
    lines.push_back(std::string("environment ") + *entry);
  const mode_t mask = umask(0);
  umask(mask);
  lines.push_back("umask " + std::to_string(mask));
  const struct {
    int resource;
    const char* name;
  } limits[] = {{RLIMIT_CORE, "core"},       {RLIMIT_FSIZE, "file size"},  {RLIMIT_NOFILE, "files"},
                {RLIMIT_NPROC, "processes"}, {RLIMIT_AS, "address space"}, {RLIMIT_CPU, "CPU"}};
  for (const auto& limit : limits) {
    struct rlimit value {};
    getrlimit(limit.resource, &value);
    lines.push_back(std::string("limit of ") + limit.name + " " + std::to_string(value.rlim_cur) +
                    "/" + std::to_string(value.rlim_max));
  }
  lines.push_back("user " + std::to_string(getuid()) + "/" + std::to_string(geteuid()) +
                  ", group " + std::to_string(getgid()) + "/" + std::to_string(getegid()));
  gid_t groups[256];
  const int count = getgroups(256, groups);
  std::string list = "groups";
  for (int i = 0; i < count; ++i) list += " " + std::to_string(groups[i]);
  lines.push_back(list);
  // Children: the processes whose parent is this one, running or not reaped.
  if (DIR* processes = opendir("/proc")) {
    while (const dirent* entry = readdir(processes)) {
      const std::string pid = entry->d_name;
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      FILE* stat_file = std::fopen(("/proc/" + pid + "/stat").c_str(), "r");
      if (stat_file == nullptr) continue;
      char text[512] = {};
      const size_t got = std::fread(text, 1, sizeof text - 1, stat_file);
      std::fclose(stat_file);
      const std::string stat(text, got);
      const size_t name_end = stat.rfind(')');
      int parent = 0;
      char state = 0;
      if (name_end != std::string::npos &&
          std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &parent) == 2 &&
          parent == getpid())
        lines.push_back("child process " + stat.substr(0, name_end + 1));
    }
    closedir(processes);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ProcessHygiene : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { before_ = ProcessState(); }
  void OnTestEnd(const testing::TestInfo&) override {
    const std::vector<std::string> after = ProcessState();
    std::string changes;
    for (const std::string& line : before_)
      if (!std::binary_search(after.begin(), after.end(), line)) changes += "\n  was: " + line;
    for (const std::string& line : after)
      if (!std::binary_search(before_.begin(), before_.end(), line)) changes += "\n  now: " + line;
    if (!changes.empty())
      ADD_FAILURE() << "the test left the process changed for the tests after it:" << changes;
  }
  std::vector<std::string> before_;
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ProcessHygiene);
  return true;
}();

}  // namespace
