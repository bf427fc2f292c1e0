/*
 * Splits marked-up text into tokens and runs a fixed grammar over them: an optional title, a body,
 * an optional bottom line, then the end. ParsePanelText holds one token of lookahead in a Parser
 * and decides each step from its kind, calling the caller's actions in text order. A syntax error
 * consumes nothing, so parsing resumes at the token that did not fit.
 */
#include "toolkit/panel_markup.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "toolkit/keys.h"

namespace {

bool IsBlank(uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// The reports spell the markers with "$" whatever the markup character is.
void ReportSyntaxError(const char* message) {
  uint16_t written = 0;
  // The console takes every byte, and nothing could tell of a failure.
  (void)platform::DosWrite(platform::kDosStandardError, message,
                           static_cast<uint16_t>(std::strlen(message)), &written);
  WaitKey();
}

bool IsWordOrHidden(const PanelToken& token) {
  return token.kind == PanelTokenKind::kWord || token.kind == PanelTokenKind::kHidden;
}

// Must agree with the switch in ParsePanelText: its default branch calls Words, which advances
// only on a word or hidden token, so another kind accepted here without its own case would loop
// forever.
bool IsBodyElement(const PanelToken& token) {
  return IsWordOrHidden(token) || token.kind == PanelTokenKind::kBreak ||
         token.kind == PanelTokenKind::kCentre;
}

void Perform(void (*action)(void*), void* context) {
  if (action != nullptr) action(context);
}

struct Parser {
  PanelTokenReader reader;
  const PanelPassActions& actions;
  PanelToken token;

  void Next() { token = ReadPanelToken(reader); }

  // { word or H marker }, performing the word action for each word.
  void Words() {
    // Leaves the first token of another kind unread in token, where the caller checks it for the
    // closing marker.
    while (IsWordOrHidden(token)) {
      if (token.kind == PanelTokenKind::kWord && actions.word != nullptr) {
        actions.word(actions.context, token.word, token.word_length);
      }
      Next();
    }
  }
};

}  // namespace

PanelTokenReader StartPanelTokens(const char* text, uint16_t length, char markup_character) {
  PanelTokenReader reader;
  // Unsigned like the text bytes, so a markup character above 127 still compares equal where char
  // is signed.
  reader.markup_character = static_cast<uint8_t>(markup_character);
  if (text == nullptr) return reader;
  reader.text = reinterpret_cast<const uint8_t*>(text);
  const void* nul = std::memchr(text, 0, length);
  reader.length =
      nul == nullptr ? length : static_cast<uint16_t>(static_cast<const char*>(nul) - text);
  return reader;
}

PanelToken ReadPanelToken(PanelTokenReader& reader) {
  PanelToken token;
  while (reader.position < reader.length && IsBlank(reader.text[reader.position])) {
    ++reader.position;
  }
  // The token still has its default kind, kEnd.
  if (reader.position >= reader.length) return token;  // the end, again and again

  const uint8_t first = reader.text[reader.position];
  if (first == reader.markup_character) {
    // A markup character as the text's last byte has no letter: it is read
    // as a stray marker, like one followed by an unknown letter.
    if (reader.position + 1 >= reader.length) {
      token.kind = PanelTokenKind::kStray;
      return token;
    }
    const uint8_t letter = reader.text[reader.position + 1];
    // Clearing bit 5 turns 't' (74h) into 'T' (54h), but also '1' (31h) into 11h, so the digits
    // are tested on the unmasked letter.
    switch (letter & 0xDF) {
      case 'T':
        token.kind = PanelTokenKind::kTitle;
        break;
      case 'B':
        token.kind = PanelTokenKind::kBottom;
        break;
      case 'N':
        token.kind = PanelTokenKind::kBreak;
        break;
      case 'C':
        token.kind = PanelTokenKind::kCentre;
        break;
      case 'H':
        token.kind = PanelTokenKind::kHidden;
        break;
      default:
        token.kind =
            letter >= '1' && letter <= '6' ? PanelTokenKind::kHidden : PanelTokenKind::kStray;
        break;
    }
    if (token.kind != PanelTokenKind::kStray)
      reader.position = static_cast<uint16_t>(reader.position + 2);
    return token;
  }

  token.kind = PanelTokenKind::kWord;
  while (reader.position < reader.length) {
    const uint8_t byte = reader.text[reader.position];
    if (IsBlank(byte) || byte == reader.markup_character) break;
    // Bytes past the limit are dropped but still consumed: a 45-byte word gives one 40-byte token,
    // not a second word of 5.
    if (token.word_length < kPanelWordBytes) token.word[token.word_length++] = byte;
    ++reader.position;
  }
  return token;
}

void ParsePanelText(const char* text, uint16_t length, char markup_character,
                    const PanelPassActions& actions) {
  Parser parser{StartPanelTokens(text, length, markup_character), actions, PanelToken{}};
  void* const context = actions.context;
  parser.Next();

  if (parser.token.kind == PanelTokenKind::kTitle) {
    parser.Next();
    parser.Words();
    // With '$' as markup character, "$Tab$Ncd" reaches $N here: the error is reported,
    // title_closed is skipped, and the body loop then performs the line break.
    if (parser.token.kind == PanelTokenKind::kTitle) {
      Perform(actions.title_closed, context);
      parser.Next();
    } else {
      ReportSyntaxError("\r\nSCRTXT: $T expected\r\n");
    }
  }
  Perform(actions.after_title, context);

  // An empty text is reported too, yet the later actions still run, so a pass can rely on
  // after_title, body_end and text_end.
  if (!IsBodyElement(parser.token)) ReportSyntaxError("\r\nSCRTXT: body missing\r\n");
  while (IsBodyElement(parser.token)) {
    switch (parser.token.kind) {
      case PanelTokenKind::kBreak:
        Perform(actions.line_break, context);
        parser.Next();
        break;
      case PanelTokenKind::kCentre:
        Perform(actions.centre_opened, context);
        parser.Next();
        parser.Words();
        if (parser.token.kind == PanelTokenKind::kCentre) {
          Perform(actions.centre_closed, context);
          parser.Next();
        } else {
          ReportSyntaxError("\r\nSCRTXT: $C expected\r\n");
        }
        break;
      default:  // a word or an H marker
        parser.Words();
        break;
    }
  }
  Perform(actions.body_end, context);

  if (parser.token.kind == PanelTokenKind::kBottom) {
    Perform(actions.bottom_opened, context);
    parser.Next();
    parser.Words();
    // The closing marker has no action of its own; text_end follows whether or not it was found.
    if (parser.token.kind == PanelTokenKind::kBottom) {
      parser.Next();
    } else {
      ReportSyntaxError("\r\nSCRTXT: $B expected\r\n");
    }
  }
  Perform(actions.text_end, context);

  // Reached by a stray marker, a title marker after the start, or anything behind the bottom line;
  // the rest of the text stays unread.
  if (parser.token.kind != PanelTokenKind::kEnd) {
    ReportSyntaxError("\r\nSCRTXT: some strange ending!\r\n");
  }
}
