// 16.16 fixed point: conversions from singles with their half-to-even rounding around pixel centres,
// saturation, and the sums.

#include "editorkit/wpFloatTypes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FixedPoint, FloatsConvertToTheNearestBelowTheHalfShift) {
  struct Case {
    float value;
    TFixed expected;
  };
  const Case cases[] = {
      {1.0f, 65536},
      {0.5f, 32768},
      {3.0f / 65536, 2},
      {2.0f / 65536, 2},
      {1.0f / 65536, 0},
      {1.5f / 65536, 1},
      {0.0f, 0},
      {-1.0f, -65536},
      {-3.0f / 65536, -4},
      {2.25f, 147456},
      {1e10f, std::numeric_limits<TFixed>::max()},
      {-1e10f, std::numeric_limits<TFixed>::min()},
      {std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FloatToFixed(c.value), c.expected);
  }
}

TEST(FixedPoint, FixedConvertsBackExactly) {
  EXPECT_EQ(FixedToFloat(65536), 1.0f);
  EXPECT_EQ(FixedToFloat(32768), 0.5f);
  EXPECT_EQ(FixedToFloat(-98304), -1.5f);
  EXPECT_EQ(FixedToFloat(1), 1.0f / 65536);
}

TEST(FixedPoint, PointsAndVectorsConvertEachCoordinate) {
  EXPECT_EQ(FloatPointToFixedPoint(TFloatPoint{1.0f, 0.5f}), (TFixedPoint{65536, 32768}));
  EXPECT_EQ(FlatVectorToFixedPoint(TFlatVector{-1.0f, 3.0f / 65536}), (TFixedPoint{-65536, 2}));
  // The scale applies before the conversion: 0.75 x 2 is exactly 1.5.
  EXPECT_EQ(FlatVectorToFixedPointEx(TFlatVector{0.75f, 1.0f}, 2.0f), (TFixedPoint{98304, 131072}));
}

TEST(FixedPoint, SumsAddComponentwise) {
  EXPECT_EQ(FixedSum(65536, -32768), 32768);
  EXPECT_EQ(FixedPointSum(TFixedPoint{1, 2}, TFixedPoint{65536, -3}), (TFixedPoint{65537, -1}));
  // Overflow wraps as 32-bit arithmetic does instead of being undefined.
  EXPECT_EQ(FixedSum(std::numeric_limits<TFixed>::max(), 1), std::numeric_limits<TFixed>::min());
}

}  // namespace
}  // namespace orv
