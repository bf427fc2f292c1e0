// How one attribute byte of the cell memory looks on a terminal: which
// curses colour pair and which video attributes (bold, blink, underline,
// reverse). Pure, so it is testable without a terminal; the terminal
// backend's painter turns the result into terminfo sequences.
#pragma once
#include <cstdint>

namespace platform {

// Curses colour numbers (ANSI order: 1 is red, 4 is blue); 8-15 are the
// bright twins on terminals with 16 colours or more.
constexpr int kCursesBlack = 0;
constexpr int kCursesWhite = 7;

// Kept small: the terminal backend holds two screens of them.
struct TerminalStyle {
  uint8_t pair = 0;  // colour pair number (at most 129); 0: the terminal's own colours
  uint8_t foreground = kCursesWhite;  // 0-15
  uint8_t background = kCursesBlack;  // 0-7
  bool bold = false;                  // bright foreground shown as bold
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool blank = false;  // the character does not show: draw a space
};

// What the terminal offers: its number of colours and colour pairs
// (0 without colour).
struct TerminalColours {
  int colour_count = 0;
  int pair_count = 0;
};

// Colour pairs are used when the terminal has 8 colours and 64 pairs;
// bright foregrounds are colours 8-15 when it has 16 colours and more than
// 128 pairs, otherwise they are bold.
bool UsesColourPairs(TerminalColours colours);
bool UsesBrightColours(TerminalColours colours);

// mono is video mode 7, where the attribute byte selects normal, reverse,
// bright, underline, blink or invisible rather than colours.
TerminalStyle StyleOfAttribute(uint8_t attribute, bool mono, TerminalColours colours);

// The curses colour of a CGA colour number (0-7): CGA has blue in bit 0
// and red in bit 2, curses the other way round (CGA 6, brown, is curses 3).
int CursesColourOfCga(int cga_colour);

// The pair number for a curses foreground (0-15) and background (0-7):
// 1 to 128. The backend defines every pair it may use at start-up.
int PairOf(int foreground, int background);

}  // namespace platform
