// Turns the bytes a terminal sends for key presses into the 16-bit words a
// US enhanced-keyboard BIOS delivers (scan code in the high byte, character
// in the low byte). Pure: the caller hands in the bytes and the time that
// passed since its previous call; the decoder never reads a clock. The
// sequences it knows and the NumLock policy are described in
// docs/keyboard.md.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Quiet time after which an Esc byte with nothing after it is the Esc key,
// and an unfinished sequence is dropped.
constexpr uint32_t kEscTimeoutMs = 25;

// Longest sequence kept; a longer one is dropped whole when it ends.
constexpr int kKeySequenceMaxBytes = 32;

struct KeyDecoder {
  uint8_t pending[kKeySequenceMaxBytes] = {};  // bytes of an unfinished sequence
  int pending_length = 0;
  bool overlong = false;  // the sequence outgrew `pending`; drop it at its end
  uint32_t quiet_ms = 0;  // time since the last byte arrived
};

// elapsed_ms is the time since the previous call (0 for bytes that arrive
// together). Time is accounted before the bytes: a pending Esc that has
// been quiet for kEscTimeoutMs is resolved first. Decoded words are
// appended to *keys. An empty `bytes` only lets time pass.
void KeyDecoderFeed(KeyDecoder* decoder, std::string_view bytes, uint32_t elapsed_ms,
                    std::vector<uint16_t>* keys);

// Milliseconds of further quiet after which a pending sequence is resolved
// (the caller should wake up then and feed no bytes); -1 when none waits.
int KeyDecoderTimeoutMs(const KeyDecoder& decoder);

}  // namespace platform
