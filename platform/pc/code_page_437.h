// Code page 437, the PC's character set (the adapter's character generator):
// every byte of the cell memory is a glyph, control bytes included, so no
// cell byte ever reaches the terminal as a control character. DOS names are
// in it too, so the DOS layer maps host file names through the same table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The glyph the PC shows for a character byte. 00h and FFh are blanks.
char32_t CodePage437ToUnicode(uint8_t byte);

// The byte whose glyph is code_point, for characters typed on the host
// (U+00A0 gives FFh). False when code page 437 has no such character.
bool CodePage437FromUnicode(char32_t code_point, uint8_t* byte);

// UTF-8 text (a host file name, a name from a roster) in code page 437:
// printable ASCII as it is, every other character as its byte of 80h-FEh.
// False for a control character, a character code page 437 lacks (the
// glyphs of the control bytes and U+00A0, the blank at FFh, included) or
// bytes that are not UTF-8; *bad (when given) is then the first character
// refused, as its UTF-8 bytes, or empty for bytes that are not UTF-8.
bool CodePage437FromUtf8(std::string_view utf8, std::string* cp437, std::string* bad = nullptr);

// Code page 437 text as UTF-8: bytes below 80h as they are, the others as
// the characters they show.
std::string Utf8FromCodePage437(std::string_view text);

}  // namespace platform
