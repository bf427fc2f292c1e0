// The network shell's state file reader on arbitrary bytes: it must answer
// yes or no without a crash, and what it accepts must read back the same
// after it is written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/shell/shell_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::ShellState state;
  std::string error;
  if (!platform::ParseShellState(text, &state, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string written = platform::FormatShellState(state);
  platform::ShellState again;
  if (!platform::ParseShellState(written, &again, &error)) std::abort();
  if (platform::FormatShellState(again) != written) std::abort();
  return 0;
}
