// Key reading. The BIOS word (scan code high, character low) is turned into
// a KeyCode; the enhanced services are used when start-up found them.
#include "toolkit/keys.h"

#include "platform/pc/keyboard.h"
#include "toolkit/break_control.h"

bool EnhancedKeyboard = false;

namespace {

constexpr uint16_t kMarkerKey = 0xFFFF;
constexpr int kTypedAheadKept = 16;

KeyCode Translate(uint16_t raw, bool navigation) {
  const uint8_t character = static_cast<uint8_t>(raw & 0xFF);
  const uint8_t scan = static_cast<uint8_t>(raw >> 8);
  // Extended keys, and characters typed with Alt on the keypad (no scan code).
  if (character == 0 || scan == 0) return raw;
  // The enhanced keyboard's separate cursor block reads like the keypad.
  if (character == 0xE0) return static_cast<KeyCode>(raw & 0xFF00);
  // The keypad's digit and point keys (grey minus 4Ah and plus 4Eh excluded)
  // navigate even while NumLock makes them type digits.
  if (navigation && scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E)
    return static_cast<KeyCode>(raw & 0xFF00);
  return character;
}

uint16_t ReadRaw() {
  return EnhancedKeyboard ? platform::KeyboardReadEnhanced() : platform::KeyboardRead();
}

bool RawWaiting() {
  uint16_t key = 0;
  return EnhancedKeyboard ? platform::KeyboardStatusEnhanced(&key) : platform::KeyboardStatus(&key);
}

// Reads until a key that is not the BIOS's empty Ctrl-Break code.
KeyCode ReadTranslated(bool navigation) {
  for (;;) {
    const KeyCode key = Translate(ReadRaw(), navigation);
    if (key != 0) return key;
  }
}

}  // namespace

KeyCode PollKey() {
  PollBreak();
  while (RawWaiting()) {
    const KeyCode key = Translate(ReadRaw(), false);
    if (key != 0) return key;
  }
  return 0;
}

KeyCode WaitKey() {
  PollBreak();
  const KeyCode key = ReadTranslated(false);
  PollBreak();
  return key;
}

KeyCode WaitNavKey() {
  PollBreak();
  const KeyCode key = ReadTranslated(true);
  PollBreak();
  return key;
}

// Function 05h stores a marker behind whatever was typed ahead; a BIOS
// without it reports failure. Reading with 10h up to the marker and storing
// the typed-ahead keys again leaves them in the buffer in their order.
void DetectEnhancedKeyboard() {
  EnhancedKeyboard = false;
  if (!platform::KeyboardStore(kMarkerKey)) return;
  uint16_t kept[kTypedAheadKept];
  int kept_count = 0;
  for (int reads = 0; reads <= kTypedAheadKept; ++reads) {
    const uint16_t key = platform::KeyboardReadEnhanced();
    if (key == kMarkerKey) {
      EnhancedKeyboard = true;
      for (int i = 0; i < kept_count; ++i) platform::KeyboardStore(kept[i]);
      return;
    }
    if (kept_count < kTypedAheadKept) kept[kept_count++] = key;
  }
}
