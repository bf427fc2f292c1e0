// The code page 437 glyphs and the attribute looks the terminal backend
// draws with.
#include "platform/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/terminal/code_page_437.h"
#include "platform/terminal/headless.h"

using namespace platform;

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
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
    uint8_t back = 0;
    if (byte == 0x00 || byte == 0xFF) continue;  // drawn as a blank
    ASSERT_TRUE(CodePage437FromUnicode(glyph, &back)) << "byte " << byte;
    EXPECT_EQ(back, byte);
  }
  uint8_t byte = 0;
  EXPECT_TRUE(CodePage437FromUnicode(0x00A0, &byte));
  EXPECT_EQ(byte, 0xFF);
  EXPECT_FALSE(CodePage437FromUnicode(0x20AC, &byte));  // €
}

namespace {

struct StyleCase {
  uint8_t attribute;
  bool mono;
  TerminalColours colours;
  TerminalStyle expected;
};

TerminalStyle Colour(int fg, int bg, bool bold = false, bool blink = false, bool blank = false) {
  TerminalStyle s;
  s.foreground = fg;
  s.background = bg;
  s.pair = PairOf(fg, bg);
  s.bold = bold;
  s.blink = blink;
  s.blank = blank;
  return s;
}

TerminalStyle Look(int pair, bool bold, bool blink, bool underline, bool reverse, bool blank) {
  TerminalStyle s;
  s.pair = pair;
  s.bold = bold;
  s.blink = blink;
  s.underline = underline;
  s.reverse = reverse;
  s.blank = blank;
  return s;
}

}  // namespace

TEST(TerminalStyle, AttributesOnColourMonoAndPlainTerminals) {
  HeadlessStart();
  const TerminalColours xterm256{256, 65536};
  const TerminalColours xterm8{8, 64};
  const TerminalColours none{0, 0};
  const int white_on_black = PairOf(7, 0);
  const std::vector<StyleCase> cases = {
      // CGA 1 blue is curses 4, CGA 4 red is curses 1, CGA 6 brown is 3.
      {0x17, false, xterm256, Colour(7, 4)},
      {0x1F, false, xterm256, Colour(15, 4)},
      {0x1F, false, xterm8, Colour(7, 4, true)},
      {0x4E, false, xterm256, Colour(11, 1)},
      {0x4E, false, xterm8, Colour(3, 1, true)},
      {0x06, false, xterm256, Colour(3, 0)},
      {0x71, false, xterm256, Colour(4, 7)},
      {0x9E, false, xterm256, Colour(11, 4, false, true)},
      {0x08, false, xterm256, Colour(8, 0)},
      {0x08, false, xterm8, Colour(0, 0, true)},
      {0x77, false, xterm8, Colour(0, 7, false, false, true)},
      {0x7F, false, xterm8, Colour(0, 7, false, false, true)},
      {0x11, false, xterm256, Colour(7, 4, false, false, true)},
      // Monochrome (mode 7).
      {0x07, true, xterm256, Look(white_on_black, false, false, false, false, false)},
      {0x70, true, xterm256, Look(white_on_black, false, false, false, true, false)},
      {0x0F, true, xterm256, Look(white_on_black, true, false, false, false, false)},
      {0x01, true, xterm256, Look(white_on_black, false, false, true, false, false)},
      {0x09, true, xterm256, Look(white_on_black, true, false, true, false, false)},
      {0x87, true, xterm256, Look(white_on_black, false, true, false, false, false)},
      {0xF0, true, xterm256, Look(white_on_black, false, true, false, true, false)},
      {0x00, true, xterm256, Look(white_on_black, false, false, false, false, true)},
      {0x88, true, xterm256, Look(white_on_black, false, false, false, false, true)},
      {0x07, true, none, Look(0, false, false, false, false, false)},
      // A terminal without colour.
      {0x17, false, none, Look(0, false, false, false, true, false)},
      {0x0F, false, none, Look(0, true, false, false, false, false)},
  };
  for (const StyleCase& c : cases) {
    const TerminalStyle got = StyleOfAttribute(c.attribute, c.mono, c.colours);
    char label[64];
    std::snprintf(label, sizeof label, "attribute %02Xh %s, %d colours", c.attribute,
                  c.mono ? "mono" : "colour", c.colours.colour_count);
    if (c.expected.blank) {
      // What matters for a blank is the background it leaves.
      EXPECT_TRUE(got.blank) << label;
      EXPECT_EQ(got.background, c.expected.background) << label;
      continue;
    }
    EXPECT_EQ(got.pair, c.expected.pair) << label;
    EXPECT_EQ(got.bold, c.expected.bold) << label;
    EXPECT_EQ(got.blink, c.expected.blink) << label;
    EXPECT_EQ(got.underline, c.expected.underline) << label;
    EXPECT_EQ(got.reverse, c.expected.reverse) << label;
    EXPECT_EQ(got.blank, c.expected.blank) << label;
  }
}

TEST(TerminalStyle, EveryColourPairFitsWhatTheTerminalHas) {
  HeadlessStart();
  for (const TerminalColours colours :
       {TerminalColours{8, 64}, TerminalColours{16, 129}, TerminalColours{256, 65536}}) {
    for (int attribute = 0; attribute < 256; ++attribute) {
      const TerminalStyle s = StyleOfAttribute(static_cast<uint8_t>(attribute), false, colours);
      EXPECT_GT(s.pair, 0) << attribute;
      EXPECT_LT(s.pair, colours.pair_count)
          << "attribute " << attribute << " with " << colours.colour_count << " colours";
      EXPECT_LT(s.foreground, colours.colour_count) << attribute;
    }
  }
}
