#include "render3d/ScreenProjection.h"

#include <cmath>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr T3DPoint CAMERA{400, 300, -1000};

TEST(ScreenProjection, PointsAtDepthZeroStayAndDeeperOnesShrinkTowardTheCamera) {
  struct TCase {
    T3DPoint P;
    double K;
    TFloatPoint Want;
  } cases[] = {
      {{0, 0, 0}, 1, {0, 0}},
      {{123, -45, 0}, 0.5, {123, -45}},
      // Depth 1000 with K 1 doubles the distance to the camera: offsets from (400, 300) halve.
      {{0, 0, 1000}, 1, {200, 150}},
      {{800, 600, 1000}, 1, {600, 450}},
      // K scales depth: 2000 * 0.5 is the same 1000.
      {{0, 0, 2000}, 0.5, {200, 150}},
      // In front of the screen, toward the camera: offsets grow.
      {{0, 0, -500}, 1, {-400, -300}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.P.X) + "," + std::to_string(c.P.Z));
    const TFloatPoint q = Dev_ProjectPoint(c.P, CAMERA, c.K);
    EXPECT_NEAR(q.X, c.Want.X, 1e-3);
    EXPECT_NEAR(q.Y, c.Want.Y, 1e-3);
  }
}

TEST(ScreenProjection, PointLevelWithTheCameraUsesTheLargeFactor) {
  // P.Z * K = Camera.Z: X = Cx + 1000000 * (Cx - Px) * Cz.
  const TFloatPoint q = Dev_ProjectPoint(T3DPoint{401, 300, -500}, CAMERA, 2);
  EXPECT_FLOAT_EQ(q.X, float(400 + 1000000.0 * (400 - 401) * -1000));
  EXPECT_FLOAT_EQ(q.Y, 300);
  EXPECT_TRUE(std::isfinite(q.X));
}

T3DBasis MakeBasis(T3DPoint origin, T3DVector ax, T3DVector ay) {
  T3DBasis b{};
  const T3DVector az{ax.Y * ay.Z - ax.Z * ay.Y, ax.Z * ay.X - ax.X * ay.Z, ax.X * ay.Y - ax.Y * ay.X};
  _3DInitBasis(b, origin, ax, ay, az);
  return b;
}

TEST(ScreenProjection, ScreenPointLandsOnThePlaneAndProjectsBack) {
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  const T3DBasis planes[] = {
      MakeBasis({10, 20, 0}, {1, 0, 0}, {0, 1, 0}),
      MakeBasis({100, 50, 300}, {c, 0, s}, {0, 1, 0}),    // turned about the vertical axis
      MakeBasis({-40, 80, -200}, {1, 0, 0}, {0, c, -s}),  // tilted back
  };
  const TFloatPoint screen[] = {{0, 0}, {400, 300}, {731, 77}, {-120, 555}};
  for (size_t i = 0; i < std::size(planes); ++i)
    for (const TFloatPoint& sp : screen) {
      SCOPED_TRACE(std::to_string(i) + ": " + std::to_string(sp.X) + "," + std::to_string(sp.Y));
      const T3DBasis& b = planes[i];
      const T3DPoint r = Dev_ProjectScreenPointToObjectPlane(sp, b, CAMERA, 1);
      // On the plane: (R - O) . N = 0.
      const T3DVector& n = b.AxisZ;
      const double dist = (r.X - b.Origin.X) * n.X + (r.Y - b.Origin.Y) * n.Y + (r.Z - b.Origin.Z) * n.Z;
      EXPECT_NEAR(dist, 0, 0.05);
      const TFloatPoint back = Dev_ProjectPoint(r, CAMERA, 1);
      EXPECT_NEAR(back.X, sp.X, 0.01);
      EXPECT_NEAR(back.Y, sp.Y, 0.01);
    }
  // With K, a plane facing the screen gives the point that projects back with that K; its depth
  // comes in scaled units.
  const T3DBasis facing = MakeBasis({0, 0, 400}, {1, 0, 0}, {0, 1, 0});
  const T3DPoint r = Dev_ProjectScreenPointToObjectPlane(TFloatPoint{100, 100}, facing, CAMERA, 0.5);
  EXPECT_NEAR(r.Z, 200, 1e-3);
  const TFloatPoint back = Dev_ProjectPoint(T3DPoint{r.X, r.Y, 400}, CAMERA, 0.5);
  EXPECT_NEAR(back.X, 100, 0.01);
  EXPECT_NEAR(back.Y, 100, 0.01);
}

TEST(ScreenProjection, FrontSideFollowsTheThirdAxis) {
  // The camera sits at negative depth: a plane whose third axis points away from it shows its front.
  struct TCase {
    T3DVector AxisX, AxisY, AxisZ;
    bool Front;
  } cases[] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, false}};
  for (const TCase& c : cases) {
    T3DBasis b{};
    _3DInitBasis(b, T3DPoint{0, 0, 0}, c.AxisX, c.AxisY, c.AxisZ);
    EXPECT_EQ(FrontSide(b, CAMERA), c.Front);
  }
}

TEST(ScreenProjection, EdgeOnPlaneAndCameraAtZeroDepth) {
  // A plane seen edge-on has no intersection; the near-zero denominator keeps the answer finite.
  const T3DBasis edgeOn = MakeBasis({400, 0, 0}, {0, 0, 1}, {0, 1, 0});
  const T3DPoint r = Dev_ProjectScreenPointToObjectPlane(TFloatPoint{400, 100}, edgeOn, CAMERA, 1);
  EXPECT_TRUE(std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Z));
  test::TStdOutCapture out;
  const T3DPoint z = Dev_ProjectScreenPointToObjectPlane(TFloatPoint{5, 6}, edgeOn, T3DPoint{0, 0, 0}, 1);
  EXPECT_TRUE(out.Contains("Assertion:   Camera.Z = 0  ")) << out.Text();
  EXPECT_EQ(z.X, 5);
  EXPECT_EQ(z.Y, 6);
  EXPECT_EQ(z.Z, 0);
}

TEST(ScreenProjection, SightInsideAnEdgeOnPlane) {
  // The plane x = 400 holds the camera: only the screen column through the camera looks along it.
  const T3DBasis edgeOn = MakeBasis({400, 0, 0}, {0, 0, 1}, {0, 1, 0});
  const T3DBasis facing = MakeBasis({400, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const T3DBasis tilted = MakeBasis({400, 0, 0}, {0.02f, 0, 1}, {0, 1, 0});
  struct TCase {
    const T3DBasis* Basis;
    TFloatPoint Point;
    bool Inside;
  } cases[] = {{&edgeOn, {400, 100}, true},
               {&edgeOn, {400, 590}, true},
               {&edgeOn, {401, 100}, false},
               {&facing, {400, 100}, false},
               {&tilted, {400, 100}, false}};
  for (const TCase& c : cases)
    EXPECT_EQ(Dev_SightInObjectPlane(c.Point, *c.Basis, CAMERA, 0.5), c.Inside)
        << c.Point.X << "," << c.Point.Y;
  EXPECT_FALSE(Dev_SightInObjectPlane(TFloatPoint{400, 100}, edgeOn, T3DPoint{0, 0, 0}, 1));
}

}  // namespace
}  // namespace orv
