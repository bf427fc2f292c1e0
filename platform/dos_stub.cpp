// Placeholder DOS services until the DOS layer lands: the console handles,
// the version, the input status and process exit work; file services fail.
#include <cstdlib>
#include <cstring>

#include "platform/drives.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_parts.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace platform {

// Network drives are only remembered by letter until the drive table lands.
namespace {
// Answers the DOS calls with fixed results, apart from console output, keyboard status, process
// exit and a table of mapped drive letters. Opening, creating, reading and seeking return error
// codes, and searches end at once, so callers see a system without files. The drive functions
// share one flag per letter, which DosReset clears.
bool network_drives[26] = {};
// Folds lower case first, so 'h' and 'H' both give 7; anything outside A to Z gives -1, which
// callers must test before indexing.
int DriveIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}
}  // namespace

void DosReset(const WorkstationSettings& settings) {
  (void)settings;
  for (bool& mapped : network_drives) mapped = false;
}

DosVersion DosGetVersion() { return {Settings().dos_major, Settings().dos_minor}; }

// Only the yes or no is passed on; the key word is dropped.
bool DosInputStatus() {
  uint16_t key = 0;
  return KeyboardStatus(&key);
}

uint16_t DosOpen(const char*, uint8_t, uint16_t*) { return kDosFileNotFound; }
uint16_t DosCreate(const char*, uint8_t, uint16_t*) { return kDosPathNotFound; }
uint16_t DosClose(uint16_t handle) { return handle <= 2 ? kDosOk : kDosInvalidHandle; }
uint16_t DosRead(uint16_t, void*, uint16_t, uint16_t* count_read) {
  *count_read = 0;
  return kDosInvalidHandle;
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t* count_written) {
  *count_written = 0;
  // Handle 0 can be closed but not written.
  if (handle != 1 && handle != 2) return kDosInvalidHandle;
  // The console: bytes go to the screen by teletype output at the cursor.
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (uint16_t i = 0; i < count; ++i) VideoTeletype(bytes[i], 0, 0);
  *count_written = count;
  return kDosOk;
}

uint16_t DosSeek(uint16_t, int32_t, uint8_t, uint32_t*) { return kDosInvalidHandle; }
uint16_t DosGetFileTime(uint16_t, uint16_t*, uint16_t*) { return kDosInvalidHandle; }
uint16_t DosSetFileTime(uint16_t, uint16_t, uint16_t) { return kDosInvalidHandle; }

namespace {
uint8_t default_dta[128];
uint8_t* current_dta = default_dta;
}  // namespace

uint8_t* DosGetDta() { return current_dta; }
// Keeps the caller's pointer without copying, so the buffer must outlive its use as the DTA.
void DosSetDta(uint8_t* dta) { current_dta = dta; }
uint16_t DosFindFirst(const char*, uint16_t) { return kDosNoMoreFiles; }
uint16_t DosFindNext() { return kDosNoMoreFiles; }
uint8_t DosGetCurrentDrive() { return 2; }
uint16_t DosGetCurrentDirectory(uint8_t, char* buffer64) {
  // An empty string is how DOS reports the root directory, as it gives the path without a leading
  // backslash.
  buffer64[0] = 0;
  return kDosOk;
}

void DosTerminate(uint8_t exit_code) {
  // Must come first, because std::exit does not return.
  MachineShutdown();
  std::exit(exit_code);
}

void DosTerminateOld() {
  MachineShutdown();
  std::exit(0);
}


// Volume and path are ignored, so only a letter outside A to Z fails; mapping a letter twice is
// harmless.
bool DriveMapNetwork(char letter, const std::string&, const std::string&) {
  const int index = DriveIndex(letter);
  if (index < 0) return false;
  network_drives[index] = true;
  return true;
}
void DriveRemove(char letter) {
  const int index = DriveIndex(letter);
  if (index >= 0) network_drives[index] = false;
}
bool DriveExists(char letter) {
  const int index = DriveIndex(letter);
  // True only for letters mapped here; an unmapped C gives false.
  return index >= 0 && network_drives[index];
}

}  // namespace platform
