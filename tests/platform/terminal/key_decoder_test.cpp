// The terminal key decoder: terminal byte strings in, BIOS key words out.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/terminal/headless.h"

using namespace platform;

namespace {

// Feeds byte strings to the key decoder and compares the words that come out, scan code in the
// high byte and character in the low byte, with expected ones. The table tests run each row
// through a fresh decoder and compare both sides as hex text, so a mismatch can be read as keys.
// The tests of split input and of timing call KeyDecoderFeed directly, because the milliseconds
// passed with each call decide whether an Esc stands alone or starts something longer. The last
// test pushes bytes through the headless platform and reads them back as BIOS keys. Each test
// calls HeadlessStart before anything else.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c >= 0x21 && c < 0x7F) {
      out += static_cast<char>(c);
      out += ' ';
    } else {
      // A space lands here too and prints as 20h, so it can't be mistaken for the separator.
      std::snprintf(hex, sizeof hex, "%02Xh ", c);
      out += hex;
    }
  }
  return out;
}

// An empty list gives an empty string, so a row that expects no keys compares equal only when
// nothing was decoded. {0x1E61, 0x3062} becomes "1E61h 3062h ".
std::string Words(const std::vector<uint16_t>& words) {
  std::string out;
  for (uint16_t w : words) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04Xh ", w);
    out += hex;
  }
  return out;
}

// Bytes that arrive together, then quiet long enough to settle any Esc.
std::vector<uint16_t> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<uint16_t> keys;
  KeyDecoderFeed(&decoder, bytes, 0, &keys);
  // This call carries no bytes, only elapsed time: it turns a pending lone Esc into 0x011B and
  // drops a sequence that was cut off.
  KeyDecoderFeed(&decoder, {}, kEscTimeoutMs, &keys);
  return keys;
}

struct Case {
  const char* bytes;
  size_t length;  // the bytes may hold NUL
  std::vector<uint16_t> words;
};

// Fills the first two fields of a Case at once. The argument must be a string literal: sizeof
// counts its closing NUL, hence the - 1, and on a pointer it would give the pointer's size.
// BYTES("\0") has length 1.
#define BYTES(s) s, sizeof(s) - 1

void CheckTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The explicit length keeps a NUL byte in the string; building it from the pointer alone would
    // stop there.
    const std::string bytes(c.bytes, c.length);
    const std::vector<uint16_t> got = Decode(bytes);
    EXPECT_EQ(Words(got), Words(c.words)) << "input: " << Printable(bytes);
  }
}

}  // namespace

// Shift and Ctrl change the low byte but not the key: a and A share 1Eh, while 03h (Ctrl-C)
// carries 2Eh, the scan code of c. 7Fh and 08h both come out as Backspace, 0x0E08.
TEST(KeyDecoder, CharactersTakeTheirScanCodeFromTheUsKeyboard) {
  HeadlessStart();
  CheckTable({
      {BYTES("\r"), {0x1C0D}},
      {BYTES("8"), {0x0938}},
      {BYTES("a"), {0x1E61}},
      {BYTES("A"), {0x1E41}},
      {BYTES(" "), {0x3920}},
      {BYTES("*"), {0x092A}},
      {BYTES("\\"), {0x2B5C}},
      {BYTES("?"), {0x353F}},
      {BYTES("\x03"), {0x2E03}},
      {BYTES("\x1a"), {0x2C1A}},
      {BYTES("\x7f"), {0x0E08}},
      {BYTES("\x08"), {0x0E08}},
      {BYTES("\t"), {0x0F09}},
      {BYTES("\n"), {0x1C0A}},
      {BYTES("\0"), {0x0300}},
      {BYTES("\x1d"), {0x1B1D}},
      {BYTES("ab1"), {0x1E61, 0x3062, 0x0231}},
  });
}

TEST(KeyDecoder, EveryPrintableCharacterHasAKey) {
  HeadlessStart();
  // Stops before 7Fh, which decodes to 0x0E08 and so would fail the low-byte check.
  for (int c = 0x20; c < 0x7F; ++c) {
    const std::vector<uint16_t> got = Decode(std::string(1, static_cast<char>(c)));
    // Fatal, because the lines below index got[0].
    ASSERT_EQ(got.size(), 1u) << "character " << static_cast<char>(c);
    EXPECT_EQ(got[0] & 0xFF, c) << "character " << static_cast<char>(c);
    EXPECT_NE(got[0] >> 8, 0) << "character " << static_cast<char>(c);
  }
}

