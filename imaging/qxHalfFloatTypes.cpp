#include "imaging/qxHalfFloatTypes.h"

#include <bit>

namespace orv {

THalfFloat_ FloatToHalf(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = (bits >> 16) & 0x8000;
  const int32_t exponent = int32_t((bits >> 23) & 0xFF);
  uint32_t m = bits & 0x7FFFFF;
  int32_t h = exponent - 127 + 15;

  if (h > 0 && h < 30) {
    // Rounding to ten fraction bits may carry into the exponent: just below 2.0 becomes 2.0.
    m += 0x1000;
    if (m & 0x800000) {
      m = 0;
      ++h;
    }
    return THalfFloat_(sign | uint32_t(h) << 10 | m >> 13);
  }
  if (bits == 0) return 0;
  if (h <= 0) {
    if (h < -10) return 0;
    m = (m | 0x800000) >> (1 - h);
    // A carry out of the subnormal fraction lands on the smallest normal exponent, as it should.
    if (m & 0x1000) m += 0x2000;
    return THalfFloat_(sign | m >> 13);
  }
  if (exponent == 255) {
    if (m == 0) return THalfFloat_(sign | 0x7C00);
    return THalfFloat_(sign | 0x7C00 | m >> 13);
  }
  // h >= 30: the largest finite exponent or beyond.
  if (m & 0x1000) {
    m += 0x2000;
    if (m & 0x800000) {
      m = 0;
      ++h;
    }
  }
  if (h > 30) return THalfFloat_(sign | 0x7C00);
  return THalfFloat_(sign | uint32_t(h) << 10 | m >> 13);
}

float HalfToFloat(THalfFloat_ value) {
  const uint32_t sign = uint32_t(value & 0x8000) << 16;
  int32_t e = (value >> 10) & 0x1F;
  uint32_t f = value & 0x3FF;
  uint32_t bits;
  if (e > 0 && e < 31) {
    bits = sign | uint32_t(e + 112) << 23 | f << 13;
  } else if (e == 0) {
    if (f == 0) {
      bits = sign;
    } else {
      // Subnormal: shift the fraction up to its hidden bit, one exponent step per shift.
      e = 1;
      while ((f & 0x400) == 0) {
        f <<= 1;
        --e;
      }
      f &= 0x3FF;
      bits = sign | uint32_t(e + 112) << 23 | f << 13;
    }
  } else {
    bits = sign | 0x7F800000 | f << 13;
  }
  return std::bit_cast<float>(bits);
}

}  // namespace orv
