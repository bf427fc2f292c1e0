/*
 * Turns what the panel text reader and the parse pass produce into short strings and compares them
 * with expected ones. ReadAll pulls tokens one at a time until the end or a stray marker, while
 * TracingActions supplies callbacks that write the actions of a pass into one Trace. Syntax
 * reports are caught on the headless screen: a report waits for a key, and the key wait hook reads
 * its line before it pushes one. HeadlessStart therefore has to run before a pass that may report,
 * and each report needs a key of its own.
 */
#include "toolkit/panel_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/video.h"
#include "platform/terminal/headless.h"
#include "toolkit/keys.h"

namespace {

// Tokens as a compact trace: words in brackets, markers by letter.
std::string ReadAll(const std::string& text, char markup, int limit = 40) {
  // The size goes along with the pointer, so a case can carry a NUL byte inside its text.
  PanelTokenReader reader =
      StartPanelTokens(text.data(), static_cast<uint16_t>(text.size()), markup);
  std::string trace;
  // The limit ends the loop should the reader stop advancing; such a trace closes with "...",
  // which none of the expected strings ends in.
  for (int i = 0; i < limit; ++i) {
    const PanelToken token = ReadPanelToken(reader);
    switch (token.kind) {
      case PanelTokenKind::kWord:
        trace +=
            "[" + std::string(reinterpret_cast<const char*>(token.word), token.word_length) + "]";
        break;
      case PanelTokenKind::kTitle:
        trace += "T";
        break;
      case PanelTokenKind::kBottom:
        trace += "B";
        break;
      case PanelTokenKind::kBreak:
        trace += "N";
        break;
      case PanelTokenKind::kCentre:
        trace += "C";
        break;
      case PanelTokenKind::kHidden:
        trace += "H";
        break;
      case PanelTokenKind::kStray:
        // Never consumed: reading on gives it again.
        trace += "?";
        trace += ReadPanelToken(reader).kind == PanelTokenKind::kStray ? "" : "(consumed!)";
        // Two reads have been made by now, so a position still on the markup character shows that
        // neither moved it: in "word$Zrest" the $ has index 4, which gives "?@4".
        trace += "@" + std::to_string(reader.position);
        return trace;
      case PanelTokenKind::kEnd:
        // The end has to repeat like a stray marker: a second read must give kEnd again.
        trace += ReadPanelToken(reader).kind == PanelTokenKind::kEnd ? "." : ".(not again!)";
        return trace;
    }
  }
  return trace + "...";
}

// Marker letters count in either case, since clearing bit 5 turns "n" (6Eh) into "N" (4Eh). A
// markup character followed by an unknown character, by a second markup character or by nothing is
// stray, and the trace stops there.
TEST(PanelTokens, ReadsWordsAndMarkers) {
  platform::HeadlessStart();
  // A word token holds at most 40 bytes. The case built from this string has a word of 45
  // characters: it gives one token of 40, and the next token is "next", so the surplus "abcde" is
  // skipped and does not come back as a second word.
  const std::string forty(40, 'x');
  const struct {
    std::string text;
    char markup;
    std::string tokens;
  } cases[] = {
      {"Drive S: mapping is removed.\2B[Esc]=Exit\2B", '\2',
       "[Drive][S:][mapping][is][removed.]B[[Esc]=Exit]B."},
      {"\2N\2NPlease Wait...", '\2', "NN[Please][Wait...]."},
      {"one$ntwo$Nthree", '$', "[one]N[two]N[three]."},
      {"a$tb$Tc$bd$Be$cf$Cg$hh$Hi", '$', "[a]T[b]T[c]B[d]B[e]C[f]C[g]H[h]H[i]."},
      {"  \t\r\nspaced \r\n\t out  ", '$', "[spaced][out]."},
      {"[Esc]=No Copy  [F2]=Change Name", '\2', "[[Esc]=No][Copy][[F2]=Change][Name]."},
      {forty + "abcde next", '$', "[" + forty + "][next]."},
      {"before" + std::string(1, '\0') + "after", '$', "[before]."},
      {std::string("\xC9\xCD\xBB 100% $$$", 12), '\2', "[\xC9\xCD\xBB][100%][$$$]."},
      {"a$1b$6c", '$', "[a]H[b]H[c]."},  // the parameter slots add nothing
      {"word$Zrest", '$', "[word]?@4"},
      {"$7", '$', "?@0"},
      {"$$N", '$', "?@0"},
      {"$\xD4", '$', "?@0"},  // bit 5 cleared gives D4h, not "T"
      {"end$", '$', "[end]?@3"},
      {std::string("end$\0N", 6), '$', "[end]?@3"},  // the NUL ends the text first
      {"", '$', "."},
      {"   ", '$', "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(c.text, c.markup), c.tokens) << "text \"" << c.text << "\"";
  }
}

TEST(PanelTokens, LengthEndsTheTextAndNullReadsAsEmpty) {
  platform::HeadlessStart();
  // A length of 5 cuts "abc def" behind the "d", so the second word has one character although the
  // string goes on.
  PanelTokenReader reader = StartPanelTokens("abc def", 5, '$');
  EXPECT_EQ(ReadPanelToken(reader).word_length, 3);
  const PanelToken cut = ReadPanelToken(reader);
  ASSERT_EQ(cut.kind, PanelTokenKind::kWord);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.word), cut.word_length), "d");
  // The length of 100 is deliberately not zero: the null pointer alone has to make the text empty.
  PanelTokenReader empty = StartPanelTokens(nullptr, 100, '$');
  EXPECT_EQ(ReadPanelToken(empty).kind, PanelTokenKind::kEnd);
}