// In the modifier parameter, the value is 1 plus Shift 1, Alt 2 and Ctrl 4, so 7 is Ctrl with Alt,
// and that row expects the Alt word 0xA300. Shift leaves a cursor key unchanged (0x48E0) but gives
// a function key another word: F1 goes from 0x3B00 to 0x5400.
TEST(KeyDecoder, FunctionAndCursorKeysInEveryFormTerminalsSend) {
  HeadlessStart();
  CheckTable({
      // Cursor block: CSI and SS3 (application cursor mode) forms.
      {BYTES("\x1b[A"), {0x48E0}},
      {BYTES("\x1bOA"), {0x48E0}},
      {BYTES("\x1b[B"), {0x50E0}},
      {BYTES("\x1b[C"), {0x4DE0}},
      {BYTES("\x1bOD"), {0x4BE0}},
      {BYTES("\x1b[H"), {0x47E0}},
      {BYTES("\x1bOF"), {0x4FE0}},
      {BYTES("\x1b[1~"), {0x47E0}},
      {BYTES("\x1b[4~"), {0x4FE0}},
      {BYTES("\x1b[7~"), {0x47E0}},
      {BYTES("\x1b[2~"), {0x52E0}},
      {BYTES("\x1b[3~"), {0x53E0}},
      {BYTES("\x1b[5~"), {0x49E0}},
      {BYTES("\x1b[6~"), {0x51E0}},
      // Function keys: xterm, VT220 and the Linux console.
      {BYTES("\x1bOP"), {0x3B00}},
      {BYTES("\x1bOS"), {0x3E00}},
      {BYTES("\x1b[11~"), {0x3B00}},
      {BYTES("\x1b[15~"), {0x3F00}},
      {BYTES("\x1b[17~"), {0x4000}},
      {BYTES("\x1b[21~"), {0x4400}},
      {BYTES("\x1b[23~"), {0x8500}},
      {BYTES("\x1b[24~"), {0x8600}},
      {BYTES("\x1b[[A"), {0x3B00}},
      {BYTES("\x1b[[E"), {0x3F00}},
      {BYTES("\x1b[25~"), {0x5600}},
      {BYTES("\x1b[34~"), {0x5D00}},
      {BYTES("\x1b[Z"), {0x0F00}},
      // The xterm modifier parameter: 2 Shift, 3 Alt, 5 Ctrl.
      {BYTES("\x1b[1;5H"), {0x77E0}},
      {BYTES("\x1b[1;5F"), {0x75E0}},
      {BYTES("\x1b[1;5D"), {0x73E0}},
      {BYTES("\x1b[1;5C"), {0x74E0}},
      {BYTES("\x1b[1;3A"), {0x9800}},
      {BYTES("\x1b[1;2A"), {0x48E0}},
      {BYTES("\x1b[1;2P"), {0x5400}},
      {BYTES("\x1b[1;5P"), {0x5E00}},
      {BYTES("\x1b[1;3S"), {0x6B00}},
      {BYTES("\x1b[21;2~"), {0x5D00}},
      {BYTES("\x1b[21;5~"), {0x6700}},
      {BYTES("\x1b[21;3~"), {0x7100}},
      {BYTES("\x1b[23;2~"), {0x8700}},
      {BYTES("\x1b[24;5~"), {0x8A00}},
      {BYTES("\x1b[5;5~"), {0x84E0}},
      {BYTES("\x1b[3;7~"), {0xA300}},
      {BYTES("\x1bO5A"), {0x8DE0}},
      // Characters with modifiers spelled out (CSI u, modifyOtherKeys).
      {BYTES("\x1b[9;5u"), {0x9400}},
      {BYTES("\x1b[27;5;9~"), {0x9400}},
      {BYTES("\x1b[99;5u"), {0x2E03}},
      {BYTES("\x1b[13;2u"), {0x1C0D}},
  });
}

