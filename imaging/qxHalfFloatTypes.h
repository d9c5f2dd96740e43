#pragma once
// IEEE 754 binary16 ("half float") values and their conversion to and from single precision. The
// colour engine hands half-float pixels to Little CMS; the conversion rounds to nearest on the way
// down and is exact on the way up.

#include <cstdint>

namespace orv {

// The 16 bits of a binary16 value: sign, 5-bit exponent, 10-bit fraction.
using THalfFloat_ = uint16_t;

// Single precision to binary16: rounded to nearest (a tie rounds up in magnitude), too large values
// become infinity with their sign, values below half the smallest subnormal become +0 (the sign is
// not kept), NaNs keep the top ten bits of their fraction.
THalfFloat_ FloatToHalf(float value);
// Binary16 to single precision, exactly; subnormals are normalised, infinities and NaNs carried over.
float HalfToFloat(THalfFloat_ value);

struct THalfFloat {
  THalfFloat_ Value = 0;

  void Init(float value) { Value = FloatToHalf(value); }
  float ToSingle() const { return HalfToFloat(Value); }
};

}  // namespace orv
