/*
 * Checks the layout, drawing and removal of text panels on a simulated screen of 80 by 25 cells.
 * Each case starts the headless terminal, resets the toolkit and calls ShowTextPanel with a text,
 * a markup byte, a kind letter and a work buffer. LastPanelLayout then gives the sizes, lines and
 * rectangle, while the headless calls give the cells really drawn. FillScreen, Screen and
 * FirstDifference serve together to compare the screen before and after, inside or outside the
 * rectangle. Layout positions count from 1, but headless rows and columns count from 0, so the
 * tests convert between them.
 */
#include "toolkit/text_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/video.h"
#include "platform/terminal/headless.h"
#include "toolkit/direct_output.h"
#include "toolkit/screen_state.h"
#include "toolkit/toolkit_reset.h"

namespace {

struct ExpectedLine {
  int number;        // 1-based line of the panel
  // Counts from 1. A centred line starts at (W - length) / 2 + 1: the ten bytes of "[Esc]=Exit" in
  // a width of 15 start at column 3.
  int column;        // in the text area
  std::string text;  // the stored bytes, a counted blank included
};

std::string Describe(const PanelLayout& layout) {
  std::string text =
      "L=" + std::to_string(layout.lines) + " W=" + std::to_string(layout.width) + "\n";
  for (int i = 0; i < layout.lines; ++i) {
    const PanelLine& line = layout.line[i];
    // The stored length bounds the copy, so no terminating zero is needed behind the line's bytes.
    text += std::to_string(i + 1) + " @" + std::to_string(line.column) + " \"" +
            std::string(reinterpret_cast<const char*>(line.text), line.length) + "\"\n";
  }
  return text;
}

// Lines 1 to L as they should be: the listed ones, all others empty.
void ExpectLines(const PanelLayout& layout, const std::vector<ExpectedLine>& expected,
                 const std::string& label) {
  // The loop follows the panel's own line count, so an expected entry numbered beyond it is never
  // looked at. The callers compare the line count separately for that reason.
  for (int number = 1; number <= layout.lines; ++number) {
    const PanelLine& line = layout.line[number - 1];
    const std::string got(reinterpret_cast<const char*>(line.text), line.length);
    const ExpectedLine* want = nullptr;
    for (const auto& e : expected) {
      if (e.number == number) want = &e;
    }
    if (want == nullptr) {
      // For an empty line only the text is compared; its column may be anything.
      EXPECT_EQ(got, "") << label << " line " << number << "\n" << Describe(layout);
    } else {
      EXPECT_EQ(got, want->text) << label << " line " << number << "\n" << Describe(layout);
      EXPECT_EQ(line.column, want->column) << label << " line " << number << "\n"
                                           << Describe(layout);
    }
  }
}

// Answers every key wait with Enter and records the report standing on the
// line above the cursor at that moment (reports are written by teletype).
std::vector<std::string>* RecordReports() {
  // The vector is static because the hook goes on using it after this function has returned. There
  // is only one: a further call empties it, and pointers handed out earlier see the new contents.
  static std::vector<std::string> reports;
  reports.clear();
  platform::HeadlessSetKeyWaitHook([] {
    const platform::CursorInfo cursor = platform::VideoGetCursor(0);
    std::string line = platform::HeadlessRowText(cursor.row - 1);
    // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    reports.push_back(line);
    platform::HeadlessPushKey(0x1C0D);
  });
  return &reports;
}

// A blank follows the last word too, so 64 times "abcdefg" gives 64 * 8 = 512 bytes.
std::string Repeat(const std::string& word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += word + " ";
  return text;
}

// A word is stored with one blank after it, but that blank is dropped where the word just fills
// the line: "while trying to remove" is 22 bytes in a width of 22, while "Drive S: " keeps its
// blank in a width of 15.
TEST(TextPanel, SizesAndLaysOutItsText) {
  // Wrapped at 46, a line takes five words: they need 39 bytes without the last blank, and a sixth
  // would need 47. So W is 39, and the 64 words fill 13 lines. The empty first line, the empty
  // line before the bottom and the bottom line itself make L = 16.
  const std::string abc64 = Repeat("abcdefg", 64);  // N = 512
  const struct {
    std::string text;
    char markup;
    // n counts the body words with a blank for each: "Drive S: mapping is removed." has 28 bytes
    // and gives 29. wrap and width are separate values, since the finished panel can be narrower
    // than the wrap limit, as with 46 and 39.
    int n, breaks, wrap, width, lines;
    std::vector<ExpectedLine> expected;  // empty: lines not listed
    // The rectangle includes the frame and is W + 8 columns by L + 2 rows, centred on the screen.
    // With W = 15 and L = 6 that is 23 by 8: left is (80 - 23) / 2 + 1 = 29, right 51, top (25 -
    // 8) / 2 + 1 = 9 and bottom 16.
    int left, top, right, bottom;
  } cases[] = {
      {"Drive S: mapping is removed.\2B[Esc]=Exit\2B",
       '\2',
       29,
       0,
       15,
       15,
       6,
       {{2, 1, "Drive S: "}, {3, 1, "mapping is "}, {4, 1, "removed. "}, {6, 3, "[Esc]=Exit"}},
       29,
       9,
       51,
       16},
      {"An error occurred while trying to remove drive S:.\2N\2NDrive S: is not removed.",
       '\2',
       76,
       2,
       22,
       22,
       8,
       {{2, 1, "An error occurred "},
        {3, 1, "while trying to remove"},
        {4, 1, "drive S:. "},
        {6, 1, "Drive S: is not "},
        {7, 1, "removed. "}},
       26,
       8,
       55,
       17},
      {"\2N\2NPlease Wait...\2B[Esc]=Stop Copying\2B",
       '\2',
       15,
       2,
       18,
       18,
       6,
       {{4, 1, "Please Wait... "}, {6, 1, "[Esc]=Stop Copying"}},
       28,
       9,
       53,
       16},
      {abc64 + "$B[Esc]=Exit$B", '$', 512, 0, 46, 39, 16, {}, 17, 4, 63, 21},
      // A bottom line one short of W: its blank makes it W long, so column 1.
      {"Hi there\2B[F1] [Esc]=Out\2B",
       '\2',
       9,
       0,
       15,
       15,
       4,
       {{2, 1, "Hi there "}, {4, 1, "[F1] [Esc]=Out "}},
       29,
       10,
       51,
       15},
      {"Done.\2N\2B[Esc]\2B",
       '\2',
       6,
       1,
       15,
       15,
       5,
       {{2, 1, "Done. "}, {5, 6, "[Esc]"}},
       29,
       10,
       51,
       16},
      // Only the line holding the closing C marker is centred.
      {"$TAbout$T$Cthe quick brown fox jumps over the lazy dog again and again$C$Bok$B",
       '$',
       60,
       1,
       23,
       23,
       9,
       {{1, 10, "About"},
        {4, 1, "the quick brown fox "},
        {5, 1, "jumps over the lazy dog"},
        {6, 5, "again and again"},
        {9, 11, "ok"}},
       25,
       8,
       55,
       18},
      // A title centred over its empty line; H markers add nothing.
      {"\2TTitle\2TBody\2Hof\2Htext",
       '\2',
       13,
       0,
       15,
       15,
       4,
       {{1, 6, "Title"}, {3, 1, "Body of text "}},
       29,
       10,
       51,
       15},
      // No words at all: the smallest panel; lower-case markers.
      {"$t$T$n$N$c$C", '$', 0, 3, 15, 15, 8, {}, 29, 8, 51, 17},
      // One short word and many breaks: the iterations end, the floor holds.
      {"ok$N$N$N$N$N$N$N$N", '$', 3, 8, 25, 15, 11, {{2, 1, "ok "}}, 29, 7, 51, 19},
  };
  for (const auto& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    std::vector<uint8_t> work(kPanelBufferBytes);
    ShowTextPanel(c.text.data(), static_cast<uint16_t>(c.text.size()), c.markup, 'N', work.data());
    const PanelLayout& got = LastPanelLayout();
    const std::string label = "text \"" + c.text + "\"";
    EXPECT_EQ(got.body_count, c.n) << label;
    EXPECT_EQ(got.breaks, c.breaks) << label;
    EXPECT_EQ(got.wrap, c.wrap) << label;
    EXPECT_EQ(got.width, c.width) << label;
    EXPECT_EQ(got.lines, c.lines) << label;
    if (!c.expected.empty()) ExpectLines(got, c.expected, label);
    // The four edges are compared as one list, so a failure prints the whole rectangle at once.
    EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
              std::vector<int>({c.left, c.top, c.right, c.bottom}))
        << label;
  }
}

