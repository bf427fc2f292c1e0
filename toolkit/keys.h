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

extern bool EnhancedKeyboard;

KeyCode PollKey();     // 0 when no key waits
KeyCode WaitKey();
KeyCode WaitNavKey();  // keypad keys give navigation codes even under NumLock
void DetectEnhancedKeyboard();
