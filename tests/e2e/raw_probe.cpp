// A terminal program with no toolkit at all: it writes escape sequences with
// plain write(2), so the harness can be checked against bytes we know.
//
//   raw_probe draw     alternate screen, box characters, colours, cursor
//                      shape; shows the bytes of each key in hex on row 3;
//                      "q" leaves the alternate screen, writes "after" to
//                      standard error and exits with 7
//   raw_probe ignore   as draw, but ignores SIGTERM and never ends by itself
//   raw_probe where    writes its working directory and $E2E_VALUE, exit 0
//   raw_probe tty      says whether standard input is a terminal; exit 0 if
//                      it is, 2 if not
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Put(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int Draw(bool quit_on_q) {
  struct termios saved;
  tcgetattr(0, &saved);
  struct termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);

  // Alternate screen, application cursor keys and keypad, clear.
  Put("\x1b[?1049h\x1b[?1h\x1b=\x1b[H\x1b[2J");
  // Row 0: a double frame corner in grey on blue.
  Put("\x1b[1;1H\x1b[37;44m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\x1b[0m");
  // Row 1: bright white on red, blinking; then a triangle (U+25BA).
  Put("\x1b[2;1H\x1b[97;41;5mHOT\x1b[0m \xe2\x96\xba");
  Put("\x1b[4;1HKEYS:");
  // Underline cursor (DECSCUSR 4) at row 5, column 10.
  Put("\x1b[4 q\x1b[6;11HREADY");

  std::string shown;
  for (;;) {
    char byte = 0;
    ssize_t n = read(0, &byte, 1);
    if (n <= 0) break;
    if (quit_on_q && byte == 'q') break;
    char hex[4];
    snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(byte));
    shown += hex;
    Put("\x1b[4;6H" + shown);
  }
  Put("\x1b[?1049l");
  tcsetattr(0, TCSANOW, &saved);
  const char after[] = "after\n";  // the restored line discipline adds the CR
  ssize_t ignored = write(2, after, sizeof after - 1);
  (void)ignored;
  return 7;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "draw";
  if (mode == "draw") return Draw(true);
  if (mode == "ignore") {
    signal(SIGTERM, SIG_IGN);
    return Draw(false);
  }
  if (mode == "where") {
    char directory[4096];
    const char* value = getenv("E2E_VALUE");
    printf("%s %s\n", getcwd(directory, sizeof directory) ? directory : "?",
           value ? value : "(unset)");
    return 0;
  }
  if (mode == "tty") {
    if (isatty(0)) return 0;
    fprintf(stderr, "raw_probe: standard input is not a terminal\n");
    return 2;
  }
  fprintf(stderr, "raw_probe: unknown mode %s\n", mode.c_str());
  return 64;
}
