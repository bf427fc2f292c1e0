// End-to-end harness: runs a real program in a pseudo-terminal and reads what
// it draws through libvterm, the way a user's terminal would show it.
//
// Every wait is bounded by a deadline; the child is killed and reaped when
// the Session goes out of scope, whatever path the test takes.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Generous: machines are shared and noisy.
constexpr int kDeadlineMs = 20000;

struct LaunchOptions {
  std::string program;                 // path of the binary
  std::vector<std::string> arguments;  // argv[1...]
  // NAME=value pairs set on top of the inherited environment, after the
  // harness's own defaults (TERM=xterm-256color, LC_ALL=C.UTF-8; LINES,
  // COLUMNS, ESCDELAY and DOS_WORKSTATION removed). "NAME=" with nothing after the "="
  // sets an empty value; "-NAME" removes the variable.
  std::vector<std::string> environment;
  std::string working_directory;  // empty: the test's own
  int rows = 25;
  int columns = 80;
};

// The usual case: a program and its arguments, everything else as default.
LaunchOptions Program(std::string path, std::vector<std::string> arguments = {});

// One screen cell as the terminal shows it. Colours are palette indexes
// (0-7 from SGR 30-37/40-47, 8-15 from 90-97/100-107) or kDefaultColour.
constexpr int kDefaultColour = -1;
constexpr int kRgbColour = -2;
struct Cell {
  char32_t glyph = U' ';  // an erased cell reads as a space
  int foreground = kDefaultColour;
  int background = kDefaultColour;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool underline = false;
};

enum class CursorShape { kDefault, kBlock, kUnderline, kBar };
struct Cursor {
  int row = 0;  // 0-based, like the BIOS's
  int column = 0;
  bool visible = true;
  CursorShape shape = CursorShape::kDefault;
};

// What the terminal shows at one moment.
struct Snapshot {
  int rows = 0;
  int columns = 0;
  std::vector<Cell> cells;  // rows * columns, row by row
  Cursor cursor;
  bool alternate_screen = false;

  // A cell outside the screen reads as an erased one.
  const Cell& At(int row, int column) const;
  std::string Row(int row) const;  // UTF-8, trailing blanks removed
  std::string Text() const;        // all rows joined with '\n'
  bool Contains(std::string_view text) const;
  // Where text (UTF-8) first stands, row by row; false if nowhere.
  bool Find(std::string_view text, int* row, int* column) const;
};

