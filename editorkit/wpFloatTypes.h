#pragma once
// 16.16 fixed-point numbers: a signed 32-bit value whose low 16 bits are the fraction. The
// conversions from floats work in single precision and round half to even, so that a value lying
// exactly on a pixel's centre (n + 0.5 after the shift by a half) falls to the even neighbour.

#include <cstdint>

#include "foundation/qxFloatTypes.h"

namespace orv {

using TFixed = int32_t;

struct TFixedPoint {
  TFixed X;
  TFixed Y;
  bool operator==(const TFixedPoint&) const = default;
};

// F / 65536 as a single.
float FixedToFloat(TFixed f);
// The integer nearest to 65536 x S - 0.5 (single precision, halves to even): floor(65536 x S)
// except that an exact odd integer n gives n - 1. Values beyond the 32-bit range saturate; NaN is 0.
TFixed FloatToFixed(float s);
TFixedPoint FloatPointToFixedPoint(const TFloatPoint& p);
TFixedPoint FlatVectorToFixedPoint(const TFlatVector& v);
// FloatToFixed of X x Scale and of Y x Scale.
TFixedPoint FlatVectorToFixedPointEx(const TFlatVector& v, float scale);
TFixed FixedSum(TFixed a, TFixed b);
TFixedPoint FixedPointSum(const TFixedPoint& a, const TFixedPoint& b);

}  // namespace orv
