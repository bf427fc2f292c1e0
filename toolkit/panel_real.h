// PanelReal: the small binary floating-point number the text panel's width
// computation is carried out in. The value is magnitude x 2^(exponent - 128);
// exponent 0 means zero. A normalised number has bit 30 of the magnitude set
// and bit 31 clear. Every operation rounds as described next to it, so the
// panel sizes come out the same on every machine.
#pragma once
#include <cstdint>

struct PanelReal {
  uint8_t exponent = 0;  // 0: the number is zero
  uint8_t sign = 1;      // 1 positive, 0 negative
  uint32_t magnitude = 0;
  bool operator==(const PanelReal&) const = default;
};

// The constants of the width computation, in stored form.
constexpr PanelReal kRealReciprocalTolerance{0x49, 1, 0x40000000};  // 2^-25
constexpr PanelReal kRealSquareRootTolerance{0x53, 1, 0x40000000};  // 2^-15
constexpr PanelReal kRealReciprocalStart{0x5E, 1, 0x66666666};      // 0.1, a little below
constexpr PanelReal kRealHalf{0x61, 1, 0x40000000};
constexpr PanelReal kRealRoundingAddend{0x61, 1, 0x7FFCD000};  // 524237/524288
constexpr PanelReal kRealOne{0x62, 1, 0x40000000};
constexpr PanelReal kRealOneAndHalf{0x62, 1, 0x60000000};
constexpr PanelReal kRealGolden{0x62, 1, 0x678E2800};  // 848325/524288
constexpr PanelReal kRealTwo{0x63, 1, 0x40000000};
constexpr PanelReal kRealFour{0x64, 1, 0x40000000};
constexpr PanelReal kRealEight{0x65, 1, 0x40000000};
constexpr PanelReal kRealTen{0x65, 1, 0x50000000};

// The iterations of the reciprocal and the square root stop when their
// change falls below the tolerance, or after this many rounds: for a tiny
// or zero divisor the reciprocal's change can stall at one unit of the
// tolerance, or grow without end.
constexpr int kRealMaxRounds = 100;

PanelReal RealNormalise(PanelReal x);
PanelReal RealFromInteger(uint16_t value);
uint32_t RealToInteger(PanelReal x);  // fraction dropped; exponent above 128 gives 7FFFFFFFh
PanelReal RealAdd(PanelReal a, PanelReal b);
PanelReal RealSubtract(PanelReal a, PanelReal b);
PanelReal RealMultiply(PanelReal a, PanelReal b);
PanelReal RealReciprocal(PanelReal x);
PanelReal RealDivide(PanelReal a, PanelReal c);
PanelReal RealSquareRoot(PanelReal x);
bool RealLess(PanelReal a, PanelReal b);  // a < b as numbers
