// The painter's bytes: what one change costs, and that a terminal obeying
// them shows exactly the screen wanted, whatever capabilities it has.
#include "platform/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kRows = ScreenPainter::kRows;
constexpr int kColumns = ScreenPainter::kColumns;
constexpr int kCells = kRows * kColumns;

// An xterm-256color-like terminal.
PainterCapabilities Xterm() {
  PainterCapabilities caps;
  caps.cup = "\x1b[%i%p1%d;%p2%dH";
  caps.hpa = "\x1b[%i%p1%dG";
  caps.vpa = "\x1b[%i%p1%dd";
  caps.cuf = "\x1b[%p1%dC";
  caps.cuf1 = "\x1b[C";
  caps.cub = "\x1b[%p1%dD";
  caps.cub1 = "\b";
  caps.cud = "\x1b[%p1%dB";
  caps.cud1 = "\n";
  caps.cuu = "\x1b[%p1%dA";
  caps.cuu1 = "\x1b[A";
  caps.cr = "\r";
  caps.ech = "\x1b[%p1%dX";
  caps.el = "\x1b[K";
  caps.ed = "\x1b[J";
  caps.clear = "\x1b[H\x1b[2J";
  caps.sgr0 = "\x1b(B\x1b[m";
  caps.op = "\x1b[39;49m";
  caps.setaf = "\x1b[3%p1%dm";
  caps.setab = "\x1b[4%p1%dm";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.smul = "\x1b[4m";
  caps.rev = "\x1b[7m";
  caps.smam = "\x1b[?7h";
  caps.rmam = "\x1b[?7l";
  caps.auto_margins = true;
  caps.newline_glitch = true;
  caps.back_colour_erase = true;
  caps.move_in_standout = true;
  caps.newline_adds_return = false;
  return caps;
}

PaintCell Cell(char32_t glyph, int foreground = 7, int background = 0) {
  PaintCell cell;
  cell.glyph = glyph;
  cell.style.foreground = static_cast<uint8_t>(foreground);
  cell.style.background = static_cast<uint8_t>(background);
  cell.style.pair = static_cast<uint8_t>(PairOf(foreground, background));
  return cell;
}

struct Screen {
  std::vector<PaintCell> cells = std::vector<PaintCell>(kCells, Cell(U' '));
  PaintCell& At(int row, int column) { return cells[row * kColumns + column]; }
  void Write(int row, int column, const std::u32string& text, int fg = 7, int bg = 0) {
    for (size_t i = 0; i < text.size(); ++i)
      At(row, column + static_cast<int>(i)) = Cell(text[i], fg, bg);
  }
};

// A painter that has drawn `screen` already; returns what the next paint
// of `next` sends.
std::string Change(const PainterCapabilities& caps, Screen screen, Screen next,
                   int terminal_columns = kColumns) {
  auto painter = std::make_unique<ScreenPainter>();
  PainterInit(painter.get(), caps, true);
  painter->terminal_columns = terminal_columns;
  std::string ignored;
  PainterPaint(painter.get(), screen.cells.data(), &ignored);
  PainterPlainPen(painter.get(), &ignored);
  std::string out;
  PainterPaint(painter.get(), next.cells.data(), &out);
  PainterPlainPen(painter.get(), &out);
  return out;
}

TEST(ScreenPainter, SendsOnlyWhatChangedWithTheCheapestMovesAndColours) {
  Screen before;
  before.Write(4, 2, U"WORK0000.TXT", 7, 4);
  before.Write(5, 2, U"WORK0001.TXT", 7, 0);
  // The same screen again costs nothing, nor does a cell written with what
  // it had.
  EXPECT_EQ(Change(Xterm(), before, before), "");
  // The highlight moves down a row: only the colours that differ are set,
  // in one sequence, and the next row is reached by a line feed and a
  // column.
  Screen after;
  after.Write(4, 2, U"WORK0000.TXT", 7, 0);
  after.Write(5, 2, U"WORK0001.TXT", 7, 4);
  EXPECT_EQ(Change(Xterm(), before, after),
            "\x1b[5;3H\x1b[37;40mWORK0000.TXT\n\x1b[3G\x1b[44mWORK0001.TXT\x1b(B\x1b[m");
  // A tty that turns a line feed into CR LF: no line feed as a move.
  PainterCapabilities onlcr = Xterm();
  onlcr.newline_adds_return = true;
  EXPECT_EQ(Change(onlcr, before, after).find('\n'), std::string::npos);
  // Two cells apart on one row: the cell between is written again rather
  // than a move, since it is cheaper and already in the pen.
  Screen gap = before;
  gap.Write(4, 2, U"X", 7, 4);
  gap.Write(4, 4, U"Y", 7, 4);
  EXPECT_EQ(Change(Xterm(), before, gap), "\x1b[5;3H\x1b[37;44mXOY\x1b(B\x1b[m");
}

