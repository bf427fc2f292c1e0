// The attribute looks the terminal backend draws with.
#include "platform/terminal/terminal_style.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/terminal/headless.h"

using namespace platform;

namespace {

// One row of the table: an attribute byte, whether it is read as the monochrome adapter's, the
// colour and pair counts of the terminal, and the style that must come out.
struct StyleCase {
  uint8_t attribute;
  bool mono;
  TerminalColours colours;
  TerminalStyle expected;
};

// Expected style for a terminal with colours, given in curses numbers and not in CGA ones.
// Underline and reverse keep the struct's defaults.
TerminalStyle Colour(int fg, int bg, bool bold = false, bool blink = false, bool blank = false) {
  TerminalStyle s;
  s.foreground = static_cast<uint8_t>(fg);
  s.background = static_cast<uint8_t>(bg);
  // The pair number comes from PairOf, so the rows depend on which colours are paired and not on
  // how pairs are numbered.
  s.pair = static_cast<uint8_t>(PairOf(fg, bg));
  s.bold = bold;
  s.blink = blink;
  s.blank = blank;
  return s;
}

// Expected style where the looks carry the meaning. Foreground and background stay at their
// defaults, so the caller names the pair itself.
TerminalStyle Look(int pair, bool bold, bool blink, bool underline, bool reverse, bool blank) {
  TerminalStyle s;
  s.pair = static_cast<uint8_t>(pair);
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
  // With no colours there are no pairs to choose from, so the rows using this expect pair 0.
  const TerminalColours none{0, 0};
  const int white_on_black = PairOf(7, 0);
  // The low four bits are the foreground, the next three the background, and bit 7 is blink. In
  // 4Eh the background 4 becomes curses 1; the foreground 14 is bright 6, so 3 + 8 = 11. Eight
  // colours have no 11, so there the row expects 3 with bold. 9Eh has the same foreground on
  // background 1, curses 4, plus blink.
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
      // A terminal without colour: the colour adapter's attributes with
      // the monochrome adapter's means. The screen and its bright text,
      {0x17, false, none, Look(0, false, false, false, false, false)},
      {0x1F, false, none, Look(0, true, false, false, false, false)},
      // the bar and the field being edited (grey or bright on black),
      {0x07, false, none, Look(0, false, false, false, true, false)},
      {0x0F, false, none, Look(0, false, false, false, true, false)},
      {0x0E, false, none, Look(0, false, false, false, true, false)},
      // a marked item under the bar (its mark's colour on black),
      {0x02, false, none, Look(0, true, true, false, false, false)},
      {0x04, false, none, Look(0, true, true, true, false, false)},
      // marks and panels (any other background), the second mark red,
      {0x20, false, none, Look(0, true, false, false, false, false)},
      {0x70, false, none, Look(0, true, false, false, false, false)},
      {0x4F, false, none, Look(0, true, false, false, false, false)},
      {0x40, false, none, Look(0, true, false, true, false, false)},
      // the blink bit kept, and same on same shows nothing.
      {0x97, false, none, Look(0, false, true, false, false, false)},
      {0x11, false, none, Look(0, false, false, false, false, true)},
      {0x00, false, none, Look(0, false, false, false, false, true)},
  };
  for (const StyleCase& c : cases) {
    const TerminalStyle got = StyleOfAttribute(c.attribute, c.mono, c.colours);
    char label[64];
    std::snprintf(label, sizeof label, "attribute %02Xh %s, %d colours", c.attribute,
                  c.mono ? "mono" : "colour", c.colours.colour_count);
    // The foreground given in a blank row is only a filler and is not compared. On eight colours
    // 7Fh belongs here too: its foreground 15 comes down to 7, the same as its background.
    if (c.expected.blank) {
      // What matters for a blank is the background it leaves.
      EXPECT_TRUE(got.blank) << label;
      EXPECT_EQ(got.background, c.expected.background) << label;
      continue;
    }
    // The pair stands for both colours here; foreground and background are not compared on their
    // own.
    EXPECT_EQ(got.pair, c.expected.pair) << label;
    EXPECT_EQ(got.bold, c.expected.bold) << label;
    EXPECT_EQ(got.blink, c.expected.blink) << label;
    EXPECT_EQ(got.underline, c.expected.underline) << label;
    EXPECT_EQ(got.reverse, c.expected.reverse) << label;
    EXPECT_EQ(got.blank, c.expected.blank) << label;
  }
}

// Goes through the whole attribute range instead of chosen rows, checking limits and not exact
// looks.
TEST(TerminalStyle, EveryColourPairFitsWhatTheTerminalHas) {
  HeadlessStart();
  for (const TerminalColours colours :
       {TerminalColours{8, 64}, TerminalColours{16, 129}, TerminalColours{256, 65536}}) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int attribute = 0; attribute < 256; ++attribute) {
      const TerminalStyle s = StyleOfAttribute(static_cast<uint8_t>(attribute), false, colours);
      // Curses keeps pair 0 for the terminal's default colours, so no attribute may land on it.
      EXPECT_GT(s.pair, 0) << attribute;
      // With 129 pairs the numbers 1 to 128 remain, exactly 16 foregrounds times 8 backgrounds.
      // With 64 only 1 to 63 remain, one fewer than 8 times 8.
      EXPECT_LT(s.pair, colours.pair_count)
          << "attribute " << attribute << " with " << colours.colour_count << " colours";
      // Attribute 0Fh has foreground 15, which passes for 16 colours but must be brought down to 7
      // or less for eight.
      EXPECT_LT(s.foreground, colours.colour_count) << attribute;
    }
  }
}
