#include "toolkit/panel_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal/headless.h"
#include "toolkit/text_panel.h"

namespace {

std::string Show(PanelReal x) {
  char text[48];
  std::snprintf(text, sizeof text, "{e=%02Xh s=%u m=%08Xh}", x.exponent, x.sign, x.magnitude);
  return text;
}

TEST(PanelReal, IntegersNormaliseToTheStoredConstants) {
  platform::HeadlessStart();
  const struct {
    uint16_t value;
    PanelReal expected;
  } cases[] = {
      {0, PanelReal{0, 1, 0}}, {1, kRealOne},   {2, kRealTwo},
      {4, kRealFour},          {8, kRealEight}, {10, kRealTen},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(RealFromInteger(c.value)), Show(c.expected)) << "value " << c.value;
  }
  for (unsigned value : {0u, 1u, 7u, 46u, 512u, 1000u, 32767u, 65535u}) {
    EXPECT_EQ(RealToInteger(RealFromInteger(static_cast<uint16_t>(value))), value)
        << "value " << value;
  }
  EXPECT_EQ(RealToInteger(RealMultiply(kRealGolden, kRealTwo)), 3u);  // fraction dropped
  EXPECT_EQ(RealToInteger(PanelReal{129, 1, 0x40000000}), 0x7FFFFFFFu);
}

TEST(PanelReal, ArithmeticIdentities) {
  platform::HeadlessStart();
  const PanelReal zero{};
  const PanelReal seven = RealFromInteger(7);
  const struct {
    const char* what;
    PanelReal got;
    PanelReal expected;
  } cases[] = {
      {"1 + 0.5", RealAdd(kRealOne, kRealHalf), kRealOneAndHalf},
      {"0.5 + 1", RealAdd(kRealHalf, kRealOne), kRealOneAndHalf},
      {"7 + 0", RealAdd(seven, zero), seven},
      {"0 + 7", RealAdd(zero, seven), seven},
      {"8 - 4 - 4", RealSubtract(RealSubtract(kRealEight, kRealFour), kRealFour),
       PanelReal{0, 1, 0}},
      {"2 - 10", RealSubtract(kRealTwo, kRealTen), PanelReal{0x65, 0, 0x40000000}},
      {"2 x 4", RealMultiply(kRealTwo, kRealFour), kRealEight},
      {"-2 x -4", RealMultiply(PanelReal{0x63, 0, 0x40000000}, PanelReal{0x64, 0, 0x40000000}),
       kRealEight},
      {"8 x 0", RealMultiply(kRealEight, zero), zero},
      // The other operand shifted entirely out adds nothing.
      {"1 + 2^-40", RealAdd(kRealOne, PanelReal{0x3A, 1, 0x40000000}), kRealOne},
      // Multiply rounds up only when bits 16-31 of the product exceed 8000h.
      {"1 x (1 + 2 units)", RealMultiply(kRealOne, PanelReal{0x62, 1, 0x40000002}), kRealOne},
      {"1 x (1 + 3 units)", RealMultiply(kRealOne, PanelReal{0x62, 1, 0x40000003}),
       PanelReal{0x62, 1, 0x40000004}},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.got), Show(c.expected)) << c.what;
}

TEST(PanelReal, IterationsReachTheirResults) {
  platform::HeadlessStart();
  const struct {
    const char* what;
    PanelReal got;
    uint32_t expected_integer;  // integer part after adding r: next integer up
  } cases[] = {
      {"sqrt 2025", RealSquareRoot(RealFromInteger(2025)), 45},
      {"sqrt 65535", RealSquareRoot(RealFromInteger(65535)), 256},
      {"sqrt 2", RealMultiply(RealSquareRoot(kRealTwo), RealFromInteger(1000)), 1415},
      {"1000 / 8", RealDivide(RealFromInteger(1000), kRealEight), 125},
      {"65535 / 3", RealDivide(RealFromInteger(65535), RealFromInteger(3)), 21845},
      {"1 / 0.001 scale",
       RealMultiply(RealReciprocal(RealFromInteger(1000)), RealFromInteger(60000)), 60},
      {"10 x 0.1", RealMultiply(kRealTen, RealReciprocal(kRealTen)), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealToInteger(RealAdd(kRealRoundingAddend, c.got)), c.expected_integer) << c.what;
  }
}

TEST(PanelReal, WrapWidthOfTheGoldenFormula) {
  platform::HeadlessStart();
  // N = 512 with a bottom line and no breaks: N / h + r lies just above 46
  // in this arithmetic, while an exact evaluation stays below it.
  EXPECT_EQ(PanelWrapWidth(512, 1, 0), 46);
  const double g = 848325.0 / 524288.0;
  const double b = g * 10.0 - 8.0;
  const double h = (std::sqrt(b * b + 8.0 * g * 512.0) - b) / (4.0 * g);
  EXPECT_EQ(static_cast<int>(512.0 / h + 524237.0 / 524288.0), 45);

  const struct {
    uint16_t n, a, breaks, wrap;
  } cases[] = {
      {0, 0, 0, 0},    // N / h is 0: only the floors count
      {29, 1, 0, 15},  // the removed-mapping text
      {76, 0, 2, 22},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PanelWrapWidth(c.n, c.a, c.breaks), c.wrap)
        << "N " << c.n << " A " << c.a << " B " << c.breaks;
  }
}

TEST(PanelReal, DegenerateInputsEndAfterBoundedRounds) {
  platform::HeadlessStart();
  // A zero or negative divisor never converges: the rounds still end, and
  // the result stays a number (no exponent beyond the saturation).
  for (const PanelReal x : {PanelReal{}, PanelReal{0x62, 0, 0x40000000}}) {
    const PanelReal r = RealReciprocal(x);
    EXPECT_LE(r.exponent, 0xFF) << Show(x);
  }
  EXPECT_EQ(RealToInteger(RealSquareRoot(PanelReal{})), 0u);
  // Very few characters and many breaks make the reciprocal's change stall
  // at its tolerance; whatever the rounds give, the wrap width must be at
  // least each of the three floors: the title, the bottom line and the
  // longest word.
  std::vector<uint8_t> work(kPanelBufferBytes);
  for (uint16_t breaks = 0; breaks < 64; ++breaks) {
    for (const std::string& body :
         {std::string("ab"), std::string("a-much-longer-single-word"), std::string()}) {
      if (body.empty() && breaks == 0) continue;  // a panel needs a body
      std::string text = "$TA title of some width$T" + body;
      for (uint16_t i = 0; i < breaks; ++i) text += "$N";
      text += "$B[Esc]=Stop Copying, please$B";
      platform::HeadlessStart();
      ShowTextPanel(text.data(), static_cast<uint16_t>(text.size()), '$', 'N', work.data());
      const PanelLayout& got = LastPanelLayout();
      const std::string label = std::to_string(breaks) + " breaks, body \"" + body + "\"";
      ASSERT_EQ(got.title_width, 21) << label;  // the floors are there to be tested
      ASSERT_EQ(got.bottom_width, 26) << label;
      EXPECT_GE(got.wrap, got.title_width) << label;
      EXPECT_GE(got.wrap, got.bottom_width) << label;
      EXPECT_GE(got.wrap, got.longest) << label;
      EXPECT_GE(got.longest, body.size()) << label;
      CloseTextPanel();
    }
  }
  PanelWrapWidth(1, 2, 65535);
  PanelWrapWidth(65535, 2, 65535);
}

}  // namespace