TEST(ScreenPainter, ErasesRunsOfBlanksOnlyWhereTheTerminalErasesToTheirColour) {
  Screen before;
  before.Write(10, 2, U"Garcia, Elena", 7, 4);
  before.Write(10, 15, std::u32string(27, U' '), 7, 4);
  before.Write(10, 42, U"GARCIAE", 7, 4);
  Screen after;
  after.Write(10, 2, std::u32string(13, U' '), 7, 4);
  after.Write(10, 15, std::u32string(27, U' '), 7, 4);  // already right: erased with the others
  after.Write(10, 42, std::u32string(7, U' '), 7, 4);
  EXPECT_EQ(Change(Xterm(), before, after), "\x1b[3G\x1b[37;44m\x1b[47X\x1b(B\x1b[m");
  // Without back-colour erase an erase would leave the terminal's own
  // background: the blanks are written.
  PainterCapabilities no_bce = Xterm();
  no_bce.back_colour_erase = false;
  const std::string written = Change(no_bce, before, after);
  EXPECT_EQ(written.find('X'), std::string::npos) << written;
  EXPECT_NE(written.find(std::string(13, ' ')), std::string::npos) << written;
  // To the end of the line, where that is the end of the screen's row too:
  // on a wider terminal the cells beyond are left as they are.
  Screen tail = before;
  tail.Write(3, 60, std::u32string(20, U' '), 7, 4);
  EXPECT_EQ(Change(Xterm(), before, tail), "\x1b[4;61H\x1b[37;44m\x1b[K\x1b(B\x1b[m");
  EXPECT_EQ(Change(Xterm(), before, tail, 100), "\x1b[4;61H\x1b[37;44m\x1b[20X\x1b(B\x1b[m");
  // A blank that shows an attribute (underline here) is never erased.
  Screen underlined = after;
  for (int c = 2; c < 49; ++c) underlined.At(10, c).style.underline = true;
  EXPECT_EQ(Change(Xterm(), before, underlined).find('X'), std::string::npos);
}

TEST(ScreenPainter, TheLastColumnAndTheCornerAreWrittenSafely) {
  Screen before;
  Screen after;
  after.Write(3, 79, U"A");
  after.Write(4, 0, U"B");
  // After the last column the cursor's place depends on the terminal: the
  // next move is absolute.
  EXPECT_EQ(Change(Xterm(), before, after), "\x1b[4;80H\x1b[37;40mA\x1b[5;1HB\x1b(B\x1b[m");
  // The bottom-right cell, on a terminal that would scroll on it, is
  // written with the margins off; without a way to turn them off it is
  // left alone rather than scroll the screen.
  Screen corner;
  corner.Write(24, 79, U"Z");
  PainterCapabilities wraps = Xterm();
  wraps.newline_glitch = false;
  EXPECT_EQ(Change(wraps, before, corner), "\x1b[25;80H\x1b[37;40m\x1b[?7lZ\x1b[?7h\x1b(B\x1b[m");
  wraps.rmam.clear();
  EXPECT_EQ(Change(wraps, before, corner), "");
}

TEST(ScreenPainter, NoCellEverSendsAControlCharacter) {
  Screen before;
  Screen after;
  after.Write(0, 0, U"\x1b[2J\x9b");
  EXPECT_EQ(Change(Xterm(), before, after), "\x1b[37;40m?[2J?\x1b(B\x1b[m");
}

TEST(ScreenPainter, AttributesTheTerminalCannotShowWithColoursAreLeftOut) {
  // The Linux console: no underline with colours (ncv 18), as ncurses does.
  PainterCapabilities console = Xterm();
  console.no_colour_video = 18;
  Screen before;
  Screen after = before;
  after.Write(0, 0, U"u");
  after.At(0, 0).style.underline = true;
  EXPECT_EQ(Change(console, before, after), "\x1b[37;40mu\x1b(B\x1b[m");
  EXPECT_EQ(Change(Xterm(), before, after), "\x1b[4;37;40mu\x1b(B\x1b[m");
}

