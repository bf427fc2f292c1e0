// The terminal backend: the PC's text screen drawn with ncursesw on the
// alternate screen of a real terminal, and the terminal's key bytes read
// raw and decoded into BIOS key words by the key decoder (so that it alone
// decides what a byte means and when a lone Esc is the Esc key).
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/code_page_437.h"
#include "platform/pc/machine_parts.h"
#include "platform/pc/video.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_painter.h"
#include "platform/terminal/terminal_style.h"

// terminfo's low-level calls (setupterm, tigetflag); its capability macros
// would clash with ordinary names, and only the calls are used.
#include <term.h>
#undef columns
#undef lines

namespace platform {
namespace {

constexpr char kTooSmallMessage[] =
    "This program needs a terminal of at least 80 columns and 25 lines.";
constexpr int kCells = kScreenRows * kScreenColumns;

// DECSCUSR shapes: a blinking block and a blinking underline, as the PC's
// hardware cursor blinks.
constexpr int kShapeBlock = 1;
constexpr int kShapeUnderline = 3;

enum class CursorLook { kHidden, kUnderline, kBlock };

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Milliseconds since `then`, for the key decoder (which needs no more than
// its Esc timeout, so a long gap is capped rather than wrapped).
uint32_t ElapsedMs(uint64_t now, uint64_t then) {
  const uint64_t elapsed = now - then;
  return elapsed > 60000u ? 60000u : static_cast<uint32_t>(elapsed);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
uint32_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const long days = static_cast<long>(era) * 146097L + day_of_era - 719468L;
  return days < 0 ? 0u : static_cast<uint32_t>(days);
}

// Writes bytes straight to the terminal; async-signal-safe.
void WriteBytes(const char* text, size_t left) {
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Writes bytes straight to the terminal, after ncurses has flushed its own.
void WriteRaw(const char* text) {
  if (text != nullptr) WriteBytes(text, std::strlen(text));
}

// A terminfo string capability, or null when the terminal lacks it.
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

std::string CapabilityOrEmpty(const char* name) {
  const char* value = Capability(name);
  return value != nullptr ? value : std::string();
}

// tputs hands its bytes (delays included) to a function of one byte: they
// are gathered into the frame being built.
std::string* tputs_frame = nullptr;
int GatherByte(int byte) {
  tputs_frame->push_back(static_cast<char>(byte));
  return byte;
}
void PutCapability(std::string* out, const char* capability) {
  tputs_frame = out;
  tputs(capability, 1, GatherByte);
  tputs_frame = nullptr;
}

// What the painter may use of the terminal, from its terminfo entry and
// the tty's output modes (a CR or line feed the tty changes is no move).
PainterCapabilities TerminalCapabilities() {
  PainterCapabilities caps;
  const struct {
    std::string* field;
    const char* name;
  } strings[] = {
      {&caps.cup, "cup"},     {&caps.hpa, "hpa"},     {&caps.vpa, "vpa"},   {&caps.cuf, "cuf"},
      {&caps.cuf1, "cuf1"},   {&caps.cub, "cub"},     {&caps.cub1, "cub1"}, {&caps.cud, "cud"},
      {&caps.cud1, "cud1"},   {&caps.cuu, "cuu"},     {&caps.cuu1, "cuu1"}, {&caps.cr, "cr"},
      {&caps.ech, "ech"},     {&caps.clear, "clear"}, {&caps.sgr0, "sgr0"}, {&caps.op, "op"},
      {&caps.setaf, "setaf"}, {&caps.setab, "setab"}, {&caps.bold, "bold"}, {&caps.blink, "blink"},
      {&caps.smul, "smul"},   {&caps.rev, "rev"},     {&caps.smam, "smam"}, {&caps.rmam, "rmam"},
      {&caps.el, "el"},       {&caps.ed, "ed"},
  };
  for (const auto& s : strings) *s.field = CapabilityOrEmpty(s.name);
  if (caps.setaf.empty() || caps.setab.empty()) {
    caps.setaf = CapabilityOrEmpty("setf");
    caps.setab = CapabilityOrEmpty("setb");
    caps.bgr_colours = true;
  }
  caps.auto_margins = tigetflag("am") > 0;
  caps.newline_glitch = tigetflag("xenl") > 0;
  caps.back_colour_erase = tigetflag("bce") > 0;
  caps.move_in_standout = tigetflag("msgr") > 0;
  const int ncv = tigetnum("ncv");
  caps.no_colour_video = ncv > 0 ? ncv : 0;
  termios modes{};
  const bool known = tcgetattr(STDOUT_FILENO, &modes) == 0;
  const bool post = !known || (modes.c_oflag & OPOST) != 0;
  caps.newline_adds_return = post && (!known || (modes.c_oflag & ONLCR) != 0);
  if (post && (!known || (modes.c_oflag & OCRNL) != 0)) caps.cr.clear();
  caps.put = PutCapability;
  return caps;
}

// What a fatal signal's handler sends to give the terminal back: prepared
// at start-up, since the handler may only write() and tcsetattr().
char fatal_restore_bytes[512];
size_t fatal_restore_length = 0;
termios shell_modes{};
bool shell_modes_known = false;

void PrepareFatalRestore(const char* shape_reset) {
  fatal_restore_length = 0;
  // The terminal's own cursor shape, the cursor shown, the keypad back in
  // numeric mode, plain attributes, and out of the alternate screen.
  for (const char* part : {shape_reset, Capability("cnorm"), Capability("rmkx"), Capability("sgr0"),
                           Capability("rmcup")}) {
    if (part == nullptr) continue;
    const size_t length = std::strlen(part);
    if (fatal_restore_length + length > sizeof fatal_restore_bytes) break;
    std::memcpy(fatal_restore_bytes + fatal_restore_length, part, length);
    fatal_restore_length += length;
  }
}

void RestoreTerminalOnFatalSignal() {
  WriteBytes(fatal_restore_bytes, fatal_restore_length);
  if (shell_modes_known) tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes);
}

class TerminalBackend : public Backend {
 public:
  bool Open(std::string* error);
  void Present() override;
  void WaitInput(int timeout_ms) override;
  LocalTime Now() override;
  void Bell() override;
  void Close() override;

 private:
  bool TooSmall() const { return LINES < kScreenRows || COLS < kScreenColumns; }
  void Resize();
  void ShowTooSmall();
  PaintCell CellOf(uint16_t word, bool mono) const;
  void SetCursorLook(CursorLook look);
  void Deliver(const std::vector<uint16_t>& keys);
  void ReadInput();
  void Resume();

  bool open_ = false;
  SCREEN* screen_ = nullptr;
  TerminalColours colours_;
  const char* shape_set_ = nullptr;    // Ss: set the cursor shape (DECSCUSR)
  const char* shape_reset_ = nullptr;  // Se: back to the terminal's own shape
  bool shape_changed_ = false;

  // What the terminal shows now, to send only what changed: the cell
  // words last drawn, their looks, and the painter that knows the screen.
  bool redraw_all_ = true;
  bool showing_too_small_ = false;
  uint16_t shown_[kCells] = {};
  PaintCell wanted_[kCells];
  ScreenPainter painter_;
  bool shown_mono_ = false;
  CursorInfo shown_cursor_{};
  CursorLook shown_look_ = CursorLook::kUnderline;
  bool cursor_known_ = false;

  KeyDecoder decoder_;
  uint64_t last_feed_ms_ = 0;
  bool input_closed_ = false;
};

bool TerminalBackend::Open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "TERM is not set: the terminal type is unknown";
    return false;
  }
  // ncursesw needs the character type of the locale; the screen is drawn in
  // UTF-8, so a locale without it falls back to C.UTF-8. Only LC_CTYPE is
  // taken, so numbers and messages stay as the C library's defaults.
  if (std::setlocale(LC_CTYPE, "") == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  // A terminal that cannot place the cursor (TERM=dumb, a printing
  // terminal) would show a screen nobody can read: it is refused as an
  // unknown one is, before anything is sent to it.
  int setup_error = 0;
  if (setupterm(term, STDOUT_FILENO, &setup_error) != OK) {
    *error = std::string("the terminal type \"") + term + "\" is not known to terminfo";
    return false;
  }
  const char* cup = tigetstr("cup");
  const bool addressable =
      cup != nullptr && cup != reinterpret_cast<char*>(-1) && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  if (!addressable) {
    *error = std::string("the terminal type \"") + term +
             "\" cannot address the cursor (it cannot be used)";
    return false;
  }
  shell_modes_known = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    *error = std::string("the terminal type \"") + term + "\" is not known to terminfo";
    return false;
  }
  set_term(screen_);
  open_ = true;
  raw();  // Ctrl-C, Ctrl-S, Ctrl-Z arrive as keys
  noecho();
  nonl();  // Enter arrives as CR
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // ncurses must not read the input we read ourselves
  set_escdelay(static_cast<int>(kEscTimeoutMs));
  keypad(stdscr, TRUE);  // smkx: cursor keys and keypad in application mode
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors() && start_color() == OK) {
    colours_.colour_count = COLORS;
    colours_.pair_count = COLOR_PAIRS;
  }
  // The cells are drawn by the painter from terminfo, not by ncurses
  // (whose every refresh ends with a full attribute reset and sets both
  // colours at each change): ncurses keeps the modes, the cursor's
  // visibility, the bell and the way out.
  PainterInit(&painter_, TerminalCapabilities(), UsesColourPairs(colours_));
  shape_set_ = Capability("Ss");
  shape_reset_ = Capability("Se");
  PrepareFatalRestore(shape_reset_);
  SetFatalSignalRestorer(RestoreTerminalOnFatalSignal);
  Resize();
  last_feed_ms_ = MonotonicMs();
  return true;
}

