/*
 * Loads a type's terminfo entry, copies one capability's bytes and frees the entry.
 */
#include "tests/e2e/terminfo_keys.h"

#include <fcntl.h>
#include <unistd.h>
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace e2e {

std::string TerminfoString(const std::string& term, const char* capability) {
  const int null_fd = open("/dev/null", O_WRONLY);
  int status = 0;
  std::string bytes;
  // Given a null status pointer, setupterm would exit the process on an unknown type.
  if (setupterm(term.c_str(), null_fd, &status) == OK) {
    const char* value = tigetstr(capability);
    // Null means absent, -1 not a string capability; the copy must precede del_curterm.
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) bytes = value;
    del_curterm(cur_term);
  }
  if (null_fd >= 0) close(null_fd);
  return bytes;
}

}  // namespace e2e
