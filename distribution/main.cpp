/*
 * Starts the program: a request for help or the version is answered at once, and any other command
 * line goes to ProgramStart, which is given HandoutMain to run.
 */
#include "distribution/program_entry.h"
#include "toolkit/program_start.h"

namespace {

constexpr const char* kUsage =
    "Usage: handout UNUSED UNUSED CLASS CLASS-DIRECTORY STUDENT-FILE\n"
    "       handout --help | --version\n"
    "Hands files out to the students of a class and collects them back, on a\n"
    "full screen of 80x25 driven from the keyboard (F1 shows the help of each\n"
    "screen, Esc goes back). The drives and the network shell are those of the\n"
    "workstation settings that DOS_WORKSTATION names.\n"
    "\n"
    "  UNUSED UNUSED    two words the program does not use (any will do)\n"
    "  CLASS            the class name; its description is T:CLASS.ITM\n"
    "  CLASS-DIRECTORY  the class directory below SYS:, e.g. '\\CLASSES\\CLASS1'\n"
    "  STUDENT-FILE     the student file, a DOS path, e.g. 'T:CLASS1.STU'\n"
    "\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 done; 2 bad settings or no usable terminal; 3 a fatal error.\n";

}  // namespace

int main(int argc, char** argv) {
  int exit_code = 0;
  // Handled before ProgramStart, so these two requests end here with the exit code that the call
  // filled in.
  if (AnswerHelpOrVersion(argc, argv, "handout", kUsage, &exit_code)) return exit_code;
  // No return statement is needed after this: reaching the end of main counts as returning 0.
  ProgramStart(argc, argv, HandoutMain);
}
