#include "platform/terminal/screen_painter.h"

#include <cstring>
#include <vector>

// terminfo's parameter expansion; its capability macros would clash with
// ordinary names, and only the call is used.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

#include "platform/pc/utf8.h"

namespace platform {
namespace {

constexpr int kCells = ScreenPainter::kRows * ScreenPainter::kColumns;
// A cell whose contents are not known: no wanted cell has this glyph.
constexpr char32_t kUnknownGlyph = 0;
// Runs of repeated one-character moves (cub1, cud1...) longer than this are
// not tried; the parameterised move is shorter by then.
constexpr int kMaxRepeatedMoves = 4;

// The bytes a capability costs, its delays ($<...>) left out.
std::string WithoutDelays(const char* capability) {
  std::string result;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    result += *p;
  }
  return result;
}

size_t Cost(const std::string& sequence) { return WithoutDelays(sequence.c_str()).size(); }

std::string Expand(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  const char* expanded = tiparm(capability.c_str(), a, b);
  return expanded != nullptr ? expanded : std::string();
}

void Put(const ScreenPainter& painter, const std::string& sequence, std::string* out) {
  if (sequence.empty()) return;
  if (painter.caps.put != nullptr) {
    painter.caps.put(out, sequence.c_str());
  } else {
    *out += WithoutDelays(sequence.c_str());
  }
}

// ESC [ digits and semicolons m: one select-graphic-rendition sequence,
// whose parameters may be joined with those of the next one.
bool IsPlainSgr(const std::string& sequence) {
  if (sequence.size() < 3 || sequence[0] != '\x1b' || sequence[1] != '[' || sequence.back() != 'm')
    return false;
  for (size_t i = 2; i + 1 < sequence.size(); ++i) {
    const char c = sequence[i];
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  return true;
}

// Sends the pieces, each run of plain SGR sequences as one: ESC[1m ESC[37m
// ESC[44m is ESC[1;37;44m.
void PutJoined(const ScreenPainter& painter, const std::vector<std::string>& pieces,
               std::string* out) {
  std::string joined;
  for (const std::string& piece : pieces) {
    if (IsPlainSgr(piece)) {
      std::string parameters = piece.substr(2, piece.size() - 3);
      if (parameters.empty()) parameters = "0";
      joined += joined.empty() ? "\x1b[" + parameters : ";" + parameters;
      continue;
    }
    if (!joined.empty()) {
      Put(painter, joined + "m", out);
      joined.clear();
    }
    Put(painter, piece, out);
  }
  if (!joined.empty()) Put(painter, joined + "m", out);
}

bool SameLook(const PaintCell& a, const PaintCell& b) {
  return a.glyph == b.glyph && a.style.pair == b.style.pair &&
         a.style.foreground == b.style.foreground && a.style.background == b.style.background &&
         a.style.bold == b.style.bold && a.style.blink == b.style.blink &&
         a.style.underline == b.style.underline && a.style.reverse == b.style.reverse;
}

// The pen a style draws with. Attributes the terminal cannot show with
// colours (ncv) are left out, reverse then swapping the colours, as
// ncurses does.
PainterPen PenOf(const ScreenPainter& painter, const TerminalStyle& style) {
  PainterPen pen;
  // Without sgr0 an attribute once on could not be turned off: none is used.
  const bool attributes = !painter.caps.sgr0.empty();
  pen.bold = attributes && style.bold;
  pen.blink = attributes && style.blink;
  pen.underline = attributes && style.underline;
  pen.reverse = attributes && style.reverse;
  if (painter.colours && style.pair != 0) {
    pen.foreground = style.foreground;
    pen.background = style.background;
    const int ncv = painter.caps.no_colour_video;
    if ((ncv & 2) != 0) pen.underline = false;
    if ((ncv & 8) != 0) pen.blink = false;
    if ((ncv & 32) != 0) pen.bold = false;
    if ((ncv & 4) != 0 && pen.reverse) {
      pen.reverse = false;
      std::swap(pen.foreground, pen.background);
    }
  }
  return pen;
}

// SGR 0 (ESC [ m, ESC [ 0 m) is the default rendition, colours included.
bool ResetsColours(const std::string& sgr0) {
  return sgr0.find("\x1b[m") != std::string::npos || sgr0.find("\x1b[0m") != std::string::npos;
}

// A colour as the colour capabilities number it.
int ColourNumber(const PainterCapabilities& caps, int colour) {
  if (!caps.bgr_colours) return colour;
  static constexpr int kSwapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (colour & ~7) | kSwapped[colour & 7];
}

void SetPen(ScreenPainter* painter, const PainterPen& want, std::string* out) {
  const PainterPen now = painter->pen;
  if (painter->pen_known && now == want) return;
  const PainterCapabilities& caps = painter->caps;
  std::vector<std::string> pieces;
  const bool turn_off = !painter->pen_known || (now.bold && !want.bold) ||
                        (now.blink && !want.blink) || (now.underline && !want.underline) ||
                        (now.reverse && !want.reverse);
  bool colours_known = painter->pen_known;
  int foreground = now.foreground;
  int background = now.background;
  PainterPen from = now;
  if (turn_off) {
    pieces.push_back(caps.sgr0);
    from = PainterPen{};
    colours_known = ResetsColours(caps.sgr0);
    foreground = background = -1;
  }
  if (want.bold && !from.bold) pieces.push_back(caps.bold);
  if (want.blink && !from.blink) pieces.push_back(caps.blink);
  if (want.underline && !from.underline) pieces.push_back(caps.smul);
  if (want.reverse && !from.reverse) pieces.push_back(caps.rev);
  if (want.HasColours()) {
    if (!colours_known || foreground != want.foreground)
      pieces.push_back(Expand(caps.setaf, ColourNumber(caps, want.foreground)));
    if (!colours_known || background != want.background)
      pieces.push_back(Expand(caps.setab, ColourNumber(caps, want.background)));
  } else if (painter->colours && (!colours_known || foreground >= 0 || background >= 0)) {
    pieces.push_back(caps.op);
  }
  PutJoined(*painter, pieces, out);
  painter->pen_known = true;
  painter->pen = want;
}

void Append(std::string* out, const std::string& piece, int times) {
  for (int i = 0; i < times; ++i) *out += piece;
}

// Keeps the shorter of best and candidate.
void Consider(std::string* best, bool* found, const std::string& candidate) {
  if (!*found || Cost(candidate) < Cost(*best)) {
    *best = candidate;
    *found = true;
  }
}

// The ways along a row from column `from` to `to`; "" when equal.
std::vector<std::string> HorizontalMoves(const PainterCapabilities& caps, int from, int to) {
  std::vector<std::string> moves;
  if (from == to) {
    moves.emplace_back();
    return moves;
  }
  if (!caps.hpa.empty()) moves.push_back(Expand(caps.hpa, to));
  const int distance = to > from ? to - from : from - to;
  const std::string& one = to > from ? caps.cuf1 : caps.cub1;
  const std::string& many = to > from ? caps.cuf : caps.cub;
  if (!many.empty()) moves.push_back(Expand(many, distance));
  if (!one.empty() && distance <= kMaxRepeatedMoves) {
    std::string repeated;
    Append(&repeated, one, distance);
    moves.push_back(repeated);
  }
  if (!caps.cr.empty()) {
    if (to == 0)
      moves.push_back(caps.cr);
    else if (!caps.cuf.empty())
      moves.push_back(caps.cr + Expand(caps.cuf, to));
  }
  return moves;
}

// The ways down or up a column from row `from` to `to`; "" when equal.
std::vector<std::string> VerticalMoves(const PainterCapabilities& caps, int from, int to) {
  std::vector<std::string> moves;
  if (from == to) {
    moves.emplace_back();
    return moves;
  }
  if (!caps.vpa.empty()) moves.push_back(Expand(caps.vpa, to));
  const int distance = to > from ? to - from : from - to;
  const bool down = to > from;
  const std::string& many = down ? caps.cud : caps.cuu;
  // A line feed turned into CR LF by the tty does not keep the column.
  const bool one_usable = down ? !(caps.cud1 == "\n" && caps.newline_adds_return) : true;
  const std::string& one = down ? caps.cud1 : caps.cuu1;
  if (!many.empty()) moves.push_back(Expand(many, distance));
  if (one_usable && !one.empty() && distance <= kMaxRepeatedMoves) {
    std::string repeated;
    Append(&repeated, one, distance);
    moves.push_back(repeated);
  }
  return moves;
}

std::string CheapestMove(const ScreenPainter& painter, int row, int column) {
  std::string best = Expand(painter.caps.cup, row, column);
  bool found = true;
  if (!painter.cursor_known) return best;
  if (painter.cursor_row == row && painter.cursor_column == column) return {};
  for (const std::string& vertical : VerticalMoves(painter.caps, painter.cursor_row, row))
    for (const std::string& horizontal :
         HorizontalMoves(painter.caps, painter.cursor_column, column))
      Consider(&best, &found, vertical + horizontal);
  return best;
}

void AppendUtf8(char32_t glyph, std::string* out) {
  // Every glyph is printable: a control character never reaches the
  // terminal from a cell.
  if (glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0) || glyph > 0x10FFFF ||
      (glyph >= 0xD800 && glyph <= 0xDFFF))
    glyph = U'?';
  Utf8Append(glyph, out);
}

size_t Utf8Length(char32_t glyph) {
  std::string bytes;
  AppendUtf8(glyph, &bytes);
  return bytes.size();
}

// Before a move on a terminal where moving with attributes on is unsafe.
void SafeToMove(ScreenPainter* painter, std::string* out) {
  if (!painter->caps.move_in_standout && (!painter->pen_known || painter->pen.HasAttributes()))
    PainterPlainPen(painter, out);
}

// Writes one glyph at the cursor, which then stands one column on; after
// the last column where it stands depends on the terminal (wrap, xenl):
// not known.
void PutGlyph(ScreenPainter* painter, char32_t glyph, std::string* out) {
  AppendUtf8(glyph, out);
  if (painter->cursor_column >= ScreenPainter::kColumns - 1) {
    painter->cursor_known = false;
  } else {
    ++painter->cursor_column;
  }
}

// Moves to (row, column), writing the cells between instead when they are
// on this row, already right, in the pen as it is, and cheaper than a move.
void GoTo(ScreenPainter* painter, const PaintCell* wanted, int row, int column, std::string* out) {
  if (painter->cursor_known && painter->cursor_row == row && painter->cursor_column == column)
    return;
  SafeToMove(painter, out);
  const std::string move = CheapestMove(*painter, row, column);
  if (painter->cursor_known && painter->cursor_row == row && painter->cursor_column < column &&
      painter->pen_known) {
    const PainterPen pen = painter->pen;
    size_t bytes = 0;
    bool usable = true;
    for (int c = painter->cursor_column; c < column && usable; ++c) {
      const int index = row * ScreenPainter::kColumns + c;
      usable = SameLook(painter->shown[index], wanted[index]) &&
               PenOf(*painter, wanted[index].style) == pen;
      bytes += Utf8Length(wanted[index].glyph);
    }
    if (usable && bytes <= Cost(move)) {
      for (int c = painter->cursor_column; c < column; ++c)
        PutGlyph(painter, wanted[row * ScreenPainter::kColumns + c].glyph, out);
      return;
    }
  }
  Put(*painter, move, out);
  painter->cursor_known = true;
  painter->cursor_row = row;
  painter->cursor_column = column;
}

// The cells from (row, column) on that want the same blank, to the last of
// them the terminal does not show yet: how many an erase must cover.
int ErasableRun(const ScreenPainter& painter, const PaintCell* wanted, int row, int column) {
  const PaintCell& blank = wanted[row * ScreenPainter::kColumns + column];
  int last = column;
  for (int c = column + 1; c < ScreenPainter::kColumns; ++c) {
    const int index = row * ScreenPainter::kColumns + c;
    if (!SameLook(wanted[index], blank)) break;
    if (!SameLook(painter.shown[index], wanted[index])) last = c;
  }
  return last - column + 1;
}

// Does every cell from `index` to the end of the row (of the screen, with
// to_screen_end) want the blank?
bool BlankToEnd(const PaintCell* wanted, int index, bool to_screen_end) {
  const PaintCell& blank = wanted[index];
  const int end =
      to_screen_end ? kCells : (index / ScreenPainter::kColumns + 1) * ScreenPainter::kColumns;
  for (int i = index + 1; i < end; ++i)
    if (!SameLook(wanted[i], blank)) return false;
  return true;
}

// The cheapest erase of `count` blanks from (row, column), or "" when
// writing them is cheaper. Writing moves the cursor on and an erase leaves
// it, so a move may follow: an erase must win by more than a short move.
std::string CheapestErase(const ScreenPainter& painter, const PaintCell* wanted, int row,
                          int column, int count) {
  const PainterCapabilities& caps = painter.caps;
  const int index = row * ScreenPainter::kColumns + column;
  const bool line_is_row = painter.terminal_columns == ScreenPainter::kColumns;
  const bool screen_is_rows = line_is_row && painter.terminal_rows == ScreenPainter::kRows;
  size_t best_cost = static_cast<size_t>(count) > 2 ? static_cast<size_t>(count) - 2 : 0;
  if (!caps.ed.empty() && screen_is_rows && BlankToEnd(wanted, index, true)) {
    // Worth it for this row's run, or for the rows after it as well.
    bool later = Cost(caps.ed) < best_cost;
    for (int i = (row + 1) * ScreenPainter::kColumns; i < kCells && !later; ++i)
      later = !SameLook(painter.shown[i], wanted[i]);
    if (later) return caps.ed;
  }
  std::string best;
  if (!caps.el.empty() && line_is_row && BlankToEnd(wanted, index, false) &&
      Cost(caps.el) < best_cost) {
    best = caps.el;
    best_cost = Cost(caps.el);
  }
  if (!caps.ech.empty()) {
    const std::string erase = Expand(caps.ech, count);
    if (Cost(erase) < best_cost) best = erase;
  }
  return best;
}
}  // namespace

