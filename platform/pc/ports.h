// I/O ports: the colour adapter's status port (03DAh, bit 0 toggles so that
// retrace waits end), timer channel 2 (42h, 43h) and the speaker port (61h).
// A tone starts when bits 0 and 1 of port 61h are both set.
#pragma once
#include <cstdint>

namespace platform {

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

}  // namespace platform
