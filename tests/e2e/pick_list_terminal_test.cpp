// The 500-item pick list in a real pseudo-terminal: moves inside the page
// and at its end, PgDn, End, type-ahead, and the bytes one Down costs
// against a full redraw.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace {

using e2e::Key;

constexpr int kFirstItemRow = 4;  // 0-based screen row of the pane's first row
constexpr int kLastItemRow = 21;
constexpr int kItemColumn = 2;

// The eight cells where an item name stands (the names are plain ASCII).
std::string ItemOn(const e2e::Snapshot& s, int row) {
  std::string text;
  for (int column = kItemColumn; column < kItemColumn + 8; ++column) {
    const char32_t glyph = s.At(row, column).glyph;
    text += glyph < 0x80 ? static_cast<char>(glyph) : '?';
  }
  return text;
}

bool Highlighted(const e2e::Snapshot& s, int row) {
  // The bar differs in background from the frame's border cell beside it.
  return s.At(row, kItemColumn).background != s.At(row, 0).background;
}

TEST(PickListTerminal, MovesPagesJumpsAndOneDownCostsLittle) {
  std::string error;
  auto session = e2e::Session::Launch(e2e::Program(PICK_LIST_DEMO), &error);
  ASSERT_TRUE(session) << error;
  ASSERT_TRUE(session->WaitForText("Highlighted Item 1 of 500")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());

  session->MarkBytes();
  session->SendKey(Key::kDown);
  ASSERT_TRUE(session->WaitForText("Highlighted Item 2 of 500")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  const uint64_t down_bytes = session->BytesSinceMark();
  {
    const e2e::Snapshot s = session->Screen();
    EXPECT_FALSE(Highlighted(s, kFirstItemRow)) << session->Screenshot();
    EXPECT_TRUE(Highlighted(s, kFirstItemRow + 1)) << session->Screenshot();
  }

  // In two bursts: the BIOS buffer holds 15 keys, and a typist's keys beyond
  // that are dropped.
  for (int i = 0; i < 8; ++i) session->SendKey(Key::kDown);
  ASSERT_TRUE(session->WaitForText("Highlighted Item 10 of 500")) << session->Screenshot();
  for (int i = 0; i < 8; ++i) session->SendKey(Key::kDown);
  ASSERT_TRUE(session->WaitForText("Highlighted Item 18 of 500")) << session->Screenshot();
  session->SendKey(Key::kDown);  // past the last row: the rows scroll by one
  ASSERT_TRUE(session->WaitForText("Highlighted Item 19 of 500")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  {
    const e2e::Snapshot s = session->Screen();
    EXPECT_EQ(ItemOn(s, kFirstItemRow), "A001.DAT");
    EXPECT_EQ(ItemOn(s, kLastItemRow), "A018.DAT");
    EXPECT_TRUE(Highlighted(s, kLastItemRow)) << session->Screenshot();
  }

  session->SendKey(Key::kPageDown);
  ASSERT_TRUE(session->WaitForText("Highlighted Item 37 of 500")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  EXPECT_EQ(ItemOn(session->Screen(), kFirstItemRow), "A019.DAT");

  session->SendKey(Key::kEnd);
  ASSERT_TRUE(session->WaitForText("Highlighted Item 500 of 500")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  EXPECT_EQ(ItemOn(session->Screen(), kFirstItemRow), "Y482.DAT");
  EXPECT_EQ(ItemOn(session->Screen(), kLastItemRow), "Y499.DAT");

  session->SendChar(U'c');  // off the page: the first C item becomes the first row
  ASSERT_TRUE(session->WaitForText("Highlighted Item 41 of 500")) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  EXPECT_EQ(ItemOn(session->Screen(), kFirstItemRow), "C040.DAT");
  session->SendChar(U'0');
  session->SendChar(U'5');  // "C05" is the prefix of C050.DAT
  ASSERT_TRUE(session->WaitForText("Highlighted Item 51 of 500")) << session->Screenshot();

  ASSERT_TRUE(session->WaitQuiet());
  const e2e::Cell corner = session->Screen().At(0, 0);
  session->MarkBytes();
  session->SendKey(Key::kF10);  // the list again in yellow on blue
  ASSERT_TRUE(session->WaitForScreen([&corner](const e2e::Snapshot& s) {
    return s.At(0, 0).foreground != corner.foreground || s.At(0, 0).bold != corner.bold;
  })) << session->Screenshot();
  ASSERT_TRUE(session->WaitQuiet());
  const uint64_t full_bytes = session->BytesSinceMark();
  EXPECT_LT(down_bytes * 5, full_bytes)
      << "one Down " << down_bytes << " bytes, full redraw " << full_bytes;

  session->SendKey(Key::kEscape);
  const e2e::ExitStatus status = session->WaitExit();
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.code, 0);
}

}  // namespace