// A faulty text does not stop the panel: each report waits for a key, and the parsed part is still
// laid out. As the text is gone through twice, a single error is listed twice, and two errors
// appear as a pair that repeats.
TEST(TextPanel, SyntaxErrorsAreReportedInEachPassAndThePanelShowsWhatWasParsed) {
  const std::string t = "SCRTXT: $T expected", b = "SCRTXT: $B expected", c = "SCRTXT: $C expected",
                    body = "SCRTXT: body missing", strange = "SCRTXT: some strange ending!";
  const struct {
    std::string text;
    std::vector<std::string> reports;  // in the order written, both passes
    int lines;                         // L; W is the floor, 15, in every case
    std::vector<ExpectedLine> expected;
  } cases[] = {
      // The unclosed title's words stand left-aligned on the first line.
      {"\2TTitle words\2NBody text", {t, t}, 4, {{1, 1, "Title words "}, {3, 1, "Body text "}}},
      // Only a bottom line: 15 text columns, lines 1 to 3 empty, the bottom as line 4.
      {"\2B[Esc]=Exit\2B", {body, body}, 4, {{4, 3, "[Esc]=Exit"}}},
      {"Some\2Ccentred words", {c, c}, 4, {{2, 1, "Some "}, {3, 1, "centred words "}}},
      {"Body text\2B[Esc]=Exit", {b, b}, 4, {{2, 1, "Body text "}, {4, 3, "[Esc]=Exit"}}},
      {"\2Xstray first", {body, strange, body, strange}, 3, {}},
      {"Good words\2Zrest", {strange, strange}, 3, {{2, 1, "Good words "}}},
      {"Body\2Bfoot\2Bmore words", {strange, strange}, 4, {{2, 1, "Body "}, {4, 6, "foot"}}},
      {"\2TOne\2T\2TTwo\2TBody", {body, strange, body, strange}, 4, {{1, 7, "One"}}},
  };
  for (const auto& e : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    // The hook has to be in place before ShowTextPanel, which waits for a key after a report.
    // Calling this for each case also clears the reports of the case before.
    const std::vector<std::string>* reports = RecordReports();
    std::vector<uint8_t> work(kPanelBufferBytes);
    ShowTextPanel(e.text.data(), static_cast<uint16_t>(e.text.size()), '\2', 'E', work.data());
    const std::string label = "text \"" + e.text + "\"";
    EXPECT_EQ(*reports, e.reports) << label;
    EXPECT_EQ(LastPanelLayout().lines, e.lines) << label;
    EXPECT_EQ(LastPanelLayout().width, 15) << label;
    ExpectLines(LastPanelLayout(), e.expected, label);
  }
}

