/*
 * Answers the help and version options itself, and otherwise records the program's name and hands
 * the command line and PrnselMain to ProgramStart.
 */
#include "printer/printer_selection.h"
#include "toolkit/program_start.h"

namespace {

constexpr const char* kUsage =
    "Usage: prnsel [PRINT-STATION-FILE]\n"
    "       prnsel --help | --version\n"
    "Chooses where the workstation's printer output goes: the local printer, a\n"
    "printer of the file server, or a print-station printer served by a print\n"
    "queue. A full screen of 80x25 driven from the keyboard: F10 chooses the\n"
    "highlighted printer, F1 shows the help, Esc ends. The network shell is the\n"
    "one of the workstation settings that DOS_WORKSTATION names.\n"
    "\n"
    "  PRINT-STATION-FILE  a DOS path, e.g. 'H:\\PUBLIC\\STATIONS.TXT': a title\n"
    "                      line, then lines LPTn=NAME,QUEUE-ID or COMn=NAME,QUEUE-ID\n"
    "\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 done; 1 not enough memory; 2 bad settings or no usable\n"
    "terminal; 3 a fatal error.\n";

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 0;
  // True means the command line is dealt with: main ends with the status left in exit_code, before
  // ProgramName is set or ProgramStart runs.
  if (AnswerHelpOrVersion(argc, argv, "prnsel", kUsage, &exit_code)) return exit_code;
  ProgramName = kPrinterProgramName;
  // Should this call return, main runs off its end, which in C++ means exit status 0; exit_code is
  // not used on this path.
  ProgramStart(argc, argv, PrnselMain);
}
