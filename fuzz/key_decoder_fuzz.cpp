// Arbitrary terminal input through the key decoder, split into reads with
// gaps shorter than the Esc timeout. Such splitting must not change what
// is decoded: the result equals decoding all bytes at once. A word of 0, a
// sequence kept beyond its limit, a timeout out of range, or anything still
// pending after the quiet time stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckState(const platform::KeyDecoder& decoder) {
  Check(decoder.pending_length >= 0 && decoder.pending_length <= platform::kKeySequenceMaxBytes);
  const int timeout_ms = platform::KeyDecoderTimeoutMs(decoder);
  Check(timeout_ms >= -1 && timeout_ms <= static_cast<int>(platform::kEscTimeoutMs));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Even bytes are the input; odd bytes choose where reads end and the gap
  // before the next one.
  std::vector<char> bytes;
  std::vector<uint8_t> cuts;
  for (size_t i = 0; i < size; ++i) {
    if (i % 2 == 0)
      bytes.push_back(static_cast<char>(data[i]));
    else
      cuts.push_back(data[i]);
  }
  const std::string_view all(bytes.data(), bytes.size());

  platform::KeyDecoder whole;
  std::vector<uint16_t> expected;
  platform::KeyDecoderFeed(&whole, all, 0, &expected);
  CheckState(whole);
  platform::KeyDecoderFeed(&whole, {}, platform::kEscTimeoutMs, &expected);
  Check(whole.pending_length == 0);

  platform::KeyDecoder split;
  std::vector<uint16_t> got;
  size_t position = 0;
  uint32_t gap_ms = 0;
  for (size_t c = 0; position < all.size(); ++c) {
    const uint8_t cut = c < cuts.size() ? cuts[c] : 0xFF;
    const size_t length = 1 + (cut & 0x0F);
    const size_t take = length < all.size() - position ? length : all.size() - position;
    platform::KeyDecoderFeed(&split, all.substr(position, take), gap_ms, &got);
    CheckState(split);
    position += take;
    gap_ms = (cut >> 4) % platform::kEscTimeoutMs;  // 0-15 ms, always below the timeout
  }
  platform::KeyDecoderFeed(&split, {}, platform::kEscTimeoutMs, &got);
  Check(split.pending_length == 0);

  Check(got == expected);
  for (uint16_t word : got) Check(word != 0);
  return 0;
}