// Every cell of the screen different, so any misplaced cell shows.
void FillScreen() {
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // The character runs from 1 to 251 and is never 0; the mask keeps the attribute within 0 to
      // 0x7F. Row 1, column 0 gets attribute 7 and character 80 % 251 + 1 = 0x51, so the cell is
      // 0x0751.
      const auto cell =
          static_cast<uint16_t>(((row * 7 + column) & 0x7F) << 8 | ((row * 80 + column) % 251 + 1));
      const uint16_t segment =
          platform::VideoGetMode().mode == 7 ? platform::kMonoSegment : platform::kColourSegment;
      // Two bytes a cell: the last one, row 24 and column 79, lies at offset 1999 * 2 = 3998.
      // Writing straight to video memory leaves the viewport and the text attribute out of it.
      platform::VideoMemoryWriteWord(segment, static_cast<uint16_t>((row * 80 + column) * 2), cell);
    }
  }
}

// Cells are stored row by row, so the cell at row and column, both from 0, has the index row * 80
// + column. FirstDifference relies on this order.
std::vector<uint16_t> Screen() {
  std::vector<uint16_t> cells;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column)
      cells.push_back(platform::HeadlessCell(row, column));
  }
  return cells;
}

// The first differing cell inside (or outside) the rectangle, or "".
std::string FirstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                            const PanelLayout& rect, bool inside) {
  for (int i = 0; i < 25 * 80; ++i) {
    // The index is turned into positions from 1 to match the rectangle, whose edges all belong to
    // it. Index 668 is row 9, column 29, the top left corner of a panel with left 29 and top 9.
    const int row = i / 80 + 1, column = i % 80 + 1;
    const bool in =
        row >= rect.top && row <= rect.bottom && column >= rect.left && column <= rect.right;
    if (in == inside && a[i] != b[i]) {
      return "row " + std::to_string(row) + " column " + std::to_string(column);
    }
  }
  return "";
}

