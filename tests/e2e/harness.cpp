/*
 * Runs a program on a pseudo-terminal, feeds what it writes to a libvterm emulator in the test
 * process, and turns that emulator's state into snapshots a test can inspect. No thread works in
 * the background: Pump reads the pty and passes bytes to Feed, so the emulated screen moves
 * forward only while a Session method is running. Feed keeps the raw transcript, watches for the
 * end of the alternate screen and forwards the emulator's replies to the program. Launch must set
 * up the emulator before the pty and fork, because the starting modes are recorded through both.
 * RunWithoutTerminal takes a separate path through plain pipes and shares just the environment,
 * argument and exec helpers.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Clamped at zero because the result is used as a poll timeout, where a negative number would mean
// waiting for ever. Callers treat 0 as expired.
int MsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The ways a program leaves the alternate screen (xterm's 1049, the older
// 1047 and 47). The screen just before one of them is kept, because leaving
// shows the primary screen again.
constexpr std::string_view kLeaveAlternate[] = {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"};
// Length in bytes of "\x1b[?1049l", with the escape counted as one byte. Feed holds back at most
// one byte less, since a complete sequence has already been consumed by then.
constexpr size_t kLongestLeave = 8;

// The longest one read of waiting output may take.
constexpr int kDrainMs = 200;

// Turns UTF-8 into code points so that Find can compare one per cell. Malformed input is not
// rejected: a stray continuation byte becomes a character of its own, and a sequence cut off by
// the end of the text yields the bits read so far.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // The lead byte's mask shrinks with the number of following bytes: 0x1F, 0x0F, 0x07. For C3
    // A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i)
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    out.push_back(c);
  }
  return out;
}

// The inverse of DecodeUtf8 for one character. U+2500 takes the three-byte branch: 0xE0 | 2, 0x80
// | 0x14, 0x80 | 0, which is E2 94 80.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The default flags are tested first because libvterm keeps them beside the colour's type, so a
// default colour also looks like an indexed or RGB one. All RGB colours collapse into kRgbColour,
// so tests cannot tell two of them apart.
int ColourIndex(const VTermColor& colour, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return kRgbColour;
}

// Builds NAME=value strings: the inherited environment, the harness's
// defaults, then the caller's additions.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& additions) {
  std::vector<std::string> env;
  for (char** p = environ; *p != nullptr; ++p) env.emplace_back(*p);
  auto remove = [&env](std::string_view name) {
    std::erase_if(env, [name](const std::string& entry) {
      // The '=' must follow the name directly, so removing TERM leaves TERMINFO=... in place. The
      // size test comes first to keep the index within the entry.
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
             entry[name.size()] == '=';
    });
  };
  // LINES and COLUMNS would override the window size curses reads;
  // ESCDELAY would override the program's own Esc delay.
  // DOS_WORKSTATION would hand the user's own workstation to every test.
  for (std::string_view name :
       {"TERM", "LC_ALL", "LINES", "COLUMNS", "ESCDELAY", "DOS_WORKSTATION"}) {
    remove(name);
  }
  // Added before the caller's entries are handled, so an addition can still replace or remove
  // these two.
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("LC_ALL=C.UTF-8");
  for (const std::string& entry : additions) {
    // An addition written as "-NAME" takes the variable out of the environment: "-TERM" leaves the
    // program with no TERM at all.
    if (!entry.empty() && entry[0] == '-') {
      remove(std::string_view(entry).substr(1));
      continue;
    }
    size_t equals = entry.find('=');
    // An entry with no '=' or with nothing before it names no variable and is skipped.
    if (equals == std::string::npos || equals == 0) continue;
    // Dropping the earlier value first keeps one entry per added name, so the last addition wins
    // whichever duplicate the program's getenv would have picked.
    remove(std::string_view(entry).substr(0, equals));
    env.push_back(entry);
  }
  return env;
}

// Builds the null-terminated array execve expects. The pointers lead into the given strings, so
// the vector must outlive the array and must not be changed after this call.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The code field has two meanings: exit(3) gives code 3 with signalled left alone, while death by
// SIGKILL gives signalled and code 9. Check signalled before reading code.
ExitStatus DecodeWaitStatus(int status) {
  ExitStatus result;
  result.finished = true;
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.code = WTERMSIG(status);
  } else {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

// Exec in a child that has already been set up; never returns.
[[noreturn]] void ExecChild(const LaunchOptions& options, char** argv, char** envp) {
  if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
    // Descriptor 2 is already the pty or the output pipe here, so the message turns up in the
    // transcript or in PlainRun's output, where the test can see it.
    dprintf(2, "harness: cannot enter %s: %s\n", options.working_directory.c_str(),
            strerror(errno));
    // _exit rather than exit, because the child holds a copy of the test process's stdio buffers
    // and exit handlers, which must not run twice.
    _exit(127);
  }
  // execve does not search PATH, so program must be a path. A relative one is resolved after the
  // chdir above, that is, from working_directory. Control comes back here only when the exec
  // failed.
  execve(options.program.c_str(), argv, envp);
  dprintf(2, "harness: cannot run %s: %s\n", options.program.c_str(), strerror(errno));
  _exit(127);
}

}  // namespace

LaunchOptions Program(std::string path, std::vector<std::string> arguments) {
  LaunchOptions options;
  options.program = std::move(path);
  options.arguments = std::move(arguments);
  return options;
}

// Positions outside the screen give a shared default Cell instead of failing, so callers may probe
// past an edge. The last check also covers a Snapshot whose cells hold fewer than rows * columns
// entries.
const Cell& Snapshot::At(int row, int column) const {
  static const Cell kOutside;
  if (row < 0 || row >= rows || column < 0 || column >= columns) return kOutside;
  size_t index =
      static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
  return index < cells.size() ? cells[index] : kOutside;
}

// Trailing blanks are cut, so an 80-column row showing "ab" returns "ab" and a blank row returns
// an empty string. The result is UTF-8, so a byte offset in it is not a column; Find gives
// columns.
std::string Snapshot::Row(int row) const {
  std::string text;
  if (row < 0 || row >= rows) return text;
  for (int column = 0; column < columns; ++column) AppendUtf8(&text, At(row, column).glyph);
  size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

// Blank rows still contribute their newline, so line n of the text is row n of the screen.
std::string Snapshot::Text() const {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) text.push_back('\n');
    text += Row(row);
  }
  return text;
}

// Works row by row on trimmed text: a phrase that wraps is not found, nor is one whose final space
// falls in the trimmed part. Empty text matches on any screen with at least one row, whereas Find
// refuses it.
bool Snapshot::Contains(std::string_view text) const {
  for (int row = 0; row < rows; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Compares cells rather than bytes, so the column returned counts screen cells even after
// non-ASCII characters. The first match from the top left wins. Rows are not trimmed here, so
// blanks at the end of text can match empty cells. When nothing matches, row and column are left
// untouched.
bool Snapshot::Find(std::string_view text, int* row, int* column) const {
  std::u32string wanted = DecodeUtf8(text);
  if (wanted.empty()) return false;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c + static_cast<int>(wanted.size()) <= columns; ++c) {
      size_t k = 0;
      while (k < wanted.size() && At(r, c + static_cast<int>(k)).glyph == wanted[k]) ++k;
      if (k == wanted.size()) {
        *row = r;
        *column = c;
        return true;
      }
    }
  }
  return false;
}

// The emulator and the state its callbacks report. libvterm is given this object's address as user
// data, so it must stay at one place in memory; Session therefore holds it by pointer. The screen
// belongs to vt and is freed with it.
struct Session::Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  Cursor cursor;
  bool alternate_screen = false;
  int mouse = 0;
  int bells = 0;

  ~Terminal() {
    if (vt != nullptr) vterm_free(vt);
  }

  // Damage needs no tracking because TakeSnapshot reads the whole screen each time.
  static int OnDamage(VTermRect, void*) { return 1; }
  static int OnBell(void* user) {
    ++static_cast<Terminal*>(user)->bells;
    return 1;
  }
  static int OnMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
    auto* self = static_cast<Terminal*>(user);
    self->cursor.row = pos.row;
    self->cursor.column = pos.col;
    self->cursor.visible = visible != 0;
    return 1;
  }
  // Records the properties that snapshots and Modes report. Returning 1 accepts the change; a 0
  // would make libvterm refuse it, which for the alternate screen means that it would not switch.
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Terminal*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursor.visible = value->boolean != 0;
        break;
      case VTERM_PROP_ALTSCREEN:
        self->alternate_screen = value->boolean != 0;
        break;
      case VTERM_PROP_MOUSE:
        self->mouse = value->number;
        break;
      case VTERM_PROP_CURSORSHAPE:
        switch (value->number) {
          case VTERM_PROP_CURSORSHAPE_BLOCK:
            self->cursor.shape = CursorShape::kBlock;
            break;
          case VTERM_PROP_CURSORSHAPE_UNDERLINE:
            self->cursor.shape = CursorShape::kUnderline;
            break;
          case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
            self->cursor.shape = CursorShape::kBar;
            break;
          default:
            self->cursor.shape = CursorShape::kDefault;
            break;
        }
        break;
      default:
        break;
    }
    return 1;
  }
};

// On failure this returns null with the reason in *error, so error must point to a string. A
// Session that is half built cleans up after itself through its destructor.
std::unique_ptr<Session> Session::Launch(const LaunchOptions& options, std::string* error) {
  std::unique_ptr<Session> session(new Session());
  auto terminal = std::make_unique<Terminal>();
  terminal->vt = vterm_new(options.rows, options.columns);
  if (terminal->vt == nullptr) {
    *error = "vterm_new failed";
    return nullptr;
  }
  // libvterm decodes its input as Latin-1 unless told otherwise.
  vterm_set_utf8(terminal->vt, 1);
  terminal->screen = vterm_obtain_screen(terminal->vt);
  static const VTermScreenCallbacks callbacks = {
      .damage = &Terminal::OnDamage,
      .moverect = nullptr,
      .movecursor = &Terminal::OnMoveCursor,
      .settermprop = &Terminal::OnSetTermProp,
      .bell = &Terminal::OnBell,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  // libvterm keeps the pointer to the callback table, hence the static table. The user pointer
  // stays valid when the unique_ptr is moved into the session below, because the Terminal itself
  // does not move.
  vterm_screen_set_callbacks(terminal->screen, &callbacks, terminal.get());
  // Without this libvterm ignores requests for the alternate screen, and snapshots would report
  // the primary one throughout.
  vterm_screen_enable_altscreen(terminal->screen, 1);
  // Comes after the callbacks are registered, so the reset reports the starting cursor visibility
  // and shape to Terminal.
  vterm_screen_reset(terminal->screen, 1);
  session->terminal_ = std::move(terminal);

  // The program's path doubles as argv[0]. All strings and arrays are built before the fork, which
  // leaves the child little to do before exec.
  std::vector<std::string> argv_strings{options.program};
  argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_strings = BuildEnvironment(options.environment);
  std::vector<char*> argv = PointerArray(argv_strings);
  std::vector<char*> envp = PointerArray(env_strings);

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // openpty and fork rather than forkpty, to read the settings of the
  // terminal before the program can change them.
  int master_fd = -1;
  int slave_fd = -1;
  if (openpty(&master_fd, &slave_fd, nullptr, nullptr, &size) != 0) {
    *error = std::string("openpty failed: ") + strerror(errno);
    return nullptr;
  }
  // From here on the session's destructor closes the master side, on the error path below as well.
  session->master_fd_ = master_fd;
  // slave_fd is still open in this process, so the Drain inside Modes finds nothing to read. Had
  // it been closed by now, the read would report the end of output and set output_ended_ before
  // the program had started.
  session->modes_at_start_ = session->Modes();
  session->tty_modes_at_start_ = session->TtyModes();
  session->last_output_at_ = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork failed: ") + strerror(errno);
    close(slave_fd);
    return nullptr;
  }
  if (pid == 0) {
    close(master_fd);
    // login_tty starts a new session, makes the pty its controlling terminal and puts it on
    // descriptors 0, 1 and 2.
    if (login_tty(slave_fd) != 0) _exit(127);
    ExecChild(options, argv.data(), envp.data());
  }
  // The parent must give up its copy, or the master would never report the end of output after the
  // program closes its side.
  close(slave_fd);
  session->pid_ = pid;
  // Pump reads until EAGAIN, and the write loops rely on it to notice a full pty. A blocking
  // descriptor would stall them.
  fcntl(master_fd, F_SETFL, fcntl(master_fd, F_GETFL) | O_NONBLOCK);
  // Keeps programs launched later from inheriting this master and holding the pty open.
  fcntl(master_fd, F_SETFD, FD_CLOEXEC);
  return session;
}

// Kills a program that is still running and waits for it, so no test leaves a process or a zombie
// behind. The wait is repeated when a signal interrupts it.
Session::~Session() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_fd_ >= 0) close(master_fd_);
}

// Replies go out at once because a program may ask the terminal a question, such as the cursor
// position, and wait for the answer before it draws more.
void Session::FeedToTerminal(const char* bytes, size_t length) {
  if (length == 0) return;
  vterm_input_write(terminal_->vt, bytes, length);
  vterm_screen_flush_damage(terminal_->screen);
  SendReplies();
}

// Splits the output around leave sequences, so that the alternate screen can be copied just before
// it vanishes. The transcript gets all bytes immediately, but the emulator may lag by up to seven
// held ones. If a read ends in "\x1b[?10", those five bytes wait in held_ and are joined to the
// next read, where "49l" completes the sequence.
void Session::Feed(const char* bytes, size_t length) {
  transcript_.append(bytes, length);
  last_output_at_ = Clock::now();
  std::string data = held_;
  data.append(bytes, length);
  held_.clear();
  size_t done = 0;
  for (;;) {
    size_t found = std::string::npos;
    size_t found_length = 0;
    for (std::string_view pattern : kLeaveAlternate) {
      size_t at = data.find(pattern, done);
      // npos is the largest size_t, so this keeps the earliest match among the patterns, and
      // several leave sequences in one read are handled in order.
      if (at < found) {
        found = at;
        found_length = pattern.size();
      }
    }
    if (found == std::string::npos) break;
    FeedToTerminal(data.data() + done, found - done);
    // A leave sequence sent while the primary screen is showing does not overwrite the snapshot
    // kept earlier.
    if (terminal_->alternate_screen) TakeSnapshot(&last_alternate_);
    FeedToTerminal(data.data() + found, found_length);
    // data is the tail of transcript_, held bytes included, so the difference in size is where
    // data begins. With 100 bytes in the transcript, 20 in data and an 8-byte match at 4, the
    // offset is 100 - 20 + 4 + 8 = 92, the first byte after the sequence.
    alternate_left_at_ = transcript_.size() - data.size() + found + found_length;
    done = found + found_length;
  }
  // A tail that may be the start of a leave sequence waits for more bytes.
  size_t hold = 0;
  // Tries the longest tail first, so hold covers the whole of a possible beginning.
  for (size_t n = std::min(kLongestLeave - 1, data.size() - done); n > 0 && hold == 0; --n) {
    std::string_view tail(data.data() + data.size() - n, n);
    for (std::string_view pattern : kLeaveAlternate) {
      if (pattern.substr(0, n) == tail) hold = n;
    }
  }
  FeedToTerminal(data.data() + done, data.size() - done - hold);
  held_ = data.substr(data.size() - hold);
}

// Moves what the emulator has queued, replies as well as encoded keys, to the program's input
// until the queue is empty. After the output has ended the queue is still emptied but its bytes
// are dropped.
void Session::SendReplies() {
  char buffer[4096];
  for (;;) {
    size_t length = vterm_output_read(terminal_->vt, buffer, sizeof buffer);
    if (length == 0) return;
    size_t sent = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (sent < length && !output_ended_) {
      ssize_t n = write(master_fd_, buffer + sent, length - sent);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN && MsLeft(deadline) > 0) {
        // Waits with poll and not with Pump: this method also runs inside Feed, and Pump would
        // enter Feed again with its data half processed.
        struct pollfd p = {master_fd_, POLLOUT, 0};
        poll(&p, 1, 10);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;  // the program is gone; nothing reads its input any more
      }
    }
  }
}

void Session::Drain() {
  // Bounded, so that a program that never stops writing cannot hold us.
  auto deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
  while (Pump(0) && MsLeft(deadline) > 0) {
  }
}

// Waits up to wait_ms for output, then reads what is there. True means that bytes were fed, even
// if the end was reached in the same call; false can mean a timeout, a poll error or ended output,
// so callers check output_ended_ to tell them apart.
bool Session::Pump(int wait_ms) {
  if (output_ended_) return false;
  struct pollfd p = {master_fd_, POLLIN, 0};
  int ready = poll(&p, 1, wait_ms);
  if (ready <= 0) return false;
  bool any = false;
  char buffer[65536];
  auto deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
  while (MsLeft(deadline) > 0) {
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      Feed(buffer, static_cast<size_t>(n));
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // EIO (Linux) or end of file: every holder of the pty's other side has
    // closed it.
    output_ended_ = true;
    // No more bytes can complete a held sequence, so the tail goes to the emulator as it is.
    FeedToTerminal(held_.data(), held_.size());
    held_.clear();
    break;
  }
  return any;
}

void Session::TakeSnapshot(Snapshot* snapshot) const {
  int rows = 0;
  int columns = 0;
  // The size comes from the emulator, not from the launch options, so snapshots follow Resize.
  vterm_get_size(terminal_->vt, &rows, &columns);
  snapshot->rows = rows;
  snapshot->columns = columns;
  snapshot->cells.assign(static_cast<size_t>(rows * columns), Cell{});
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell source;
      if (!vterm_screen_get_cell(terminal_->screen, VTermPos{row, column}, &source)) continue;
      Cell& cell = snapshot->cells[static_cast<size_t>(row * columns + column)];
      // A cell that was never written holds 0 and becomes a space, which lets Row trim it. Just
      // the first code point is kept, so combining marks are lost.
      cell.glyph = source.chars[0] == 0 ? U' ' : static_cast<char32_t>(source.chars[0]);
      cell.foreground = ColourIndex(source.fg, false);
      cell.background = ColourIndex(source.bg, true);
      cell.bold = source.attrs.bold != 0;
      cell.reverse = source.attrs.reverse != 0;
      cell.blink = source.attrs.blink != 0;
      cell.underline = source.attrs.underline != 0;
    }
  }
  snapshot->cursor = terminal_->cursor;
  snapshot->alternate_screen = terminal_->alternate_screen;
}

Snapshot Session::Screen() {
  Drain();
  Snapshot snapshot;
  TakeSnapshot(&snapshot);
  return snapshot;
}

// The predicate runs at least once, even with a deadline of 0. When the output ends it has already
// seen the final screen before false is returned.
bool Session::WaitForScreen(const std::function<bool(const Snapshot&)>& predicate,
                            int deadline_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    Snapshot snapshot = Screen();
    if (predicate(snapshot)) return true;
    if (output_ended_ || MsLeft(deadline) == 0) return false;
    // Wake on output; the short cap also notices a program that ended.
    Pump(std::min(MsLeft(deadline), 200));
  }
}

bool Session::WaitForText(std::string_view text, int deadline_ms) {
  return WaitForScreen([text](const Snapshot& s) { return s.Contains(text); }, deadline_ms);
}

// Quiet time is counted from this call, not from earlier output, so a silent program still costs
// the full quiet_ms. With quiet_ms 100 and output every 50 ms, it gives up at deadline_ms and
// returns false. Ended output counts as quiet.
bool Session::WaitQuiet(int quiet_ms, int deadline_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  auto last_output = Clock::now();
  for (;;) {
    if (output_ended_) return true;
    int64_t quiet_for = MsSince(last_output);
    if (quiet_for >= quiet_ms) return true;
    if (MsLeft(deadline) == 0) return false;
    int wait = std::min(MsLeft(deadline), static_cast<int>(quiet_ms - quiet_for));
    if (Pump(wait)) last_output = Clock::now();
  }
}

// Sends bytes as they are, without the emulator's key encoding. If the program takes no input
// before the deadline, the remainder is dropped and the caller is not told.
void Session::SendBytes(std::string_view bytes) {
  auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  size_t sent = 0;
  while (sent < bytes.size() && !output_ended_) {
    ssize_t n = write(master_fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && MsLeft(deadline) > 0) {
      Pump(10);  // the program may be blocked writing to us
    } else {
      break;
    }
  }
  Drain();
}

// libvterm encodes the key according to the modes the program has set: Up becomes ESC [ A normally
// and ESC O A with application cursor keys. Nothing is drained beforehand, so the modes are those
// of the output read so far. A key without a mapping stays VTERM_KEY_NONE and sends nothing.
void Session::SendKey(Key key, unsigned modifiers) {
  VTermKey vterm_key = VTERM_KEY_NONE;
  switch (key) {
    case Key::kEnter:
      vterm_key = VTERM_KEY_ENTER;
      break;
    case Key::kTab:
      vterm_key = VTERM_KEY_TAB;
      break;
    case Key::kBackspace:
      vterm_key = VTERM_KEY_BACKSPACE;
      break;
    case Key::kEscape:
      vterm_key = VTERM_KEY_ESCAPE;
      break;
    case Key::kUp:
      vterm_key = VTERM_KEY_UP;
      break;
    case Key::kDown:
      vterm_key = VTERM_KEY_DOWN;
      break;
    case Key::kLeft:
      vterm_key = VTERM_KEY_LEFT;
      break;
    case Key::kRight:
      vterm_key = VTERM_KEY_RIGHT;
      break;
    case Key::kInsert:
      vterm_key = VTERM_KEY_INS;
      break;
    case Key::kDelete:
      vterm_key = VTERM_KEY_DEL;
      break;
    case Key::kHome:
      vterm_key = VTERM_KEY_HOME;
      break;
    case Key::kEnd:
      vterm_key = VTERM_KEY_END;
      break;
    case Key::kPageUp:
      vterm_key = VTERM_KEY_PAGEUP;
      break;
    case Key::kPageDown:
      vterm_key = VTERM_KEY_PAGEDOWN;
      break;
    case Key::kKeypadEnter:
      vterm_key = VTERM_KEY_KP_ENTER;
      break;
    case Key::kKeypadPeriod:
      vterm_key = VTERM_KEY_KP_PERIOD;
      break;
    case Key::kKeypadPlus:
      vterm_key = VTERM_KEY_KP_PLUS;
      break;
    case Key::kKeypadMinus:
      vterm_key = VTERM_KEY_KP_MINUS;
      break;
    default:
      // Relies on the function keys and keypad digits being consecutive in Key. For kF5 the sum is
      // 1 + 4, so VTERM_KEY_FUNCTION(5) is sent.
      if (key >= Key::kF1 && key <= Key::kF12) {
        vterm_key = static_cast<VTermKey>(
            VTERM_KEY_FUNCTION(1 + static_cast<int>(key) - static_cast<int>(Key::kF1)));
      } else if (key >= Key::kKeypad0 && key <= Key::kKeypad9) {
        vterm_key = static_cast<VTermKey>(
            VTERM_KEY_KP_0 + (static_cast<int>(key) - static_cast<int>(Key::kKeypad0)));
      }
      break;
  }
  vterm_keyboard_key(terminal_->vt, vterm_key,
                     static_cast<VTermModifier>(modifiers & VTERM_ALL_MODS_MASK));
  SendReplies();
  Drain();
}

// Like SendKey, but for characters: libvterm writes them as UTF-8 and applies the modifiers, so
// 'c' with Ctrl arrives as byte 0x03.
void Session::SendChar(char32_t character, unsigned modifiers) {
  vterm_keyboard_unichar(terminal_->vt, static_cast<uint32_t>(character),
                         static_cast<VTermModifier>(modifiers & VTERM_ALL_MODS_MASK));
  SendReplies();
  Drain();
}

// Raw bytes, escape sequences included, after the most recent leave sequence; empty if none was
// seen.
std::string Session::TranscriptAfterAlternateScreen() const {
  if (alternate_left_at_ == std::string::npos) return {};
  return transcript_.substr(alternate_left_at_);
}

int Session::Bells() const { return terminal_->bells; }

TerminalModes Session::Modes() {
  Drain();
  SendReplies();  // the probes below must find the emulator's output empty
  // The key modes are not reported by libvterm: they show in what a key
  // sends, which is read here and not passed on to the program.
  auto sent_for = [this](VTermKey key) {
    vterm_keyboard_key(terminal_->vt, key, VTERM_MOD_NONE);
    char buffer[64];
    // Reading also takes the probe's bytes out of the emulator's queue, where the next SendReplies
    // would otherwise find them.
    size_t length = vterm_output_read(terminal_->vt, buffer, sizeof buffer);
    return std::string(buffer, length);
  };
  TerminalModes modes;
  modes.alternate_screen = terminal_->alternate_screen;
  modes.cursor_visible = terminal_->cursor.visible;
  modes.cursor_shape = terminal_->cursor.shape;
  modes.application_cursor_keys = sent_for(VTERM_KEY_UP) == "\x1bOA";
  modes.application_keypad = sent_for(VTERM_KEY_KP_0) == "\x1bOp";
  modes.mouse = terminal_->mouse;
  VTermState* state = vterm_obtain_state(terminal_->vt);
  for (VTermAttr attr :
       {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE}) {
    VTermValue value = {};
    vterm_state_get_penattr(state, attr, &value);
    // VTermValue is a union: underline is stored as a number for its style, the other three as
    // booleans, so each must be read through its own member.
    const bool set = attr == VTERM_ATTR_UNDERLINE ? value.number != 0 : value.boolean != 0;
    if (set) modes.plain_pen = false;
  }
  for (VTermAttr attr : {VTERM_ATTR_FOREGROUND, VTERM_ATTR_BACKGROUND}) {
    VTermValue value = {};
    vterm_state_get_penattr(state, attr, &value);
    if (ColourIndex(value.color, attr == VTERM_ATTR_BACKGROUND) != kDefaultColour) {
      modes.plain_pen = false;
    }
  }
  return modes;
}

std::string TerminalModes::Describe() const {
  // Indexed by the CursorShape value, so the order must match the enum; Screenshot has a similar
  // table with the same constraint.
  static const char* const kShapeNames[] = {"default", "block", "underline", "bar"};
  std::string text = std::string(alternate_screen ? "alternate" : "primary") + " screen, cursor " +
                     (cursor_visible ? "visible " : "hidden ") +
                     kShapeNames[static_cast<int>(cursor_shape)] + ", cursor keys " +
                     (application_cursor_keys ? "application" : "normal") + ", keypad " +
                     (application_keypad ? "application" : "numeric") + ", mouse " +
                     std::to_string(mouse) + ", pen " + (plain_pen ? "plain" : "set");
  return text;
}

// Puts the four flag words and all control characters into one hex string, so two moments can be
// compared with ==. A failed read returns the error text in its place.
std::string Session::TtyModes() const {
  // On Linux the master side reads the settings of the terminal side.
  struct termios modes = {};
  if (tcgetattr(master_fd_, &modes) != 0) return std::string("tcgetattr: ") + strerror(errno);
  char text[32];
  snprintf(text, sizeof text, "%x:%x:%x:%x", modes.c_iflag, modes.c_oflag, modes.c_cflag,
           modes.c_lflag);
  std::string result = text;
  for (cc_t c : modes.c_cc) {
    snprintf(text, sizeof text, ":%x", c);
    result += text;
  }
  return result;
}

void Session::Resize(int rows, int columns) {
  // Output already written was laid out for the old size, so it is fed before the emulator
  // changes. The emulator is then resized ahead of the pty, whose new size triggers SIGWINCH, so
  // the redraw meets the right dimensions. This does not wait for that redraw.
  Drain();
  vterm_set_size(terminal_->vt, rows, columns);
  vterm_screen_flush_damage(terminal_->screen);
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_fd_, TIOCSWINSZ, &size);
}

void Session::Signal(int signal_number) {
  // Once reaped, the process number may belong to another process, so no signal is sent.
  if (pid_ > 0 && !reaped_) kill(pid_, signal_number);
}

// Can be called repeatedly: after the first success it returns true without another waitpid. With
// WNOHANG, false means that the program has not ended yet or that the wait failed.
bool Session::TryReap(int options) {
  if (reaped_) return true;
  int status = 0;
  pid_t got = waitpid(pid_, &status, options);
  if (got != pid_) return false;
  reaped_ = true;
  exit_status_ = DecodeWaitStatus(status);
  return true;
}

// Waits for the exit and for the end of output, and keeps pumping meanwhile because a program
// blocked on a full pty could not exit. If the deadline passes first, the returned status is still
// the undecoded initial one.
ExitStatus Session::WaitExit(int deadline_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  // Set only if this call does the reaping. If an earlier call did, it stays at the clock's epoch,
  // so the 500 ms allowance below normally counts as used up.
  Clock::time_point reaped_at{};
  for (;;) {
    Pump(output_ended_ ? 0 : 10);
    if (!reaped_ && TryReap(WNOHANG)) reaped_at = Clock::now();
    if (reaped_ && output_ended_) break;
    // Something else may still hold the pty open: stop once it is quiet.
    if (reaped_ && MsSince(reaped_at) > 500) break;
    if (MsLeft(deadline) == 0) break;
    if (output_ended_ && !reaped_) {
      // With the output ended Pump returns at once, so this 5 ms pause keeps the loop from
      // spinning.
      struct timespec pause = {0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  return exit_status_;
}

std::string Session::Screenshot() {
  static const char* const kShapeNames[] = {"default shape", "block", "underline", "bar"};
  Snapshot s = Screen();
  std::string text = "screen (" + std::to_string(s.rows) + "x" + std::to_string(s.columns) +
                     (s.alternate_screen ? ", alternate" : ", primary") + ", cursor row " +
                     std::to_string(s.cursor.row) + " column " + std::to_string(s.cursor.column) +
                     (s.cursor.visible ? " visible " : " hidden ") +
                     kShapeNames[static_cast<int>(s.cursor.shape)] + "):\n";
  for (int row = 0; row < s.rows; ++row) {
    char label[16];
    // Rows are numbered from 0, as in Snapshot::At and Find.
    snprintf(label, sizeof label, "%2d|", row);
    text += label;
    text += s.Row(row);
    text += "\n";
  }
  return text;
}

// Flattens the screen into words with single spaces, so a phrase is found across line breaks and
// box borders. Rows "│ Save  file │" and "│ now? │" become "Save file now? ". Bytes outside ASCII
// count as blanks, so an accented letter splits its word.
std::string Words(const Snapshot& snapshot) {
  std::string out;
  for (int row = 0; row < snapshot.rows; ++row) {
    // The added space separates the last word of a row from the first of the next.
    for (char c : snapshot.Row(row) + " ") {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte >= 0x80) {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
  }
  return out;
}

// With shown false it waits for the words to be absent. The words must be plain ASCII with single
// spaces, or they cannot match what Words returns.
bool WaitForWords(Session& session, std::string_view words, bool shown) {
  return session.WaitForScreen(
      [&](const Snapshot& s) { return (Words(s).find(words) != std::string::npos) == shown; });
}

// The two waits run one after the other, each with its own default deadline; the second is skipped
// if the text never appears. The text has to be on the screen during at least one check.
bool WaitForTextToComeAndGo(Session& session, const std::string& text) {
  return session.WaitForScreen([&](const Snapshot& s) { return s.Contains(text); }) &&
         session.WaitForScreen([&](const Snapshot& s) { return !s.Contains(text); });
}

// Runs the program with pipes in place of a terminal, stdout and stderr sharing one in the order
// written. The default PlainRun comes back if a pipe or the fork fails, and status is filled in
// only when the program ends by itself before the deadline.
PlainRun RunWithoutTerminal(const LaunchOptions& options, std::string_view stdin_text,
                            int deadline_ms) {
  PlainRun run;
  int input[2];
  int output[2];
  if (pipe(input) != 0) return run;
  if (pipe(output) != 0) {
    close(input[0]);
    close(input[1]);
    return run;
  }
  std::vector<std::string> argv_strings{options.program};
  argv_strings.insert(argv_strings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_strings = BuildEnvironment(options.environment);
  std::vector<char*> argv = PointerArray(argv_strings);
  std::vector<char*> envp = PointerArray(env_strings);
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so the program cannot
    // reach the test's own terminal through /dev/tty either.
    setsid();
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(input[0]);
    // If the child kept the write end of its own input, it would never read end of file there.
    close(input[1]);
    close(output[0]);
    close(output[1]);
    ExecChild(options, argv.data(), envp.data());
  }
  close(input[0]);
  // Likewise, the read loop below sees end of file only after this copy of the write end is
  // closed.
  close(output[1]);
  if (pid < 0) {
    close(input[1]);
    close(output[0]);
    return run;
  }
  // Without this, writing to a program that has closed its input would kill the test process. The
  // setting applies to the whole process and stays in force after the return.
  signal(SIGPIPE, SIG_IGN);
  ssize_t written = write(input[1], stdin_text.data(), stdin_text.size());
  (void)written;  // a program that does not read its input is fine
  close(input[1]);

  auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  char buffer[4096];
  while (MsLeft(deadline) > 0) {
    struct pollfd p = {output[0], POLLIN, 0};
    if (poll(&p, 1, std::min(MsLeft(deadline), 200)) <= 0) continue;
    ssize_t n = read(output[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(output[0]);
  int status = 0;
  // Closing the output is not the same as exiting, so the program has whatever is left of the same
  // deadline to end, and is then killed and reaped.
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      run.status = DecodeWaitStatus(status);
      break;
    }
    if (MsLeft(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return run;
}

// On failure path_ stays empty, which the destructor and WriteFile check for.
TempDir::TempDir() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  // A modifiable string, because mkdtemp writes the chosen name over the X characters in place.
  std::string pattern = (base / "e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  // The resolved form, so it compares equal to what the program's getcwd says.
  path_ = std::filesystem::canonical(pattern, error).string();
  if (error) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, error);
}

bool TempDir::WriteFile(const std::string& relative_path, std::string_view content) const {
  if (path_.empty()) return false;
  // relative_path must really be relative: with an absolute right-hand side, the path operator
  // discards the directory on the left.
  std::filesystem::path full = std::filesystem::path(path_) / relative_path;
  std::error_code error;
  // The error is not examined here, since a missing parent makes the open below fail and shows in
  // the stream state that is returned.
  std::filesystem::create_directories(full.parent_path(), error);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string TempDir::ReadFile(const std::string& relative_path) const {
  std::ifstream in(std::filesystem::path(path_) / relative_path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Keeps the low 16 bits and pads to four digits: 0x1F gives "001F" and 0x12345 gives "2345".
std::string Hex4(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

}  // namespace e2e
