// Case-insensitive comparison and upper case.
#include "toolkit/text_utils.h"

#include <gtest/gtest.h>

// Checks by tables of cases that only A to Z lose their case, and that other bytes compare by
// their unsigned value.
TEST(CompareNoCase, Table) {
  struct Case {
    const char* a;
    const char* b;
    size_t count;
    int want;
  };
  // '[' is 0x5B, between 'A' (0x41) and 'a' (0x61). It sorts below both, so letters compare as
  // lower case.
  const Case cases[] = {
      {"smith", "SMITH", 5, 0}, {"abc", "abd", 3, -1}, {"abd", "ABC", 3, 1},
      {"abc", "abd", 2, 0},     {"abc", "abc", 10, 0}, {"ab", "abc", 3, -1},
      {"abc", "ab", 3, 1},      {"x", "y", 0, 0},      {"\x82", "a", 1, 1},
      {"[", "a", 1, -1},        {"[", "A", 1, -1},     {"\x84", "\x8E", 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareNoCase(c.a, c.b, c.count), c.want)
        << "CompareNoCase(\"" << c.a << "\", \"" << c.b << "\", " << c.count << ")";
}

TEST(ToUpper, OnlyTheAsciiLetters) {
  // '`' and '{' are the neighbours of 'a' and 'z', and would catch a range one too wide.
  const struct {
    int in, out;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {'`', '`'}, {0x84, 0x84}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(ToUpper(c.in), c.out) << "ToUpper(" << c.in << ")";
}
