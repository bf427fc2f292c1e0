// Outside text quoted in a message: control bytes and broken UTF-8 are shown
// escaped, everything else as it is.
#include "platform/visible_text.h"

#include <gtest/gtest.h>

using platform::VisibleText;

TEST(VisibleText, ControlBytesAndBrokenUtf8AreEscaped) {
  struct Case {
    std::string in;
    bool keep_newlines;
    std::string out;
  };
  const Case cases[] = {
      {"H:\\CLASS1\\SMITH___.__", false, "H:\\CLASS1\\SMITH___.__"},  // backslashes stay
      {"\x1b]0;title\x07", false, "\\x1B]0;title\\x07"},
      {"a\r\nb\tc\x7f", false, "a\\x0D\\x0Ab\\x09c\\x7F"},
      {"line one\nline two\n", true, "line one\nline two\n"},
      {"M\xc3\x9cLLER \xe2\x82\xac \xf0\x9f\x98\x80", false,
       "M\xc3\x9cLLER \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "2J",
       false, "\\xC2\\x9B2J"},  // C1 CSI in UTF-8
      {"\x9b"
       "2J\xff",
       false, "\\x9B2J\\xFF"},                     // 8-bit CSI, not UTF-8
      {"\xc3", false, "\\xC3"},                    // cut sequence
      {"\xe0\x80\x80", false, "\\xE0\\x80\\x80"},  // over-long
      {"\xf5\x80\x80\xff\xbf\xbf", false, "\\xF5\\x80\\x80\\xFF\\xBF\\xBF"},  // no lead bytes
      {std::string("a\0b", 3), false, "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.in, c.keep_newlines), c.out) << c.out;
}
