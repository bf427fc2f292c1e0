/*
 * Walks the text once, copying printable ASCII and whole valid UTF-8 sequences and escaping the
 * rest byte by byte. PrintableSequence judges bytes from 80h up; its 0 sends the byte to
 * PutEscaped.
 */
#include "platform/visible_text.h"

#include "platform/pc/utf8.h"

namespace platform {
namespace {

void PutEscaped(std::string* out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += "\\x";
  out->push_back(kHex[byte >> 4]);
  out->push_back(kHex[byte & 15]);
}

// The length of the valid UTF-8 sequence at text[i] that is no control
// character, or 0.
size_t PrintableSequence(std::string_view text, size_t i) {
  const int length = Utf8SequenceLength(static_cast<uint8_t>(text[i]));
  char32_t code_point = 0;
  // The bound is tested before decoding, so a sequence cut off by the text's end is not read past
  // it.
  if (length == 0 || i + static_cast<size_t>(length) > text.size() ||
      !Utf8Decode(reinterpret_cast<const uint8_t*>(text.data() + i), length, &code_point))
    return 0;
  if (code_point >= 0x80 && code_point <= 0x9F) return 0;  // C1 controls
  return static_cast<size_t>(length);
}

}  // namespace

std::string VisibleText(std::string_view text, bool keep_newlines) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++i;
    } else if (byte == '\n' && keep_newlines) {
      out.push_back('\n');
      ++i;
    } else if (const size_t length = byte >= 0x80 ? PrintableSequence(text, i) : 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // One byte is consumed per pass: U+009B (C2h 9Bh) becomes \xC2\x9B in two, and a valid
      // character after a stray byte survives.
      PutEscaped(&out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace platform
