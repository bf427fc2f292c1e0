// JSON strings of outside text: valid JSON whatever the bytes, and nothing
// that acts on a terminal; CSV cells that a spreadsheet never takes for a
// formula.
#include <gtest/gtest.h>

#include <string>

#include "tools/output.h"

namespace {

TEST(JsonText, EveryByteGivesValidJsonAndNoControl) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tesc\x1B", "\"tab\\u0009esc\\u001B\""},
      {"M\xC3\xBCller", "\"M\xC3\xBCller\""},         // UTF-8 as it is
      {"csi\xC2\x9B", "\"csi\\u009B\""},              // C1 control, as UTF-8
      {"raw\x9B", "\"raw\\\\x9B\""},                  // a byte that is not UTF-8
      {"cut\xE2\x82", "\"cut\\\\xE2\\\\x82\""},       // a sequence cut short
      {"\xF5\x80\x80", "\"\\\\xF5\\\\x80\\\\x80\""},  // no such lead byte
      // A surrogate half, a code point past U+10FFFF and the overlong forms
      // of "/" and NUL are no UTF-8: each of their bytes as \xNN.
      {"s\xED\xA0\x80", "\"s\\\\xED\\\\xA0\\\\x80\""},
      {"\xED\xBF\xBF", "\"\\\\xED\\\\xBF\\\\xBF\""},
      {"\xF4\x90\x80\x80", "\"\\\\xF4\\\\x90\\\\x80\\\\x80\""},
      {"\xC0\xAF", "\"\\\\xC0\\\\xAF\""},
      {"\xE0\x80\xAF", "\"\\\\xE0\\\\x80\\\\xAF\""},
      {"\xF0\x80\x80\x80", "\"\\\\xF0\\\\x80\\\\x80\\\\x80\""},
      {"\xF8\xFB\xFE\xFF", "\"\\\\xF8\\\\xFB\\\\xFE\\\\xFF\""},
      {"\xF7\xBF\xBF\xBF", "\"\\\\xF7\\\\xBF\\\\xBF\\\\xBF\""},
      // The largest of each length and the first above the surrogates are.
      {"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xEE\x80\x80",
       "\"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xEE\x80\x80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(netshell::Json(c.text), c.json) << c.text;
}

TEST(CsvText, ACellThatWouldBeAFormulaStaysText) {
  const struct {
    std::string text;
    std::string cell;
  } cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},  // quoted too, for its line end
      {"a,b", "\"a,b\""},
      {"=a,\"b\"", "\"'=a,\"\"b\"\"\""},
      {"x=1", "x=1"},  // only the first character counts
      {"1995-03-02", "1995-03-02"},
  };
  for (const auto& c : cases) EXPECT_EQ(netshell::CsvCell(c.text), c.cell) << c.text;
}

}  // namespace
