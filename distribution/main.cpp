/*
 * Passes the command line and HandoutMain, as a callback, to ProgramStart.
 */
#include "distribution/program_entry.h"
#include "toolkit/program_start.h"

int main(int argc, char** argv) { ProgramStart(argc, argv, HandoutMain); }
