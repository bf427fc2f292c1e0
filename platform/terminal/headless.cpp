// The headless backend: the PC in memory for tests. The clock is virtual
// and moves only when the program sleeps (or the test advances it), so
// delays cost no wall time; keys come from the test; tones are recorded.
#include "platform/terminal/headless.h"

#include <cstdio>
#include <cstdlib>

#include "platform/pc/backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine_parts.h"
#include "platform/pc/video.h"
#include "platform/settings.h"
#include "platform/terminal/key_decoder.h"

namespace platform {
namespace {

// Keeps a virtual clock, counters, recorded tones and two test hooks in one object. The platform
// reaches it through the Backend interface, while the Headless functions below read and change the
// same fields directly, so a test and the program under test see one shared state.
class HeadlessBackend : public Backend {
 public:
  void Present() override { ++present_count; }

  // A timeout of zero or more is a sleep: the whole time passes at once, even if the hook then
  // pushes a key. A negative timeout waits for a key and must end with a key, a signal or an
  // abort, since returning with neither could leave the caller waiting forever.
  void WaitInput(int timeout_ms) override {
    if (timeout_ms >= 0) {
      Advance(static_cast<uint64_t>(timeout_ms));
      if (timeout_ms > 0 && sleep_hook) sleep_hook();
      return;
    }
    // The program waits for a key with nothing queued: let the test decide.
    if (key_wait_hook) {
      // Cleared first so that only a key pushed by this hook call counts; keys pushed earlier do
      // not end the wait.
      pushed_during_hook = false;
      key_wait_hook();
      if (pushed_during_hook || signalled_during_hook) {
        signalled_during_hook = false;
        return;
      }
    }
    std::fprintf(stderr, "headless: the program waits for a key and the test queued none\n");
    std::abort();
  }

  LocalTime Now() override { return {day, ms}; }
  void Bell() override { ++bell_count; }
  void ToneRecorded(uint32_t frequency_hz, uint32_t start_tick, uint32_t duration_ticks) override {
    tones.push_back({frequency_hz, start_tick, duration_ticks});
  }
  void Close() override {}

  // Carries past midnight into the day: at ms 86399000, adding 2000 gives 86401000, so day grows
  // by 1 and ms becomes 1000. The sum is 64-bit because delta_ms may span many days.
  void Advance(uint64_t delta_ms) {
    uint64_t total = ms + delta_ms;
    day += static_cast<uint32_t>(total / 86400000u);
    ms = static_cast<uint32_t>(total % 86400000u);
  }

  uint32_t day = 0;
  uint32_t ms = 0;
  int present_count = 0;
  int bell_count = 0;
  std::vector<Tone> tones;
  std::function<void()> key_wait_hook;
  std::function<void()> sleep_hook;
  bool pushed_during_hook = false;
  bool signalled_during_hook = false;
};

HeadlessBackend headless;

}  // namespace

void HeadlessStart(const HeadlessOptions& options) {
  WorkstationSettings settings;
  settings.mono = options.mono;
  settings.enhanced_keyboard = options.enhanced_keyboard;
  settings.dos_major = options.dos_major;
  settings.dos_minor = options.dos_minor;
  HeadlessStart(options, settings);
}

// Clears both hooks, so a test must install them after this call.
void HeadlessStart(const HeadlessOptions& options, const WorkstationSettings& settings) {
  headless.day = options.start_day;
  headless.ms = options.start_ms % 86400000u;
  headless.present_count = 0;
  headless.bell_count = 0;
  headless.tones.clear();
  headless.key_wait_hook = nullptr;
  headless.sleep_hook = nullptr;
  SetBackend(&headless);
  Settings() = settings;
  // These four follow the whole-struct assignment, which would otherwise overwrite them, and
  // precede the reset, which is handed the merged settings.
  Settings().mono = options.mono;
  Settings().enhanced_keyboard = options.enhanced_keyboard;
  Settings().dos_major = options.dos_major;
  Settings().dos_minor = options.dos_minor;
  MachineResetParts(Settings(), options.start_attr);
  SetStackFitsOverride(options.stack_fits ? 1 : 0);
}

void HeadlessPushKey(uint16_t bios_word) {
  headless.pushed_during_hook = true;
  KeyboardFeedHost(bios_word);
}

void HeadlessPushBytes(std::string_view terminal_bytes) {
  // The bytes arrive together and the terminal then goes quiet, so a lone
  // Esc at the end is the Esc key.
  KeyDecoder decoder;
  std::vector<uint16_t> keys;
  KeyDecoderFeed(&decoder, terminal_bytes, 0, &keys);
  // Feeding no bytes with the full timeout turns a lone Esc into 011Bh and drops a longer
  // unfinished sequence. The decoder is local, so a sequence split over two calls is not joined.
  KeyDecoderFeed(&decoder, {}, kEscTimeoutMs, &keys);
  for (uint16_t key : keys) HeadlessPushKey(key);
}

void HeadlessSetKeyWaitHook(std::function<void()> hook) {
  headless.key_wait_hook = std::move(hook);
}

void HeadlessSetSleepHook(std::function<void()> hook) { headless.sleep_hook = std::move(hook); }

void HeadlessRaiseSignal(int signal_number) {
  headless.signalled_during_hook = true;
  RaiseHostSignal(signal_number);
}

void HeadlessAdvanceMs(uint64_t ms) { headless.Advance(ms); }

// Wraps the milliseconds without carrying into the day, unlike Advance.
void HeadlessSetLocalTime(uint32_t day, uint32_t ms_since_midnight) {
  headless.day = day;
  headless.ms = ms_since_midnight % 86400000u;
}

// Each cell takes two bytes, character low and attribute high: with 80 columns, row 1, column 2 is
// at offset 164. Positions off the screen read as 0.
uint16_t HeadlessCell(int row, int column) {
  if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return 0;
  const uint16_t segment = VideoGetMode().mode == 7 ? kMonoSegment : kColourSegment;
  return VideoMemoryReadWord(segment, static_cast<uint16_t>((row * kScreenColumns + column) * 2));
}

// A row off the screen gives a full-width string of NUL characters, not an empty one.
std::string HeadlessRowText(int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column)
    text.push_back(static_cast<char>(HeadlessCell(row, column) & 0xFF));
  return text;
}

std::vector<Tone> HeadlessTones() { return headless.tones; }
void HeadlessClearTones() { headless.tones.clear(); }
int HeadlessBellCount() { return headless.bell_count; }
int HeadlessPresentCount() { return headless.present_count; }

}  // namespace platform
