#include "editorkit/wpFloatTypes.h"

#include <cmath>
#include <limits>

namespace orv {

float FixedToFloat(TFixed f) {
  return float(f) * (1.0f / 65536.0f);
}

TFixed FloatToFixed(float s) {
  // The product and the half are taken as singles on purpose: the result must match what a
  // single-precision pipeline gives, rounding included.
  const float v = s * 65536.0f - 0.5f;
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<TFixed>::max();
  if (v < -2147483648.0f) return std::numeric_limits<TFixed>::min();
  // The default rounding mode rounds half to even.
  return TFixed(std::nearbyint(v));
}

TFixedPoint FloatPointToFixedPoint(const TFloatPoint& p) {
  return TFixedPoint{FloatToFixed(p.X), FloatToFixed(p.Y)};
}

TFixedPoint FlatVectorToFixedPoint(const TFlatVector& v) {
  return TFixedPoint{FloatToFixed(v.X), FloatToFixed(v.Y)};
}

TFixedPoint FlatVectorToFixedPointEx(const TFlatVector& v, float scale) {
  return TFixedPoint{FloatToFixed(v.X * scale), FloatToFixed(v.Y * scale)};
}

TFixed FixedSum(TFixed a, TFixed b) {
  // Wraps as 32-bit arithmetic does, without the undefined overflow of signed addition.
  return TFixed(uint32_t(a) + uint32_t(b));
}

TFixedPoint FixedPointSum(const TFixedPoint& a, const TFixedPoint& b) {
  return TFixedPoint{FixedSum(a.X, b.X), FixedSum(a.Y, b.Y)};
}

}  // namespace orv
