#include "tools/output.h"

#include <cstdio>
#include <iostream>

#include "platform/terminal/code_page_437.h"

namespace netshell {
namespace {

std::string Hex2(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

}  // namespace

bool DecodeUtf8(std::string_view text, size_t* at, char32_t* out) {
  const auto byte = static_cast<unsigned char>(text[*at]);
  int extra = 0;
  char32_t value = 0;
  if (byte < 0x80) {
    value = byte;
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    extra = 1;
    value = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    extra = 2;
    value = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    extra = 3;
    value = byte & 0x07;
  } else {
    return false;
  }
  if (extra > 0 && *at + static_cast<size_t>(extra) >= text.size()) return false;
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[*at + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if ((extra == 2 && value < 0x800) || (extra == 3 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *at += static_cast<size_t>(extra) + 1;
  *out = value;
  return true;
}


std::string Shown(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t code_point = 0;
    if (!DecodeUtf8(text, &at, &code_point)) {
      out += "\\x" + Hex2(static_cast<unsigned char>(text[at++]));
    } else if (code_point < 0x20 || code_point == 0x7F) {
      out += "\\x" + Hex2(static_cast<unsigned char>(code_point));
    } else if (code_point >= 0x80 && code_point < 0xA0) {
      out += "\\u00" + Hex2(static_cast<unsigned char>(code_point));  // C1 controls
    } else {
      out += text.substr(start, at - start);
    }
  }
  return out;
}

std::string FromCodePage437(std::string_view text) {
  std::string out;
  for (char c : text) {
    const char32_t code = platform::CodePage437ToUnicode(static_cast<uint8_t>(c));
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::string Quoted(std::string_view text) { return "'" + Shown(text) + "'"; }

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00" + Hex2(byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int Fail(int status, const std::string& message) {
  std::cout.flush();
  std::cerr << "netshell: " << Shown(message) << "\n";
  return status;
}

int UsageError(const std::string& message) {
  Fail(kExitUsage, message);
  std::cerr << "Try 'netshell --help'.\n";
  return kExitUsage;
}

}  // namespace netshell
