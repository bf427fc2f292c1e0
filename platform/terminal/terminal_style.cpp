#include "platform/terminal/terminal_style.h"

namespace platform {

int CursesColourOfCga(int cga_colour) {
  const int c = cga_colour & 7;
  return (c & 2) | (c & 1) << 2 | (c & 4) >> 2;
}

int PairOf(int foreground, int background) { return 1 + foreground * 8 + background; }

bool UsesColourPairs(TerminalColours colours) {
  return colours.colour_count >= 8 && colours.pair_count >= 64;
}

bool UsesBrightColours(TerminalColours colours) {
  return colours.colour_count >= 16 && colours.pair_count > 128;
}

namespace {

// The monochrome adapter: the bits select a look rather than colours.
TerminalStyle MonoStyle(uint8_t attribute, TerminalColours colours) {
  TerminalStyle style;
  if (UsesColourPairs(colours))
    style.pair = static_cast<uint8_t>(PairOf(kCursesWhite, kCursesBlack));
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (foreground == 0 && background == 0) {
    style.blank = true;  // 00h, 08h, 80h, 88h show nothing
    return style;
  }
  style.blink = (attribute & 0x80) != 0;
  if (background == 7 && foreground == 0) {
    style.reverse = true;  // 70h: dark on light; the intensity bit does not show
    return style;
  }
  style.bold = (attribute & 0x08) != 0;
  style.underline = foreground == 1 && background == 0;
  return style;
}

// The colour adapter on a terminal without colours: each attribute is
// drawn with the means of the monochrome adapter, as the monochrome
// attribute that plays its part on the programs' screens, so that a mark,
// the highlight bar and a marked item under the bar stay apart (a plain
// "coloured background as reverse" made them all one).
//   blue background, the screen's (17h, 1Fh)  normal, bright as bold
//   black background, grey or bright text: the bar, the field being edited
//     (07h, 0Fh, 0Eh)                         reverse (70h)
//   black background, coloured text: a marked item under the bar, its
//     mark's colour showing (02h, 04h)        bold blink, red also
//                                             underlined (8Fh, 89h)
//   any other background: marks and panels (20h, 70h, 30h, 4Fh)
//                                             bold (0Fh); black on red, the
//                                             second mark (40h), also
//                                             underlined (09h)
// Same colour on same colour shows nothing, as with colours.
uint8_t MonoAttributeOfColour(uint8_t attribute) {
  constexpr int kBlack = 0, kBlue = 1, kRed = 4, kLightGrey = 7;
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = (attribute & 0x08) != 0;
  const uint8_t blink = attribute & 0x80;
  if (foreground == background) return 0x00;
  uint8_t look = 0x0F;
  if (background == kBlue)
    look = bright ? 0x0F : 0x07;
  else if (background == kBlack && (foreground == kLightGrey || bright))
    look = 0x70;
  else if (background == kBlack)
    look = foreground == kRed ? 0x89 : 0x8F;
  else if (background == kRed && foreground == kBlack)
    look = 0x09;
  return static_cast<uint8_t>(look | blink);
}

}  // namespace

TerminalStyle StyleOfAttribute(uint8_t attribute, bool mono, TerminalColours colours) {
  if (mono) return MonoStyle(attribute, colours);
  if (!UsesColourPairs(colours)) return MonoStyle(MonoAttributeOfColour(attribute), colours);
  TerminalStyle style;
  style.blink = (attribute & 0x80) != 0;
  const bool bright = (attribute & 0x08) != 0;
  int foreground = CursesColourOfCga(attribute & 0x07);
  const int background = CursesColourOfCga((attribute >> 4) & 0x07);
  if (bright && UsesBrightColours(colours))
    foreground += 8;
  else
    style.bold = bright;
  // Same colour on same colour cannot be seen: a blank in the background
  // colour. (Bold black on black stays: terminals show it dark grey.) This
  // also leaves white on white, pair 64, unused, so 64 pairs are enough.
  if (foreground == background && (!style.bold || foreground == kCursesWhite)) {
    style.blank = true;
    style.bold = false;
    foreground = background == kCursesWhite ? kCursesBlack : kCursesWhite;
  }
  style.foreground = static_cast<uint8_t>(foreground);
  style.background = static_cast<uint8_t>(background);
  style.pair = static_cast<uint8_t>(PairOf(foreground, background));
  return style;
}

}  // namespace platform