TEST(TextPanel, DrawsFrameAndLinesInsideItsRectangleOnly) {
  platform::HeadlessStart();
  ToolkitReset();
  FillScreen();
  const std::vector<uint16_t> before = Screen();
  std::vector<uint8_t> work(kPanelBufferBytes);
  const std::string text = "Drive S: mapping is removed.\2B[Esc]=Exit\2B";
  ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), '\2', 'N', work.data());
  const std::string rows[] = {
      "\xC9" + std::string(21, '\xCD') + "\xBB", "\xBA" + std::string(21, ' ') + "\xBA",
      "\xBA   Drive S:          \xBA",           "\xBA   mapping is        \xBA",
      "\xBA   removed.          \xBA",           "\xBA" + std::string(21, ' ') + "\xBA",
      "\xBA     [Esc]=Exit      \xBA",           "\xC8" + std::string(21, '\xCD') + "\xBC",
  };
  for (int i = 0; i < 8; ++i) {
    // Screen row 9 and column 29 are row 8 and offset 28 here. Text column 1 stands behind the
    // frame and three blanks, and the same on the right accounts for the 8 columns added to W.
    EXPECT_EQ(platform::HeadlessRowText(8 + i).substr(28, 23), rows[i]) << "panel row " << i + 1;
    for (int column = 28; column <= 50; ++column) {
      EXPECT_EQ(platform::HeadlessCell(8 + i, column) >> 8, 0x30)
          << "row " << 9 + i << " column " << column + 1;
    }
  }
  // The filled background matters here: on a blank screen a stray blank outside the frame could go
  // unnoticed.
  EXPECT_EQ(FirstDifference(before, Screen(), LastPanelLayout(), false), "");
}

// The letter's case makes no difference, and a letter outside the known kinds gets the colours of
// 'E': 'x' gives 0x4F in colour and 'q' gives 0x0F in monochrome.
TEST(TextPanel, KindChoosesTheColoursOnColourAndMonochromeScreens) {
  const struct {
    char kind;
    bool mono;
    uint8_t attribute;
  } cases[] = {
      {'H', false, 0x20}, {'h', false, 0x20}, {'N', false, 0x30}, {'n', false, 0x30},
      {'W', false, 0x0E}, {'E', false, 0x4F}, {'x', false, 0x4F}, {'H', true, 0x07},
      {'N', true, 0x70},  {'W', true, 0x70},  {'E', true, 0x0F},  {'q', true, 0x0F},
  };
  for (const auto& c : cases) {
    platform::HeadlessOptions options;
    options.mono = c.mono;
    platform::HeadlessStart(options);
    ToolkitReset();
    SetViewport(1, 1, 80, 25);  // reads the adapter, as the programs' screens do
    std::vector<uint8_t> work(kPanelBufferBytes);
    const std::string text = "Colour test";
    ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), '$', c.kind, work.data());
    const PanelLayout& rect = LastPanelLayout();
    for (int row = rect.top; row <= rect.bottom; ++row) {
      for (int column = rect.left; column <= rect.right; ++column) {
        ASSERT_EQ(platform::HeadlessCell(row - 1, column - 1) >> 8, c.attribute)
            << "kind " << c.kind << (c.mono ? " mono" : " colour") << " row " << row << " column "
            << column;
      }
    }
  }
}

