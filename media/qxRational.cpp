/*
 * Fraction arithmetic that cross-multiplies in 128 bits, then has Reduce move the sign to the
 * numerator, divide by the GCD and only afterwards narrow to 32 bits.
 */
#include "media/qxRational.h"

namespace orv {

namespace {

// Terms of up to 64 bits plus a sign: the sums of two 62-bit products cannot overflow here.
using TWide = __int128;

TWide GCDWide(TWide a, TWide b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b != 0) {
    const TWide t = a % b;
    a = b;
    b = t;
  }
  return a;
}

TRational Reduce(TWide num, TWide den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // With den 0 the GCD is the size of num, so 5/0 becomes 1/0; for 0/0 it is 0 and the division is
  // skipped.
  const TWide g = GCDWide(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  return TRational{int32_t(uint32_t(num)), int32_t(uint32_t(den))};
}

}  // namespace

int32_t GCD(int32_t a, int32_t b) {
  return int32_t(uint32_t(GCDWide(a, b)));
}

int64_t LCM(int32_t a, int32_t b) {
  const int64_t g = int64_t(GCDWide(a, b));
  if (g <= 0) return g;
  // 44100 and 48000 share 300, giving 147 * 48000 = 7056000.
  return (int64_t(a) / g) * int64_t(b);
}

TRational Rational(int32_t num, int32_t den) {
  // Widened first, because negating the lowest int32_t would overflow in 32 bits.
  int64_t n = num;
  int64_t d = den;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  if (d != 1) {
    const int64_t g = int64_t(GCDWide(n, d));
    if (g > 1) {
      n /= g;
      d /= g;
    }
  }
  return TRational{int32_t(uint32_t(uint64_t(n))), int32_t(uint32_t(uint64_t(d)))};
}

TRational RationalAdd(TRational a, TRational b) {
  return Reduce(TWide(a.Num) * b.Den + TWide(b.Num) * a.Den, TWide(a.Den) * b.Den);
}

TRational RationalSub(TRational a, TRational b) {
  return Reduce(TWide(a.Num) * b.Den - TWide(b.Num) * a.Den, TWide(a.Den) * b.Den);
}

TRational RationalMul(TRational a, TRational b) {
  return Reduce(TWide(a.Num) * b.Num, TWide(a.Den) * b.Den);
}

// A negative b makes den negative until Reduce: 1/2 by -3/4 gives 4/-6, then -2/3.
TRational RationalDiv(TRational a, TRational b) {
  return Reduce(TWide(a.Num) * b.Den, TWide(a.Den) * b.Num);
}

}  // namespace orv
