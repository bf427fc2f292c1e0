// The panel markup: the token reader and the parse procedure that the text
// panels run over a text, once to measure it and once to lay it out.
//
// A text ends at its length or at its first NUL. Markers are the markup
// character and a letter compared with bit 5 cleared: T title, B bottom line,
// N line break, C centred section, H (accepted where a word may stand, adds
// nothing). The markup character followed by a digit 1-6 is the parameter
// slot; no caller supplies parameter texts, so it is read like the H marker
// (an empty text in place of the two bytes; it still ends a word). Any other
// byte after the markup character, or none at all, is a stray marker: it is
// never consumed and ends the parse. Words keep their first 40 bytes.
#pragma once
#include <cstdint>

constexpr int kPanelWordBytes = 40;

enum class PanelTokenKind : uint8_t {
  kEnd,
  kWord,
  kTitle,   // T marker
  kBottom,  // B marker
  kBreak,   // N marker
  kCentre,  // C marker
  kHidden,  // H marker, and the parameter slots 1-6
  kStray,   // markup character with any other byte, left unread
};

struct PanelToken {
  PanelTokenKind kind = PanelTokenKind::kEnd;
  uint8_t word_length = 0;  // 1-40 for a word
  uint8_t word[kPanelWordBytes] = {};
};

struct PanelTokenReader {
  const uint8_t* text = nullptr;
  uint16_t length = 0;  // already cut at the first NUL
  uint8_t markup_character = 0;
  uint16_t position = 0;
};

// Sets up a reader at the text's first byte; the length is cut at the first
// NUL. A null text reads as empty.
PanelTokenReader StartPanelTokens(const char* text, uint16_t length, char markup_character);
PanelToken ReadPanelToken(PanelTokenReader& reader);

// The actions a pass performs, each given the pass's own context. A null
// action does nothing.
struct PanelPassActions {
  void* context = nullptr;
  void (*word)(void* context, const uint8_t* bytes, uint8_t count) = nullptr;
  void (*title_closed)(void* context) = nullptr;
  void (*after_title)(void* context) = nullptr;
  void (*line_break)(void* context) = nullptr;
  void (*centre_opened)(void* context) = nullptr;
  void (*centre_closed)(void* context) = nullptr;
  void (*body_end)(void* context) = nullptr;
  void (*bottom_opened)(void* context) = nullptr;
  void (*text_end)(void* context) = nullptr;
};

// Runs the parse once. Each syntax error is written to standard error (DOS
// handle 2) and followed by a wait for one key, which is discarded; the parse
// then goes on.
void ParsePanelText(const char* text, uint16_t length, char markup_character,
                    const PanelPassActions& actions);
