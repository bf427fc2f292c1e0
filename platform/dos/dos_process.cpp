// DOS version (30h), input status (0Bh) and process exit (4Ch and the DOS 1
// return through the PSP).
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/settings.h"

namespace platform {

DosVersion DosGetVersion() { return {Settings().dos_major, Settings().dos_minor}; }

bool DosInputStatus() {
  uint16_t key = 0;
  return KeyboardStatus(&key);
}

void DosTerminate(uint8_t exit_code) {
  MachineShutdown();
  std::exit(exit_code);
}

void DosTerminateOld() {
  MachineShutdown();
  std::exit(0);
}

}  // namespace platform
