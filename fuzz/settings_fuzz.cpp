// The workstation settings reader on arbitrary text: it must answer with a
// record or one message, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  platform::WorkstationSettings settings;
  std::string error;
  const bool good = platform::LoadSettingsText(
      "fuzz.toml", std::string_view(reinterpret_cast<const char*>(data), size), "F", &settings,
      &error);
  if (!good && error.empty()) __builtin_trap();  // a refusal always says why
  if (good && settings.heap_kb == 0) __builtin_trap();
  return 0;
}
