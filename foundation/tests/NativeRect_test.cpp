/*
 * Checks the conversion between edge rectangles (left, top, right, bottom) and origin-and-size
 * rectangles of doubles in both directions, including ties and values beyond int32.
 */
#include "foundation/NativeRect.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(NativeRect, RectToNativeRect) {
  const TNativeRect r = RectToNativeRect(TRect{1, 2, 11, 22});
  EXPECT_EQ(r.X, 1);
  EXPECT_EQ(r.Y, 2);
  EXPECT_EQ(r.Width, 10);
  EXPECT_EQ(r.Height, 20);
  const TNativeRect wide = RectToNativeRect(TRect{INT32_MIN, 0, INT32_MAX, 0});
  EXPECT_EQ(wide.Width, 4294967295.0);  // no 32-bit overflow
}

TEST(NativeRect, NativeRectToRect) {
  struct TCase {
    TNativeRect In;
    TRect Out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Right and bottom round the sum of the untruncated origin and the size: 2.2 + 5.4 = 7.6 gives
  // 8, where 2 + 5.4 would give 7. Out-of-range results clamp, NaN becomes 0.
  const std::vector<TCase> cases = {
      {{1.7, 2.2, 10.6, 5.4}, {1, 2, 12, 8}},
      {{0, 0, 2.5, 3.5}, {0, 0, 2, 4}},        // ties go to the even neighbour
      {{-1.7, -0.5, 0.2, 0}, {-1, 0, -2, 0}},  // truncation toward zero; -1.5 rounds to -2, -0.5 to 0
      {{1e300, -1e300, 0, 0}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}},
      {{nan, 0, 1, nan}, {0, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In.X);
    EXPECT_EQ(NativeRectToRect(c.In), c.Out);
  }
}

}  // namespace
}  // namespace orv
