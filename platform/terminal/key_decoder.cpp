// The terminal key decoder. Terminals send plain bytes for characters,
// Esc-prefixed sequences (CSI "ESC [" and SS3 "ESC O") for the other keys,
// and UTF-8 for characters beyond ASCII. The words delivered are those of a
// US enhanced keyboard: the character's key supplies the scan code, the
// separate cursor block carries E0h in the low byte, the numeric keypad its
// own scan codes.
#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/pc/code_page_437.h"
#include "platform/pc/utf8.h"

namespace platform {
namespace {

// --- The US keyboard: one row per key that types a character. -----------

struct CharacterKey {
  uint8_t scan;
  uint8_t normal;   // character without Shift
  uint8_t shifted;  // character with Shift
  uint16_t ctrl;    // word with Ctrl held (0: the BIOS gives nothing)
  uint16_t alt;     // word with Alt held
};

// clang-format off
constexpr CharacterKey kCharacterKeys[] = {
    {0x01, 0x1B, 0x1B, 0x011B, 0x0100},  // Esc
    {0x02, '1', '!', 0, 0x7800},
    {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', 0, 0x7A00},
    {0x05, '4', '$', 0, 0x7B00},
    {0x06, '5', '%', 0, 0x7C00},
    {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', 0, 0x7E00},
    {0x09, '8', '*', 0, 0x7F00},
    {0x0A, '9', '(', 0, 0x8000},
    {0x0B, '0', ')', 0, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200},
    {0x0D, '=', '+', 0, 0x8300},
    {0x0E, 0x08, 0x08, 0x0E7F, 0x0E00},  // Backspace
    {0x0F, 0x09, 0x00, 0x9400, 0xA500},  // Tab (Shift-Tab is 0F00h)
    {0x10, 'q', 'Q', 0x1011, 0x1000},
    {0x11, 'w', 'W', 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1205, 0x1200},
    {0x13, 'r', 'R', 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1414, 0x1400},
    {0x15, 'y', 'Y', 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1615, 0x1600},
    {0x17, 'i', 'I', 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x180F, 0x1800},
    {0x19, 'p', 'P', 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A1B, 0x1A00},
    {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1C, 0x0D, 0x0D, 0x1C0A, 0x1C00},  // Enter
    {0x1E, 'a', 'A', 0x1E01, 0x1E00},
    {0x1F, 's', 'S', 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2004, 0x2000},
    {0x21, 'f', 'F', 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2207, 0x2200},
    {0x23, 'h', 'H', 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x240A, 0x2400},
    {0x25, 'k', 'K', 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x260C, 0x2600},
    {0x27, ';', ':', 0, 0x2700},
    {0x28, '\'', '"', 0, 0x2800},
    {0x29, '`', '~', 0, 0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00},
    {0x2C, 'z', 'Z', 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D18, 0x2D00},
    {0x2E, 'c', 'C', 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F16, 0x2F00},
    {0x30, 'b', 'B', 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x310E, 0x3100},
    {0x32, 'm', 'M', 0x320D, 0x3200},
    {0x33, ',', '<', 0, 0x3300},
    {0x34, '.', '>', 0, 0x3400},
    {0x35, '/', '?', 0, 0x3500},
    {0x39, ' ', ' ', 0x3920, 0x3920},
};
// clang-format on

const CharacterKey* KeyTyping(uint8_t character) {
  for (const CharacterKey& key : kCharacterKeys)
    if (key.normal == character || (key.shifted == character && character != 0)) return &key;
  return nullptr;
}

// The key that types a control character with Ctrl held (01h is Ctrl-A).
const CharacterKey* KeyForControl(uint8_t control) {
  for (const CharacterKey& key : kCharacterKeys)
    if (key.ctrl != 0 && (key.ctrl & 0xFF) == control && key.scan != 0x01 && key.scan != 0x1C &&
        key.scan != 0x0E)
      return &key;
  return nullptr;
}

uint16_t Word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// A byte below 80h that arrived on its own.
uint16_t WordForByte(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return 0x0300;  // Ctrl-Space and Ctrl-@ both send NUL
    case 0x08:        // Backspace: terminals send DEL or BS
    case 0x7F:
      return 0x0E08;
    case 0x09:
      return 0x0F09;
    case 0x0A:
      return 0x1C0A;  // Ctrl-Enter (Ctrl-J)
    case 0x0D:
      return 0x1C0D;
    case 0x1B:
      return 0x011B;
    default:
      break;
  }
  if (byte < 0x20) {
    const CharacterKey* key = KeyForControl(byte);
    return key != nullptr ? key->ctrl : 0;
  }
  const CharacterKey* key = KeyTyping(byte);
  return key != nullptr ? Word(key->scan, byte) : 0;
}

// Esc followed at once by a byte: the terminal's way of sending Alt.
uint16_t AltWordForByte(uint8_t byte) {
  switch (byte) {
    case 0x08:
    case 0x7F:
      return 0x0E00;
    case 0x09:
      return 0xA500;
    case 0x0A:
    case 0x0D:
      return 0x1C00;
    default:
      break;
  }
  const CharacterKey* key = byte < 0x20 ? KeyForControl(byte) : KeyTyping(byte);
  return key != nullptr ? key->alt : 0;
}

// --- Modifiers: the xterm parameter is 1 + (Shift 1, Alt 2, Ctrl 4). ----

enum class Layer { kNormal, kShift, kCtrl, kAlt };

Layer LayerOfModifier(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  if (bits & 2) return Layer::kAlt;
  if (bits & 4) return Layer::kCtrl;
  if (bits & 1) return Layer::kShift;
  return Layer::kNormal;
}

// A character sent with its modifiers spelled out (CSI u and the
// modifyOtherKeys form CSI 27 ; m ; c ~).
uint16_t WordForModifiedCharacter(int code_point, int modifier) {
  if (code_point >= 0x80) {
    uint8_t byte = 0;
    if (!CodePage437FromUnicode(static_cast<char32_t>(code_point), &byte)) return 0;
    return byte;
  }
  if (code_point < 0) return 0;
  const uint8_t character = static_cast<uint8_t>(code_point);
  const Layer layer = LayerOfModifier(modifier);
  const CharacterKey* key = character < 0x20 && character != 0x08 && character != 0x09 &&
                                    character != 0x0D && character != 0x1B
                                ? KeyForControl(character)
                                : KeyTyping(character == 0x7F ? 0x08 : character);
  if (key == nullptr) return 0;
  switch (layer) {
    case Layer::kAlt:
      return key->alt;
    case Layer::kCtrl:
      return key->ctrl;
    case Layer::kShift:
      if (key->scan == 0x0F) return 0x0F00;  // Shift-Tab
      if (character >= 'a' && character <= 'z') return Word(key->scan, key->shifted);
      break;
    case Layer::kNormal:
      break;
  }
  return WordForByte(character == 0x7F ? 0x08 : character);
}

// --- Keys that have no character: words per layer. ----------------------

struct NamedKey {
  uint16_t words[4];  // normal, Shift, Ctrl, Alt
};

// clang-format off
enum Named : int {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete, kCentre,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kNamedCount
};
// clang-format on

// The separate cursor block of the enhanced keyboard carries E0h in the low
// byte (its Alt forms do not); Shift does not change it.
// clang-format off
constexpr NamedKey kNamedKeys[kNamedCount] = {
    {{0x48E0, 0x48E0, 0x8DE0, 0x9800}},  // Up
    {{0x50E0, 0x50E0, 0x91E0, 0xA000}},  // Down
    {{0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},  // Right
    {{0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},  // Left
    {{0x47E0, 0x47E0, 0x77E0, 0x9700}},  // Home
    {{0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},  // End
    {{0x49E0, 0x49E0, 0x84E0, 0x9900}},  // PgUp
    {{0x51E0, 0x51E0, 0x76E0, 0xA100}},  // PgDn
    {{0x52E0, 0x52E0, 0x92E0, 0xA200}},  // Ins
    {{0x53E0, 0x53E0, 0x93E0, 0xA300}},  // Del
    {{0x4C00, 0x4C00, 0x8F00, 0x4C00}},  // keypad 5 without NumLock
    {{0x3B00, 0x5400, 0x5E00, 0x6800}},  // F1
    {{0x3C00, 0x5500, 0x5F00, 0x6900}},
    {{0x3D00, 0x5600, 0x6000, 0x6A00}},
    {{0x3E00, 0x5700, 0x6100, 0x6B00}},
    {{0x3F00, 0x5800, 0x6200, 0x6C00}},
    {{0x4000, 0x5900, 0x6300, 0x6D00}},
    {{0x4100, 0x5A00, 0x6400, 0x6E00}},
    {{0x4200, 0x5B00, 0x6500, 0x6F00}},
    {{0x4300, 0x5C00, 0x6600, 0x7000}},
    {{0x4400, 0x5D00, 0x6700, 0x7100}},  // F10
    {{0x8500, 0x8700, 0x8900, 0x8B00}},  // F11
    {{0x8600, 0x8800, 0x8A00, 0x8C00}},  // F12
};
// clang-format on

uint16_t NamedWord(int named, Layer layer) {
  return kNamedKeys[named].words[static_cast<int>(layer)];
}

// Final bytes of "ESC [ ... x" and "ESC O x" that name a cursor key.
int CursorKeyOfFinal(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'E':  // keypad 5 without NumLock (xterm)
    case 'G':
      return kCentre;  // the same on the Linux console
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return kF3;
    case 'S':
      return kF4;
    default:
      return -1;
  }
}

// "ESC [ n ~": the VT220 editing and function keys.
struct TildeKey {
  int number;
  int named;
  Layer layer;
};

// clang-format off
constexpr TildeKey kTildeKeys[] = {
    {1, kHome, Layer::kNormal},   {2, kInsert, Layer::kNormal}, {3, kDelete, Layer::kNormal},
    {4, kEnd, Layer::kNormal},    {5, kPageUp, Layer::kNormal}, {6, kPageDown, Layer::kNormal},
    {7, kHome, Layer::kNormal},   {8, kEnd, Layer::kNormal},    {11, kF1, Layer::kNormal},
    {12, kF2, Layer::kNormal},    {13, kF3, Layer::kNormal},    {14, kF4, Layer::kNormal},
    {15, kF5, Layer::kNormal},    {17, kF6, Layer::kNormal},    {18, kF7, Layer::kNormal},
    {19, kF8, Layer::kNormal},    {20, kF9, Layer::kNormal},    {21, kF10, Layer::kNormal},
    {23, kF11, Layer::kNormal},   {24, kF12, Layer::kNormal},
    // The Linux console and rxvt send Shift-F3 to Shift-F10 as F13-F20.
    {25, kF3, Layer::kShift},     {26, kF4, Layer::kShift},     {28, kF5, Layer::kShift},
    {29, kF6, Layer::kShift},     {31, kF7, Layer::kShift},     {32, kF8, Layer::kShift},
    {33, kF9, Layer::kShift},     {34, kF10, Layer::kShift},
};
// clang-format on

// "ESC O x" of the numeric keypad in application mode (smkx). The digits
// and the point are delivered as the BIOS does with NumLock on: keypad scan
// code and the character.
uint16_t KeypadWord(uint8_t final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') {
    static constexpr uint8_t kDigitScans[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    const int digit = final_byte - 'p';
    return Word(kDigitScans[digit], static_cast<uint8_t>('0' + digit));
  }
  switch (final_byte) {
    case 'n':
      return 0x532E;  // .
    case 'M':
      return 0xE00D;  // keypad Enter
    case 'k':
      return 0x4E2B;  // grey +
    case 'm':
      return 0x4A2D;  // grey -
    case 'j':
      return 0x372A;  // grey *
    case 'o':
      return 0xE02F;  // grey /
    case 'X':
      return 0x0D3D;  // keypad = (some keyboards): the = key
    default:
      return 0;
  }
}

// --- Sequence parsing. ---------------------------------------------------

constexpr int kMaxParameters = 4;
constexpr int kMaxParameterValue = 0x10FFFF;

struct Parameters {
  int values[kMaxParameters] = {};
  int count = 0;
  bool valid = true;  // only digits and ';'
};

Parameters ParseParameters(const uint8_t* bytes, int length) {
  Parameters result;
  if (length == 0) return result;
  result.count = 1;
  for (int i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == ';') {
      if (result.count == kMaxParameters) {
        result.valid = false;
        return result;
      }
      ++result.count;
    } else if (b >= '0' && b <= '9') {
      int& value = result.values[result.count - 1];
      value = value * 10 + (b - '0');
      if (value > kMaxParameterValue) value = kMaxParameterValue;
    } else {
      result.valid = false;  // private markers and intermediates
      return result;
    }
  }
  return result;
}

uint16_t DecodeCsi(const uint8_t* parameters, int length, uint8_t final_byte) {
  const Parameters p = ParseParameters(parameters, length);
  if (!p.valid) return 0;
  const int modifier = p.count >= 2 ? p.values[1] : 1;
  if (modifier < 1 || modifier > 16) return 0;  // not a key (a position report, say)
  const int cursor_key = CursorKeyOfFinal(final_byte);
  if (cursor_key >= 0) {
    // Keys send "ESC [ 1 ; m x" or no parameters at all.
    if (p.count > 2 || (p.count >= 1 && p.values[0] > 1)) return 0;
    return NamedWord(cursor_key, LayerOfModifier(modifier));
  }
  switch (final_byte) {
    case 'Z':
      return 0x0F00;  // Shift-Tab
    case 'u':
      return p.count >= 1 ? WordForModifiedCharacter(p.values[0], modifier) : 0;
    case 'a':
      return NamedWord(kUp, Layer::kShift);  // rxvt Shift-cursor keys
    case 'b':
      return NamedWord(kDown, Layer::kShift);
    case 'c':
      return NamedWord(kRight, Layer::kShift);
    case 'd':
      return NamedWord(kLeft, Layer::kShift);
    case '~':
      break;
    default:
      return 0;
  }
  if (p.count == 0) return 0;
  if (p.values[0] == 27 && p.count == 3) return WordForModifiedCharacter(p.values[2], p.values[1]);
  for (const TildeKey& key : kTildeKeys) {
    if (key.number != p.values[0]) continue;
    const Layer layer = modifier > 1 ? LayerOfModifier(modifier) : key.layer;
    return NamedWord(key.named, layer);
  }
  return 0;
}

uint16_t DecodeSs3(const uint8_t* parameters, int length, uint8_t final_byte) {
  const Parameters p = ParseParameters(parameters, length);
  if (!p.valid) return 0;
  // Some terminals put the modifier straight after "ESC O" (ESC O 5 A).
  const int modifier = p.count >= 1 ? p.values[p.count - 1] : 1;
  const int cursor_key = CursorKeyOfFinal(final_byte);
  if (cursor_key >= 0) return NamedWord(cursor_key, LayerOfModifier(modifier));
  switch (final_byte) {
    case 'a':
      return NamedWord(kUp, Layer::kCtrl);  // rxvt Ctrl-cursor keys
    case 'b':
      return NamedWord(kDown, Layer::kCtrl);
    case 'c':
      return NamedWord(kRight, Layer::kCtrl);
    case 'd':
      return NamedWord(kLeft, Layer::kCtrl);
    default:
      return KeypadWord(final_byte);
  }
}

uint16_t DecodeUtf8(const uint8_t* bytes, int length) {
  char32_t code_point = 0;
  uint8_t byte = 0;
  if (!Utf8Decode(bytes, length, &code_point) || !CodePage437FromUnicode(code_point, &byte))
    return 0;
  // As typed with Alt and the keypad: the character without a scan code.
  return byte;
}

void Emit(uint16_t word, std::vector<uint16_t>* keys) {
  if (word != 0) keys->push_back(word);
}

void Clear(KeyDecoder* d) {
  d->pending_length = 0;
  d->overlong = false;
}

void Keep(KeyDecoder* d, uint8_t byte) {
  if (d->pending_length < kKeySequenceMaxBytes)
    d->pending[d->pending_length++] = byte;
  else
    d->overlong = true;
}

// Decodes a finished sequence held in `pending` with its final byte.
uint16_t Finish(const KeyDecoder& d, uint8_t final_byte) {
  if (d.overlong) return 0;
  const uint8_t* parameters = d.pending + 2;
  const int length = d.pending_length - 2;
  return d.pending[1] == '[' ? DecodeCsi(parameters, length, final_byte)
                             : DecodeSs3(parameters, length, final_byte);
}

void Process(KeyDecoder* d, uint8_t byte, std::vector<uint16_t>* keys);

// A byte that cannot continue the pending sequence: the sequence is dropped
// and the byte starts afresh.
void Restart(KeyDecoder* d, uint8_t byte, std::vector<uint16_t>* keys) {
  Clear(d);
  Process(d, byte, keys);
}

void ProcessEscape(KeyDecoder* d, uint8_t byte, std::vector<uint16_t>* keys) {
  if (d->pending_length == 1) {
    if (byte == '[' || byte == 'O') {
      Keep(d, byte);
    } else if (byte == 0x1B) {
      Emit(0x011B, keys);  // Esc Esc: the first is the key, the second waits
    } else if (byte < 0x80) {
      Emit(AltWordForByte(byte), keys);
      Clear(d);
    } else {
      // Alt with a character beyond ASCII: the BIOS has no Alt word for it,
      // so the character comes alone.
      Restart(d, byte, keys);
    }
    return;
  }
  if (d->pending[1] == '[') {
    // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
    if (d->pending_length == 2 && byte == '[') {
      Keep(d, byte);
      return;
    }
    if (d->pending_length == 3 && d->pending[2] == '[') {
      if (byte >= 'A' && byte <= 'E') {
        Emit(NamedWord(kF1 + (byte - 'A'), Layer::kNormal), keys);
        Clear(d);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        Clear(d);
      } else {
        Restart(d, byte, keys);
      }
      return;
    }
    if (byte >= 0x20 && byte <= 0x3F) {
      Keep(d, byte);
    } else if (byte >= 0x40 && byte <= 0x7E) {
      Emit(Finish(*d, byte), keys);
      Clear(d);
    } else {
      Restart(d, byte, keys);
    }
    return;
  }
  // SS3: optional digits, then the final byte.
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    Keep(d, byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Emit(Finish(*d, byte), keys);
    Clear(d);
  } else {
    Restart(d, byte, keys);
  }
}

void Process(KeyDecoder* d, uint8_t byte, std::vector<uint16_t>* keys) {
  if (d->pending_length == 0) {
    if (byte == 0x1B || Utf8SequenceLength(byte) > 1)
      Keep(d, byte);
    else if (byte < 0x80)
      Emit(WordForByte(byte), keys);
    // Anything else (a stray UTF-8 continuation byte) is dropped.
    return;
  }
  if (d->pending[0] == 0x1B) {
    ProcessEscape(d, byte, keys);
    return;
  }
  if (byte < 0x80 || byte > 0xBF) {
    Restart(d, byte, keys);  // a broken UTF-8 sequence
    return;
  }
  Keep(d, byte);
  if (d->pending_length == Utf8SequenceLength(d->pending[0])) {
    Emit(DecodeUtf8(d->pending, d->pending_length), keys);
    Clear(d);
  }
}

}  // namespace

void KeyDecoderFeed(KeyDecoder* decoder, std::string_view bytes, uint32_t elapsed_ms,
                    std::vector<uint16_t>* keys) {
  decoder->quiet_ms = elapsed_ms > kEscTimeoutMs
                          ? kEscTimeoutMs
                          : std::min(kEscTimeoutMs, decoder->quiet_ms + elapsed_ms);
  if (decoder->pending_length > 0 && decoder->quiet_ms >= kEscTimeoutMs) {
    // Quiet long enough: a lone Esc is the key; anything longer was cut off.
    if (decoder->pending_length == 1 && decoder->pending[0] == 0x1B) Emit(0x011B, keys);
    Clear(decoder);
  }
  if (!bytes.empty()) decoder->quiet_ms = 0;
  for (char c : bytes) Process(decoder, static_cast<uint8_t>(c), keys);
}

int KeyDecoderTimeoutMs(const KeyDecoder& decoder) {
  if (decoder.pending_length == 0) return -1;
  return static_cast<int>(kEscTimeoutMs - decoder.quiet_ms);
}

}  // namespace platform
