// The BIOS words the tests type into the keyboard buffer (scan code in the
// high byte, character in the low byte), as a US keyboard gives them. They
// are what INT 16h delivers, not the toolkit's KeyCodes (toolkit/keys.h
// says how the two differ): Esc is 011Bh here, kKeyEsc 001Bh there.
#pragma once
#include <cstdint>

namespace bios_keys {

inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kShiftTab = 0x0F00;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kSpace = 0x3920;
inline constexpr uint16_t kF1 = 0x3B00;
inline constexpr uint16_t kF2 = 0x3C00;
inline constexpr uint16_t kF7 = 0x4100;
inline constexpr uint16_t kF10 = 0x4400;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200;
inline constexpr uint16_t kDel = 0x5300;
inline constexpr uint16_t kCtrlEnd = 0x7500;
inline constexpr uint16_t kCtrlHome = 0x7700;

}  // namespace bios_keys