void TerminalBackend::Resize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  redraw_all_ = true;
  showing_too_small_ = false;  // shown again for the new size if still too small
  cursor_known_ = false;
  painter_.terminal_rows = LINES;
  painter_.terminal_columns = COLS;
  PainterForget(&painter_);
}

void TerminalBackend::ShowTooSmall() {
  // The message wraps on a narrow terminal rather than being cut off.
  std::string frame;
  PainterShowText(&painter_, kTooSmallMessage, COLS, LINES, &frame);
  WriteBytes(frame.data(), frame.size());
  curs_set(0);
  showing_too_small_ = true;
  redraw_all_ = true;
  cursor_known_ = false;
}

PaintCell TerminalBackend::CellOf(uint16_t word, bool mono) const {
  const uint8_t character = static_cast<uint8_t>(word & 0xFF);
  const uint8_t attribute = static_cast<uint8_t>(word >> 8);
  PaintCell cell;
  cell.style = StyleOfAttribute(attribute, mono, colours_);
  // Every byte is drawn as its glyph, so no byte of the cell memory ever
  // reaches the terminal as a control character.
  cell.glyph = cell.style.blank ? U' ' : CodePage437ToUnicode(character);
  return cell;
}

void TerminalBackend::SetCursorLook(CursorLook look) {
  if (look == CursorLook::kHidden) {
    curs_set(0);
    return;
  }
  if (shape_set_ != nullptr) {
    curs_set(1);
    WriteRaw(tiparm(shape_set_, look == CursorLook::kBlock ? kShapeBlock : kShapeUnderline));
    shape_changed_ = true;
  } else {
    curs_set(look == CursorLook::kBlock ? 2 : 1);
  }
}

