// PRNSEL's flow: the program entry, the selection loop with its two screen
// states (captured: the whole printer list; not captured: one line), the
// switch of the capture to a chosen printer, and the program's one message
// form.
#pragma once
#include <cstdint>

#include "printer/printer_list.h"

// The title of the program's screen, which every fatal message ends with.
constexpr const char* kPrinterProgramName = "Choose a Network Printer";
constexpr int kPrinterMessageChars = 233;  // the longest text a message takes

// The program entry: exit status 0, or 1 after a memory failure or when
// the print system behind the shell could not be asked.
int PrnselMain(int argc, char** argv);

// Shows text (plain text: every byte shows as it is, a "$" too) in a panel
// of the kind given, with "[Any key]=Continue" on its bottom line, until a
// key is pressed.
void ShowPrinterMessage(const char* text, char kind, uint8_t* panel_work_area);
// Moves the capture to the entry's printer and confirms it; false when the
// switch was not made (the user has seen why).
bool SwitchToPrinter(const PrinterEntry& entry, uint8_t* panel_work_area);
// Passes of the list screen until Esc (true), or until the capture cannot
// be read because the print system does not answer (false, after the
// message naming the print server).
bool SelectionLoop(PrinterList& list, bool queues_enabled, uint8_t* panel_work_area);