// A terminal that obeys the sequences of Xterm() (and the subsets below):
// what it shows after a paint must be what was wanted.
struct Emulator {
  struct Shown {
    char32_t glyph = U' ';
    int fg = -1, bg = -1;
    bool bold = false, blink = false, underline = false, reverse = false;
  };
  std::vector<Shown> cells = std::vector<Shown>(kCells);
  Shown pen;
  int row = 0, column = 0;
  bool wrap_pending = false;
  bool back_colour_erase = true;
  bool newline_adds_return = false;  // the tty's ONLCR
  std::string error;

  void Put(char32_t glyph) {
    if (wrap_pending) {
      column = 0;
      if (row < kRows - 1) ++row;  // the tests never scroll
      wrap_pending = false;
    }
    Shown cell = pen;
    cell.glyph = glyph;
    cells[row * kColumns + column] = cell;
    if (column == kColumns - 1) {
      wrap_pending = true;
    } else {
      ++column;
    }
  }
  void Erase(int from, int to) {
    Shown blank;
    if (back_colour_erase) {
      blank.fg = pen.fg;
      blank.bg = pen.bg;
    }
    for (int i = from; i < to; ++i) cells[i] = blank;
  }
  void Sgr(const std::vector<int>& parameters) {
    for (int p : parameters) {
      if (p == 0)
        pen = Shown{};
      else if (p == 1)
        pen.bold = true;
      else if (p == 4)
        pen.underline = true;
      else if (p == 5)
        pen.blink = true;
      else if (p == 7)
        pen.reverse = true;
      else if (p >= 30 && p <= 37)
        pen.fg = p - 30;
      else if (p == 39)
        pen.fg = -1;
      else if (p >= 40 && p <= 47)
        pen.bg = p - 40;
      else if (p == 49)
        pen.bg = -1;
      else
        error += "SGR " + std::to_string(p) + "; ";
    }
  }
  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '(') {
        i += 3;
      } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        bool private_mode = false;
        if (bytes[i] == '?') {
          private_mode = true;
          ++i;
        }
        std::vector<int> p;
        int value = -1;
        while (i < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
          if (bytes[i] == ';') {
            p.push_back(value < 0 ? 0 : value);
            value = -1;
          } else {
            value = (value < 0 ? 0 : value * 10) + (bytes[i] - '0');
          }
          ++i;
        }
        p.push_back(value);
        const char final_byte = bytes[i++];
        auto arg = [&](size_t n, int otherwise) {
          return n < p.size() && p[n] >= 0 ? p[n] : otherwise;
        };
        if (private_mode) continue;  // margins: the tests never rely on them
        if (final_byte != 'm' && final_byte != 'X') wrap_pending = false;
        switch (final_byte) {
          case 'H':
            row = arg(0, 1) - 1;
            column = arg(1, 1) - 1;
            break;
          case 'G':
            column = arg(0, 1) - 1;
            break;
          case 'd':
            row = arg(0, 1) - 1;
            break;
          case 'C':
            column += arg(0, 1);
            break;
          case 'D':
            column -= arg(0, 1);
            break;
          case 'A':
            row -= arg(0, 1);
            break;
          case 'B':
            row += arg(0, 1);
            break;
          case 'J':
            Erase(arg(0, 0) == 2 ? 0 : row * kColumns + column, kCells);
            break;
          case 'K':
            Erase(row * kColumns + column, (row + 1) * kColumns);
            break;
          case 'X':
            Erase(row * kColumns + column, row * kColumns + std::min(column + arg(0, 1), kColumns));
            break;
          case 'm': {
            std::vector<int> q;
            for (int v : p) q.push_back(v < 0 ? 0 : v);
            Sgr(q);
            break;
          }
          default:
            error += std::string("CSI ") + final_byte + "; ";
        }
        if (row < 0 || row >= kRows || column < 0 || column >= kColumns) error += "off screen; ";
      } else if (c == '\n') {
        ++row;
        if (newline_adds_return) column = 0;
        wrap_pending = false;
      } else if (c == '\r') {
        column = 0;
        wrap_pending = false;
      } else if (c == '\b') {
        if (column > 0) --column;
        wrap_pending = false;
      } else if (c < 0x20 || c == 0x7f) {
        error += "control " + std::to_string(c) + "; ";
        ++i;
        continue;
      } else {
        // UTF-8
        char32_t glyph = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) glyph = c & (0x3F >> extra);
        for (int k = 0; k < extra; ++k) glyph = (glyph << 6) | (bytes[i + 1 + k] & 0x3F);
        i += extra;
        Put(glyph);
      }
      if (c != 0x1b) ++i;
    }
  }
};

