// Not a benchmark: runs a program and writes its peak resident memory in
// kB (ru_maxrss of wait4, which takes in every program it waited for) into
// the file named first, then exits with the program's status. The
// benchmarks run what they weigh through it: a program started straight
// from a benchmark would count the benchmark's own memory as its peak (the
// high-water mark of the memory it replaced at exec), and this one is
// small.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 127;
  std::FILE* output = std::fopen(argv[1], "w");
  if (output == nullptr) return 127;
  std::fprintf(output, "%ld\n", usage.ru_maxrss);
  std::fclose(output);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
