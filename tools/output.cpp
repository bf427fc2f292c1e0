/*
 * Prepares text for its reader and reports errors, keeping no state between calls. Shown, Quoted
 * and FromCodePage437 serve the terminal, while Json and CsvCell apply the quoting of their
 * formats. Fail and UsageError hand back the exit status, so a command can report and return in
 * one statement.
 */
#include "tools/output.h"

#include <cstdio>
#include <iostream>

#include "platform/pc/code_page_437.h"
#include "platform/pc/utf8.h"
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
  // The conversion comes first because VisibleText expects UTF-8 and would escape raw code page
  // 437 letters as invalid bytes.
  return platform::VisibleText(platform::Utf8FromCodePage437(text));
}

std::string Quoted(std::string_view text) { return "'" + Shown(text) + "'"; }

std::string Json(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = platform::Utf8SequenceLength(byte);
    char32_t code_point = 0;
    // The length is checked against the remaining text before decoding, so a sequence cut off at
    // the end is not read past it.
    const bool whole = length > 0 && i + static_cast<size_t>(length) <= text.size() &&
                       platform::Utf8Decode(reinterpret_cast<const uint8_t*>(text.data() + i),
                                            length, &code_point);
    if (!whole) {
      // A byte that is not UTF-8: written as Shown() writes it, so the JSON
      // stays valid and the byte never reaches a terminal raw.
      out += "\\\\x" + Hex2(byte);  // a JSON backslash, then xNN
      // Moves on by a single byte, so a valid character right after a bad byte is still
      // recognised.
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) {
      out += "\\u00" + Hex2(static_cast<unsigned char>(code_point));  // C0, DEL and C1
    } else {
      out.append(text.substr(i, static_cast<size_t>(length)));
    }
    i += static_cast<size_t>(length);
  }
  return out + "\"";
}

std::string CsvCell(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  // The apostrophe goes on before the quoting test, so that it ends up inside the quotes: =A1,B1
  // becomes "'=A1,B1".
  const std::string cell = formula ? "'" + text : text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string Count(size_t n, const std::string& one, const std::string& more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

int Fail(int status, const std::string& message) {
  // Flushing first keeps earlier results ahead of the message when both streams go to the same
  // terminal.
  std::cout.flush();
  // Parts already passed through Quoted come out unchanged, since Shown leaves backslashes alone.
  std::cerr << "netshell: " << Shown(message) << "\n";
  return status;
}

int UsageError(const std::string& message) {
  Fail(kExitUsage, message);
  std::cerr << "Try 'netshell --help'.\n";
  return kExitUsage;
}

}  // namespace netshell
