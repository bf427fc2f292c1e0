// The bytes that bring a terminal from what it shows to the screen wanted:
// only the cells that differ, with the cheapest cursor moves and attribute
// changes the terminal's terminfo capabilities allow (erasing runs of
// blanks where it can). Pure apart from terminfo's parameter expansion
// (tiparm), so the bytes are testable without a terminal; the terminal
// backend fills the capabilities and writes what it returns.
#pragma once
#include <cstdint>
#include <string>

#include "platform/terminal/terminal_style.h"

namespace platform {

// A terminal's capabilities as terminfo gives them; an empty string is one
// the terminal lacks. cup is required.
struct PainterCapabilities {
  std::string cup, hpa, vpa;                                   // absolute moves
  std::string cuf, cuf1, cub, cub1, cud, cud1, cuu, cuu1, cr;  // relative moves
  std::string ech;     // erase n characters from the cursor, which stays
  std::string el, ed;  // erase to the end of the line, of the screen
  std::string clear;   // clear the screen, cursor home
  std::string sgr0, op, setaf, setab, bold, blink, smul, rev;
  std::string smam, rmam;  // automatic margins on and off
  // setaf and setab number colours as ANSI does (1 red, 4 blue); true: they
  // are the older setf and setb, where 1 is blue and 4 red.
  bool bgr_colours = false;
  bool auto_margins = false;       // am: writing the last column wraps
  bool newline_glitch = false;     // xenl: it wraps only at the next character
  bool back_colour_erase = false;  // bce: erased cells take the background colour
  bool move_in_standout = false;   // msgr: moves are safe with attributes on
  int no_colour_video = 0;         // ncv: attributes not shown with colours
  // cud1 is a line feed that the tty turns into CR LF (ONLCR): it cannot
  // be used to go straight down.
  bool newline_adds_return = true;
  // Sends a capability (with its delays); null: appended without them.
  void (*put)(std::string* out, const char* capability) = nullptr;
};

// What one cell shows: its glyph and its look.
struct PaintCell {
  char32_t glyph = U' ';
  TerminalStyle style;
};

// The attributes and colours a character is written in.
struct PainterPen {
  int foreground = -1;  // -1: the terminal's own colour
  int background = -1;
  bool bold = false, blink = false, underline = false, reverse = false;
  bool operator==(const PainterPen&) const = default;
  bool HasAttributes() const { return bold || blink || underline || reverse; }
  bool HasColours() const { return foreground >= 0 || background >= 0; }
};

// What the terminal shows now, as far as the painter knows.
struct ScreenPainter {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  PainterCapabilities caps;
  bool colours = false;  // the styles carry colour pairs
  // The terminal's size: erasing to the end of a line or of the screen is
  // only used when that end is the end of the PC's screen too.
  int terminal_rows = kRows;
  int terminal_columns = kColumns;

  bool screen_known = false;  // false: the next Paint clears first
  PaintCell shown[kRows * kColumns];
  // The pen: the attributes the next character gets, when known (its
  // colours with it).
  bool pen_known = false;
  PainterPen pen;
  // The cursor; unknown after the last column is written, or before the
  // first move.
  bool cursor_known = false;
  int cursor_row = 0, cursor_column = 0;
};

// Starts with nothing known: the first Paint clears the screen.
void PainterInit(ScreenPainter* painter, const PainterCapabilities& caps, bool colours);

// The terminal's contents, cursor and pen are no longer known (a resize,
// a return from a stop, another program's output): the next Paint clears
// and draws every cell.
void PainterForget(ScreenPainter* painter);

// Appends what makes the terminal show `wanted` (kRows * kColumns cells,
// row by row).
void PainterPaint(ScreenPainter* painter, const PaintCell* wanted, std::string* out);

// Appends the cheapest move of the cursor to (row, column).
void PainterMoveCursor(ScreenPainter* painter, int row, int column, std::string* out);

// Appends what turns every attribute and colour off (nothing if none is on).
void PainterPlainPen(ScreenPainter* painter, std::string* out);

// Appends a clear of the whole screen in plain attributes, cursor home;
// the painter then knows every cell as a plain blank.
void PainterClear(ScreenPainter* painter, std::string* out);

// Appends lines of plain text from the top-left corner (after a clear):
// what the terminal shows is then not known.
void PainterShowText(ScreenPainter* painter, const char* text, int width, int height,
                     std::string* out);

}  // namespace platform