// In the SS3 rows the low byte is the final letter minus 40h: x is 78h and gives 38h, the digit 8.
// The high byte tells it from the 8 of the main block, 0x4838 against 0x0938. Enter and slash have
// E0h there instead.
TEST(KeyDecoder, KeypadInApplicationModeGivesKeypadScanCodesAndDigits) {
  HeadlessStart();
  CheckTable({
      {BYTES("\x1bOx"), {0x4838}},
      {BYTES("\x1bOp"), {0x5230}},
      {BYTES("\x1bOn"), {0x532E}},
      {BYTES("\x1bOw"), {0x4737}},
      {BYTES("\x1bOy"), {0x4939}},
      {BYTES("\x1bOq"), {0x4F31}},
      {BYTES("\x1bOu"), {0x4C35}},
      {BYTES("\x1bOM"), {0xE00D}},
      {BYTES("\x1bOk"), {0x4E2B}},
      {BYTES("\x1bOm"), {0x4A2D}},
      {BYTES("\x1bOj"), {0x372A}},
      {BYTES("\x1bOo"), {0xE02F}},
      // Keypad 5 without NumLock (xterm, Linux console).
      {BYTES("\x1b[E"), {0x4C00}},
      {BYTES("\x1b[G"), {0x4C00}},
  });
}

// Alt clears the low byte, so x, X and Ctrl-X all give 0x2D00. The digit 1 takes 78h rather than
// its plain 02h. Two Escs are two keys, not Alt-Esc. The literal before "1" is split because \x1b1
// would be read as a single hex escape.
TEST(KeyDecoder, EscThenACharacterAtOnceIsAlt) {
  HeadlessStart();
  CheckTable({
      {BYTES("\x1bx"), {0x2D00}},
      {BYTES("\x1bX"), {0x2D00}},
      {BYTES("\x1b"
             "1"),
       {0x7800}},
      {BYTES("\x1b\x7f"), {0x0E00}},
      {BYTES("\x1b\r"), {0x1C00}},
      {BYTES("\x1b\x18"), {0x2D00}},
      {BYTES("\x1b"), {0x011B}},
      {BYTES("\x1b\x1b"), {0x011B, 0x011B}},
      {BYTES("\x1b\xc3\xa9"), {0x0082}},  // Alt-é: the character alone
  });
}

// The letter after a dropped sequence is a probe: it must decode as itself, which shows that
// exactly the sequence was consumed and none of its parameters leaked out as typed digits.
TEST(KeyDecoder, UnknownAndBrokenSequencesAreDroppedWhole) {
  HeadlessStart();
  CheckTable({
      {BYTES("\x1b[99~a"), {0x1E61}},      // unknown number
      {BYTES("\x1b[?1;2cb"), {0x3062}},    // a device attribute report
      {BYTES("\x1b[Ib"), {0x3062}},        // focus event
      {BYTES("\x1bOzb"), {0x3062}},        // unknown SS3 final
      {BYTES("\x1b[12;40Rb"), {0x3062}},   // a cursor position report
      {BYTES("\x1b[1;5"), {}},             // cut off, then quiet
      {BYTES("\x1b[12\x1b[A"), {0x48E0}},  // a new Esc breaks the old one
      {BYTES("\x1b[1\x03"), {0x2E03}},     // a control byte breaks it too
      {BYTES("\x1b["
             "11111111111111111111111111111111111111~a"),
       {0x1E61}},
  });
}

// A broken sequence costs only its own bytes, so the a after a lone C3h survives. The overlong C0h
// A9h would yield 29h, a closing parenthesis, if its bits were simply joined.
TEST(KeyDecoder, Utf8CharactersOfCodePage437HaveNoScanCode) {
  HeadlessStart();
  CheckTable({
      {BYTES("\xc3\xa9"), {0x0082}},      // é
      {BYTES("\xe2\x95\x90"), {0x00CD}},  // ═
      {BYTES("\xc2\xa0"), {0x00FF}},      // no-break space
      {BYTES("\xe2\x82\xac"
             "a"),
       {0x1E61}},  // € is not in the code page
      {BYTES("\xc3"
             "a"),
       {0x1E61}},  // a broken sequence
      {BYTES("\xa9"
             "a"),
       {0x1E61}},                   // a stray continuation byte
      {BYTES("\xc0\xa9"), {}},      // an overlong form
      {BYTES("\xed\xa0\x80"), {}},  // a surrogate
  });
}