// Records each action of a pass as a short trace.
struct Trace {
  std::string text;
};
void Append(void* context, const char* what) { static_cast<Trace*>(context)->text += what; }

// The actions keep the address of the trace, so the trace must outlive the pass. Words stand in
// angle brackets and the other actions are one character each, which keeps order and nesting
// readable in a single string.
PanelPassActions TracingActions(Trace& trace) {
  PanelPassActions actions;
  actions.context = &trace;
  actions.word = [](void* context, const uint8_t* bytes, uint8_t count) {
    static_cast<Trace*>(context)->text +=
        "<" + std::string(reinterpret_cast<const char*>(bytes), count) + ">";
  };
  actions.title_closed = [](void* c) { Append(c, "t"); };
  actions.after_title = [](void* c) { Append(c, "A"); };
  actions.line_break = [](void* c) { Append(c, "n"); };
  actions.centre_opened = [](void* c) { Append(c, "("); };
  actions.centre_closed = [](void* c) { Append(c, ")"); };
  actions.body_end = [](void* c) { Append(c, "E"); };
  actions.bottom_opened = [](void* c) { Append(c, "b"); };
  actions.text_end = [](void* c) { Append(c, "X"); };
  return actions;
}

// Each syntax report is written by teletype at the cursor and then waits for
// a key: at that wait the report stands on the line above the cursor.
TEST(PanelParse, PerformsTheActionsAndReportsEachSyntaxError) {
  // After an error the pass goes on. In "\2TTitle words\2NBody" the break stands where the title
  // should close: "t" is missing and a report appears, yet "A" follows and the break is still
  // performed as "n". "A", "E" and "X" come in that order in each case, even for the empty text.
  const struct {
    std::string text;
    std::string actions;
    std::vector<std::string> reports;  // line of the report | cursor column after it
  } cases[] = {
      {"Drive S: mapping is removed.\2B[Esc]=Exit\2B",
       "A<Drive><S:><mapping><is><removed.>Eb<[Esc]=Exit>X",
       {}},
      {"\2TTitle\2HHere\2TBody\2N\2Nmore\2Cin the\2Hmiddle\2C\2Bfoot\2B",
       "<Title><Here>tA<Body>nn<more>(<in><the><middle>)Eb<foot>X",
       {}},
      {"\2N\2NPlease Wait...", "Ann<Please><Wait...>EX", {}},
      {"one\2Htwo", "A<one><two>EX", {}},
      {"\2TTitle words\2NBody", "<Title><words>An<Body>EX", {"SCRTXT: $T expected|0"}},
      {"\2B[Esc]=Exit\2B", "AEb<[Esc]=Exit>X", {"SCRTXT: body missing|0"}},
      {"Some\2Ccentred words", "A<Some>(<centred><words>EX", {"SCRTXT: $C expected|0"}},
      {"Some\2Ccentred\2Nwords\2C",
       "A<Some>(<centred>n<words>(EX",
       {"SCRTXT: $C expected|0", "SCRTXT: $C expected|0"}},
      {"Body\2B[Esc]=Exit", "A<Body>Eb<[Esc]=Exit>X", {"SCRTXT: $B expected|0"}},
      {"\2Xbody", "AEX", {"SCRTXT: body missing|0", "SCRTXT: some strange ending!|0"}},
      {"Good words\2Zrest", "A<Good><words>EX", {"SCRTXT: some strange ending!|0"}},
      {"Body\2Bfoot\2Bmore", "A<Body>Eb<foot>X", {"SCRTXT: some strange ending!|0"}},
      {"\2TOne\2T\2TTwo\2TBody",
       "<One>tAEX",
       {"SCRTXT: body missing|0", "SCRTXT: some strange ending!|0"}},
      {"\2TNo end", "<No><end>AEX", {"SCRTXT: $T expected|0", "SCRTXT: body missing|0"}},
      {"", "AEX", {"SCRTXT: body missing|0"}},
  };
  for (const auto& c : cases) {
    platform::HeadlessStart();
    // Each syntax report is written by teletype at the cursor and then waits
    // for a key: at that wait the report stands on the line above the cursor.
    std::vector<std::string> reports;
    platform::HeadlessSetKeyWaitHook([&reports] {
      const platform::CursorInfo cursor = platform::VideoGetCursor(0);
      std::string line = platform::HeadlessRowText(cursor.row - 1);
      // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
      // erased and the report reads as empty.
      line.erase(line.find_last_not_of(' ') + 1);
      reports.push_back(line + "|" + std::to_string(cursor.column));
      platform::HeadlessPushKey(0x1C0D);
    });
    Trace trace;
    ParsePanelText(c.text.data(), static_cast<uint16_t>(c.text.size()), '\2',
                   TracingActions(trace));
    EXPECT_EQ(trace.text, c.actions) << "text \"" << c.text << "\"";
    EXPECT_EQ(reports, c.reports) << "text \"" << c.text << "\"";
    EXPECT_EQ(PollKey(), 0) << "every key pushed was taken by a report: \"" << c.text << "\"";
  }
}

TEST(PanelParse, ReportsSpellMarkersWithDollarWhateverTheMarkup) {
  platform::HeadlessStart();
  // No hook is set here, so the key for the one report has to be in the buffer before the pass
  // starts.
  platform::HeadlessPushKey(0x011B);
  const std::string text = "#Tunclosed#Nbody";
  // The actions are left as constructed: a pass must run, and still report, when the caller fills
  // in none of them.
  ParsePanelText(text.data(), static_cast<uint16_t>(text.size()), '#', PanelPassActions{});
  std::string line = platform::HeadlessRowText(1);
  line.erase(line.find_last_not_of(' ') + 1);
  EXPECT_EQ(line, "SCRTXT: $T expected");
  // The report begins with CR LF and ends with CR LF: the cursor stands at
  // the start of the line after the report.
  const platform::CursorInfo cursor = platform::VideoGetCursor(0);
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.column, 0);
}

}  // namespace
