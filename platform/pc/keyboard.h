// The BIOS keyboard (INT 16h): a buffer of 16-bit key words (scan code in
// the high byte, character in the low byte) with room for 15 keys. The
// terminal's input is decoded into these words whenever the program waits
// for or polls the keyboard.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kKeyBufferCapacity = 15;

uint16_t KeyboardRead();                     // 00h: waits for a key
bool KeyboardStatus(uint16_t* key);          // 01h: true (ZF clear) when a key waits; *key = it
uint16_t KeyboardReadEnhanced();             // 10h
bool KeyboardStatusEnhanced(uint16_t* key);  // 11h
bool KeyboardStore(uint16_t key);            // 05h: false (AL = 1) when the buffer is full
uint8_t KeyboardShiftFlags();                // 02h

// Not BIOS services: what a wait of the machine's own (the network shell's,
// for a server or a lock) needs to know of the keyboard.
// How many keys the read services (00h, 10h) have handed to the program:
// a program that read a key since some moment has answered its user.
uint32_t KeyboardReadCount();
// How many keys have entered the buffer (less those taken out by
// KeyboardTakeTypedSince): taken when a wait begins, it tells the keys
// typed while the wait lasts from those typed ahead of it.
uint32_t KeyboardTypedCount();
// Removes the first key word that matches among those still in the buffer
// that entered after the typed count `since`; the others stay, in their
// order. False when there is none.
bool KeyboardTakeTypedSince(uint32_t since, bool (*matches)(uint16_t key));

}  // namespace platform
