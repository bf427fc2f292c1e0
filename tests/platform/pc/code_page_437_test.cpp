// Code page 437, the PC's character set: the glyph of every byte and the
// byte of every glyph.
#include "platform/pc/code_page_437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/terminal/headless.h"

using namespace platform;

// Checks the byte-to-glyph table in both directions. This test pins chosen bytes to fixed code
// points, and the next one walks the 256 bytes and maps their glyphs back. Both start the headless
// platform before the first conversion.
TEST(CodePage437, GlyphsOfControlBoxAndBlankBytes) {
  HeadlessStart();
  const std::vector<std::pair<uint8_t, char32_t>> cases = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'}, {0x10, U'\u25BA'},
      {0x11, U'\u25C4'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xFE, U'\u25A0'}, {0xFF, U' '},
  };
  for (const auto& [byte, glyph] : cases)
    EXPECT_EQ(static_cast<uint32_t>(CodePage437ToUnicode(byte)), static_cast<uint32_t>(glyph))
        << "byte " << static_cast<int>(byte);
}

TEST(CodePage437, NoByteIsDrawnAsAControlCharacterAndGlyphsRoundTrip) {
  HeadlessStart();
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = CodePage437ToUnicode(static_cast<uint8_t>(byte));
    // Refuses U+0000 to U+001F and U+007F to U+009F, which a terminal may act on instead of
    // drawing.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
    uint8_t back = 0;
    // Both share the plain space with byte 0x20, and the way back can give just one byte.
    if (byte == 0x00 || byte == 0xFF) continue;  // drawn as a blank
    ASSERT_TRUE(CodePage437FromUnicode(glyph, &back)) << "byte " << byte;
    EXPECT_EQ(back, byte);
  }
  uint8_t byte = 0;
  // The no-break space gives 0xFF, although 0xFF itself is drawn as a plain space.
  EXPECT_TRUE(CodePage437FromUnicode(0x00A0, &byte));
  EXPECT_EQ(byte, 0xFF);
  EXPECT_FALSE(CodePage437FromUnicode(0x20AC, &byte));  // €
}