void PainterInit(ScreenPainter* painter, const PainterCapabilities& caps, bool colours) {
  painter->caps = caps;
  painter->colours = colours;
  PainterForget(painter);
}

void PainterForget(ScreenPainter* painter) {
  painter->screen_known = false;
  for (PaintCell& cell : painter->shown) cell.glyph = kUnknownGlyph;
  painter->pen_known = false;
  painter->cursor_known = false;
}

void PainterPlainPen(ScreenPainter* painter, std::string* out) {
  const PainterPen now = painter->pen;
  if (painter->pen_known && now == PainterPen{}) return;
  if (!painter->pen_known || now.HasAttributes() ||
      (ResetsColours(painter->caps.sgr0) && painter->colours)) {
    Put(*painter, painter->caps.sgr0, out);
  }
  if (painter->colours && !ResetsColours(painter->caps.sgr0)) Put(*painter, painter->caps.op, out);
  painter->pen_known = true;
  painter->pen = PainterPen{};
}

void PainterClear(ScreenPainter* painter, std::string* out) {
  PainterPlainPen(painter, out);
  if (painter->caps.clear.empty()) {
    PainterForget(painter);
    painter->screen_known = true;  // every cell unknown, so each is drawn
    painter->pen_known = true;
    return;
  }
  Put(*painter, painter->caps.clear, out);
  painter->screen_known = true;
  for (PaintCell& cell : painter->shown) cell = PaintCell{};
  painter->cursor_known = true;
  painter->cursor_row = painter->cursor_column = 0;
}

