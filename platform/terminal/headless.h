// The headless backend for tests: the same PC in memory, with keys pushed by
// the test, a clock the test drives and every tone recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HeadlessOptions {
  bool mono = false;              // video adapter: mode 7 at start
  bool enhanced_keyboard = true;  // the BIOS offers 05h/10h/11h
  uint8_t dos_major = 6;
  uint8_t dos_minor = 22;
  uint32_t start_day = 20000;              // days since 1970-01-01 (local)
  uint32_t start_ms = 8u * 3600u * 1000u;  // local time since midnight
  uint8_t start_attr = 0x07;               // attribute of every cell at start
  bool stack_fits = true;
};

struct Tone {
  uint32_t frequency_hz;
  uint32_t start_tick;
  uint32_t duration_ticks;
};

// Resets the whole platform (video, BIOS data, keyboard, clock, ports,
// vectors) to a fresh machine. Settings and DOS drives are set separately.
void HeadlessStart(const HeadlessOptions& options = {});
// The same with a whole workstation (drives, server, ...): the options'
// adapter, keyboard and DOS version win over the settings' own.
struct WorkstationSettings;
void HeadlessStart(const HeadlessOptions& options, const WorkstationSettings& settings);

// Input. Keys are delivered to the BIOS buffer at the next poll or wait.
void HeadlessPushKey(uint16_t bios_word);
void HeadlessPushBytes(std::string_view terminal_bytes);  // through the key decoder, then quiet
// Called when the program waits for a key and nothing is queued; it may push
// keys. If it pushes none (or there is no hook) the test fails loudly.
void HeadlessSetKeyWaitHook(std::function<void()> hook);
// Called each time the program sleeps on the clock (a delay, a tone) after
// the virtual time moved on: a test can look at a notice that stays for a
// delay, or type a key while a long step runs.
void HeadlessSetSleepHook(std::function<void()> hook);
void HeadlessRaiseSignal(int signal_number);  // SIGINT, SIGTERM, ...

// Clock.
void HeadlessAdvanceMs(uint64_t ms);
void HeadlessSetLocalTime(uint32_t day, uint32_t ms_since_midnight);

// What the screen, the speaker and the terminal received.
uint16_t HeadlessCell(int row, int column);  // 0-based, word of page 0
std::string HeadlessRowText(int row);        // the 80 character bytes
std::vector<Tone> HeadlessTones();
void HeadlessClearTones();
int HeadlessBellCount();
int HeadlessPresentCount();

}  // namespace platform
