#include "tools/output.h"

#include <cstdio>
#include <iostream>

#include "platform/pc/code_page_437.h"
#include "platform/visible_text.h"

namespace netshell {
namespace {

std::string Hex2(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

}  // namespace

std::string Shown(std::string_view text) { return platform::VisibleText(text); }

std::string FromCodePage437(std::string_view text) {
  return platform::VisibleText(platform::Utf8FromCodePage437(text));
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

std::string Count(size_t n, const std::string& one, const std::string& more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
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
