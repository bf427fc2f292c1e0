// Code page 437, the PC's character set (the adapter's character generator):
// every byte of the cell memory is a glyph, control bytes included, so no
// cell byte ever reaches the terminal as a control character. DOS names are
// in it too, so the DOS layer maps host file names through the same table.
#pragma once
#include <cstdint>

namespace platform {

// The glyph the PC shows for a character byte. 00h and FFh are blanks.
char32_t CodePage437ToUnicode(uint8_t byte);

// The byte whose glyph is code_point, for characters typed on the host
// (U+00A0 gives FFh). False when code page 437 has no such character.
bool CodePage437FromUnicode(char32_t code_point, uint8_t* byte);

}  // namespace platform