void TerminalBackend::Present() {
  if (!open_) return;
  if (TooSmall()) {
    if (!showing_too_small_) ShowTooSmall();
    return;
  }
  if (showing_too_small_) showing_too_small_ = false;  // the painter clears first
  const VideoModeInfo mode = VideoGetMode();
  const bool mono = mode.mode == 7;
  const uint16_t segment = mono ? kMonoSegment : kColourSegment;
  if (mono != shown_mono_) redraw_all_ = true;
  bool changed = false;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const int index = row * kScreenColumns + column;
      const uint16_t word = VideoMemoryReadWord(segment, static_cast<uint16_t>(index * 2));
      if (!redraw_all_ && shown_[index] == word) continue;
      wanted_[index] = CellOf(word, mono);
      shown_[index] = word;
      changed = true;
    }
  }
  redraw_all_ = false;
  shown_mono_ = mono;

  const CursorInfo cursor = VideoGetCursor(0);
  const bool off_screen = cursor.row >= kScreenRows || cursor.column >= kScreenColumns;
  CursorLook look = CursorLook::kUnderline;
  if ((cursor.start_line & 0x20) != 0 || off_screen)
    look = CursorLook::kHidden;
  else if (cursor.start_line + 2 < cursor.end_line)
    look = CursorLook::kBlock;  // larger than an underline: the insert shape
  const bool moved =
      !cursor_known_ || cursor.row != shown_cursor_.row || cursor.column != shown_cursor_.column;
  const bool reshaped = !cursor_known_ || look != shown_look_;
  if (!changed && !moved && !reshaped && painter_.screen_known) return;
  // Only the cells that look different are sent (a cell written again with
  // what it had costs nothing), then the cursor, and the attributes are left
  // plain, as for anything else that writes to the terminal.
  std::string frame;
  PainterPaint(&painter_, wanted_, &frame);
  if (look != CursorLook::kHidden) PainterMoveCursor(&painter_, cursor.row, cursor.column, &frame);
  PainterPlainPen(&painter_, &frame);
  WriteBytes(frame.data(), frame.size());
  if (reshaped) SetCursorLook(look);
  shown_cursor_ = cursor;
  shown_look_ = look;
  cursor_known_ = true;
}

