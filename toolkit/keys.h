// Key reading with the enhanced keyboard. A KeyCode is a character code with
// 0 in the high byte, or an extended key: 0 in the low byte and its scan code
// in the high byte.
#pragma once
#include <cstdint>

using KeyCode = uint16_t;

constexpr KeyCode kKeyEnter = 0x000D;
constexpr KeyCode kKeyEsc = 0x001B;
constexpr KeyCode kKeyBackspace = 0x0008;
constexpr KeyCode kKeyTab = 0x0009;
constexpr KeyCode kKeyShiftTab = 0x0F00;
constexpr KeyCode kKeyF1 = 0x3B00;
constexpr KeyCode kKeyF2 = 0x3C00;
constexpr KeyCode kKeyF7 = 0x4100;
constexpr KeyCode kKeyF10 = 0x4400;
constexpr KeyCode kKeyHome = 0x4700;
constexpr KeyCode kKeyUp = 0x4800;
constexpr KeyCode kKeyPgUp = 0x4900;
constexpr KeyCode kKeyLeft = 0x4B00;
constexpr KeyCode kKeyRight = 0x4D00;
constexpr KeyCode kKeyEnd = 0x4F00;
constexpr KeyCode kKeyDown = 0x5000;
constexpr KeyCode kKeyPgDn = 0x5100;
constexpr KeyCode kKeyIns = 0x5200;
constexpr KeyCode kKeyDel = 0x5300;
constexpr KeyCode kKeyCtrlEnd = 0x7500;
constexpr KeyCode kKeyCtrlHome = 0x7700;

// The three forms a key takes, and the conversions between them:
// - the BIOS word (INT 16h): scan code in the high byte, character in the
//   low byte (Esc 011Bh, Up 4800h or 48E0h from the separate cursor block);
// - the KeyCode the toolkit reads (WaitKey): the character alone when it is
//   not 0 or E0h (Esc 001Bh), else the scan code alone (Up 4800h);
// - the ListKey of the lists: a character as itself (1-255), an extended
//   key as its negated scan code (Up -72, F1 -59).
using ListKey = int16_t;

// The scan code of an extended KeyCode (Up gives 48h); 0 for a character.
constexpr uint8_t ScanCodeOf(KeyCode key) { return static_cast<uint8_t>(key >> 8); }
constexpr ListKey ToListKey(KeyCode key) {
  return (key & 0xFF) != 0 ? static_cast<ListKey>(key & 0xFF) : static_cast<ListKey>(-(key >> 8));
}
constexpr KeyCode ToKeyCode(ListKey key) {
  return key < 0 ? static_cast<KeyCode>((-key) << 8) : static_cast<KeyCode>(key);
}

extern bool EnhancedKeyboard;

KeyCode PollKey();  // 0 when no key waits
KeyCode WaitKey();
KeyCode WaitNavKey();  // keypad keys give navigation codes even under NumLock
void DetectEnhancedKeyboard();
