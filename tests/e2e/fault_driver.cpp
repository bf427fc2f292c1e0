// A test-only driver for the fault sweep on a real terminal: handout or
// prnsel linked in whole and started the way their own main starts them
// (ProgramStart: the settings, the terminal backend, the whole start-up and
// exit sequence), with one failure point of the platform's fault injection
// armed just before the program's main routine, where the headless sweep
// arms it too.
//
//   fault_driver handout|prnsel POINT COUNTS_FILE [the program's arguments]
//
// POINT is "none", "heap:N", "dos:FF:N" or "shell:N" (tests/fault_points.h).
// When the main routine returns, the heap allocations, DOS calls and shell
// requests it made are written to COUNTS_FILE as one line; the program's
// exit then runs as usual. Exit status 64: bad driver arguments.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "distribution/program_entry.h"
#include "printer/printer_selection.h"
#include "tests/fault_points.h"
#include "toolkit/program_start.h"

namespace {

MainRoutine program_main = nullptr;
fault_sweep::Point point;
const char* counts_path = nullptr;

int DriverMain(int argc, char** argv) {
  const fault_sweep::Counts begin = fault_sweep::CountsNow();
  fault_sweep::ArmFault(point);
  const int status = program_main(argc, argv);
  fault_sweep::ClearFaults();
  const std::string line =
      fault_sweep::CountsLine(fault_sweep::CountsBetween(begin, fault_sweep::CountsNow()));
  if (std::FILE* file = std::fopen(counts_path, "w")) {
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || !fault_sweep::ParsePointArgument(argv[2], &point)) {
    std::fprintf(stderr, "usage: fault_driver handout|prnsel POINT COUNTS_FILE [arguments]\n");
    return 64;
  }
  if (std::strcmp(argv[1], "handout") == 0) {
    program_main = HandoutMain;
  } else if (std::strcmp(argv[1], "prnsel") == 0) {
    program_main = PrnselMain;
    ProgramName = kPrinterProgramName;  // as prnsel's own main sets it
  } else {
    std::fprintf(stderr, "fault_driver: no program %s\n", argv[1]);
    return 64;
  }
  counts_path = argv[3];
  // The program sees its own name and its own arguments.
  std::vector<char*> arguments = {argv[1]};
  for (int i = 4; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  ProgramStart(static_cast<int>(arguments.size()) - 1, arguments.data(), DriverMain);
}
