// DOS version (30h), input status (0Bh) and process exit (4Ch and the DOS 1
// return through the PSP).
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/printer_device.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/settings.h"

namespace platform {

DosVersion DosGetVersion() { return {Settings().dos_major, Settings().dos_minor}; }

bool DosInputStatus() {
  uint16_t key = 0;
  return KeyboardStatus(&key);
}

// What the program printed goes out as one job when it ends; a job that
// cannot be sent is told on standard error, once the terminal is back.
void SendPrinterJobAtExit() {
  std::string error;
  if (!PrinterDeviceFlush(&error)) MachineQueueHostMessage(("PRN: " + error + "\r\n").c_str());
}

void DosTerminate(uint8_t exit_code) {
  SendPrinterJobAtExit();
  MachineShutdown();
  std::exit(exit_code);
}

void DosTerminateOld() {
  SendPrinterJobAtExit();
  MachineShutdown();
  std::exit(0);
}

}  // namespace platform
