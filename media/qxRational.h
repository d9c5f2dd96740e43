#pragma once
// Reduced fractions of 32-bit integers, used for the ratios between sample rates.

#include <cstdint>

namespace orv {

struct TRational {
  int32_t Num;
  int32_t Den;
};

// Euclid's greatest common divisor, as a non-negative value (0 for GCD(0, 0)).
int32_t GCD(int32_t a, int32_t b);
// (a div GCD) * b in 64 bits, or the GCD itself when it is not positive.
int64_t LCM(int32_t a, int32_t b);
// num / den with a positive denominator, reduced by the GCD (a denominator of 1 is kept as it is).
TRational Rational(int32_t num, int32_t den);
// Cross-multiplied in 64 bits and reduced; the denominator of the result is never negative. A
// result whose reduced terms do not fit 32 bits keeps their low 32 bits.
TRational RationalAdd(TRational a, TRational b);
TRational RationalSub(TRational a, TRational b);
TRational RationalMul(TRational a, TRational b);
TRational RationalDiv(TRational a, TRational b);

}  // namespace orv