TEST(TextPanel, CloseRestoresTheScreenEvenAfterTheCallerWroteOverThePanel) {
  for (bool mono : {false, true}) {
    platform::HeadlessOptions options;
    options.mono = mono;
    platform::HeadlessStart(options);
    ToolkitReset();
    SetViewport(1, 1, 80, 25);
    FillScreen();
    const std::vector<uint16_t> before = Screen();
    std::vector<uint8_t> work(kPanelBufferBytes);
    const std::string text =
        "An error occurred while trying to remove drive S:.\2N\2NDrive S: is not removed.";
    ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), '\2', 'E', work.data());
    // The panel must have changed something first, or finding the old screen after closing would
    // prove nothing.
    ASSERT_NE(FirstDifference(before, Screen(), LastPanelLayout(), true), "");
    // The 54 characters start at column 20 and end at column 73 of row 12. The panel spans columns
    // 26 to 55 and rows 8 to 17, so the text crosses both of its sides.
    SetWritePos(12, 20);
    PutString("the caller writes right across the panel and beyond it");
    CloseTextPanel();
    std::vector<uint16_t> expected = before;
    // The caller's writing outside the panel stays; inside, the screen is back.
    for (int column = 20; column <= 74; ++column)
      expected[11 * 80 + column - 1] = platform::HeadlessCell(11, column - 1);
    EXPECT_EQ(FirstDifference(expected, Screen(), LastPanelLayout(), true), "")
        << (mono ? "mono" : "colour");
    EXPECT_EQ(FirstDifference(expected, Screen(), LastPanelLayout(), false), "")
        << (mono ? "mono" : "colour");
    // Only once: a second close leaves the screen alone.
    SetWritePos(12, 30);
    // This text lies where the panel was. Without it, a second restore would put back what is
    // already there and could not be noticed.
    PutString("after");
    const std::vector<uint16_t> written = Screen();
    CloseTextPanel();
    EXPECT_EQ(Screen(), written);
  }
}

TEST(TextPanel, CallerStateIsPutBack) {
  platform::HeadlessStart();
  ToolkitReset();
  // The arguments are left, top, right and bottom. Viewport row 2, column 5 is therefore screen
  // row 4 + 1 = 5 and column 3 + 4 = 7.
  SetViewport(3, 4, 70, 20);
  TextAttr = 0x17;
  SetWritePos(2, 5);
  PutString("ab");
  // A copy, taken after "ab" has moved the write position, so the comparison is with a state in
  // mid-line and not with a fresh viewport.
  const ViewportState caller = Viewport;
  std::vector<uint8_t> work(kPanelBufferBytes);
  const std::string text = "Please wait";
  ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), '$', 'W', work.data());
  EXPECT_EQ(TextAttr, 0x17);
  EXPECT_EQ(Viewport.origin, caller.origin);
  EXPECT_EQ(Viewport.far_corner, caller.far_corner);
  EXPECT_EQ(Viewport.write_offset, caller.write_offset);
  EXPECT_EQ(Viewport.write_position, caller.write_position);
  PutString("cd");
  // Viewport row 2 column 5 is screen row 5 column 7: "ab" then "cd" after it.
  EXPECT_EQ(platform::HeadlessRowText(4).substr(6, 4), "abcd");
  // The attribute 0x17 shows that the caller's colour is really used again for output, not just
  // found in TextAttr.
  EXPECT_EQ(platform::HeadlessCell(4, 9), 0x1700 | 'd');
}