void TerminalBackend::Deliver(const std::vector<uint16_t>& keys) {
  // While the screen cannot be shown, keys would act on what nobody sees.
  if (TooSmall()) return;
  for (uint16_t key : keys) KeyboardFeedHost(key);
}

void TerminalBackend::ReadInput() {
  char buffer[256];
  const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
  if (count <= 0) {
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal went away: end as a hang-up does, and stop polling a
      // descriptor that would report the same end forever.
      input_closed_ = true;
      raise(SIGHUP);
    }
    return;
  }
  const uint64_t now = MonotonicMs();
  std::vector<uint16_t> keys;
  KeyDecoderFeed(&decoder_, std::string_view(buffer, static_cast<size_t>(count)),
                 ElapsedMs(now, last_feed_ms_), &keys);
  last_feed_ms_ = now;
  Deliver(keys);
}

// After a stop (SIGTSTP, SIGSTOP) and fg the shell had the terminal: its
// modes, the keypad mode and the screen are made ours again (without the
// keypad mode, keypad keys would arrive as digits).
void TerminalBackend::Resume() {
  reset_prog_mode();
  WriteRaw(Capability("smkx"));
  redraw_all_ = true;
  cursor_known_ = false;
  PainterForget(&painter_);
  Present();
}

void TerminalBackend::WaitInput(int timeout_ms) {
  if (!open_) return;
  const uint64_t start = MonotonicMs();
  for (;;) {
    if (TakeResumeSignal()) Resume();
    if (TakeResizeSignal()) {
      Resize();
      Present();
    }
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const uint64_t waited = MonotonicMs() - start;
      wait_ms =
          waited >= static_cast<uint64_t>(timeout_ms) ? 0 : timeout_ms - static_cast<int>(waited);
    }
    // While the BIOS buffer is full the terminal is not read: what it sent
    // waits in the kernel's buffer. Meanwhile the key decoder's time stands
    // still, so that an Esc that begins a sequence whose rest is still
    // unread is not taken for the Esc key alone.
    const bool read_terminal = !input_closed_ && KeyboardTakesTyped();
    // Wake up in time to deliver a lone Esc.
    const int esc_ms = read_terminal ? KeyDecoderTimeoutMs(decoder_) : -1;
    if (esc_ms >= 0) {
      const uint64_t quiet = MonotonicMs() - last_feed_ms_;
      const int remaining =
          quiet >= static_cast<uint64_t>(esc_ms) ? 0 : esc_ms - static_cast<int>(quiet);
      if (wait_ms < 0 || remaining < wait_ms) wait_ms = remaining;
    }
    // A negative descriptor is skipped by poll().
    pollfd fds[2] = {{read_terminal ? STDIN_FILENO : -1, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const nfds_t count = 2;
    const int ready = poll(fds, count, wait_ms);
    const int poll_error = ready < 0 ? errno : 0;
    const uint64_t now = MonotonicMs();
    if (!read_terminal) last_feed_ms_ = now;
    bool returned_something = false;
    if (ready > 0 && fds[1].fd >= 0 && (fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (read(fds[1].fd, drain, sizeof drain) > 0) {
      }
      returned_something = true;  // a signal needs handling
    }
    if (ready > 0 && fds[0].fd >= 0 &&
        (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      ReadInput();
      returned_something = true;
    } else if (read_terminal && KeyDecoderTimeoutMs(decoder_) >= 0) {
      std::vector<uint16_t> keys;
      KeyDecoderFeed(&decoder_, {}, ElapsedMs(now, last_feed_ms_), &keys);
      last_feed_ms_ = now;
      if (!keys.empty()) returned_something = true;
      Deliver(keys);
    }
    if (TakeResizeSignal()) {
      Resize();
      Present();
    }
    if (TakeResumeSignal()) Resume();
    if (returned_something) return;
    if (timeout_ms >= 0 && now - start >= static_cast<uint64_t>(timeout_ms)) return;
    if (ready < 0 && poll_error != EINTR) return;
  }
}

LocalTime TerminalBackend::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  LocalTime result{};
  result.day = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  const uint32_t second_of_day = static_cast<uint32_t>(
      (local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec > 59 ? 59 : local.tm_sec)));
  result.ms_since_midnight = second_of_day * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
  return result;
}

void TerminalBackend::Bell() {
  if (open_) beep();
}

void TerminalBackend::Close() {
  if (!open_) return;
  open_ = false;
  SetFatalSignalRestorer(nullptr);
  if (shape_changed_ && shape_reset_ != nullptr) WriteRaw(shape_reset_);
  curs_set(1);
  keypad(stdscr, FALSE);  // rmkx
  // Without an alternate screen (the Linux console, vt100) the program's
  // last screen would stay behind, with the cursor on its bottom line (where
  // endwin leaves it): the screen is cleared, and the cursor put home after.
  const char* enter_alternate = Capability("smcup");
  const bool alternate = enter_alternate != nullptr && *enter_alternate != '\0';
  std::string frame;
  PainterPlainPen(&painter_, &frame);
  if (!alternate) PainterClear(&painter_, &frame);
  WriteBytes(frame.data(), frame.size());
  endwin();  // leaves the alternate screen, restores the tty modes
  if (!alternate) {
    const char* home = Capability("home");
    const char* move = Capability("cup");
    WriteRaw(home != nullptr ? home : move != nullptr ? tiparm(move, 0, 0) : nullptr);
  }
}

}  // namespace

Backend* CreateTerminalBackend(std::string* error) {
  static TerminalBackend backend;
  static bool created = false;
  if (created) return &backend;
  if (!backend.Open(error)) return nullptr;
  created = true;
  return &backend;
}

}  // namespace platform
