/*
 * Names the program, then hands the arguments and PrnselMain to ProgramStart.
 */
#include "printer/printer_selection.h"
#include "toolkit/program_start.h"

int main(int argc, char** argv) {
  ProgramName = kPrinterProgramName;
  ProgramStart(argc, argv, PrnselMain);
}
