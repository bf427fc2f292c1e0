// The BIOS keyboard buffer, kept where the BIOS keeps it: 16 words at
// 0040:001E with head and tail offsets at 001Ah and 001Ch, so it holds 15
// keys. Keys that find it full wait in a host-side queue and move in as
// room appears: those the machine itself stores (Ctrl-Break's empty word),
// those a test hands over, and the rest of what one read of the terminal
// decoded. A terminal delivers a paste at once, faster than any typist the
// 15 keys were made for; the terminal backend reads no more of it while
// keys wait (KeyboardTakesTyped), so the rest stays in the kernel's buffer
// and a paste arrives whole, at the pace the program reads it.
#include "platform/pc/keyboard.h"

#include <deque>

#include "platform/pc/backend.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine_parts.h"

namespace platform {
namespace {

constexpr uint16_t kHead = 0x1A;
constexpr uint16_t kTail = 0x1C;
constexpr uint16_t kBufferStart = 0x1E;
constexpr uint16_t kBufferEnd = 0x3E;  // one past the last word

std::deque<uint16_t> host_queue;
bool enhanced_bios = true;
uint32_t keys_read = 0;
uint32_t keys_typed = 0;

uint16_t Advance(uint16_t offset) {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= kBufferEnd ? kBufferStart : offset;
}

bool BufferEmpty() { return BiosDataReadWord(kHead) == BiosDataReadWord(kTail); }

bool BufferPush(uint16_t key) {
  const uint16_t tail = BiosDataReadWord(kTail);
  const uint16_t next = Advance(tail);
  if (next == BiosDataReadWord(kHead)) return false;
  BiosDataWriteWord(tail, key);
  BiosDataWriteWord(kTail, next);
  ++keys_typed;
  return true;
}

int BufferCount() {
  const int bytes = BiosDataReadWord(kTail) - BiosDataReadWord(kHead);
  return (bytes < 0 ? bytes + (kBufferEnd - kBufferStart) : bytes) / 2;
}

uint16_t BufferPeek() { return BiosDataReadWord(BiosDataReadWord(kHead)); }

uint16_t BufferPop() {
  const uint16_t head = BiosDataReadWord(kHead);
  const uint16_t key = BiosDataReadWord(head);
  BiosDataWriteWord(kHead, Advance(head));
  return key;
}

void MoveHostKeys() {
  while (!host_queue.empty() && BufferPush(host_queue.front())) host_queue.pop_front();
}

// Collects what the host has without waiting.
void Pump() {
  ServicePendingSignals();
  MoveHostKeys();
  if (BufferEmpty()) {
    CurrentBackend().Present();
    CurrentBackend().WaitInput(0);
    ServicePendingSignals();
    MoveHostKeys();
  }
}

void WaitForKey() {
  Pump();
  while (BufferEmpty()) {
    CurrentBackend().Present();
    CurrentBackend().WaitInput(-1);
    ServicePendingSignals();
    MoveHostKeys();
  }
}

// The old services know nothing of the enhanced keyboard. Keypad Enter and
// the grey slash (scan code E0h) read like Enter and the slash key; keys of
// the separate cursor block read like their keypad twins. Keys that only the
// enhanced keyboard has are skipped: every scan code above 84h (Ctrl-PgUp,
// the last key of the old keyboard), F11, F12 and the Ctrl and Alt forms of
// the cursor keys among them, and the extra combinations the BIOS marks with
// F0h in the character byte. A character typed with Alt on the numeric
// keypad has no scan code and stays, E0h and F0h included.
constexpr uint8_t kLastOldScanCode = 0x84;
constexpr uint8_t kKeypadScanCode = 0xE0;

bool OldKeyboardSkips(uint16_t key) {
  const uint8_t scan = static_cast<uint8_t>(key >> 8);
  const uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (scan == 0 || scan == kKeypadScanCode) return false;
  return scan > kLastOldScanCode || character == 0xF0;
}

uint16_t OldKeyboardForm(uint16_t key) {
  const uint8_t scan = static_cast<uint8_t>(key >> 8);
  const uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (scan == kKeypadScanCode)
    return static_cast<uint16_t>((character == '/' ? 0x35 : 0x1C) << 8 | character);
  if (character == 0xE0 && scan != 0) return static_cast<uint16_t>(key & 0xFF00);
  return key;
}

void DropOldKeyboardSkips() {
  while (!BufferEmpty() && OldKeyboardSkips(BufferPeek())) BufferPop();
}

}  // namespace

void KeyboardReset(bool enhanced) {
  enhanced_bios = enhanced;
  host_queue.clear();
  BiosDataWriteWord(kHead, kBufferStart);
  BiosDataWriteWord(kTail, kBufferStart);
}

void KeyboardFeedHost(uint16_t key) {
  host_queue.push_back(key);
  MoveHostKeys();
}

bool KeyboardTakesTyped() {
  MoveHostKeys();
  if (!host_queue.empty()) return false;
  const uint16_t tail = BiosDataReadWord(kTail);
  return Advance(tail) != BiosDataReadWord(kHead);
}

uint16_t KeyboardRead() {
  for (;;) {
    WaitForKey();
    DropOldKeyboardSkips();
    if (!BufferEmpty()) {
      ++keys_read;
      return OldKeyboardForm(BufferPop());
    }
  }
}

bool KeyboardStatus(uint16_t* key) {
  Pump();
  DropOldKeyboardSkips();
  if (BufferEmpty()) return false;
  *key = OldKeyboardForm(BufferPeek());
  return true;
}

uint16_t KeyboardReadEnhanced() {
  WaitForKey();
  ++keys_read;
  return BufferPop();
}

bool KeyboardStatusEnhanced(uint16_t* key) {
  Pump();
  if (BufferEmpty()) return false;
  *key = BufferPeek();
  return true;
}

bool KeyboardStore(uint16_t key) {
  if (!enhanced_bios) return false;  // AL stays 1: the old BIOS has no 05h
  return BufferPush(key);
}

uint8_t KeyboardShiftFlags() { return BiosDataReadByte(kBdaKeyboardFlags); }

uint32_t KeyboardReadCount() { return keys_read; }

uint32_t KeyboardTypedCount() {
  MoveHostKeys();
  return keys_typed;
}

// The keys that entered after `since` are the newest ones still in the
// buffer; the one taken out closes its gap by moving the later ones up.
bool KeyboardTakeTypedSince(uint32_t since, bool (*matches)(uint16_t key)) {
  MoveHostKeys();
  const int waiting = BufferCount();
  const uint32_t typed_since = keys_typed - since;
  const int newer =
      typed_since < static_cast<uint32_t>(waiting) ? static_cast<int>(typed_since) : waiting;
  uint16_t at = BiosDataReadWord(kHead);
  for (int i = 0; i < waiting - newer; ++i) at = Advance(at);
  for (int i = 0; i < newer; ++i, at = Advance(at)) {
    if (!matches(BiosDataReadWord(at))) continue;
    const uint16_t tail = BiosDataReadWord(kTail);
    for (uint16_t to = at, from = Advance(at); from != tail; to = from, from = Advance(from))
      BiosDataWriteWord(to, BiosDataReadWord(from));
    BiosDataWriteWord(kTail,
                      static_cast<uint16_t>(tail == kBufferStart ? kBufferEnd - 2 : tail - 2));
    --keys_typed;  // as if it had never come: the count since the mark stays true
    return true;
  }
  return false;
}

}  // namespace platform
