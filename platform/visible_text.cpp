#include "platform/visible_text.h"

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
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  char32_t code_point = lead & (0x3F >> (length - 1));
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (length == 3 && code_point < 0x800) return 0;  // over-long
  if (length == 4 && (code_point < 0x10000 || code_point > 0x10FFFF)) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;  // surrogates
  if (code_point >= 0x80 && code_point <= 0x9F) return 0;      // C1 controls
  return length;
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
      PutEscaped(&out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace platform
