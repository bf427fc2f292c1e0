#include "toolkit/panel_real.h"

namespace {

constexpr uint32_t kBit31 = 0x80000000u;
constexpr uint32_t kBit30 = 0x40000000u;

bool IsZero(PanelReal x) { return x.exponent == 0; }

// Packs a working exponent (which may have left the byte's range) into the
// stored form. An exponent that underflows gives zero, one that overflows
// gives the largest number: neither happens in the width computation of a
// text that fits the work area, only for absurd inputs.
PanelReal Pack(int exponent, uint8_t sign, uint32_t magnitude) {
  if (magnitude == 0 || exponent < 1) return PanelReal{0, sign, 0};
  if (exponent > 255) return PanelReal{255, sign, 0x7FFFFFFFu};
  return PanelReal{static_cast<uint8_t>(exponent), sign, magnitude};
}

PanelReal NormaliseWide(int exponent, uint8_t sign, uint32_t magnitude) {
  if (magnitude & kBit31) {
    magnitude >>= 1;
    ++exponent;
  } else if (magnitude == 0) {
    return PanelReal{0, sign, 0};
  } else {
    while ((magnitude & kBit30) == 0) {
      magnitude <<= 1;
      --exponent;
    }
  }
  return Pack(exponent, sign, magnitude);
}

// Larger magnitude: larger exponent, or equal exponent and larger magnitude.
bool MagnitudeGreater(PanelReal a, PanelReal b) {
  if (a.exponent != b.exponent) return a.exponent > b.exponent;
  return a.magnitude > b.magnitude;
}

PanelReal Absolute(PanelReal x) {
  x.sign = 1;
  return x;
}

}  // namespace

PanelReal RealNormalise(PanelReal x) { return NormaliseWide(x.exponent, x.sign, x.magnitude); }

PanelReal RealFromInteger(uint16_t value) { return NormaliseWide(128, 1, value); }

uint32_t RealToInteger(PanelReal x) {
  if (x.exponent > 128) return 0x7FFFFFFFu;
  const int shift = 128 - x.exponent;
  if (shift >= 32) return 0;
  return x.magnitude >> shift;
}

PanelReal RealAdd(PanelReal a, PanelReal b) {
  PanelReal start = a;
  PanelReal other = b;
  if (MagnitudeGreater(b, a)) {
    start = b;
    other = a;
  }
  if (IsZero(other)) return start;
  const int shift = start.exponent - other.exponent;
  const uint32_t shifted = shift >= 32 ? 0u : other.magnitude >> shift;
  // Both magnitudes lie below 2^31, so the sum fits in 32 bits, and the
  // start value's magnitude is never below the shifted other one.
  const uint32_t magnitude =
      start.sign == other.sign ? start.magnitude + shifted : start.magnitude - shifted;
  return NormaliseWide(start.exponent, start.sign, magnitude);
}

PanelReal RealSubtract(PanelReal a, PanelReal b) {
  b.sign = b.sign == 1 ? 0 : 1;
  return RealAdd(a, b);
}

PanelReal RealMultiply(PanelReal a, PanelReal b) {
  const uint8_t sign = a.sign == b.sign ? 1 : 0;
  if (IsZero(a) || IsZero(b)) return PanelReal{0, sign, 0};
  const int exponent = a.exponent + b.exponent - 96;
  const uint64_t product = static_cast<uint64_t>(a.magnitude) * b.magnitude;
  uint32_t magnitude = static_cast<uint32_t>(product >> 32);
  const uint32_t rounding_bits = static_cast<uint32_t>(product >> 16) & 0xFFFFu;
  if (rounding_bits > 0x8000u) ++magnitude;
  return NormaliseWide(exponent, sign, magnitude);
}

bool RealLess(PanelReal a, PanelReal b) {
  const bool a_negative = !IsZero(a) && a.sign == 0;
  const bool b_negative = !IsZero(b) && b.sign == 0;
  if (a_negative != b_negative) return a_negative;
  if (IsZero(a) && IsZero(b)) return false;
  if (a_negative) return MagnitudeGreater(a, b);
  return MagnitudeGreater(b, a);
}

PanelReal RealReciprocal(PanelReal x) {
  PanelReal y = kRealReciprocalStart;
  PanelReal t = kRealTen;
  // Scale the start below 1/x; 40 decades are far beyond any 16-bit input.
  for (int decade = 0; decade < 40 && !RealLess(x, t); ++decade) {
    t = RealMultiply(kRealTen, t);
    y = RealMultiply(kRealReciprocalStart, y);
  }
  for (int round = 0; round < kRealMaxRounds; ++round) {
    const PanelReal next = RealMultiply(y, RealSubtract(kRealTwo, RealMultiply(x, y)));
    const PanelReal change = Absolute(RealSubtract(next, y));
    y = next;
    if (RealLess(change, kRealReciprocalTolerance)) break;
  }
  return y;
}

PanelReal RealDivide(PanelReal a, PanelReal c) { return RealMultiply(a, RealReciprocal(c)); }

PanelReal RealSquareRoot(PanelReal x) {
  PanelReal s = kRealOne;
  for (int round = 0; round < kRealMaxRounds; ++round) {
    const PanelReal next = RealMultiply(kRealHalf, RealAdd(RealDivide(x, s), s));
    const PanelReal change = Absolute(RealSubtract(next, s));
    s = next;
    if (RealLess(change, kRealSquareRootTolerance)) break;
  }
  return s;
}
