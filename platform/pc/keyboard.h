// The BIOS keyboard (INT 16h): a buffer of 16-bit key words (scan code in
// the high byte, character in the low byte) with room for 15 keys. The
// terminal's input is decoded into these words whenever the program waits
// for or polls the keyboard.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kKeyBufferCapacity = 15;

uint16_t KeyboardRead();                        // 00h: waits for a key
bool KeyboardStatus(uint16_t* key);             // 01h: true (ZF clear) when a key waits; *key = it
uint16_t KeyboardReadEnhanced();                // 10h
bool KeyboardStatusEnhanced(uint16_t* key);     // 11h
bool KeyboardStore(uint16_t key);               // 05h: false (AL = 1) when the buffer is full
uint8_t KeyboardShiftFlags();                   // 02h

}  // namespace platform
