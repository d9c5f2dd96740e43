/*
 * Checks that window scale and pixels per inch follow the installed hook, which reads its value
 * from a shared global.
 */
#include "imaging/qxDisplayScale.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

double g_Scale = 0;
double TestScale() {
  return g_Scale;
}

TEST(DisplayScale, FirstWindowScaleAndPixelsPerInch) {
  FirstWindowScaleHook = nullptr;
  EXPECT_EQ(GetFirstWindowScaleY(), 1.0);
  EXPECT_EQ(GetScreenPPI().cx, 96);
  FirstWindowScaleHook = TestScale;
  // Scale 1.5 wants 96 * 1.5 = 144; zero and negative scales count as 1.0.
  struct TCase {
    double Scale, Want;
    int32_t PPI;
  } cases[] = {{1.0, 1.0, 96}, {2.0, 2.0, 192}, {1.5, 1.5, 144}, {0.0, 1.0, 96}, {-3, 1.0, 96}};
  for (const TCase& c : cases) {
    g_Scale = c.Scale;
    EXPECT_EQ(GetFirstWindowScaleY(), c.Want);
    EXPECT_EQ(GetScreenPPI().cx, c.PPI);
    EXPECT_EQ(GetScreenPPI().cy, c.PPI);
  }
  // The hook outlives this test, so later tests would otherwise see g_Scale.
  FirstWindowScaleHook = nullptr;
}

}  // namespace
}  // namespace orv