// Keys with names; the bytes sent follow the terminal's current modes
// (cursor keys and keypad in application mode after the program's smkx).
enum class Key {
  kEnter,
  kTab,
  kBackspace,
  kEscape,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kKeypad0,
  kKeypad1,
  kKeypad2,
  kKeypad3,
  kKeypad4,
  kKeypad5,
  kKeypad6,
  kKeypad7,
  kKeypad8,
  kKeypad9,
  kKeypadEnter,
  kKeypadPeriod,
  kKeypadPlus,
  kKeypadMinus,
};
enum Modifier : unsigned { kNoModifier = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// The terminal's modes that a program may change and must give back.
struct TerminalModes {
  bool alternate_screen = false;
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::kDefault;
  bool application_cursor_keys = false;  // DECCKM, set by smkx
  bool application_keypad = false;       // DECKPAM, set by smkx
  int mouse = 0;                         // mouse reporting (0: off)
  bool plain_pen = true;                 // no bold, blink, reverse or underline; default colours
  bool operator==(const TerminalModes&) const = default;
  std::string Describe() const;  // for failure messages
};

struct ExitStatus {
  bool finished = false;  // false: the deadline passed first
  bool signalled = false;
  int code = -1;  // exit code, or the signal number when signalled
};

class Session {
 public:
  // Starts the program in a new pseudo-terminal. On failure returns null and
  // says why in *error.
  static std::unique_ptr<Session> Launch(const LaunchOptions& options, std::string* error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits until the predicate holds on the screen; false at the deadline.
  bool WaitForScreen(const std::function<bool(const Snapshot&)>& predicate,
                     int deadline_ms = kDeadlineMs);
  bool WaitForText(std::string_view text, int deadline_ms = kDeadlineMs);
  // Waits until the program has written nothing for quiet_ms (a frame is
  // finished); false if it kept writing until the deadline.
  bool WaitQuiet(int quiet_ms = 100, int deadline_ms = kDeadlineMs);

  // The screen now (after reading whatever output is waiting).
  Snapshot Screen();
  // The screen as it stood just before the program last left the
  // alternate screen; empty (rows == 0) if it never did.
  const Snapshot& LastAlternateScreen() const { return last_alternate_; }

  void SendBytes(std::string_view bytes);
  void SendKey(Key key, unsigned modifiers = kNoModifier);
  void SendChar(char32_t character, unsigned modifiers = kNoModifier);

  // Times the terminal bell rang.
  int Bells() const;

  // The terminal's modes now, and as they were before the program started.
  TerminalModes Modes();
  const TerminalModes& ModesAtStart() const { return modes_at_start_; }
  // The pseudo-terminal's settings (termios) as `stty -g` writes them: now,
  // and as they were before the program started.
  std::string TtyModes() const;
  const std::string& TtyModesAtStart() const { return tty_modes_at_start_; }

  // Bytes the program has written to the terminal.
  uint64_t BytesWritten() const { return transcript_.size(); }
  // When the last of them arrived (the launch time before any).
  std::chrono::steady_clock::time_point LastOutputAt() const { return last_output_at_; }
  void MarkBytes() { mark_ = transcript_.size(); }
  uint64_t BytesSinceMark() const { return transcript_.size() - mark_; }
  // Everything the program wrote, raw.
  const std::string& Transcript() const { return transcript_; }
  // What it wrote after it last left the alternate screen (messages written
  // once the terminal was given back); empty if it never left.
  std::string TranscriptAfterAlternateScreen() const;

  // Changes the window size, as a user dragging the terminal does (the
  // program gets SIGWINCH).
  void Resize(int rows, int columns);
  void Signal(int signal_number);
  // Reads the output to its end and reaps the child.
  ExitStatus WaitExit(int deadline_ms = kDeadlineMs);
  pid_t Pid() const { return pid_; }

  // The screen, the cursor and the modes as text, for failure messages.
  std::string Screenshot();

 private:
  Session() = default;
  // Reads and interprets output for at most wait_ms; true if any arrived.
  bool Pump(int wait_ms);
  void Drain();  // reads what is waiting now
  void Feed(const char* bytes, size_t length);
  void FeedToTerminal(const char* bytes, size_t length);
  void SendReplies();
  void TakeSnapshot(Snapshot* snapshot) const;
  bool TryReap(int options);

  struct Terminal;
  std::unique_ptr<Terminal> terminal_;
  pid_t pid_ = -1;
  int master_fd_ = -1;
  bool reaped_ = false;
  bool output_ended_ = false;
  ExitStatus exit_status_;
  std::string transcript_;
  uint64_t mark_ = 0;
  size_t alternate_left_at_ = std::string::npos;  // transcript offset
  std::string held_;  // output tail that may begin the alternate-screen exit
  Snapshot last_alternate_;
  TerminalModes modes_at_start_;
  std::string tty_modes_at_start_;
  std::chrono::steady_clock::time_point last_output_at_;
};

// The screen's words: every glyph beyond ASCII (frames, shading) and every
// run of blanks folded to one blank, so that a text wrapped in a panel
// reads as one line.
std::string Words(const Snapshot& snapshot);
// Waits until the words are on the screen (shown false: until they are
// gone); false at the deadline.
bool WaitForWords(Session& session, std::string_view words, bool shown = true);
// Waits until text is on the screen and then until it is gone again (a
// copy's notice, shown for its moment); false when either wait runs out.
bool WaitForTextToComeAndGo(Session& session, const std::string& text);

// Runs a program without a terminal: standard input from stdin_text through
// a pipe, standard output and error captured together.
struct PlainRun {
  ExitStatus status;
  std::string output;
};
PlainRun RunWithoutTerminal(const LaunchOptions& options, std::string_view stdin_text,
                            int deadline_ms = kDeadlineMs);

// A fresh directory under the system's temporary folder, removed with all
// it holds when the object goes (a workstation for one test).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }  // empty if it could not be made
  // Writes a file below the directory, making the folders on the way.
  bool WriteFile(const std::string& relative_path, std::string_view content) const;
  std::string ReadFile(const std::string& relative_path) const;

 private:
  std::string path_;
};

// Formats a key word as the probes show it: four upper-case hex digits.
std::string Hex4(unsigned value);

}  // namespace e2e