TEST(TextPanel, SecondPanelForgetsTheFirst) {
  platform::HeadlessStart();
  ToolkitReset();
  FillScreen();
  std::vector<uint8_t> first_work(kPanelBufferBytes), second_work(kPanelBufferBytes);
  const std::string big = Repeat("many words in a big panel", 12);
  ShowTextPanel(big.data(), static_cast<uint16_t>(big.size()), '$', 'H', first_work.data());
  // This has to be a copy: LastPanelLayout describes the second panel after the next ShowTextPanel
  // call.
  const PanelLayout first = LastPanelLayout();
  const std::vector<uint16_t> with_first = Screen();
  const std::string small = "small";
  ShowTextPanel(small.data(), static_cast<uint16_t>(small.size()), '$', 'E', second_work.data());
  // Were the second panel as wide as the first, little of the first would remain visible around
  // it.
  ASSERT_GT(first.right - first.left, LastPanelLayout().right - LastPanelLayout().left);
  CloseTextPanel();
  // What lay under the second panel, the first panel's cells, is back.
  EXPECT_EQ(Screen(), with_first);
  // Only the latest panel can be closed. A further close does not reach back to the first one,
  // which stays on the screen.
  CloseTextPanel();
  EXPECT_EQ(Screen(), with_first);
}

TEST(TextPanel, TextTooBigIsClippedInsideTheScreenAndTheWorkArea) {
  const struct {
    const char* what;
    // The length is passed as 16 bits, so a text may have at most 65535 bytes; the largest here
    // has 1500 * 40 = 60000.
    std::string text;
  } cases[] = {
      {"many lines", Repeat("line$N", 40) + "$Bfoot$B"},
      {"long title", "$T" + Repeat("title", 30) + "$Tbody"},
      {"long bottom", "body$B" + Repeat(std::string(40, 'w'), 5) + "$B"},
      {"huge body", Repeat(std::string(39, 'x'), 1500)},
      {"many breaks", std::string("w") + Repeat("$N$C$C", 2000)},
  };
  for (const auto& c : cases) {
    platform::HeadlessStart();
    ToolkitReset();
    FillScreen();
    const std::vector<uint16_t> before = Screen();
    const uint8_t sentinel = 0xA5;
    // Filling the buffer with a known byte makes a write beyond the used part visible afterwards.
    std::vector<uint8_t> work(kPanelBufferBytes, sentinel);
    ShowTextPanel(c.text.data(), static_cast<uint16_t>(c.text.size()), '$', 'H', work.data());
    const PanelLayout& got = LastPanelLayout();
    EXPECT_LE(got.lines, kPanelMaxLines) << c.what;
    EXPECT_LE(got.width, kPanelLineBytes) << c.what;
    EXPECT_GE(got.left, 1) << c.what;
    EXPECT_GE(got.top, 1) << c.what;
    EXPECT_LE(got.right, 80) << c.what;
    EXPECT_LE(got.bottom, 25) << c.what;
    EXPECT_EQ(FirstDifference(before, Screen(), got, false), "") << c.what;
    // The work area holds the line store and then two bytes for each cell of the rectangle. A
    // panel with W = 15 and L = 6 needs 2 * 23 * 8 = 368 bytes after the line store.
    const size_t used = kPanelLinesBytes + 2u * (got.width + 8u) * (got.lines + 2u);
    for (size_t i = used; i < work.size(); ++i) {
      ASSERT_EQ(work[i], sentinel) << c.what << ": work area byte " << i;
    }
    // A clipped panel must close as completely as one that fits, so the whole screen is compared,
    // not only the rectangle.
    CloseTextPanel();
    EXPECT_EQ(Screen(), before) << c.what;
  }
}

}  // namespace
