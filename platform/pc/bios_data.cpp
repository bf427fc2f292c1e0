// The BIOS data area as 256 bytes, the way the BIOS and the programs share
// it: words little-endian.
#include "platform/pc/bios_data.h"

#include <cstring>

#include "platform/pc/machine_parts.h"

namespace platform {
namespace {
uint8_t bios_data[kBdaSize];
}  // namespace

uint8_t BiosDataReadByte(uint16_t offset) { return offset < kBdaSize ? bios_data[offset] : 0xFF; }

void BiosDataWriteByte(uint16_t offset, uint8_t value) {
  if (offset < kBdaSize) bios_data[offset] = value;
}

uint16_t BiosDataReadWord(uint16_t offset) {
  return static_cast<uint16_t>(BiosDataReadByte(offset) |
                               (BiosDataReadByte(static_cast<uint16_t>(offset + 1)) << 8));
}

void BiosDataWriteWord(uint16_t offset, uint16_t value) {
  BiosDataWriteByte(offset, static_cast<uint8_t>(value & 0xFF));
  BiosDataWriteByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void BiosDataReset(const WorkstationSettings& settings) {
  std::memset(bios_data, 0, sizeof bios_data);
  for (int i = 0; i < 4; ++i)
    BiosDataWriteWord(static_cast<uint16_t>(kBdaComPorts + 2 * i), settings.com_ports[i]);
  for (int i = 0; i < 3; ++i)
    BiosDataWriteWord(static_cast<uint16_t>(kBdaLptPorts + 2 * i), settings.lpt_ports[i]);
  // Equipment word: bits 4-5 give the initial video adapter (10b colour
  // 80x25, 11b monochrome); bit 1 maths coprocessor absent, bit 0 no floppy.
  BiosDataWriteWord(kBdaEquipment, settings.mono ? 0x0030 : 0x0020);
  BiosDataWriteByte(kBdaKeyboardFlags, 0x20);  // NumLock on, as PCs start
}

}  // namespace platform