void PainterPaint(ScreenPainter* painter, const PaintCell* wanted, std::string* out) {
  if (!painter->screen_known) PainterClear(painter, out);
  const PainterCapabilities& caps = painter->caps;
  constexpr int kLastRow = ScreenPainter::kRows - 1;
  constexpr int kLastColumn = ScreenPainter::kColumns - 1;
  for (int row = 0; row < ScreenPainter::kRows; ++row) {
    for (int column = 0; column < ScreenPainter::kColumns; ++column) {
      const int index = row * ScreenPainter::kColumns + column;
      const PaintCell& cell = wanted[index];
      if (SameLook(painter->shown[index], cell)) continue;
      // The bottom-right cell would scroll a terminal that wraps at once
      // (am without xenl); with the margins turned off it cannot.
      const bool corner = row == kLastRow && column == kLastColumn;
      const bool corner_scrolls = corner && caps.auto_margins && !caps.newline_glitch;
      if (corner_scrolls && (caps.rmam.empty() || caps.smam.empty())) continue;
      GoTo(painter, wanted, row, column, out);
      const PainterPen pen = PenOf(*painter, cell.style);
      // A run of blanks, erased at once where the terminal erases to this
      // pen: to its last cell that is wrong (the cells between already are
      // these blanks), or to the end of the line or of the screen.
      if (cell.glyph == U' ' && !pen.HasAttributes() &&
          (caps.back_colour_erase || !pen.HasColours())) {
        const int count = ErasableRun(*painter, wanted, row, column);
        if (count > 0) {
          const std::string erase = CheapestErase(*painter, wanted, row, column, count);
          if (!erase.empty()) {
            SetPen(painter, pen, out);
            Put(*painter, erase, out);
            if (erase == painter->caps.ed) {
              for (int i = index; i < kCells; ++i) painter->shown[i] = wanted[i];
              return;
            }
            const int last = erase == painter->caps.el ? kLastColumn : column + count - 1;
            for (int c = column; c <= last; ++c)
              painter->shown[row * ScreenPainter::kColumns + c] =
                  wanted[row * ScreenPainter::kColumns + c];
            column = last;
            continue;
          }
        }
      }
      SetPen(painter, pen, out);
      if (corner_scrolls) Put(*painter, caps.rmam, out);
      PutGlyph(painter, cell.glyph, out);
      if (corner_scrolls) Put(*painter, caps.smam, out);
      painter->shown[index] = cell;
    }
  }
}

void PainterMoveCursor(ScreenPainter* painter, int row, int column, std::string* out) {
  if (painter->cursor_known && painter->cursor_row == row && painter->cursor_column == column)
    return;
  SafeToMove(painter, out);
  Put(*painter, CheapestMove(*painter, row, column), out);
  painter->cursor_known = true;
  painter->cursor_row = row;
  painter->cursor_column = column;
}

void PainterShowText(ScreenPainter* painter, const char* text, int width, int height,
                     std::string* out) {
  PainterClear(painter, out);
  const int length = static_cast<int>(std::strlen(text));
  if (width <= 0) width = length;
  int row = 0;
  for (int start = 0; start < length && row < height; start += width, ++row) {
    Put(*painter, Expand(painter->caps.cup, row, 0), out);
    for (int i = start; i < length && i < start + width; ++i) {
      const char c = text[i];
      *out += c >= 0x20 && c < 0x7F ? c : '?';
    }
  }
  PainterForget(painter);
}

}  // namespace platform