// How a wanted cell must show on the emulator (in the terminal's own
// colours on one without colour).
bool Shows(const Emulator::Shown& got, const PaintCell& want, bool colours) {
  return got.glyph == want.glyph && got.fg == (colours ? want.style.foreground : -1) &&
         got.bg == (colours ? want.style.background : -1) && got.bold == want.style.bold &&
         got.blink == want.style.blink && got.underline == want.style.underline &&
         got.reverse == want.style.reverse;
}

TEST(ScreenPainter, ATerminalObeyingTheBytesShowsEveryScreenWanted) {
  // Terminals with fewer ways to move and erase take other paths.
  std::vector<PainterCapabilities> terminals = {Xterm()};
  PainterCapabilities plain = Xterm();
  plain.hpa.clear();
  plain.vpa.clear();
  plain.ech.clear();
  plain.cuf.clear();
  plain.cud.clear();
  plain.el.clear();
  plain.ed.clear();
  terminals.push_back(plain);
  PainterCapabilities onlcr = Xterm();
  onlcr.newline_adds_return = true;
  onlcr.back_colour_erase = false;
  terminals.push_back(onlcr);
  // A vt100: no colour (the styles then carry none), no erase of
  // characters, no absolute moves along a line or column.
  PainterCapabilities vt100 = plain;
  vt100.setaf.clear();
  vt100.setab.clear();
  vt100.op.clear();
  vt100.sgr0 = "\x1b[m";
  vt100.back_colour_erase = false;
  terminals.push_back(vt100);
  std::srand(7);
  for (size_t t = 0; t < terminals.size(); ++t) {
    const bool colours = t != 3;
    auto painter = std::make_unique<ScreenPainter>();
    PainterInit(painter.get(), terminals[t], colours);
    Emulator terminal;
    terminal.back_colour_erase = terminals[t].back_colour_erase;
    terminal.newline_adds_return = terminals[t].newline_adds_return;
    Screen screen;
    for (int round = 0; round < 60; ++round) {
      // Changes of every kind: words, runs of blanks, colours, attributes,
      // the edges of the screen.
      const int changes = 1 + std::rand() % 12;
      for (int n = 0; n < changes; ++n) {
        const int row = std::rand() % kRows;
        const int column = std::rand() % kColumns;
        const int length = 1 + std::rand() % 30;
        const int fg = std::rand() % 8;
        const int bg = std::rand() % 3 == 0 ? 4 : 0;
        const bool blanks = std::rand() % 3 == 0;
        for (int k = 0; k < length && column + k < kColumns; ++k) {
          const char32_t glyph = blanks                 ? U' '
                                 : std::rand() % 4 == 0 ? U'─'
                                                        : U'a' + std::rand() % 26;
          PaintCell cell = Cell(glyph, fg, bg);
          if (!colours) cell.style.pair = 0;
          cell.style.bold = std::rand() % 7 == 0;
          cell.style.reverse = std::rand() % 9 == 0;
          screen.At(row, column + k) = cell;
        }
      }
      std::string out;
      PainterPaint(painter.get(), screen.cells.data(), &out);
      if (round % 5 == 0)
        PainterMoveCursor(painter.get(), std::rand() % kRows, std::rand() % kColumns, &out);
      PainterPlainPen(painter.get(), &out);
      terminal.Feed(out);
      ASSERT_EQ(terminal.error, "") << "terminal " << t << ", round " << round;
      int wrong = 0;
      for (int i = 0; i < kCells; ++i)
        wrong += Shows(terminal.cells[i], screen.cells[i], colours) ? 0 : 1;
      ASSERT_EQ(wrong, 0) << "terminal " << t << ", round " << round;
      EXPECT_TRUE(terminal.pen.fg == -1 && terminal.pen.bg == -1 && !terminal.pen.bold &&
                  !terminal.pen.reverse)
          << "the pen is left plain";
      if (painter->cursor_known) {
        ASSERT_EQ(terminal.row, painter->cursor_row) << "terminal " << t << ", round " << round;
        ASSERT_EQ(terminal.column, painter->cursor_column);
      }
    }
  }
}

}  // namespace
