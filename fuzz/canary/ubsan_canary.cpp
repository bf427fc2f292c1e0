// Not a fuzz target: the fuzz runner gives it an input that overflows a
// signed int, and the run must stop with a failure. It proves that the fuzz
// build and the runner halt on undefined behaviour instead of printing a
// report and calling the run clean.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 8 && std::memcmp(data, "overflow", 8) == 0) {
    volatile int big = 0x7FFFFFFF;
    volatile int grown = big + static_cast<int>(size);  // signed overflow
    (void)grown;
  }
  return 0;
}
