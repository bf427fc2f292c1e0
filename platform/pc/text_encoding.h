// Text in the host's encodings, through the C library's iconv: files that
// come from elsewhere (a roster saved by a spreadsheet as Windows-1252 or
// UTF-16) turned into UTF-8, and the letters code page 437 lacks written
// with the nearest letters it has (L for Ł, r for ř, EUR for €), by the C
// library's own transliteration rather than a table of ours.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class TextDecodeStatus {
  kOk,
  kUnknownEncoding,  // iconv knows no such encoding name
  kInvalidBytes,     // the bytes are not text in that encoding
};

// bytes in the named encoding (an iconv name: "UTF-8", "windows-1252",
// "UTF-16" with its byte-order mark, "ISO-8859-2") as UTF-8. A byte-order
// mark at the start is dropped. kInvalidBytes sets *bad_offset to the
// offset of the first byte that is not of that encoding (an incomplete
// sequence at the end included); "UTF-8" checks the bytes the same way.
TextDecodeStatus DecodeToUtf8(std::string_view bytes, const char* encoding, std::string* utf8,
                              size_t* bad_offset);

// One character (its UTF-8 bytes) written in code page 437 with its
// nearest characters, in the C.UTF-8 locale whatever the program's own
// (glibc's plain C locale has almost no transliteration, and the user's
// would make the same roster give different names on different machines).
// True with *cp437 set (empty for a combining accent, which is dropped);
// false when there is no such spelling, or it would hold a control byte.
bool TransliterateToCodePage437(std::string_view utf8_character, std::string* cp437);

// A character in its capital, by the C library's case tables of the
// C.UTF-8 locale whatever the program's own (so that Ö and ö are one
// letter in a comparison that ignores case, as A and a are); a character
// without one, and a lone surrogate, as it is.
char32_t CapitalLetter(char32_t c);
// UTF-8 text with every letter in its capital; a byte that is not UTF-8
// stays as it is.
std::string Capitals(std::string_view utf8);

}  // namespace platform
