// UTF-8, the host's text encoding: the one codec that the code page 437
// table, the key decoder (what the terminal types) and the screen painter
// (what it is sent) share.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The number of bytes of the UTF-8 sequence that lead starts: 1 for ASCII,
// 2 to 4 for a lead byte, 0 for a byte that starts none (a continuation
// byte, C0h and C1h, F5h-FFh).
int Utf8SequenceLength(uint8_t lead);

// The code point of one whole sequence of length bytes (the length its
// lead byte gives). False for bytes that are not UTF-8: a byte that does
// not continue the sequence, an overlong form, a surrogate, or a code point
// beyond U+10FFFF.
bool Utf8Decode(const uint8_t* bytes, int length, char32_t* code_point);

// Appends the UTF-8 bytes of code_point (at most U+10FFFF, no surrogate).
void Utf8Append(char32_t code_point, std::string* out);

}  // namespace platform
