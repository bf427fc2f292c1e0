// The BIOS data area at segment 0040h: the bytes the BIOS and the programs
// share (port address words, equipment byte, video state, keyboard buffer,
// midnight flag). Offsets are relative to 0040:0000.
#pragma once
#include <cstdint>

namespace platform {

constexpr uint16_t kBdaComPorts = 0x00;       // 4 words
constexpr uint16_t kBdaLptPorts = 0x08;       // 3 words
constexpr uint16_t kBdaEquipment = 0x10;      // word; bits 4-5 initial video
constexpr uint16_t kBdaKeyboardFlags = 0x17;  // bit 5 NumLock
constexpr uint16_t kBdaVideoMode = 0x49;
constexpr uint16_t kBdaVideoColumns = 0x4A;     // word
constexpr uint16_t kBdaCursorPositions = 0x50;  // 8 words, column low, row high
constexpr uint16_t kBdaCursorShape = 0x60;      // word: end line low, start line high
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaMidnightFlag = 0x70;
constexpr uint16_t kBdaSize = 0x100;

uint8_t BiosDataReadByte(uint16_t offset);
void BiosDataWriteByte(uint16_t offset, uint8_t value);
uint16_t BiosDataReadWord(uint16_t offset);
void BiosDataWriteWord(uint16_t offset, uint16_t value);

}  // namespace platform