TEST(KeyDecoder, SequencesSplitAcrossReadsDecodeAsOne) {
  HeadlessStart();
  struct Split {
    const char* first;
    // Time since the first part, handed over with the second; the rows stay on either side of 25
    // ms.
    uint32_t gap_ms;
    const char* second;
    std::vector<uint16_t> words;
  };
  const std::vector<Split> cases = {
      {"\x1b", 5, "[A", {0x48E0}},
      {"\x1b[", 5, "1;5H", {0x77E0}},
      {"\x1b[2", 20, "1~", {0x4400}},
      {"\x1bO", 10, "x", {0x4838}},
      {"\xe2\x95", 5, "\x90", {0x00CD}},
      {"\x1b", 10, "x", {0x2D00}},
      // Quiet between the parts: the Esc is the key and the rest is typed.
      {"\x1b", 26, "[A", {0x011B, 0x1A5B, 0x1E41}},
      {"\x1b[1", 26, "A", {0x1E41}},
  };
  for (const Split& c : cases) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    KeyDecoderFeed(&decoder, c.first, 0, &keys);
    KeyDecoderFeed(&decoder, c.second, c.gap_ms, &keys);
    // Settles whatever the second part left pending, as Decode does.
    KeyDecoderFeed(&decoder, {}, kEscTimeoutMs, &keys);
    EXPECT_EQ(Words(keys), Words(c.words))
        << "input: " << Printable(c.first) << "| " << c.gap_ms << " ms | " << Printable(c.second);
  }
}

TEST(KeyDecoder, LoneEscIsTheKeyAfterTwentyFiveQuietMilliseconds) {
  HeadlessStart();
  KeyDecoder decoder;
  std::vector<uint16_t> keys;
  KeyDecoderFeed(&decoder, "\x1b", 0, &keys);
  EXPECT_EQ(KeyDecoderTimeoutMs(decoder), 25);
  KeyDecoderFeed(&decoder, {}, 24, &keys);
  EXPECT_TRUE(keys.empty()) << "24 ms: still waiting";
  // Quiet time adds up across empty feeds: 24 of the 25 ms are spent, so 1 remains.
  EXPECT_EQ(KeyDecoderTimeoutMs(decoder), 1);
  KeyDecoderFeed(&decoder, {}, 2, &keys);
  EXPECT_EQ(Words(keys), Words({0x011B})) << "26 ms: the Esc key";
  // -1 means nothing is pending, so there is no deadline to wait for.
  EXPECT_EQ(KeyDecoderTimeoutMs(decoder), -1);

  // A letter 24 ms after the Esc is still Alt; 26 ms after, two keys.
  keys.clear();
  KeyDecoderFeed(&decoder, "\x1b", 0, &keys);
  KeyDecoderFeed(&decoder, "q", 24, &keys);
  EXPECT_EQ(Words(keys), Words({0x1000}));
  keys.clear();
  KeyDecoderFeed(&decoder, "\x1b", 0, &keys);
  // The elapsed time counts before the new byte does: at 26 ms the Esc has already become a key,
  // and q follows as plain 0x1071 instead of Alt-q, 0x1000.
  KeyDecoderFeed(&decoder, "q", 26, &keys);
  EXPECT_EQ(Words(keys), Words({0x011B, 0x1071}));
}

// Reads must return the keys in the order pushed, with the keypad 8 and the typed 8 still
// distinct. The closing Esc has no byte after it and the test passes no elapsed time, yet it must
// arrive as 0x011B.
TEST(KeyDecoder, HeadlessBytesReachTheBiosBuffer) {
  HeadlessStart();
  HeadlessPushBytes(
      "\x1b[A\x1bOx"
      "8\x1b");
  EXPECT_EQ(KeyboardReadEnhanced(), 0x48E0);
  EXPECT_EQ(KeyboardReadEnhanced(), 0x4838);
  EXPECT_EQ(KeyboardReadEnhanced(), 0x0938);
  EXPECT_EQ(KeyboardReadEnhanced(), 0x011B);
}
