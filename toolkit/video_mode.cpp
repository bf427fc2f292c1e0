// Video modes: what the adapter can show, switching with the BIOS equipment
// byte kept in step, and the screen captured at start-up and given back at
// exit.
#include "toolkit/video_mode.h"

#include "platform/pc/bios_data.h"
#include "platform/pc/video.h"
#include "toolkit/cursor_output.h"
#include "toolkit/screen_state.h"

namespace {

constexpr uint8_t kMonoMode = 7;
constexpr int kModeBitmapBytes = 3;  // modes 00h-17h in the static functionality table

// Writes 55h and AAh into the other adapter's memory and reads them back;
// memory that is not there does not keep them.
bool ProbeMemory(uint16_t segment, uint16_t offset) {
  const uint8_t saved = platform::VideoMemoryReadByte(segment, offset);
  platform::VideoMemoryWriteByte(segment, offset, 0x55);
  const bool first = platform::VideoMemoryReadByte(segment, offset) == 0x55;
  platform::VideoMemoryWriteByte(segment, offset, 0xAA);
  const bool second = platform::VideoMemoryReadByte(segment, offset) == 0xAA;
  platform::VideoMemoryWriteByte(segment, offset, saved);
  return first && second;
}

void SetBorderFromStart() { platform::VideoSetBorder(static_cast<uint8_t>(StartAttr >> 4)); }

}  // namespace

int VideoModeSupported(int mode) {
  if (mode < 0 || mode > 255) return 0;
  const platform::VideoFunctionality info = platform::VideoGetFunctionality();
  if (info.al == 0x1B && info.static_table != nullptr) {
    // A VGA BIOS: its static functionality table says which modes it has.
    if (mode / 8 >= kModeBitmapBytes) return 0;
    return (info.static_table[mode / 8] >> (mode % 8)) & 1;
  }
  if (mode > 16) return 0;
  if (mode >= 8 && mode <= 12) return 0;
  if (mode >= 13) return platform::VideoEgaInfo(0x10) != 0x10 ? 1 : 0;  // an EGA answers
  const bool now_mono = GetVideoMode() == kMonoMode;
  const bool want_mono = mode == kMonoMode;
  if (now_mono == want_mono) return 1;
  return want_mono ? ProbeMemory(platform::kMonoSegment, 0x0FFE)
                   : ProbeMemory(platform::kColourSegment, 0x1FFE);
}

int SetVideoMode(int mode) {
  if (!VideoModeSupported(mode)) return 0;
  const bool now_mono = GetVideoMode() == kMonoMode;
  const bool want_mono = mode == kMonoMode;
  uint8_t equipment = platform::BiosDataReadByte(platform::kBdaEquipment);
  // The BIOS picks the adapter a mode set talks to from bits 4-5.
  if (now_mono && !want_mono) equipment = static_cast<uint8_t>(equipment & ~0x20);
  if (!now_mono && want_mono) equipment = static_cast<uint8_t>(equipment | 0x30);
  platform::BiosDataWriteByte(platform::kBdaEquipment, equipment);
  platform::VideoSetMode(static_cast<uint8_t>(mode));
  return 1;
}

void ScreenInit() {
  StartMode = GetVideoMode();
  const platform::VideoModeInfo info = platform::VideoGetMode();
  const uint16_t segment =
      StartMode == kMonoMode ? platform::kMonoSegment : platform::kColourSegment;
  const uint16_t bottom_left = static_cast<uint16_t>(24 * info.columns * 2 + 1);
  StartAttr = platform::VideoMemoryReadByte(segment, bottom_left);
  TextAttr = StartAttr;
  platform::VideoSelectPage(0);
}

void ScreenRestore() {
  if (StartMode == kMonoMode) {
    TextAttr = StartAttr;
    ClearScreen();
    SetBorderFromStart();
  }
  SetVideoMode(StartMode);
  TextAttr = StartAttr;
  ClearScreen();
  SetBorderFromStart();
  SetCursor(1, 1);
}
